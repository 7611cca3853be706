#include "app/Application.h"

#include "behaviour/ErrorGuard.h"
#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "platform/Windows.h"
#include "tullor/Version.h"

TApplication::TApplication(int& argc, char** argv, platform::Dialogs& dialogs)
    : QApplication(argc, argv), dialogs_(dialogs) {
    setApplicationName(platform::ApplicationTitle());
    setApplicationVersion(QString::fromLatin1(tullor::kVersion));
    setWindowIcon(platform::ProgramIcon());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    behaviour::RunGuarded([&] { handled = QApplication::notify(receiver, event); },
                          [this](const std::string& text) { ShowError(text); });
    return handled;
}

void TApplication::ShowError(const std::string& text) {
    dialogs_.ShowError(activeWindow(), applicationName(), platform::DecodeName(text));
}
