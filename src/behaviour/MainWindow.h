// The main window's behaviour, without a toolkit: it owns the data folder,
// the current data file, the working list and the options, and carries out
// every handler against a MainView (what is drawn) and MainDialogs (what is
// asked). A front end maps its widgets' events to these handlers and draws
// what they say.
//
// Every handler but the option clicks runs under RunGuarded: a failure ends
// it, the state stays as it left it, and the error box shows why.
#pragma once

#include "behaviour/FrontEnd.h"
#include "behaviour/Options.h"
#include "correction/CorrectionPass.h"

#include <filesystem>
#include <vector>

namespace behaviour {

class MainWindow {
public:
    // Nothing happens until FormCreate. `view` and `dialogs` must outlive it.
    MainWindow(MainView& view, MainDialogs& dialogs);

    // Start-up: DataDir becomes the current directory, the label shows it,
    // the views are cleared and the folder is listed.
    void FormCreate();
    // Start-up on a path given to the program (its command line, the
    // desktop's "Open with"): a folder is started in as if it were the
    // current directory, so the label and DataDir show it; anything else is
    // opened as "Open" opens a file, in the current directory's window. An
    // empty path is FormCreate().
    void FormCreate(const std::filesystem::path& start);
    // Whether a drop of `paths` is taken: one folder, or one file whose
    // name ends in ".dat".
    bool FormDragOver(const std::vector<std::filesystem::path>& paths) const;
    // A drop: a folder becomes the data folder, as "Change Dir" makes it; a
    // data file is opened as "Open" opens it. Ignored unless FormDragOver
    // takes it.
    void FormDragDrop(const std::vector<std::filesystem::path>& paths);
    // "Go!": corrects the working list, shows it and writes it to DataFile.
    void Button1Click();
    // "Change Dir": asks for a folder (a cancel keeps DataDir) and lists it.
    void Button2Click();
    // "Open": asks for a file and loads it; a cancel changes nothing.
    void Button3Click();
    // "About".
    void Button4Click();
    // "Fix Selected": loads, corrects and writes every ticked entry in list
    // order, then clears the view; the first failure ends the batch.
    void Button5Click();
    // A click on "Prompt on Duplicate" that made it `checked`.
    void CheckBox1Click(bool checked);
    // A click on "Auto Encrypt" or "Auto Fix" (`sender`) that made it `checked`.
    void CheckBox2Click(Option sender, bool checked);

    const std::filesystem::path& DataDir() const { return dataDir_; }
    const std::filesystem::path& DataFile() const { return dataFile_; }
    const correction::WorkingList& ListBox1() const { return listBox1_; }
    const correction::CorrectionOptions& Options() const { return options_; }
    // The names the file list shows, in its order.
    const std::vector<std::filesystem::path>& DataFiles() const { return dataFiles_; }

private:
    template <typename Work>
    void Guarded(Work&& work);
    void StartIn(const std::filesystem::path& folder);
    void OpenChosen(const std::filesystem::path& file);
    void ListDataFolder();
    void LoadDataFile(const std::filesystem::path& path);
    void RunPass();
    void ChangeOptions(const correction::CorrectionOptions& options);

    MainView& view_;
    MainDialogs& dialogs_;
    std::filesystem::path dataDir_;
    std::filesystem::path dataFile_;
    correction::WorkingList listBox1_;
    correction::CorrectionOptions options_;
    std::vector<std::filesystem::path> dataFiles_;
    std::filesystem::path lastOpened_;
};

}  // namespace behaviour
