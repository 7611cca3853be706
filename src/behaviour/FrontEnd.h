// What a front end must do for the main window's behaviour: draw what it is
// told, and ask the user through its dialogs. Texts are the program's own
// (UTF-8); data lines and file names are raw bytes, decoded only for display.
#pragma once

#include "correction/Lines.h"
#include "correction/NameLine.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace behaviour {

// The application's title: the main window's caption, the task bar's
// name and the title of every error box.
inline constexpr const char* kApplicationTitle = "Tullor Names Utility";

// The main window's drawing.
class MainView {
public:
    virtual ~MainView() = default;

    // The text view shows exactly `lines`, in order; null or none clears it.
    // The view shares the lines, which stay unchanged until the next
    // ShowLines (a successful "Go!" changes them, then shows them again).
    virtual void ShowLines(std::shared_ptr<const correction::Lines> lines) = 0;
    // The directory label.
    virtual void ShowDataDir(const std::filesystem::path& folder) = 0;
    // The file list holds exactly these names, every entry unticked.
    virtual void ShowDataFiles(const std::vector<std::filesystem::path>& names) = 0;
    // Whether the user has ticked entry `index` of the names shown last.
    virtual bool IsTicked(std::size_t index) const = 0;
    // Clears the tick of entry `index` of the names shown last.
    virtual void Untick(std::size_t index) = 0;
    // The three option boxes.
    virtual void ShowOptions(const correction::CorrectionOptions& options) = 0;

    // Draws what the calls above left. A front end may put off the costly
    // drawing of lines until here, so that a batch over thousands of files
    // lays out none that nobody sees. Called at the end of every handler
    // that may have changed the view, and before the duplicate question, the
    // error box and the progress window, so that the user sees what they
    // are about.
    virtual void Present() = 0;
    // Long work starts (true) or ends (false): the main window shows the
    // wait cursor meanwhile. Never called twice in a row the same way; false
    // before the duplicate question and the error box, which want the
    // ordinary cursor, and true again after the question.
    virtual void SetBusy(bool busy) = 0;
};

// What the progress window of a long "Fix Selected" shows, worded here.
struct ProgressReport {
    std::size_t done = 0;   // files fixed
    std::size_t total = 0;  // files in the batch
    std::string label;      // the file fixed next, "Fixing b.dat"; its name as raw bytes
    std::string count;      // how far the batch is, "1 of 3 files"
};

struct OpenFileRequest {
    std::string filterName;       // "Tullor data files"
    std::string pattern;          // "*.dat"
    std::string defaultSuffix;    // without the dot
    std::filesystem::path start;  // a folder, or the file chosen last time
};

// The modal windows the main window opens.
class MainDialogs {
public:
    virtual ~MainDialogs() = default;

    // The chosen folder, or nothing when the user cancels.
    virtual std::optional<std::filesystem::path> ChooseFolder(
        const std::string& title, const std::filesystem::path& start) = 0;
    // The open dialog (OpenDialog1 of the main window): the chosen file,
    // which need not exist; nothing when the user cancels.
    virtual std::optional<std::filesystem::path> ChooseDataFile(const OpenFileRequest& request) = 0;
    // The duplicate question: shows `name` and `initial`, returns what the
    // field holds when it closes, as UTF-8 (empty when the user emptied
    // it); the behaviour takes the reply's byte from it.
    virtual std::string AskDuplicate(const std::string& name, char initial) = 0;
    // The error box, titled kApplicationTitle; `text` may hold bytes that
    // are not UTF-8 (file names).
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowAbout() = 0;
    // A box that says how a command ended: titled kApplicationTitle, with
    // the information icon and one OK button, modal as the error box is.
    virtual void ShowNotice(const std::string& text) = 0;

    // The progress of a long "Fix Selected", in a window modal to the main
    // window, which keeps repainting but takes no input: its texts as
    // `report` words them, and a bar at `done` of `total`. Called between
    // files, a few times a second; the first call opens the window. Lets
    // the front end draw and take a click on Cancel; returns false once
    // Cancel has been pressed.
    virtual bool ShowProgress(const ProgressReport& report) = 0;
    // Closes the progress window.
    virtual void EndProgress() = 0;
};

}  // namespace behaviour
