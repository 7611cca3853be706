// The application object: its title and the last net for exceptions that
// would otherwise cross Qt's event dispatch.
#pragma once

#include <QApplication>

#include <string>

namespace qtui {
class Dialogs;
}

class TApplication final : public QApplication {
public:
    TApplication(int& argc, char** argv, qtui::Dialogs& dialogs);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows `text` in the error box, as every handler's failure is shown.
    void ShowError(const std::string& text);

private:
    qtui::Dialogs& dialogs_;
};
