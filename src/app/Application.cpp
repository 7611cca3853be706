/*
 * Delivers Qt events under RunGuarded, so an exception thrown by a handler becomes an error box
 * through ShowError and the event loop carries on.
 */
#include "app/Application.h"

#include "behaviour/ErrorGuard.h"
#include "tullor/Version.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"
#include "ui/Windows.h"

TApplication::TApplication(int& argc, char** argv, qtui::Dialogs& dialogs)
    : QApplication(argc, argv), dialogs_(dialogs) {
    setApplicationName(qtui::ApplicationTitle());
    setApplicationVersion(QString::fromLatin1(tullor::kVersion));
    setWindowIcon(qtui::ProgramIcon());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    behaviour::RunGuarded([&] { handled = QApplication::notify(receiver, event); },
                          [this](const std::string& text) { ShowError(text); });
    // Still false when the handler threw, since the assignment was never reached: Qt then sees the
    // event as unhandled.
    return handled;
}

void TApplication::ShowError(const std::string& text) {
    dialogs_.ShowError(activeWindow(), applicationName(), qtui::DecodeName(text));
}
