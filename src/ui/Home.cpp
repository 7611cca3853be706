#include "ui/Home.h"

#include "correction/DataFile.h"
#include "platform/ClassicMetrics.h"
#include "platform/DataFolder.h"
#include "platform/Dialogs.h"
#include "platform/Text.h"
#include "ui/About.h"
#include "ui/DataTextView.h"
#include "ui/Duplicate.h"
#include "ui/LargeTextView.h"
#include "ui_Home.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include <optional>

namespace {

constexpr int kRawNameRole = Qt::UserRole;

const QString kFolderBrowserTitle = QStringLiteral("Select Your Tullor .DAT File Folder:");

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

TForm1::TForm1(platform::Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), dialogs_(dialogs) {
    ui->setupUi(this);
    SetUpWindow();
    SetUpTextView();
    ConnectHandlers();
    Guarded(&TForm1::FormCreate);
}

TForm1::~TForm1() = default;

void TForm1::SetUpWindow() {
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    setWindowIcon(QIcon(QStringLiteral(":/tullor/icon.png")));
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Labels take the width of their text, so that no caption is cut.
    for (QLabel* label : {ui->Label1, ui->Label2}) label->adjustSize();
    for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3})
        box->setStyle(&checkBoxStyle_);
}

void TForm1::SetUpTextView() {
    largeView_ = new ui::LargeTextView(this);
    largeView_->setObjectName(QStringLiteral("LargeMemo1"));
    largeView_->setGeometry(ui->Memo1->geometry());
    largeView_->setFont(ui->Memo1->font());
    largeView_->hide();
    setTabOrder(ui->Memo1, largeView_);
    textView_ = std::make_unique<ui::DataTextView>(*ui->Memo1, *largeView_);
}

void TForm1::ConnectHandlers() {
    connect(ui->Button1, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button1Click); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button2Click); });
    connect(ui->Button3, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button3Click); });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button4Click); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button5Click); });
    // toggled fires for changes made from code too, and only on a real
    // change: the option handlers rely on calling each other that way.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(ui->CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(ui->CheckBox2); });
    connect(ui->CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox2Click(ui->CheckBox3); });
}

void TForm1::UseWindows(TForm2& duplicateDialog, TForm3& aboutWindow) {
    duplicateDialog_ = &duplicateDialog;
    aboutWindow_ = &aboutWindow;
}

void TForm1::Guarded(void (TForm1::*handler)()) {
    std::optional<QString> failure;
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        failure = platform::DecodeName(error.what());
    } catch (...) {
        failure = QStringLiteral("An unexpected error occurred");
    }
    // The view shows what the handler left before anything else is seen.
    textView_->Flush();
    if (failure) ReportError(*failure);
}

void TForm1::ReportError(const QString& message) {
    dialogs_.ShowError(this, QString::fromUtf8(ApplicationTitle), platform::WithFullStop(message));
}

void TForm1::FormCreate() {
    DataDir = std::filesystem::current_path();
    ui->Label3->setText(platform::DecodeName(DataDir.native()));
    textView_->Clear();
    ui->CheckListBox1->clear();
    ListBox1.clear();
    ListDataFolder();
}

void TForm1::ListDataFolder() {
    ui->CheckListBox1->clear();
    for (const std::string& name : platform::FindDataFiles(DataDir)) {
        auto* item = new QListWidgetItem(platform::DecodeName(name), ui->CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(kRawNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    }
}

correction::CorrectionOptions TForm1::CurrentOptions() const {
    return {ui->CheckBox1->isChecked(), ui->CheckBox2->isChecked(), ui->CheckBox3->isChecked()};
}

std::string TForm1::AskDuplicate(const std::string& name, char initial) {
    if (duplicateDialog_ == nullptr)
        throw std::logic_error("The duplicate dialog is not available");
    textView_->Flush();  // the user sees the file the question is about
    // A batch shows the wait cursor; the question wants the ordinary one.
    const bool waiting = QGuiApplication::overrideCursor() != nullptr;
    if (waiting) QGuiApplication::restoreOverrideCursor();
    std::string reply = duplicateDialog_->Resolve(name, initial);
    if (waiting) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return reply;
}

void TForm1::Button1Click() {
    correction::RunCorrectionPass(
        ListBox1, *textView_, DataFile, [this] { return CurrentOptions(); },
        [this](const std::string& name, char initial) { return AskDuplicate(name, initial); });
}

void TForm1::Button2Click() {
    const std::filesystem::path remembered = DataDir;
    const auto chosen = dialogs_.ChooseFolder(this, kFolderBrowserTitle, DataDir);
    DataDir = chosen ? *chosen : remembered;
    ListDataFolder();
}

void TForm1::LoadDataFile(const std::filesystem::path& path) {
    textView_->Clear();
    ListBox1.clear();
    // Whatever fails below, DataFile no longer names what the lists hold, so
    // a later "Go!" must not write them over it.
    DataFile.clear();
    ListBox1 = correction::ReadDataFile(path);
    textView_->Show(correction::ReadDataFile(path));
    DataFile = path;
}

void TForm1::Button3Click() {
    const platform::OpenFileRequest request{QStringLiteral("Tullor data files"),
                                            QStringLiteral("*.dat"), QStringLiteral("dat"),
                                            lastOpened_.empty() ? DataDir : lastOpened_};
    const auto chosen = dialogs_.ChooseDataFile(this, request);
    if (!chosen) return;
    lastOpened_ = *chosen;
    LoadDataFile(*chosen);
}

void TForm1::Button4Click() {
    if (aboutWindow_ == nullptr) throw std::logic_error("The About window is not available");
    aboutWindow_->ShowCentredOn(*this);
}

void TForm1::Button5Click() {
    std::unique_ptr<WaitCursor> wait;
    for (int i = 0; i < ui->CheckListBox1->count(); ++i) {
        const QListWidgetItem* entry = ui->CheckListBox1->item(i);
        if (entry->checkState() != Qt::Checked) continue;
        if (!wait) wait = std::make_unique<WaitCursor>();
        const QByteArray name = entry->data(kRawNameRole).toByteArray();
        LoadDataFile(DataDir /
                     std::string(name.constData(), static_cast<std::size_t>(name.size())));
        Button1Click();
        textView_->Clear();
    }
}

void TForm1::CheckBox1Click() {
    if (ui->CheckBox1->isChecked()) {
        ui->CheckBox2->setChecked(false);
        ui->CheckBox3->setChecked(false);
        ui->CheckBox1->setChecked(true);
    }
}

void TForm1::CheckBox2Click(QCheckBox* sender) {
    QCheckBox* other = sender == ui->CheckBox2 ? ui->CheckBox3 : ui->CheckBox2;
    if (sender->isChecked()) other->setChecked(false);
    ui->CheckBox1->setChecked(false);
}
