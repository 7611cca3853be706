#include "ui/Home.h"

#include "ui/Accessibility.h"
#include "ui/DataTextView.h"
#include "ui/Dialogs.h"
#include "ui/LargeTextView.h"
#include "ui/Text.h"
#include "ui/Windows.h"
#include "ui_Home.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace qtui {

namespace {

// The local files and folders a drag carries; anything else makes it empty,
// so that the drop is refused.
std::vector<std::filesystem::path> DroppedPaths(const QMimeData* data) {
    std::vector<std::filesystem::path> paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        // One address that is not local discards the paths already gathered: two files and a web
        // link give an empty list.
        if (!url.isLocalFile()) return {};
        paths.push_back(qtui::PathFromQt(url.toLocalFile()));
    }
    return paths;
}

}  // namespace

TForm1::TForm1(qtui::Dialogs& dialogs, const std::filesystem::path& start, QWidget* parent,
               behaviour::MainWindow::Clock clock)
    : QWidget(parent),
      ui(std::make_unique<Ui::TForm1>()),
      dialogs_(dialogs),
      behaviour_(*this, *this, std::move(clock)) {
    qtui::InstallAccessibleInterfaces();
    ui->setupUi(this);
    SetUpWindow();
    SetUpTextView();
    ConnectHandlers();
    // Must stay last: behaviour_ was built before the widgets existed, and the calls it makes back
    // need ui, textView_ and the connections in place.
    behaviour_.FormCreate(start);
}

TForm1::~TForm1() = default;

void TForm1::SetUpWindow() {
    setWindowTitle(qtui::ApplicationTitle());
    qtui::SetFixedFrame(*this, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowCloseButtonHint);
    setWindowIcon(qtui::ProgramIcon());
    qtui::CentreOver(*this, nullptr);
    // Labels take the width of their text, so that no caption is cut.
    for (QLabel* label : {ui->Label1, ui->Label2}) label->adjustSize();
    for (QCheckBox* box : {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3})
        box->setStyle(&checkBoxStyle_);
    // What a screen reader says for the controls no caption names; the list
    // is labelled by its heading, as the frame around it is.
    ui->Label1->setBuddy(ui->CheckListBox1);
    ui->CheckListBox1->setAccessibleName(ui->Label1->text());
    ui->Bevel1->setAccessibleName(ui->Label1->text());
    // Enter presses the focused button, as Space does.
    for (QPushButton* button : {ui->Button1, ui->Button2, ui->Button3, ui->Button4, ui->Button5})
        button->setAutoDefault(true);
}

