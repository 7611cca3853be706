// The main window's behaviour over a front end that only records what it is
// told and answers its dialogs from a script: no toolkit, no event loop.
#pragma once

#include "behaviour/FrontEnd.h"
#include "behaviour/MainWindow.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// What a user types for the data byte `byte`: the character the window
// shows for it, as UTF-8.
std::string Typed(char byte);

class FakeFrontEnd : public behaviour::MainView, public behaviour::MainDialogs {
public:
    struct Question {
        std::string name;
        char initial;
        std::vector<std::string> shown;  // what the view showed while asking
    };

    // What is drawn.
    std::vector<std::string> lines;
    std::shared_ptr<const correction::Lines> sharedLines;  // as given to the view
    int linesShown = 0;  // how often the view was told what to show
    std::vector<std::filesystem::path> dataDirsShown;
    std::vector<std::filesystem::path> files;
    std::vector<bool> ticks;
    correction::CorrectionOptions options;
    // The view's protocol in order, with the windows that come between:
    // "present", "busy", "idle", and "ask", "error", "notice", "progress".
    std::vector<std::string> protocol;

    // The script: nothing left means cancel; no reply left means the field
    // was left as it was, holding the initial. Replies are what was typed
    // (UTF-8); Typed() gives the text that stands for a data byte.
    std::deque<std::optional<std::filesystem::path>> folderAnswers;
    std::deque<std::optional<std::filesystem::path>> fileAnswers;
    std::deque<std::string> replies;

    // What was asked.
    std::string lastFolderTitle;
    std::filesystem::path lastFolderStart;
    std::optional<behaviour::OpenFileRequest> lastFileRequest;
    std::vector<Question> questions;
    std::vector<std::string> errors;
    int errorsOverProgress = 0;  // error boxes shown while the progress was open
    int aboutShown = 0;
    std::vector<std::string> notices;
    int noticesOverProgress = 0;  // notices shown while the progress was open

    // The progress window: each call as "done/total name"; Cancel is
    // pressed once it shows `cancelAt` files done.
    std::vector<std::string> progress;
    bool progressOpen = false;
    std::optional<std::size_t> cancelAt;

    // The clock moves on by this much each time it is read.
    std::chrono::milliseconds clockStep{0};
    std::chrono::steady_clock::time_point now;

    void Tick(const std::filesystem::path& name);
    void TickAll() { ticks.assign(files.size(), true); }

    // Recorded as they come.
    void ShowLines(std::shared_ptr<const correction::Lines> shown) override {
        lines = shown ? shown->ToStrings() : std::vector<std::string>();
        sharedLines = std::move(shown);
        ++linesShown;
    }
    void ShowDataDir(const std::filesystem::path& folder) override {
        dataDirsShown.push_back(folder);
    }
    void ShowDataFiles(const std::vector<std::filesystem::path>& names) override {
        files = names;
        ticks.assign(names.size(), false);
    }
    bool IsTicked(std::size_t index) const override { return ticks.at(index); }
    void Untick(std::size_t index) override { ticks.at(index) = false; }
    void ShowOptions(const correction::CorrectionOptions& shown) override { options = shown; }
    void Present() override { protocol.emplace_back("present"); }
    void SetBusy(bool busy) override { protocol.emplace_back(busy ? "busy" : "idle"); }
    void ShowError(const std::string& text) override {
        protocol.emplace_back("error");
        errors.push_back(text);
        if (progressOpen) ++errorsOverProgress;
    }
    void ShowAbout() override { ++aboutShown; }
    void ShowNotice(const std::string& text) override {
        protocol.emplace_back("notice");
        notices.push_back(text);
        if (progressOpen) ++noticesOverProgress;
    }

    // Answered from the script.
    std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                      const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> ChooseDataFile(
        const behaviour::OpenFileRequest& request) override;
    std::string AskDuplicate(const std::string& name, char initial) override;
    bool ShowProgress(const behaviour::ProgressReport& report) override;
    void EndProgress() override { progressOpen = false; }
};

// The behaviour as start-up leaves it, over the fake front end.
class FakeProgram : public FakeFrontEnd {
public:
    explicit FakeProgram(correction::os::FileSystem& system = correction::os::NativeFileSystem())
        : window(
              *this, *this, [this] { return now += clockStep; }, system) {
        window.FormCreate();
    }

    behaviour::MainWindow window;

    void Open(const std::filesystem::path& file);
};

}  // namespace testing_support
