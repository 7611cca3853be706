// Shared by the window tests: scripted platform dialogs, a temporary data
// folder and a way to answer a modal dialog from inside its event loop.
#pragma once

#include "platform/Dialogs.h"
#include "ui/Windows.h"

#include <QStringList>
#include <QTest>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
namespace ui {
class LargeTextView;
}

// Byte strings compared so that a failure prints both sides.
#define COMPARE_BYTES(actual, expected) \
    QCOMPARE(QByteArray::fromStdString(actual), QByteArray::fromStdString(expected))

namespace testing_support {

// Answers the pickers from a script and records the error boxes.
class ScriptedDialogs final : public platform::Dialogs {
public:
    std::deque<std::optional<std::filesystem::path>> folderAnswers;
    std::deque<std::optional<std::filesystem::path>> fileAnswers;
    QStringList errors;
    QString lastErrorTitle;
    std::optional<platform::OpenFileRequest> lastFileRequest;
    QString lastFolderTitle;
    std::filesystem::path lastFolderStart;

    std::optional<std::filesystem::path> ChooseFolder(QWidget*, const QString& title,
                                                      const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> ChooseDataFile(
        QWidget*, const platform::OpenFileRequest& request) override;
    void ShowError(QWidget*, const QString& title, const QString& text) override;
};

// A temporary folder that is also the current directory while it lives.
class DataFolder {
public:
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    std::filesystem::path path() const;
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string ReadBytes(const std::filesystem::path& path);

// A name line: the name from column 10, digits in columns 28-30, 80 bytes.
std::string NameLine(const std::string& name);

// Lines followed by CR LF, as the program writes them.
std::string Crlf(std::initializer_list<std::string> lines);

// The three windows as start-up makes them, over a scripted platform, with
// the main window shown and a person's ways of using it.
class Program {
public:
    Program();

    ScriptedDialogs dialogs;
    ui::Windows windows{dialogs};
    TForm1& form1 = windows.Form1;

    template <typename T>
    T* find(QWidget& window, const char* name) {
        T* widget = window.findChild<T*>(name);
        if (widget == nullptr) qFatal("no widget %s", name);
        return widget;
    }
    QCheckBox* option(int number);
    QPushButton* button(const char* name);
    QPlainTextEdit* memo();
    ui::LargeTextView* large();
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
