#include "behaviour/MainWindow.h"

#include "behaviour/ErrorGuard.h"
#include "correction/DataFile.h"
#include "correction/DataFolder.h"

namespace behaviour {
namespace {

constexpr const char* kFolderBrowserTitle = "Select Your Tullor .DAT File Folder:";

// The pass shows its result through the front end's single Show.
class PassView final : public correction::TextView {
public:
    explicit PassView(MainView& view) : view_(view) {}
    void Clear() override { view_.ShowLines({}); }
    void Fill(const correction::WorkingList& lines) override { view_.ShowLines(lines); }

private:
    MainView& view_;
};

// A folder as the platform gives the current directory: absolute, without
// "." or ".." parts and without a trailing separator.
std::filesystem::path AbsoluteFolder(const std::filesystem::path& folder) {
    std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

}  // namespace

MainWindow::MainWindow(MainView& view, MainDialogs& dialogs) : view_(view), dialogs_(dialogs) {}

template <typename Work>
void MainWindow::Guarded(Work&& work) {
    RunGuarded(std::forward<Work>(work),
               [this](const std::string& text) { dialogs_.ShowError(text); });
}

void MainWindow::FormCreate() {
    Guarded([this] { StartIn(std::filesystem::current_path()); });
}

void MainWindow::FormCreate(const std::filesystem::path& start) {
    std::error_code error;
    if (!start.empty() && std::filesystem::is_directory(start, error)) {
        Guarded([&] { StartIn(AbsoluteFolder(start)); });
        return;
    }
    FormCreate();
    // Absolute, so that it still names the file when the current directory
    // changes (a file dialog may change it).
    if (!start.empty()) Guarded([&] { OpenChosen(std::filesystem::absolute(start)); });
}

void MainWindow::StartIn(const std::filesystem::path& folder) {
    dataDir_ = folder;
    view_.ShowDataDir(dataDir_);
    view_.ShowLines({});
    listBox1_.clear();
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
    Guarded([&] {
        if (std::filesystem::is_directory(paths.front(), error)) {
            dataDir_ = AbsoluteFolder(paths.front());
            ListDataFolder();
        } else {
            OpenChosen(paths.front());
        }
    });
}

void MainWindow::ListDataFolder() {
    dataFiles_ = correction::FindDataFiles(dataDir_);
    view_.ShowDataFiles(dataFiles_);
}

void MainWindow::LoadDataFile(const std::filesystem::path& path) {
    view_.ShowLines({});
    listBox1_.clear();
    // Whatever fails below, DataFile no longer names what the lists hold, so
    // a later "Go!" must not write them over it.
    dataFile_.clear();
    listBox1_ = correction::ReadDataFile(path);
    view_.ShowLines(listBox1_);
    dataFile_ = path;
}

void MainWindow::RunPass() {
    PassView view(view_);
    // The options are passed as they stand: no handler can change them while
    // the pass runs, since the duplicate question is modal.
    const correction::CorrectionOptions options = options_;
    correction::RunCorrectionPass(
        listBox1_, view, dataFile_, [&options] { return options; },
        [this](const std::string& name, char initial) {
            return dialogs_.AskDuplicate(name, initial);
        });
}

void MainWindow::Button1Click() {
    Guarded([this] { RunPass(); });
}

void MainWindow::Button2Click() {
    Guarded([this] {
        const std::filesystem::path remembered = dataDir_;
        const auto chosen = dialogs_.ChooseFolder(kFolderBrowserTitle, dataDir_);
        dataDir_ = chosen ? *chosen : remembered;
        ListDataFolder();
    });
}

void MainWindow::Button3Click() {
    Guarded([this] {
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
    Guarded([this] { dialogs_.ShowAbout(); });
}

void MainWindow::Button5Click() {
    Guarded([this] {
        for (std::size_t i = 0; i < dataFiles_.size(); ++i) {
            if (!view_.IsTicked(i)) continue;
            LoadDataFile(dataDir_ / dataFiles_[i]);
            RunPass();
            view_.ShowLines({});
        }
    });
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
