// The application object: its title and the last net for exceptions that
// would otherwise cross Qt's event dispatch.
#pragma once

#include <QApplication>

#include <string>

namespace platform {
class Dialogs;
}

class TApplication final : public QApplication {
public:
    TApplication(int& argc, char** argv, platform::Dialogs& dialogs);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `text` in the error box, as every handler's failure is shown.
    void ShowError(const std::string& text);

private:
    platform::Dialogs& dialogs_;
};
