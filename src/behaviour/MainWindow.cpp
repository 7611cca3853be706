#include "behaviour/MainWindow.h"

#include "behaviour/ErrorGuard.h"
#include "behaviour/Wording.h"
#include "correction/DataFile.h"
#include "correction/DataFolder.h"
#include "correction/Encoding.h"
#include "correction/os/Names.h"

namespace behaviour {
namespace {

constexpr const char* kFolderBrowserTitle = "Select Your Tullor .DAT File Folder:";

// The progress of a batch: nothing for a quick one, the progress window
// from the first file after kProgressAfter on, drawn at most every
// kProgressEvery over the view as the batch left it, and closed however the
// batch ends (before its error box, if any).
class BatchProgress {
public:
    BatchProgress(MainView& view, MainDialogs& dialogs, const MainWindow::Clock& clock,
                  std::size_t total)
        : view_(view),
          dialogs_(dialogs),
          clock_(clock),
          total_(total),
          due_(clock() + MainWindow::kProgressAfter) {}
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;
    ~BatchProgress() {
        if (shown_) dialogs_.EndProgress();
    }

    // Called before each file, never in the middle of one: whether to go on.
    bool GoOn(std::size_t done, const std::filesystem::path& next) {
        if (done == 0) return true;
        const auto now = clock_();
        if (now < due_) return true;
        shown_ = true;
        due_ = now + MainWindow::kProgressEvery;
        view_.Present();
        return dialogs_.ShowProgress(
            {done, total_, "Fixing " + correction::os::NameText(next.filename()),
             std::to_string(done) + " of " + std::to_string(total_) + " files"});
    }

private:
    MainView& view_;
    MainDialogs& dialogs_;
    const MainWindow::Clock& clock_;
    std::size_t total_;
    std::chrono::steady_clock::time_point due_;  // when the progress is drawn next
    bool shown_ = false;
};

// The reply's byte from what the user left in the field: its first
// character as a data byte (empty when nothing was left, which the pass
// refuses).
std::string ReplyFrom(const std::string& typed) {
    if (typed.empty()) return {};
    const std::optional<char> byte =
        correction::ReplyByteOf(correction::DecodeUtf8At(typed, 0).point);
    if (!byte) throw correction::Failure(correction::FailureKind::ReplyNotInCodePage);
    return std::string(1, *byte);
}

// A folder as the platform gives the current directory: absolute, without
// "." or ".." parts and without a trailing separator.
std::filesystem::path AbsoluteFolder(const std::filesystem::path& folder) {
    std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

// Where a start on `start` lists: the folder given, or the folder of the file
// given, as a file manager's "Open with" means it (the current directory
// when that folder is gone too).
std::filesystem::path StartFolder(const std::filesystem::path& start) {
    std::error_code error;
    if (start.empty()) return std::filesystem::current_path();
    if (std::filesystem::is_directory(start, error)) return AbsoluteFolder(start);
    const std::filesystem::path parent = std::filesystem::absolute(start).parent_path();
    if (std::filesystem::is_directory(parent, error)) return AbsoluteFolder(parent);
    return std::filesystem::current_path();
}

}  // namespace

std::string BatchStoppedText(std::size_t done, std::size_t total) {
    const std::size_t left = total - done;
    return "Fix Selected stopped after " + std::to_string(done) + " of " + std::to_string(total) +
           (total == 1 ? " file" : " files") +
           ". The files fixed are unticked; press Fix Selected again to fix the " +
           std::to_string(left) + (left == 1 ? " file" : " files") + " still ticked.";
}

MainWindow::MainWindow(MainView& view, MainDialogs& dialogs, Clock clock,
                       correction::os::FileSystem& system)
    : view_(view), dialogs_(dialogs), clock_(std::move(clock)), system_(system) {}

template <typename Work>
void MainWindow::Guarded(Work&& work) {
    RunGuarded(std::forward<Work>(work), [this](const std::string& text) {
        // The view shows what the handler left, with the ordinary cursor.
        view_.Present();
        SetBusy(false);
        dialogs_.ShowError(text);
    });
}

template <typename Work>
void MainWindow::Handle(Work&& work) {
    Guarded(std::forward<Work>(work));
    view_.Present();
}

void MainWindow::SetBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    view_.SetBusy(busy);
}

std::string MainWindow::AskDuplicate(const std::string& name, char initial) {
    view_.Present();  // the user sees the file the question is about
    const bool busy = busy_;
    SetBusy(false);
    const std::string typed = dialogs_.AskDuplicate(name, initial);
    SetBusy(busy);
    return ReplyFrom(typed);
}

void MainWindow::FormCreate() {
    FormCreate(std::filesystem::path());
}

void MainWindow::FormCreate(const std::filesystem::path& start) {
    std::error_code error;
    const bool folder = !start.empty() && std::filesystem::is_directory(start, error);
    Guarded([&] { StartIn(StartFolder(start)); });
    // Absolute, so that it still names the file when the current directory
    // changes (a file dialog may change it).
    if (!start.empty() && !folder) Guarded([&] { OpenChosen(std::filesystem::absolute(start)); });
    view_.Present();
}

void MainWindow::StartIn(const std::filesystem::path& folder) {
    dataDir_ = folder;
    view_.ShowDataDir(dataDir_);
    view_.ShowLines(nullptr);
    ListDataFolder();
}

bool MainWindow::FormDragOver(const std::vector<std::filesystem::path>& paths) const {
    if (paths.size() != 1) return false;
    std::error_code error;
    return std::filesystem::is_directory(paths.front(), error) ||
           correction::HasDataFileName(paths.front());
}

void MainWindow::FormDragDrop(const std::vector<std::filesystem::path>& paths) {
    if (!FormDragOver(paths)) return;
    std::error_code error;
    Handle([&] {
        if (std::filesystem::is_directory(paths.front(), error)) {
            dataDir_ = AbsoluteFolder(paths.front());
            ListDataFolder();
        } else {
            OpenChosen(paths.front());
        }
    });
}

void MainWindow::ListDataFolder() {
    dataFiles_ = correction::FindDataFiles(dataDir_, system_);
    view_.ShowDataFiles(dataFiles_);
}

void MainWindow::LoadDataFile(const std::filesystem::path& path) {
    // The lines held so far go before the next file is read beside them;
    // and whatever fails below, DataFile no longer names what the list
    // holds, so a later "Go!" must not write it over it.
    view_.ShowLines(nullptr);
    file_ = correction::WorkingFile();
    file_ = correction::OpenWorkingFile(path, system_);
    view_.ShowLines(file_.lines);
    for (const std::filesystem::path& copy : file_.origin.earlierCopies)
        dialogs_.ShowNotice(EarlierCopyText(path, copy));
}

void MainWindow::RunPass() {
    // With no file open the list is empty, and the view shows it so.
    if (file_.path.empty()) view_.ShowLines(nullptr);
    // The options are passed as they stand: no handler can change them while
    // the pass runs, since the duplicate question is modal.
    const correction::CorrectionOptions options = options_;
    correction::RunCorrectionPass(
        file_, options,
        [this](const std::string& name, char initial) { return AskDuplicate(name, initial); },
        system_);
    view_.ShowLines(file_.lines);
    if (file_.origin.splitFromOtherNames) dialogs_.ShowNotice(SplitByOverlayText(file_.path));
}

void MainWindow::Button1Click() {
    Handle([this] { RunPass(); });
}

void MainWindow::Button2Click() {
    Handle([this] {
        const std::filesystem::path remembered = dataDir_;
        const auto chosen = dialogs_.ChooseFolder(kFolderBrowserTitle, dataDir_);
        dataDir_ = chosen ? *chosen : remembered;
        ListDataFolder();
    });
}

void MainWindow::Button3Click() {
    Handle([this] {
        const OpenFileRequest request{"Tullor data files", "*.dat", "dat",
                                      lastOpened_.empty() ? dataDir_ : lastOpened_};
        const auto chosen = dialogs_.ChooseDataFile(request);
        if (chosen) OpenChosen(*chosen);
    });
}

void MainWindow::OpenChosen(const std::filesystem::path& file) {
    lastOpened_ = file;
    LoadDataFile(file);
}

void MainWindow::Button4Click() {
    Handle([this] { dialogs_.ShowAbout(); });
}

void MainWindow::Button5Click() {
    SetBusy(true);
    Handle([this] { FixTicked(); });
    SetBusy(false);
}

void MainWindow::FixTicked() {
    std::vector<std::size_t> ticked;  // the entries' indexes, in list order
    for (std::size_t i = 0; i < dataFiles_.size(); ++i)
        if (view_.IsTicked(i)) ticked.push_back(i);
    std::size_t done = 0;
    {
        BatchProgress progress(view_, dialogs_, clock_, ticked.size());
        const auto folder = correction::HoldFolderForBatch(dataDir_, system_);
        for (; done < ticked.size(); ++done) {
            const std::filesystem::path& name = dataFiles_[ticked[done]];
            if (!progress.GoOn(done, name)) break;
            LoadDataFile(dataDir_ / name);
            RunPass();
            view_.ShowLines(nullptr);
        }
    }
    if (done < ticked.size()) ReportStopped(ticked, done);
}

void MainWindow::ReportStopped(const std::vector<std::size_t>& ticked, std::size_t done) {
    // What is fixed is unticked, so that Fix Selected again takes up the rest.
    for (std::size_t i = 0; i < done; ++i) view_.Untick(ticked[i]);
    view_.Present();
    SetBusy(false);
    dialogs_.ShowNotice(BatchStoppedText(done, ticked.size()));
}

void MainWindow::ChangeOptions(const correction::CorrectionOptions& options) {
    options_ = options;
    view_.ShowOptions(options_);
}

void MainWindow::CheckBox1Click(bool checked) {
    ChangeOptions(OptionsAfterClick(Option::PromptOnDuplicate, checked));
}

void MainWindow::CheckBox2Click(Option sender, bool checked) {
    ChangeOptions(OptionsAfterClick(sender, checked));
}

}  // namespace behaviour
