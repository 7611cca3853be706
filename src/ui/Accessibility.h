// The program's own widgets as screen readers meet them: the main window as
// a frame, the file list's entries as check boxes and the large view's text.
#pragma once

namespace qtui {

// Makes them known to Qt's accessibility. Once is enough; later calls do
// nothing.
void InstallAccessibleInterfaces();

}  // namespace qtui
