// The main window and its dialogs through their real widgets, with the
// platform's pickers and error box answered by a script: what is drawn,
// and how the widgets reach the behaviour.
#include "qt/Program.h"
#include "ui/About.h"
#include "ui/Duplicate.h"
#include "ui/Home.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

using namespace testing_support;
using qtui::TForm1;

namespace {

// The correction swaps the two initials: "Jmith, Sohn" becomes "Smith, John" by exchanging the J
// and the S. These two lines are one name before and after, and can be fixed without a question.
const std::string kSmith = NameLine("Jmith, Sohn");
const std::string kSmithFixed = NameLine("Smith, John");
// Both initials are T, so swapping them changes nothing and the name alone cannot tell what they
// should be. This is the line that brings up the duplicate question in the tests below.
const std::string kTam = NameLine("Tmith, Tam");

// The names and values a screen reader reads in `window`, all the way down.
QStringList AccessibleTexts(QWidget* window) {
    // Walks the tree depth first, a node before its children and its name before its value. Empty
    // texts are left out, so the result holds only what there is to read.
    QStringList texts;
    // A std::function rather than auto, because the lambda has to call itself by name. It captures
    // by reference, which holds as it is called only before this function returns.
    std::function<void(QAccessibleInterface*)> read = [&](QAccessibleInterface* node) {
        for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Value})
            if (const QString text = node->text(kind); !text.isEmpty()) texts << text;
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i)) read(child);
    };
    read(QAccessible::queryAccessibleInterface(window));
    return texts;
}

// The file list's ticks, one mark an entry: 'x' ticked, '.' not.
QString Ticks(Program& program) {
    // With three entries of which only the last is ticked this gives "..x". A partly checked entry
    // would count as not ticked.
    QString marks;
    for (int i = 0; i < program.fileList()->count(); ++i)
        marks += program.fileList()->item(i)->checkState() == Qt::Checked ? 'x' : '.';
    return marks;
}

// `name` may reach into a subfolder, as "sub/two.DAT" does in the drop test.
QString LocalPath(const TempFolder& folder, const QString& name) {
    return QString::fromStdString((folder.path() / name.toStdString()).string());
}

}  // namespace

