#include "app/Application.h"

#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "ui/Home.h"

#include <QIcon>

TApplication::TApplication(int& argc, char** argv, platform::Dialogs& dialogs)
    : QApplication(argc, argv), dialogs_(dialogs) {
    setApplicationName(QString::fromUtf8(TForm1::ApplicationTitle));
    setApplicationVersion(QStringLiteral(TULLOR_VERSION));
    setWindowIcon(QIcon(QStringLiteral(":/tullor/icon.png")));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("An unexpected error occurred");
    }
    return false;
}

void TApplication::ShowException(const char* message) {
    dialogs_.ShowError(activeWindow(), applicationName(),
                       platform::WithFullStop(platform::DecodeName(message)));
}
