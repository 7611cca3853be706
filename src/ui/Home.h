// TForm1, the main window: the options, the text view, the data folder with
// its file list, and the buttons that load, correct and save data files.
#pragma once

#include "correction/CorrectionPass.h"
#include "platform/ClassicMetrics.h"

#include <QWidget>

#include <filesystem>
#include <memory>

namespace Ui {
class TForm1;
}
namespace platform {
class Dialogs;
}
namespace ui {
class DataTextView;
class LargeTextView;
}  // namespace ui
class QCheckBox;
class TForm2;
class TForm3;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // The application's title, also the title of every error box.
    static constexpr const char* ApplicationTitle = "Tullor Names Utility";

    // Runs FormCreate. `dialogs` must outlive the window.
    explicit TForm1(platform::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm1() override;

    // The dialogs are created after the main window; until they are set,
    // a duplicate prompt or "About" reports an error.
    void UseWindows(TForm2& duplicateDialog, TForm3& aboutWindow);

    std::filesystem::path DataDir;
    std::filesystem::path DataFile;
    // The working list: the raw lines of the current data file.
    correction::WorkingList ListBox1;

private:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void CheckBox1Click();
    void CheckBox2Click(QCheckBox* sender);

    void SetUpWindow();
    void SetUpTextView();
    void ConnectHandlers();

    // Runs `handler`, showing any failure in the application's error box.
    // No exception may cross Qt's event dispatch.
    void Guarded(void (TForm1::*handler)());
    void LoadDataFile(const std::filesystem::path& path);
    void ListDataFolder();
    correction::CorrectionOptions CurrentOptions() const;
    std::string AskDuplicate(const std::string& name, char initial);
    void ReportError(const QString& message);

    // The check boxes' style. A widget holds its style by a guarded pointer,
    // so the boxes may outlive it while the window is torn down.
    platform::ClassicMetrics checkBoxStyle_;
    std::unique_ptr<Ui::TForm1> ui;
    ui::LargeTextView* largeView_ = nullptr;  // owned by the window, shown for large files
    std::unique_ptr<ui::DataTextView> textView_;
    platform::Dialogs& dialogs_;
    TForm2* duplicateDialog_ = nullptr;
    TForm3* aboutWindow_ = nullptr;
    std::filesystem::path lastOpened_;
};
