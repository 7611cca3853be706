// What every window of the Qt front end shares: the program's icon and where
// a window opens.
#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace qtui {

QString ApplicationTitle();
QIcon ProgramIcon();

// Moves `window` to the centre of `owner` when it is shown, else to the
// centre of the screen.
void CentreOver(QWidget& window, const QWidget* owner);

}  // namespace qtui
