// What every window of the Qt front end shares: the program's icon and where
// a window opens.
#pragma once

#include <QIcon>
#include <QString>
#include <Qt>

class QWidget;

namespace qtui {

QString ApplicationTitle();
QIcon ProgramIcon();

// Moves `window` to the centre of `owner` when it is shown, else to the
// centre of the screen.
void CentreOver(QWidget& window, const QWidget* owner);

// Gives `window` the frame `flags` ask for, at its present size for good:
// on X also in the window manager hints every manager reads, so that none
// offers to maximise or resize it (Qt's own hints always allow resizing).
void SetFixedFrame(QWidget& window, Qt::WindowFlags flags);

}  // namespace qtui
