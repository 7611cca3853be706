/*
 * Drives the main window as a person would, with the platform dialogs answered from queues that a
 * test fills beforehand. Program finds widgets by object name and clicks or reads them, while
 * ScriptedDialogs returns the queued answers and keeps what it was shown. Other modal dialogs
 * block the code that opens them, so WhenModalShown has to be called first; its timer then answers
 * from within the dialog's event loop. Two file-wide variables record whether each of those waits
 * found its dialog.
 */
#include "qt/Program.h"

#include "ui/LargeTextView.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace testing_support {

namespace {
int pendingModals = 0;
// Not reset here, so one missed dialog keeps AllModalsAnswered false from then on.
bool missedModal = false;

template <typename T>
std::optional<T> TakeFront(std::deque<std::optional<T>>& answers) {
    // An empty queue gives the same result as a queued nullopt, so an unplanned question does not
    // stop the test.
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}
}  // namespace

std::optional<std::filesystem::path> ScriptedDialogs::ChooseFolder(
    QWidget*, const QString& title, const std::filesystem::path& start) {
    lastFolderTitle = title;
    lastFolderStart = start;
    return TakeFront(folderAnswers);
}

std::optional<std::filesystem::path> ScriptedDialogs::ChooseDataFile(
    QWidget*, const behaviour::OpenFileRequest& request) {
    lastFileRequest = request;
    return TakeFront(fileAnswers);
}

void ScriptedDialogs::ShowError(QWidget*, const QString& title, const QString& text) {
    lastErrorTitle = title;
    errors.append(text);
}

void ScriptedDialogs::ShowNotice(QWidget*, const QString& title, const QString& text) {
    lastNoticeTitle = title;
    notices.append(text);
}

Program::Program(behaviour::MainWindow::Clock clock)
    : form1(dialogs, {}, nullptr, std::move(clock)) {
    form1.show();
    if (!QTest::qWaitForWindowExposed(&form1)) qWarning("the main window was not exposed");
}

QCheckBox* Program::option(int number) {
    return find<QCheckBox>(form1, ("CheckBox" + std::to_string(number)).c_str());
}
QPushButton* Program::button(const char* name) {
    return find<QPushButton>(form1, name);
}
QPlainTextEdit* Program::memo() {
    return find<QPlainTextEdit>(form1, "Memo1");
}
qtui::LargeTextView* Program::large() {
    return find<qtui::LargeTextView>(form1, "LargeMemo1");
}
QListWidget* Program::fileList() {
    return find<QListWidget>(form1, "CheckListBox1");
}

void Program::click(const char* buttonName) {
    QTest::mouseClick(button(buttonName), Qt::LeftButton);
}

void Program::clickOption(int number) {
    QCheckBox* box = option(number);
    // Near the left edge, where the box itself is drawn. The default is the widget's centre, which
    // can lie beyond the part that reacts when the widget is wider than its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

QString Program::options() {
    QString state;
    for (int i = 1; i <= 3; ++i) state += option(i)->isChecked() ? '1' : '0';
    return state;
}

QStringList Program::listedNames() {
    QStringList names;
    for (int i = 0; i < fileList()->count(); ++i) names << fileList()->item(i)->text();
    return names;
}

void Program::tick(const QString& name) {
    const auto items = fileList()->findItems(name, Qt::MatchExactly);
    // Also stops when several entries share the name, as it would be unclear which to tick.
    if (items.size() != 1) qFatal("no entry %s", qPrintable(name));
    items.front()->setCheckState(Qt::Checked);
}

void Program::tickAll() {
    for (int i = 0; i < fileList()->count(); ++i) fileList()->item(i)->setCheckState(Qt::Checked);
}

void Program::open(const std::filesystem::path& file) {
    // Queued before the click, because the button's handler runs inside click and takes the answer
    // there.
    dialogs.fileAnswers.push_back(file);
    click("Button3");
}

void WhenModalShown(std::function<void(QWidget*)> answer) {
    ++pendingModals;
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, answer] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            // Stopped before the answer runs: the answer may process events itself, and a further
            // tick would then answer twice. deleteLater is used because the timer is still in the
            // middle of its own signal.
            timer->stop();
            timer->deleteLater();
            --pendingModals;
            modal->activateWindow();
            answer(modal);
            return;
        }
        // At 10 ms a tick, the 501st tick without a dialog gives up, after about five seconds.
        if (++*waited > 500) {
            timer->stop();
            timer->deleteLater();
            --pendingModals;
            missedModal = true;
        }
    });
    timer->start();
}

bool AllModalsAnswered() {
    // A wait still running counts as unanswered, so ask only once the dialogs are over.
    return !missedModal && pendingModals == 0;
}

}  // namespace testing_support
