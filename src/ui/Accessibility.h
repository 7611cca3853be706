// The program's widgets as screen readers meet them: the main window as a
// frame of its shown controls, the file list's entries as check boxes, the
// large view's text, and every place on screen in the screen's own pixels.
#pragma once

#include <QPoint>
#include <QRect>

class QWindow;

namespace qtui {

// Makes them known to Qt's accessibility. Once is enough; later calls do
// nothing.
void InstallAccessibleInterfaces();

// A place on the screen of `window` (or the primary screen), as Qt lays it
// out, in the screen's own pixels, and back: they differ when Qt scales
// the windows (QT_SCALE_FACTOR, or the screen's DPI).
QRect ToScreenPixels(const QRect& laidOut, const QWindow* window);
QPoint FromScreenPixels(QPoint pixels, const QWindow* window);

}  // namespace qtui
