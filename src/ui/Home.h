// TForm1, the main window: draws what behaviour::MainWindow says and maps
// its widgets' events to that behaviour's handlers. It owns the duplicate
// dialog, the About window and, while a long batch runs, its progress window.
#pragma once

#include "behaviour/FrontEnd.h"
#include "behaviour/MainWindow.h"
#include "ui/About.h"
#include "ui/ClassicMetrics.h"
#include "ui/Duplicate.h"

#include <QWidget>

#include <filesystem>
#include <memory>

class QProgressBar;
class QProgressDialog;

namespace Ui {
class TForm1;
}
namespace qtui {

class Dialogs;
class DataTextView;
class LargeTextView;

class TForm1 : public QWidget, private behaviour::MainView, private behaviour::MainDialogs {
    Q_OBJECT

public:
    // Runs FormCreate on `start` (a folder to start in, a file to open, or
    // nothing). `dialogs` (the platform's pickers and error box) must
    // outlive the window; `clock` times a batch for its progress window.
    explicit TForm1(qtui::Dialogs& dialogs, const std::filesystem::path& start = {},
                    QWidget* parent = nullptr,
                    behaviour::MainWindow::Clock clock = std::chrono::steady_clock::now);
    ~TForm1() override;

    // The About window, for tests.
    TForm3& Form3() { return form3_; }

protected:
    // Files and folders dropped on the window go to the behaviour.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetUpWindow();
    void SetUpTextView();
    void ConnectHandlers();
    // The wait cursor as busy_ and the progress window call for it.
    void ShowBusy();

    // behaviour::MainView
    void ShowLines(std::shared_ptr<const correction::Lines> lines) override;
    void ShowDataDir(const std::filesystem::path& folder) override;
    void ShowDataFiles(const std::vector<std::filesystem::path>& names) override;
    bool IsTicked(std::size_t index) const override;
    void Untick(std::size_t index) override;
    void ShowOptions(const correction::CorrectionOptions& options) override;
    void Present() override;
    void SetBusy(bool busy) override;

    // behaviour::MainDialogs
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

    // The check boxes' style. A widget holds its style by a guarded pointer,
    // so the boxes may outlive it while the window is torn down.
    qtui::ClassicMetrics checkBoxStyle_;
    std::unique_ptr<Ui::TForm1> ui;
    qtui::LargeTextView* largeView_ = nullptr;  // owned by the window, shown for large files
    std::unique_ptr<qtui::DataTextView> textView_;
    qtui::Dialogs& dialogs_;
    TForm2 form2_{this};
    TForm3 form3_{this};
    std::unique_ptr<QProgressDialog> progress_;  // while a long batch shows its progress
    bool busy_ = false;
    bool overridden_ = false;  // the application's cursor is the wait cursor
    behaviour::MainWindow behaviour_;
};

}  // namespace qtui
