// Shared by the window tests and the window benchmark: scripted platform
// dialogs, the main window over them, and a way to answer a modal dialog
// from inside its event loop.
#pragma once

#include "DataLines.h"
#include "Files.h"
#include "ui/Dialogs.h"
#include "ui/Home.h"

#include <QStringList>
#include <QTest>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
namespace qtui {
class LargeTextView;
}

// Byte strings compared so that a failure prints both sides.
#define COMPARE_BYTES(actual, expected) \
    QCOMPARE(QByteArray::fromStdString(actual), QByteArray::fromStdString(expected))

namespace testing_support {

// Answers the pickers from a script and records the error boxes.
class ScriptedDialogs final : public qtui::Dialogs {
public:
    std::deque<std::optional<std::filesystem::path>> folderAnswers;
    std::deque<std::optional<std::filesystem::path>> fileAnswers;
    QStringList errors;
    QString lastErrorTitle;
    QStringList notices;
    QString lastNoticeTitle;
    std::optional<behaviour::OpenFileRequest> lastFileRequest;
    QString lastFolderTitle;
    std::filesystem::path lastFolderStart;

    std::optional<std::filesystem::path> ChooseFolder(QWidget*, const QString& title,
                                                      const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> ChooseDataFile(
        QWidget*, const behaviour::OpenFileRequest& request) override;
    void ShowError(QWidget*, const QString& title, const QString& text) override;
    void ShowNotice(QWidget*, const QString& title, const QString& text) override;
};

// The main window as start-up makes it, over a scripted platform, shown,
// with a person's ways of using it. `clock` times a batch for its progress.
class Program {
public:
    explicit Program(behaviour::MainWindow::Clock clock = std::chrono::steady_clock::now);

    ScriptedDialogs dialogs;  // before the window, which keeps a reference to it
    qtui::TForm1 form1;

    template <typename T>
    T* find(QWidget& window, const char* name) {
        T* widget = window.findChild<T*>(name);
        if (widget == nullptr) qFatal("no widget %s", name);
        return widget;
    }
    QCheckBox* option(int number);
    QPushButton* button(const char* name);
    QPlainTextEdit* memo();
    qtui::LargeTextView* large();
    QListWidget* fileList();

    void click(const char* buttonName);
    void clickOption(int number);
    // The three options as "100", "010", ...
    QString options();
    QStringList listedNames();
    void tick(const QString& name);
    void tickAll();
    void open(const std::filesystem::path& file);
};

// Runs `answer` on the next modal dialog once it is shown, from inside its
// own event loop. Fails the running test if none appears within a few
// seconds, and closes whatever is open then so that nothing hangs.
void WhenModalShown(std::function<void(QWidget*)> answer);

// True when every WhenModalShown so far has found its dialog.
bool AllModalsAnswered();

}  // namespace testing_support
