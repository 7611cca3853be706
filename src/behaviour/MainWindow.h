// The main window's behaviour, without a toolkit: it owns the data folder,
// the current data file, the working list and the options, and carries out
// every handler against a MainView (what is drawn) and MainDialogs (what is
// asked). A front end maps its widgets' events to these handlers and draws
// what they say.
//
// Every handler but the option clicks runs under RunGuarded: a failure ends
// it, the state stays as it left it, and the error box shows why. Each of
// them ends with MainView::Present; "Fix Selected" is the long work that
// MainView::SetBusy brackets.
#pragma once

#include "behaviour/FrontEnd.h"
#include "behaviour/Options.h"
#include "correction/CorrectionPass.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace behaviour {

// The notice of a "Fix Selected" stopped by Cancel after `done` of its
// `total` files.
std::string BatchStoppedText(std::size_t done, std::size_t total);

class MainWindow {
public:
    // What time it is, for the progress of a long batch.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // How long a "Fix Selected" runs before it shows its progress, and how
    // often at most the progress is drawn (and Cancel looked at) after that:
    // drawing it after every small file would slow the batch down.
    static constexpr std::chrono::milliseconds kProgressAfter{500};
    static constexpr std::chrono::milliseconds kProgressEvery{50};

    // Nothing happens until FormCreate. `view`, `dialogs` and `system`, which
    // every file is read and saved through, must outlive it.
    MainWindow(MainView& view, MainDialogs& dialogs, Clock clock = std::chrono::steady_clock::now,
               correction::os::FileSystem& system = correction::os::NativeFileSystem());

    // Start-up: DataDir becomes the current directory, the label shows it,
    // the views are cleared and the folder is listed.
    void FormCreate();
    // Start-up on a path given to the program (its command line, the
    // desktop's "Open with"): a folder is started in as if it were the
    // current directory, so the label and DataDir show it; anything else is
    // opened as "Open" opens a file, the window started in the file's folder
    // (in the current directory when that folder does not exist). An empty
    // path is FormCreate().
    void FormCreate(const std::filesystem::path& start);
    // Whether a drop of `paths` is taken: one folder, or one file whose
    // name ends in ".dat".
    bool FormDragOver(const std::vector<std::filesystem::path>& paths) const;
    // A drop: a folder becomes the data folder, as "Change Dir" makes it; a
    // data file is opened as "Open" opens it. Ignored unless FormDragOver
    // takes it.
    void FormDragDrop(const std::vector<std::filesystem::path>& paths);
    // "Go!": corrects the working list and saves it over DataFile, then shows
    // it. A failed "Go!" changes nothing: list, file and view stay as they
    // were, so pressing it again once the cause is mended gives what the
    // first one would have given.
    void Button1Click();
    // "Change Dir": asks for a folder (a cancel keeps DataDir) and lists it.
    void Button2Click();
    // "Open": asks for a file and loads it; a cancel changes nothing.
    void Button3Click();
    // "About".
    void Button4Click();
    // "Fix Selected": loads, corrects and writes every ticked entry in list
    // order, then clears the view; the first failure ends the batch, the
    // ticks left as they were. Once it has run for kProgressAfter it shows
    // its progress between files, and a Cancel there ends it as if the file
    // just saved had been the last, but unticks the files it fixed and says
    // so in a notice (BatchStoppedText), so that pressing it again fixes
    // the rest.
    void Button5Click();
    // A click on "Prompt on Duplicate" that made it `checked`.
    void CheckBox1Click(bool checked);
    // A click on "Auto Encrypt" or "Auto Fix" (`sender`) that made it `checked`.
    void CheckBox2Click(Option sender, bool checked);

    const std::filesystem::path& DataDir() const { return dataDir_; }
    const std::filesystem::path& DataFile() const { return file_.path; }
    const correction::Lines& ListBox1() const { return *file_.lines; }
    const correction::CorrectionOptions& Options() const { return options_; }
    // The names the file list shows, in its order.
    const std::vector<std::filesystem::path>& DataFiles() const { return dataFiles_; }

private:
    template <typename Work>
    void Guarded(Work&& work);
    // Guarded, then the view presented.
    template <typename Work>
    void Handle(Work&& work);
    void SetBusy(bool busy);
    std::string AskDuplicate(const std::string& name, char initial);
    void StartIn(const std::filesystem::path& folder);
    void OpenChosen(const std::filesystem::path& file);
    void ListDataFolder();
    void LoadDataFile(const std::filesystem::path& path);
    void RunPass();
    void FixTicked();
    void ReportStopped(const std::vector<std::size_t>& ticked, std::size_t done);
    void ChangeOptions(const correction::CorrectionOptions& options);

    MainView& view_;
    MainDialogs& dialogs_;
    Clock clock_;
    correction::os::FileSystem& system_;
    std::filesystem::path dataDir_;
    // DataFile, the working list and what was read of the file.
    correction::WorkingFile file_;
    correction::CorrectionOptions options_;
    std::vector<std::filesystem::path> dataFiles_;
    std::filesystem::path lastOpened_;
    bool busy_ = false;  // as the view was told last
};

}  // namespace behaviour
