// TForm1, the main window: draws what the behaviour layer says and maps its
// controls' events to the behaviour's handlers. It owns the two dialogs.
#pragma once

#include "behaviour/FrontEnd.h"
#include "behaviour/MainWindow.h"
#include "win32ui/About.h"
#include "win32ui/Duplicate.h"
#include "win32ui/Form.h"
#include "win32ui/Progress.h"
#include "win32ui/TextView.h"

#include <shellapi.h>

namespace win32ui {

class TForm1 final : public Form, public behaviour::MainView, public behaviour::MainDialogs {
public:
    enum Id {
        kCheckBox1 = 101,
        kCheckBox2,
        kCheckBox3,
        kButton1,
        kButton2,
        kButton3,
        kButton4,
        kButton5,
        kMemo1,
        kLargeMemo1,
        kCheckListBox1,
        kBevel1,
        kLabel1,
        kLabel2,
        kLabel3,
    };

    TForm1();
    // Creates the main window hidden and runs its start-up in `start` (a
    // folder to list or a file to open; empty: the current directory), then
    // the two dialogs, hidden too.
    void Create(const std::filesystem::path& start = {});
    // Shows it centred on the screen.
    void Show(int how);

    // MainView
    void ShowLines(std::shared_ptr<const correction::Lines> lines) override;
    void ShowDataDir(const std::filesystem::path& folder) override;
    void ShowDataFiles(const std::vector<std::filesystem::path>& names) override;
    bool IsTicked(std::size_t index) const override;
    void Untick(std::size_t index) override;
    void ShowOptions(const correction::CorrectionOptions& options) override;
    void Present() override;
    void SetBusy(bool busy) override;

    // MainDialogs
    std::optional<std::filesystem::path> ChooseFolder(const std::string& title,
                                                      const std::filesystem::path& start) override;
    std::optional<std::filesystem::path> ChooseDataFile(
        const behaviour::OpenFileRequest& request) override;
    std::string AskDuplicate(const std::string& name, char initial) override;
    void ShowError(const std::string& text) override;
    void ShowAbout() override;
    void ShowNotice(const std::string& text) override;
    bool ShowProgress(const behaviour::ProgressReport& report) override;
    void EndProgress() override;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Command(int id, int code) override;
    void ControlsPlaced(UINT dpi) override;
    void SetUpFileList();
    // Gives the file list a focused entry, so that Space ticks it at once.
    void FocusAnEntry();
    void Drop(HDROP drop);
    bool IsChecked(int id) const;

    behaviour::MainWindow behaviour_{*this, *this};
    DataTextView textView_;
    TForm2 form2_;
    TForm3 form3_;
    TProgress progress_;
    bool waiting_ = false;  // the wait cursor shows over the window
};

}  // namespace win32ui
