#include "ui/Windows.h"

#include "behaviour/FrontEnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace qtui {
namespace {

// The Motif window manager hints: which of their functions and decorations
// apply.
enum MotifHints : std::uint32_t { kFunctions = 1, kDecorations = 2 };
enum MotifFunction : std::uint32_t { kMove = 4, kMinimise = 8, kClose = 32 };
enum MotifDecoration : std::uint32_t { kBorder = 2, kTitle = 8, kMenu = 16, kMinimiseBox = 32 };

void SetMotifHints(QWidget& window) {
    // Other platforms may answer as X11 (offscreen does), without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return;
    constexpr std::string_view kName = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kName.size()), kName.data()),
        nullptr);
    if (atom == nullptr) return;
    const bool minimise = window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
    const std::uint32_t hints[5] = {
        kFunctions | kDecorations, kMove | kClose | (minimise ? kMinimise : 0u),
        kBorder | kTitle | kMenu | (minimise ? kMinimiseBox : 0u), 0, 0};
    // Over the hints Qt gave the window when it made it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()), atom->atom, atom->atom, 32, 5,
                        hints);
    xcb_flush(connection);
    std::free(atom);
}

// Writes the hints whenever the window is about to show: its native window
// is made by then, with Qt's hints, and not yet mapped.
class MotifHintsOnShow final : public QObject {
public:
    explicit MotifHintsOnShow(QWidget& window) : QObject(&window) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) SetMotifHints(*static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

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

void SetFixedFrame(QWidget& window, Qt::WindowFlags flags) {
    window.setWindowFlags(flags);
    window.setFixedSize(window.size());
    new MotifHintsOnShow(window);
}

}  // namespace qtui
