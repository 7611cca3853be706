/*
 * Supplies the title and icon that windows share, and places a window by its owner or its screen.
 */
#include "ui/Windows.h"

#include "behaviour/FrontEnd.h"

#include <QScreen>
#include <QWidget>

namespace qtui {

QString ApplicationTitle() {
    return QString::fromUtf8(behaviour::kApplicationTitle);
}

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/tullor/icon.png"));
}

void CentreOver(QWidget& window, const QWidget* owner) {
    QRect area;
    if (owner != nullptr && owner->isVisible())
        area = owner->frameGeometry();
    else if (const QScreen* screen = window.screen())
        area = screen->availableGeometry();
    // With no visible owner and no screen, `area` stays invalid and the window is not moved.
    if (area.isValid()) window.move(area.center() - window.rect().center());
}

}  // namespace qtui