void TForm1::SetUpTextView() {
    // The window owns the view as its parent, so largeView_ is a plain pointer.
    largeView_ = new qtui::LargeTextView(this);
    largeView_->setObjectName(QStringLiteral("LargeMemo1"));
    for (QWidget* view : {static_cast<QWidget*>(ui->Memo1), static_cast<QWidget*>(largeView_)})
        view->setAccessibleName(QStringLiteral("Data file"));
    // The large view lies exactly over Memo1 with the same font, so changing between them moves
    // nothing else; it stays hidden until a file needs it.
    largeView_->setGeometry(ui->Memo1->geometry());
    largeView_->setFont(ui->Memo1->font());
    largeView_->hide();
    // Puts the large view right after Memo1, so Tab reaches whichever of the two is visible at the
    // same place in the order.
    setTabOrder(ui->Memo1, largeView_);
    // Keeps references to both views, so they have to exist first.
    textView_ = std::make_unique<qtui::DataTextView>(*ui->Memo1, *largeView_);
    // A file dropped on the text view opens it, as anywhere on the window,
    // instead of typing its name into the view.
    ui->Memo1->setAcceptDrops(false);
    // Qt offers a drag to the nearest parent that accepts drops, so one over Memo1 arrives at the
    // window.
    setAcceptDrops(true);
    ui->Memo1->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Tab types a tab into Memo1; Ctrl+Tab and Ctrl+Shift+Tab leave it, as
    // in any multi-line edit.
    if (watched == ui->Memo1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Shift+Tab usually arrives as Backtab, a key of its own.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && key->modifiers().testFlag(Qt::ControlModifier)) {
            // Either sign means backwards, because Ctrl+Shift+Tab may come as Backtab or as Tab
            // with Shift held.
            const bool backwards =
                key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
            focusNextPrevChild(!backwards);
            // Keeps the key from Memo1, which would otherwise handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ConnectHandlers() {
    connect(ui->Button1, &QPushButton::clicked, this, [this] { behaviour_.Button1Click(); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { behaviour_.Button2Click(); });
    connect(ui->Button3, &QPushButton::clicked, this, [this] { behaviour_.Button3Click(); });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { behaviour_.Button4Click(); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { behaviour_.Button5Click(); });
    // toggled, not clicked: a screen reader's toggle action changes a box
    // without a click. ShowOptions sets them without a signal.
    connect(ui->CheckBox1, &QCheckBox::toggled, this,
            [this](bool checked) { behaviour_.CheckBox1Click(checked); });
    // This box and the next share one handler; the option passed along tells them apart.
    connect(ui->CheckBox2, &QCheckBox::toggled, this, [this](bool checked) {
        behaviour_.CheckBox2Click(behaviour::Option::AutoEncrypt, checked);
    });
    connect(ui->CheckBox3, &QCheckBox::toggled, this, [this](bool checked) {
        behaviour_.CheckBox2Click(behaviour::Option::AutoFix, checked);
    });
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // A drag left unaccepted here is refused, and no drop follows.
    if (behaviour_.FormDragOver(DroppedPaths(event->mimeData()))) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const std::vector<std::filesystem::path> paths = DroppedPaths(event->mimeData());
    // Asks again with the paths of the drop itself, so a refused set never reaches FormDragDrop.
    if (!behaviour_.FormDragOver(paths)) return;
    event->acceptProposedAction();
    behaviour_.FormDragDrop(paths);
}

void TForm1::ShowLines(std::shared_ptr<const correction::Lines> lines) {
    // Lines are shown only from the open file: the description names it.
    QString description;
    // Null or empty lines leave the description empty, as there is nothing to describe.
    if (lines && !lines->empty()) {
        const std::size_t count = lines->size();
        // Gives, for example, "a.dat, 1 line" or "a.dat, 20 lines".
        description = QString("%1, %2 %3")
                          .arg(qtui::DecodeName(behaviour_.DataFile().filename().native()))
                          .arg(count)
                          .arg(count == 1 ? "line" : "lines");
    }
    // The lines are moved away here, so the count has to be taken before.
    textView_->Show(std::move(lines), description);
}

void TForm1::ShowDataDir(const std::filesystem::path& folder) {
    // For display only: a name decoded as data bytes cannot be turned back into the path reliably.
    ui->Label3->setText(qtui::DecodeName(folder.native()));
}

void TForm1::ShowDataFiles(const std::vector<std::filesystem::path>& names) {
    // Deletes the old items and their ticks with them; a new list starts unticked.
    ui->CheckListBox1->clear();
    for (const std::filesystem::path& name : names) {
        // Naming the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(qtui::DecodeName(name.native()), ui->CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so even "unticked" must be
        // set.
        item->setCheckState(Qt::Unchecked);
    }
}

bool TForm1::IsTicked(std::size_t index) const {
    // The index must be below the number of entries, since item() gives null past the last row.
    return ui->CheckListBox1->item(static_cast<int>(index))->checkState() == Qt::Checked;
}

void TForm1::Untick(std::size_t index) {
    ui->CheckListBox1->item(static_cast<int>(index))->setCheckState(Qt::Unchecked);
}

void TForm1::Present() {
    textView_->Flush();
}

void TForm1::SetBusy(bool busy) {
    busy_ = busy;
    ShowBusy();
}

void TForm1::ShowBusy() {
    // While the progress window shows, only the main window waits: Cancel
    // wants the ordinary cursor.
    const bool everywhere = busy_ && progress_ == nullptr;
    // Override cursors stack, and each one set needs one restore. overridden_ remembers whether
    // ours is on the stack, so SetBusy(true) twice still sets one, and a single SetBusy(false)
    // removes it.
    if (everywhere != overridden_) {
        if (everywhere)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
        overridden_ = everywhere;
    }
    // Three cases result: busy alone shows the wait cursor everywhere, busy with progress shows it
    // over this window, and idle shows it nowhere.
    if (busy_ && progress_ != nullptr)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void TForm1::ShowOptions(const correction::CorrectionOptions& options) {
    // The blockers last until the end of the function; without them each setChecked that changes a
    // box would report back to behaviour_ as if the user had toggled it.
    const QSignalBlocker blockers[] = {QSignalBlocker(ui->CheckBox1), QSignalBlocker(ui->CheckBox2),
                                       QSignalBlocker(ui->CheckBox3)};
    ui->CheckBox1->setChecked(options.PromptOnDuplicate);
    ui->CheckBox2->setChecked(options.AutoEncrypt);
    ui->CheckBox3->setChecked(options.AutoFix);
}

std::optional<std::filesystem::path> TForm1::ChooseFolder(const std::string& title,
                                                          const std::filesystem::path& start) {
    return dialogs_.ChooseFolder(this, QString::fromStdString(title), start);
}

std::optional<std::filesystem::path> TForm1::ChooseDataFile(
    const behaviour::OpenFileRequest& request) {
    return dialogs_.ChooseDataFile(this, request);
}

std::string TForm1::AskDuplicate(const std::string& name, char initial) {
    // Blocks until the dialog is closed; the same dialog object serves each question.
    return form2_.Resolve(name, initial);
}

void TForm1::ShowError(const std::string& text) {
    // DecodeName also copes with text holding the raw bytes of a file name that is not UTF-8.
    dialogs_.ShowError(this, qtui::ApplicationTitle(), qtui::DecodeName(text));
}

void TForm1::ShowNotice(const std::string& text) {
    dialogs_.ShowNotice(this, qtui::ApplicationTitle(), QString::fromStdString(text));
}

void TForm1::ShowAbout() {
    form3_.ShowCentredOn(*this);
}

bool TForm1::ShowProgress(const behaviour::ProgressReport& report) {
    const auto clamp = [](std::size_t count) {
        return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
    };
    if (progress_ == nullptr) {
        progress_ = std::make_unique<QProgressDialog>(this);
        progress_->setObjectName(QStringLiteral("Progress"));
        progress_->setWindowTitle(qtui::ApplicationTitle());
        // Window modal: the main window still repaints, but takes no input.
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setAutoReset(false);
        progress_->setAutoClose(false);
        progress_->setMinimumDuration(0);
        progress_->setFont(font());
        // The count goes under the file's name, not over the filling bar.
        auto* bar = new QProgressBar(progress_.get());
        bar->setTextVisible(false);
        progress_->setBar(bar);
        progress_->setMaximum(clamp(report.total));
        ShowBusy();
        progress_->show();
    }
    progress_->setLabelText(qtui::DecodeName(report.label) + "\n" +
                            QString::fromStdString(report.count));
    progress_->setValue(clamp(report.done));
    // Paints both windows and takes a click on Cancel.
    QCoreApplication::processEvents();
    return !progress_->wasCanceled();
}

void TForm1::EndProgress() {
    // Goes before ShowBusy, which tests progress_: if work continues, the wait cursor covers
    // everything again.
    progress_.reset();
    ShowBusy();
}

}  // namespace qtui
