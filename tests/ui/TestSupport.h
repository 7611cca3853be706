// Shared by the window tests: scripted platform dialogs, a temporary data
// folder and a way to answer a modal dialog from inside its event loop.
#pragma once

#include "platform/Dialogs.h"

#include <QStringList>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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
    std::optional<std::filesystem::path> ChooseDataFile(QWidget*,
                                                        const platform::OpenFileRequest& request) override;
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

// Runs `answer` on the next modal dialog once it is shown, from inside its
// own event loop. Fails the running test if none appears within a few
// seconds, and closes whatever is open then so that nothing hangs.
void WhenModalShown(std::function<void(QWidget*)> answer);

// True when every WhenModalShown so far has found its dialog.
bool AllModalsAnswered();

}  // namespace testing_support