// Each test writes its files into a fresh folder first and only then builds the Program, whose
// list is expected to show them from the start. Where a click opens a modal dialog, the answer is
// handed to WhenModalShown before the click, because the click returns only once the dialog has
// closed. The answer therefore stores what it saw in locals, and most checks on them follow the
// click.
class HomeTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, and again before each row of a data-driven one,
    // so no row sees the files another has written.
    void init() { folder_ = std::make_unique<DataFolder>(); }
    void cleanup() {
        // The folder goes first: a QVERIFY that fails returns from the function at once and would
        // leave it in place until the next test.
        folder_.reset();
        QVERIFY(AllModalsAnswered());
    }

    // The files are written in the order b, A and one has its extension in capitals. The list must
    // show both, sorted by name, with nothing ticked and no file opened.
    void startsInTheCurrentFolderWithAnEmptyView() {
        folder_->Write("b.dat", "x");
        folder_->Write("A.DAT", "x");
        Program program;
        QCOMPARE(program.find<QLabel>(program.form1, "Label3")->text(),
                 QString::fromStdString(folder_->path().string()));
        QCOMPARE(program.memo()->toPlainText(), QString());
        QCOMPARE(program.listedNames(), QStringList({"A.DAT", "b.dat"}));
        QCOMPARE(program.fileList()->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(program.form1.windowTitle(), QString("Tullor Names Utility"));
        QVERIFY(program.dialogs.errors.isEmpty());
    }

    // The boxes act as a group in which at most one is on, yet all may be off.
    void optionBoxesShowEachClicksResult() {
        Program program;
        QCOMPARE(program.options(), QString("000"));
        // One digit stands for each box, left to right. Clicking 3 while 1 is on gives "001", so
        // the new choice clears the old one; the last click hits box 1 while it is already on and
        // gives "000". The rows depend on each other and must stay in this order.
        const struct {
            int clicked;
            const char* after;
        } clicks[] = {{1, "100"}, {3, "001"}, {2, "010"}, {1, "100"}, {1, "000"}};
        for (const auto& click : clicks) {
            program.clickOption(click.clicked);
            QCOMPARE(program.options(), QString(click.after));
        }
    }

    void changeDirRedrawsTheListAndNotTheLabel() {
        folder_->Write("here.dat", "x");
        const TempFolder other;
        other.Write("there.dat", "x");
        Program program;
        const QString label = program.find<QLabel>(program.form1, "Label3")->text();
        // The tick is there to be lost: it is how the test can tell a rebuilt list from one left
        // alone.
        program.tick("here.dat");

        // An empty answer is a cancelled picker. The folder stays the same, but the list is still
        // read again, so "here.dat" comes back unticked.
        program.dialogs.folderAnswers = {std::nullopt};
        program.click("Button2");
        QCOMPARE(program.dialogs.lastFolderTitle, QString("Select Your Tullor .DAT File Folder:"));
        QCOMPARE(program.listedNames(), QStringList({"here.dat"}));
        QCOMPARE(program.fileList()->item(0)->checkState(), Qt::Unchecked);

        // This time a folder is chosen: the list moves to it, while Label3 goes on showing the
        // folder the program started in.
        program.dialogs.folderAnswers = {other.path()};
        program.click("Button2");
        QCOMPARE(program.listedNames(), QStringList({"there.dat"}));
        QCOMPARE(program.find<QLabel>(program.form1, "Label3")->text(), label);
    }

    void listsNamesThatAreNotUtf8AndFixesThemByTheirRealName() {
        // The single byte E9 is not valid UTF-8. The list must show it as an e with an acute
        // accent, whose UTF-8 form is the two bytes C3 A9, so the shown name and the name on disk
        // differ.
        const std::string name = "caf\xE9.dat";
        folder_->Write(name, Crlf({kSmith}));
        Program program;
        QCOMPARE(program.listedNames(), QStringList({QString::fromUtf8("caf\xC3\xA9.dat")}));
        program.tick(QString::fromUtf8("caf\xC3\xA9.dat"));
        program.click("Button5");
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
        // Read back under the original bytes. Had the batch built the path from the shown text, it
        // would have looked for a file that does not exist.
        COMPARE_BYTES(folder_->Read(name), Crlf({kSmithFixed}));
        QCOMPARE(program.memo()->toPlainText(), QString());
    }

    void goBeforeOpenShowsTheErrorBoxAndClearsTheView() {
        Program program;
        // Text put straight into the view, with no file behind it, so that the clearing can be
        // seen.
        program.memo()->setPlainText("typed");
        program.click("Button1");
        QCOMPARE(program.dialogs.errors, QStringList({"No data file is open."}));
        QCOMPARE(program.dialogs.lastErrorTitle, QString("Tullor Names Utility"));
        QCOMPARE(program.memo()->toPlainText(), QString());
    }

    void openShowsTheFileAndGoShowsWhatWasWritten() {
        // A lone CR ends the first line and nothing ends the last. The view shows the CR as a line
        // break, and Go writes CR LF after both lines. "short" is no name line and comes through
        // unchanged.
        const auto file = folder_->Write("one.dat", kSmith + "\rshort");
        Program program;
        program.open(file);
        QCOMPARE(program.dialogs.lastFileRequest->pattern, std::string("*.dat"));
        QCOMPARE(program.memo()->toPlainText(), QString::fromStdString(kSmith + "\nshort"));

        // What is typed into the view does not reach the lines Go works on: neither the file nor
        // the redrawn view may contain it.
        program.memo()->appendPlainText("typed, and lost");
        program.click("Button1");
        QVERIFY(program.dialogs.errors.isEmpty());
        COMPARE_BYTES(ReadBytes(file), Crlf({kSmithFixed, "short"}));
        QCOMPARE(program.memo()->toPlainText(), QString::fromStdString(kSmithFixed + "\nshort"));
    }

    // Each row says what is done to the field, how the dialog is closed, and what the file must
    // then hold. An empty "error" means that no error box may appear.
    void duplicateDialogAnswersTheQuestion_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<QString>("closedBy");  // "Go", "close box" or a key on the focused "Go"
        QTest::addColumn<std::string>("written");
        QTest::addColumn<QString>("error");
        const std::string before = kSmith + "\n" + kTam;
        const std::string kept = Crlf({kSmithFixed, kTam});
        // The typed letter takes the place of the T in the field, and then of both initials:
        // "Tmith, Tam" becomes "Smith, Sam".
        QTest::newRow("typed letter")
            << "S" << false << "Go" << Crlf({kSmithFixed, NameLine("Smith, Sam")}) << "";
        // The control byte's picture stands for the byte.
        QTest::newRow("typed control picture")
            << QString(QChar(0x2409)) << false << "Go"
            << Crlf({kSmithFixed, NameLine("\tmith, \tam")}) << "";
        // A line ending would split the name's line: refused, as typed or
        // as its picture, so the field keeps the initial.
        for (const char16_t ending : {u'\u240D', u'\u240A', u'\r', u'\n'})
            QTest::addRow("typed line ending U+%04X", unsigned{ending})
                << QString(QChar(ending)) << false << "Go" << kept << "";
        QTest::newRow("untouched, Go") << "" << false << "Go" << kept << "";
        QTest::newRow("untouched, close box") << "" << false << "close box" << kept << "";
        QTest::newRow("Enter on Go") << "" << false << "Enter" << kept << "";
        QTest::newRow("Space on Go") << "" << false << "Space" << kept << "";
        QTest::newRow("emptied") << "" << true << "Go" << before << "Line 2 of";
    }
    void duplicateDialogAnswersTheQuestion() {
        QFETCH(QString, typed);
        QFETCH(bool, emptied);
        QFETCH(QString, closedBy);
        QFETCH(std::string, written);
        QFETCH(QString, error);
        const auto file = folder_->Write("tam.dat", kSmith + "\n" + kTam);
        Program program;
        program.open(file);
        program.clickOption(1);

        // Filled in while the dialog is open and checked after Go returns. `closedByKey` starts
        // true because the rows that use the mouse or the close box never set it.
        QString label1, label4, shownWhileAsking;
        bool stayedOpen = false, closedByKey = true;
        // Has to be in place before Go is clicked below, since that click waits inside the dialog.
        WhenModalShown([&](QWidget* dialog) {
            label1 = dialog->findChild<QLabel*>("Label1")->text();
            label4 = dialog->findChild<QLabel*>("Label4")->text();
            shownWhileAsking = program.memo()->toPlainText();
            // Sent to the dialog itself, not to a button: neither key may dismiss the question,
            // which would pass for an answer.
            for (int key : {Qt::Key_Escape, Qt::Key_Return}) QTest::keyClick(dialog, Qt::Key(key));
            stayedOpen = dialog->isVisible();
            auto* edit = dialog->findChild<QLineEdit*>("Edit1");
            QCOMPARE(edit->text(), QString("T"));
            if (emptied) edit->clear();
            // Each character as a key's text: keyClicks takes only ASCII.
            for (const QChar c : typed)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), {});
            auto* go = dialog->findChild<QPushButton*>("Button2");
            if (closedBy == "close box") {
                dialog->close();
            } else if (closedBy == "Go") {
                QTest::mouseClick(go, Qt::LeftButton);
            } else {
                // Tab from the field must land on Go. The result is folded into `stayedOpen`, so a
                // wrong tab order fails that check after the dialog has closed.
                QTest::keyClick(edit, Qt::Key_Tab);
                stayedOpen = stayedOpen && go->hasFocus();
                QTest::keyClick(go, closedBy == "Enter" ? Qt::Key_Return : Qt::Key_Space);
                closedByKey = !dialog->isVisible();
                if (!closedByKey) dialog->close();  // so that the test goes on
            }
        });
        program.click("Button1");

        QVERIFY(stayedOpen);
        QVERIFY(closedByKey);
        QCOMPARE(label1, QString("Duplicate Char: T"));
        // The dialog turns the name round, first name before last: "Tmith, Tam" reads "Tam Tmith".
        QCOMPARE(label4, QString("Tam Tmith"));
        // The window shows the file the question is about.
        QCOMPARE(shownWhileAsking, QString::fromStdString(kSmith + "\n" + kTam));
        if (error.isEmpty()) {
            QVERIFY2(program.dialogs.errors.isEmpty(),
                     qPrintable(program.dialogs.errors.join('\n')));
        } else {
            QCOMPARE(program.dialogs.errors.size(), 1);
            QVERIFY2(program.dialogs.errors.front().contains(error),
                     qPrintable(program.dialogs.errors.front()));
        }
        COMPARE_BYTES(ReadBytes(file), written);
    }

    void longBatchShowsItsProgressAndCancelStopsAfterTheFileBeingFixed() {
        for (const char* name : {"a.dat", "b.dat", "c.dat"}) folder_->Write(name, Crlf({kSmith}));
        // Replaces the b.dat just written, so that the middle file of three is the one that asks.
        // a.dat is then finished and c.dat not yet begun when the batch is cancelled.
        folder_->Write("b.dat", Crlf({kTam}));
        // A second passes at each reading of the clock: slow from b.dat on.
        auto now = std::make_shared<std::chrono::steady_clock::time_point>();
        // The clock is shared with the lambda and moves on by one second per reading, so the batch
        // counts as long without the test having to wait.
        Program program([now] { return *now += std::chrono::seconds(1); });
        program.clickOption(1);
        program.tickAll();

        QString label;
        bool inMainFont = false, countOnBar = true;
        QStringList readAloud;
        bool progressShown = false, mainTookInput = true;
        // The duplicate question comes mid-batch, over the progress window;
        // the progress window itself may be found first.
        std::function<void(QWidget*)> answer = [&](QWidget* question) {
            // WhenModalShown answers one window, so when that turns out to be the progress window
            // the same answer is set again for the question still to come.
            if (qobject_cast<QProgressDialog*>(question) != nullptr) return WhenModalShown(answer);
            auto* progress = program.form1.findChild<QProgressDialog*>("Progress");
            progressShown = progress != nullptr && progress->isVisible();
            if (!progressShown) return;
            // Read now, because the progress window no longer exists once the click on Button5
            // returns.
            label = progress->labelText();
            inMainFont = progress->font() == program.form1.font() &&
                         progress->findChild<QLabel*>()->font() == program.form1.font();
            countOnBar = progress->findChild<QProgressBar*>()->isTextVisible();
            readAloud = AccessibleTexts(progress);
            // Go on an untouched field answers with the initial, so b.dat keeps its line. It comes
            // before the cancel, which must still let b.dat be finished.
            QTest::mouseClick(question->findChild<QPushButton*>("Button2"), Qt::LeftButton);
            // As the window system delivers it, where modality applies.
            QPushButton* changeDir = program.button("Button2");
            // Sent to the native window instead of the button: an event given straight to a widget
            // would get past the modal block and prove nothing. The button's centre is mapped to
            // the window's coordinates for that.
            QTest::mouseClick(program.form1.windowHandle(), Qt::LeftButton, {},
                              changeDir->mapTo(&program.form1, changeDir->rect().center()));
            // Button2 opens the folder picker, which records its title. A title still empty means
            // the click never arrived.
            mainTookInput = !program.dialogs.lastFolderTitle.isEmpty();
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        };
        WhenModalShown(answer);
        program.click("Button5");

        QVERIFY(progressShown);
        // In the main window's font, the count clear of the bar.
        QCOMPARE(label, QString("Fixing b.dat\n1 of 3 files"));
        QVERIFY(inMainFont);
        QVERIFY(!countOnBar);
        // A screen reader reads what the window says.
        QVERIFY2(readAloud.contains("Fixing b.dat\n1 of 3 files"), qPrintable(readAloud.join('|')));
        QVERIFY(!mainTookInput);
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
        COMPARE_BYTES(folder_->Read("a.dat"), Crlf({kSmithFixed}));
        COMPARE_BYTES(folder_->Read("b.dat"), Crlf({kTam}));  // answered with its initial
        COMPARE_BYTES(folder_->Read("c.dat"), Crlf({kSmith}));
        // The window says where it stopped, and only what is left stays ticked.
        QCOMPARE(program.dialogs.notices,
                 QStringList{QString::fromStdString(behaviour::BatchStoppedText(2, 3))});
        QCOMPARE(program.dialogs.lastNoticeTitle, QString("Tullor Names Utility"));
        QCOMPARE(Ticks(program), QString("..x"));
        QVERIFY(program.form1.findChild<QProgressDialog*>("Progress") == nullptr);
        // No override cursor may be left behind, or the pointer would keep its busy shape after
        // the batch.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Tab types a tab into Memo1; the other tabs leave it, and Enter
    // presses the focused button.
    // A screen reader asks an entry's place in the list as it moves through
    // it, and where it is on screen; the answer must be the entry's row and
    // place, and nothing else's.
    void fileListEntriesKnowTheirRow() {
        for (const char* name : {"a.dat", "b.dat", "c.dat"}) folder_->Write(name, "x");
        Program program;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(program.fileList());
        QVERIFY(list);
        QCOMPARE(list->childCount(), 3);
        // Each entry is where the list draws it, so that a screen reader's or
        // a magnifier's focus tracking finds it.
        QListWidget* files = program.fileList();
        for (int row : {0, 1, 2}) {
            // visualRect counts from the viewport's corner, whereas accessibility rectangles are
            // in screen coordinates, hence the mapping below. An empty rectangle is ruled out
            // first, as it would say nothing about the place.
            const QRect drawn = files->visualRect(files->model()->index(row, 0));
            QVERIFY(!drawn.isEmpty());
            QCOMPARE(list->child(row)->rect(),
                     QRect(files->viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
        }
        // Asked out of order, so that an answer that merely counts up, or repeats the last row, is
        // caught. What is not an entry, be it the list itself or another widget, must give -1.
        for (int row : {2, 0, 1}) QCOMPARE(list->indexOfChild(list->child(row)), row);
        QCOMPARE(list->indexOfChild(list), -1);
        QCOMPARE(list->indexOfChild(QAccessible::queryAccessibleInterface(program.memo())), -1);
    }

    void keysMoveTheFocusAndPressButtons() {
        folder_->Write("a.dat", "x");
        folder_->Write("b.dat", "x");
        Program program;
        // Keyboard focus exists only in an active window, so without this wait focusWidget() could
        // be null.
        QVERIFY(QTest::qWaitForWindowActive(&program.form1));
        QWidget* memo = program.memo();
        QWidget* list = program.fileList();
        QWidget* about = program.button("Button4");
        // Only the plain Tab changes the text; the other three move the focus and must leave the
        // view empty. Qt reports Tab with Shift held as Key_Backtab, so that is the key sent.
        const struct {
            const char* keys;
            Qt::Key key;
            Qt::KeyboardModifiers held;
            QWidget* focusAfter;
            const char* memoAfter;
        } cases[] = {
            {"Tab", Qt::Key_Tab, {}, memo, "\t"},
            {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, list, ""},
            {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, about, ""},
            {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, about, ""},
        };
        for (const auto& c : cases) {
            // Each case starts from an empty view that has the focus, so the cases do not depend
            // on each other.
            program.memo()->clear();
            memo->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(QApplication::focusWidget(), c.key, c.held);
            QVERIFY2(QApplication::focusWidget() == c.focusAfter, c.keys);
            QCOMPARE(program.memo()->toPlainText(), QString(c.memoAfter));
        }

        // Into the list: its first entry is current, and Space ticks it.
        memo->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier);
        // No arrow key or click comes before this: entering the list has to make its first entry
        // current, or Space would have nothing to tick.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(program.fileList()->item(0)->checkState(), Qt::Checked);
        QCOMPARE(program.fileList()->item(1)->checkState(), Qt::Unchecked);

        // Enter on the focused "About" opens it, and Escape closes it.
        bool closed = false;
        WhenModalShown([&](QWidget* window) {
            QTest::keyClick(window, Qt::Key_Escape);
            closed = !window->isVisible();
        });
        about->setFocus(Qt::TabFocusReason);
        QTest::keyClick(about, Qt::Key_Return);
        QVERIFY(closed);
    }

    void aboutClosesOnAClickOnTheVersionLabel() {
        Program program;
        QString title;
        bool closed = false;
        WhenModalShown([&](QWidget* window) {
            title = window->windowTitle();
            // A right click, on the window or on the label, must leave it open. `closed` becomes
            // true only if it survived both and then went away on the left click.
            QTest::mouseClick(window, Qt::RightButton);
            QTest::mouseClick(window->findChild<QLabel*>("Label2"), Qt::RightButton);
            const bool stayedOpen = window->isVisible();
            QTest::mouseClick(window->findChild<QLabel*>("Label2"), Qt::LeftButton);
            closed = stayedOpen && !window->isVisible();
        });
        program.click("Button4");
        QCOMPARE(title, QString("About Tullor Names"));
        QVERIFY(closed);
        QCOMPARE(program.form1.Form3().findChild<QLabel*>("Label2")->text(),
                 QString("Version 1.0.0"));
        QCOMPARE(program.form1.Form3().findChild<QLabel*>("Label3")->text(),
                 QString("Build:  January 9, 2001"));
        QCOMPARE(program.form1.Form3().findChild<QLabel*>("Image1")->pixmap().size(),
                 QSize(32, 32));
    }

    void startsOnAGivenFileOrFolder() {
        const auto file = folder_->Write("one.dat", kSmith);
        const TempFolder other;
        other.Write("there.dat", "x");
        // Declared before both windows, which are given it, so that it is destroyed after them.
        // Program is not used here because the start path goes to the form's constructor.
        ScriptedDialogs dialogs;
        const TForm1 onFile(dialogs, file);
        QCOMPARE(onFile.findChild<QPlainTextEdit*>("Memo1")->toPlainText(),
                 QString::fromStdString(kSmith));
        const TForm1 onFolder(dialogs, other.path());
        QCOMPARE(onFolder.findChild<QLabel*>("Label3")->text(),
                 QString::fromStdString(other.path().string()));
        QCOMPARE(onFolder.findChild<QListWidget*>("CheckListBox1")->item(0)->text(),
                 QString("there.dat"));
        QVERIFY(dialogs.errors.isEmpty());
    }

    // A refused drop must change nothing: the view stays empty and the list still shows the data
    // folder. Two files are refused even though each would be taken alone.
    void dropOpensADataFileOrListsAFolder_data() {
        QTest::addColumn<QString>("dropped");  // under the data folder; "|" between two
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("a data file")
            << "one.dat" << true << QString::fromStdString(kSmith) << QStringList({"one.dat"});
        QTest::newRow("a folder") << "sub" << true << "" << QStringList({"two.DAT"});
        QTest::newRow("another file") << "notes.txt" << false << "" << QStringList({"one.dat"});
        QTest::newRow("two files")
            << "one.dat|sub/two.DAT" << false << "" << QStringList({"one.dat"});
        QTest::newRow("not a local file")
            << "http://example.com/one.dat" << false << "" << QStringList({"one.dat"});
    }

    void dropOpensADataFileOrListsAFolder() {
        QFETCH(QString, dropped);
        QFETCH(bool, taken);
        QFETCH(QString, shown);
        QFETCH(QStringList, listed);
        folder_->Write("one.dat", kSmith);
        folder_->Write("notes.txt", kSmith);
        std::filesystem::create_directory(folder_->path() / "sub");
        folder_->Write("sub/two.DAT", kSmith);
        Program program;
        QList<QUrl> urls;
        for (const QString& part : dropped.split('|')) {
            // Only the web address is kept as a URL; the other parts become file URLs under the
            // data folder.
            urls << (part.startsWith("http:") ? QUrl(part)
                                              : QUrl::fromLocalFile(LocalPath(*folder_, part)));
        }
        QMimeData data;
        data.setUrls(urls);
        const QPoint centre = program.form1.rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts out refused, so that an accepted event can only be the window's doing.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(&program.form1, &enter);
        QCOMPARE(enter.isAccepted(), taken);
        QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sent even when the enter event was refused, so the drop handler has to turn the data
        // down by itself.
        QCoreApplication::sendEvent(&program.form1, &drop);
        QCOMPARE(program.memo()->toPlainText(), shown);
        QCOMPARE(program.listedNames(), listed);
        // The text view leaves drops to the window, so they open files there too.
        QVERIFY(!program.memo()->acceptDrops());
        QVERIFY(program.dialogs.errors.isEmpty());
    }

private:
    std::unique_ptr<DataFolder> folder_;
};

// Supplies a main with a QApplication, which widgets need. The .moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(HomeTest)
#include "HomeTest.moc"
