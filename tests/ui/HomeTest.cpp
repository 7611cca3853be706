// The main window and its dialogs, driven through their real widgets with
// the platform's pickers and error box answered by a script.
#include "TestSupport.h"
#include "ui/About.h"
#include "ui/Duplicate.h"
#include "ui/Home.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace testing_support;

namespace {

const std::string kSmith = NameLine("Jmith, Sohn");
const std::string kSmithFixed = NameLine("Smith, John");
const std::string kTam = NameLine("Tmith, Tam");
const std::string kHeading = [] {
    std::string line = NameLine("Jmith, Sohn");
    line.replace(27, 3, " AB");
    return line;
}();

}  // namespace

class HomeTest : public QObject {
    Q_OBJECT

private slots:
    void init() { folder_ = std::make_unique<DataFolder>(); }
    void cleanup() {
        folder_.reset();
        QVERIFY(AllModalsAnswered());
    }

    void startsInTheCurrentFolderWithAnEmptyView() {
        folder_->Write("b.dat", "x");
        folder_->Write("A.DAT", "x");
        folder_->Write("notes.txt", "x");
        Program program;
        QCOMPARE(program.form1.DataDir, folder_->path());
        QCOMPARE(program.find<QLabel>(program.form1, "Label3")->text(),
                 QString::fromStdString(folder_->path().string()));
        QCOMPARE(program.memo()->toPlainText(), QString());
        QCOMPARE(program.listedNames(), QStringList({"A.DAT", "b.dat"}));
        QCOMPARE(program.fileList()->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(program.form1.windowTitle(), QString("Tullor Names Utility"));
        QVERIFY(program.dialogs.errors.isEmpty());
    }

    void optionsKeepEachOtherExclusive_data() {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("after");
        QTest::newRow("check prompt") << QList<int>{} << 1 << "100";
        QTest::newRow("clear prompt") << QList<int>{1} << 1 << "000";
        QTest::newRow("check encrypt") << QList<int>{} << 2 << "010";
        QTest::newRow("check fix") << QList<int>{} << 3 << "001";
        QTest::newRow("clear encrypt") << QList<int>{2} << 2 << "000";
        QTest::newRow("clear fix") << QList<int>{3} << 3 << "000";
        QTest::newRow("fix while prompt") << QList<int>{1} << 3 << "001";
        QTest::newRow("prompt while encrypt") << QList<int>{2} << 1 << "100";
        QTest::newRow("prompt while fix") << QList<int>{3} << 1 << "100";
        QTest::newRow("encrypt while fix") << QList<int>{3} << 2 << "010";
        QTest::newRow("fix while encrypt") << QList<int>{2} << 3 << "001";
        QTest::newRow("encrypt while prompt") << QList<int>{1} << 2 << "010";
    }
    void optionsKeepEachOtherExclusive() {
        QFETCH(QList<int>, before);
        QFETCH(int, clicked);
        QFETCH(QString, after);
        Program program;
        QCOMPARE(program.options(), QString("000"));
        for (int number : before) program.clickOption(number);
        program.clickOption(clicked);
        QCOMPARE(program.options(), after);
    }

    void changeDirListsTheChosenFolderAndKeepsTheLabel() {
        folder_->Write("here.dat", "x");
        DataFolder other;  // becomes the current directory; the window was not made yet
        other.Write("there.dat", "x");
        std::filesystem::current_path(folder_->path());
        Program program;
        const QString label = program.find<QLabel>(program.form1, "Label3")->text();

        program.tick("here.dat");
        program.dialogs.folderAnswers = {std::nullopt};
        program.click("Button2");
        QCOMPARE(program.dialogs.lastFolderTitle, QString("Select Your Tullor .DAT File Folder:"));
        QCOMPARE(program.dialogs.lastFolderStart, folder_->path());
        QCOMPARE(program.listedNames(), QStringList({"here.dat"}));
        QCOMPARE(program.fileList()->item(0)->checkState(), Qt::Unchecked);

        program.dialogs.folderAnswers = {other.path()};
        program.click("Button2");
        QCOMPARE(program.form1.DataDir, other.path());
        QCOMPARE(program.listedNames(), QStringList({"there.dat"}));
        QCOMPARE(program.find<QLabel>(program.form1, "Label3")->text(), label);
    }

    void listsNamesThatAreNotUtf8AndFixesThemByTheirRealName() {
        const std::string name = "caf\xE9.dat";
        folder_->Write(name, Crlf({kSmith}));
        Program program;
        QCOMPARE(program.listedNames(), QStringList({QString::fromUtf8("caf\xC3\xA9.dat")}));
        program.tick(QString::fromUtf8("caf\xC3\xA9.dat"));
        program.click("Button5");
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
        COMPARE_BYTES(folder_->Read(name), Crlf({kSmithFixed}));
    }

    void goBeforeOpenReportsThatNoFileIsOpen() {
        Program program;
        program.memo()->setPlainText("typed");
        program.click("Button1");
        QCOMPARE(program.dialogs.errors, QStringList({"No data file is open."}));
        QCOMPARE(program.dialogs.lastErrorTitle, QString("Tullor Names Utility"));
        QCOMPARE(program.memo()->toPlainText(), QString());
    }

    void openThenGoWritesTheChosenFileWhereverItLies() {
        DataFolder elsewhere;
        const auto file = elsewhere.Write("one.dat", kSmith + "\n" + kHeading + "\rshort");
        std::filesystem::current_path(folder_->path());
        Program program;
        program.open(file);
        QCOMPARE(program.dialogs.lastFileRequest->start, folder_->path());
        QCOMPARE(program.dialogs.lastFileRequest->pattern, QString("*.dat"));
        QCOMPARE(program.memo()->toPlainText(),
                 QString::fromStdString(kSmith + "\n" + kHeading + "\nshort"));
        QCOMPARE(program.form1.DataFile, file);

        program.memo()->appendPlainText("typed, and lost");
        program.click("Button1");
        QVERIFY(program.dialogs.errors.isEmpty());
        COMPARE_BYTES(ReadBytes(file), Crlf({kSmithFixed, kHeading, "short"}));
        QCOMPARE(program.memo()->toPlainText(),
                 QString::fromStdString(kSmithFixed + "\n" + kHeading + "\nshort"));

        // Pressed again, the same working list is exchanged back.
        program.click("Button1");
        COMPARE_BYTES(ReadBytes(file), Crlf({kSmith, kHeading, "short"}));

        // The dialog starts at the file chosen last.
        program.dialogs.fileAnswers = {std::nullopt};
        program.click("Button3");
        QCOMPARE(program.dialogs.lastFileRequest->start, file);
        QCOMPARE(program.form1.DataFile, file);
    }

    void failedLoadForgetsTheFileSoGoWritesNothing() {
        const auto file = folder_->Write("one.dat", Crlf({kSmith}));
        Program program;
        program.open(file);
        program.open(folder_->path() / "missing.dat");
        QCOMPARE(program.dialogs.errors.size(), 1);
        QVERIFY(program.dialogs.errors.front().contains("missing.dat"));
        QVERIFY(program.form1.ListBox1.empty());
        QCOMPARE(program.memo()->toPlainText(), QString());

        program.click("Button1");
        QCOMPARE(program.dialogs.errors.back(), QString("No data file is open."));
        COMPARE_BYTES(folder_->Read("one.dat"), Crlf({kSmith}));
    }

    void duplicatePromptPutsTheReplyInBothInitials_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("useCloseBox");
        QTest::addColumn<std::string>("written");
        QTest::newRow("typed letter") << "S" << false << Crlf({NameLine("Smith, Sam")});
        QTest::newRow("untouched, Go") << "" << false << Crlf({kTam});
        QTest::newRow("untouched, close box") << "" << true << Crlf({kTam});
    }
    void duplicatePromptPutsTheReplyInBothInitials() {
        QFETCH(QString, typed);
        QFETCH(bool, useCloseBox);
        QFETCH(std::string, written);
        const auto file = folder_->Write("tam.dat", kTam);
        Program program;
        program.open(file);
        program.clickOption(1);

        QString label1, label4;
        bool stayedOpen = false;
        WhenModalShown([&](QWidget* dialog) {
            label1 = dialog->findChild<QLabel*>("Label1")->text();
            label4 = dialog->findChild<QLabel*>("Label4")->text();
            for (int key : {Qt::Key_Escape, Qt::Key_Return}) QTest::keyClick(dialog, Qt::Key(key));
            stayedOpen = dialog->isVisible();
            auto* edit = dialog->findChild<QLineEdit*>("Edit1");
            QCOMPARE(edit->text(), QString("T"));
            if (!typed.isEmpty()) QTest::keyClicks(edit, typed);
            if (useCloseBox)
                dialog->close();
            else
                QTest::mouseClick(dialog->findChild<QPushButton*>("Button2"), Qt::LeftButton);
        });
        program.click("Button1");

        QVERIFY(stayedOpen);
        QCOMPARE(label1, QString("Duplicate Char: T"));
        QCOMPARE(label4, QString("Tam Tmith"));
        QVERIFY(program.dialogs.errors.isEmpty());
        COMPARE_BYTES(ReadBytes(file), written);
    }

    void emptiedReplyStopsThePassAndWritesNothing() {
        const auto file = folder_->Write("tam.dat", kSmith + "\n" + kTam);
        Program program;
        program.open(file);
        program.clickOption(1);
        WhenModalShown([](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("Edit1")->clear();
            QTest::mouseClick(dialog->findChild<QPushButton*>("Button2"), Qt::LeftButton);
        });
        program.click("Button1");
        QCOMPARE(program.dialogs.errors.size(), 1);
        QVERIFY2(program.dialogs.errors.front().contains("Line 2"),
                 qPrintable(program.dialogs.errors.front()));
        QVERIFY(program.dialogs.errors.front().contains("empty"));
        COMPARE_BYTES(ReadBytes(file), kSmith + "\n" + kTam);
        // The line before the failing one keeps its corrected form.
        QCOMPARE(program.form1.ListBox1.front(), kSmithFixed);
    }

    void fixSelectedTwiceRestoresEveryFile() {
        const std::string first = kSmith + "\r\n" + kHeading + "\r\n";
        const std::string second = Crlf({kSmithFixed, "short", ""});
        folder_->Write("a.dat", first);
        folder_->Write("b.dat", second);
        folder_->Write("c.dat", "untouched\n");
        Program program;
        program.tick("a.dat");
        program.tick("b.dat");
        program.click("Button5");
        COMPARE_BYTES(folder_->Read("a.dat"), Crlf({kSmithFixed, kHeading}));
        COMPARE_BYTES(folder_->Read("b.dat"), Crlf({kSmith, "short", ""}));
        QCOMPARE(program.memo()->toPlainText(), QString());
        QCOMPARE(program.form1.DataFile, folder_->path() / "b.dat");

        program.click("Button5");
        QVERIFY(program.dialogs.errors.isEmpty());
        COMPARE_BYTES(folder_->Read("a.dat"), first);
        COMPARE_BYTES(folder_->Read("b.dat"), second);
        COMPARE_BYTES(folder_->Read("c.dat"), std::string("untouched\n"));
    }

    void fixSelectedWithNothingTickedDoesNothing() {
        const auto file = folder_->Write("a.dat", kSmith);
        Program program;
        program.memo()->setPlainText("kept");
        program.click("Button5");
        QCOMPARE(program.memo()->toPlainText(), QString("kept"));
        COMPARE_BYTES(ReadBytes(file), kSmith);
        QVERIFY(program.form1.DataFile.empty());
    }

    void batchStopsAtAFileThatCannotBeLoaded() {
        folder_->Write("a.dat", kSmith);
        folder_->Write("c.dat", kSmith);
        folder_->Write("d.dat", kSmith);
        std::filesystem::create_directory(folder_->path() / "b.dat");
        Program program;
        for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat"}) program.tick(name);
        std::filesystem::remove(folder_->path() / "c.dat");  // after the listing
        program.click("Button5");
        QCOMPARE(program.dialogs.errors.size(), 1);
        QVERIFY2(program.dialogs.errors.front().contains("b.dat"),
                 qPrintable(program.dialogs.errors.front()));
        COMPARE_BYTES(folder_->Read("a.dat"), Crlf({kSmithFixed}));
        COMPARE_BYTES(folder_->Read("d.dat"), kSmith);
        QVERIFY(!std::filesystem::exists(folder_->path() / "c.dat"));

        // A file deleted since the listing stops the batch the same way.
        program.fileList()
            ->findItems("b.dat", Qt::MatchExactly)
            .front()
            ->setCheckState(Qt::Unchecked);
        program.click("Button5");
        QCOMPARE(program.dialogs.errors.size(), 2);
        QVERIFY(program.dialogs.errors.back().contains("c.dat"));
        COMPARE_BYTES(folder_->Read("a.dat"), Crlf({kSmith}));
        COMPARE_BYTES(folder_->Read("d.dat"), kSmith);
    }

    void batchTakesItsFilesFromTheFolderChosenLast() {
        folder_->Write("a.dat", kSmith);
        DataFolder other;
        other.Write("a.dat", kSmith);
        std::filesystem::current_path(folder_->path());
        Program program;
        program.dialogs.folderAnswers = {other.path()};
        program.click("Button2");
        program.tick("a.dat");
        program.click("Button5");
        COMPARE_BYTES(other.Read("a.dat"), Crlf({kSmithFixed}));
        COMPARE_BYTES(folder_->Read("a.dat"), kSmith);
    }

    void batchAsksOncePerDuplicateLineFileAfterFile() {
        folder_->Write("a.dat", Crlf({kTam, kSmith, NameLine("Aaron, Al")}));
        folder_->Write("b.dat", Crlf({NameLine("Zed, Zoe")}));
        Program program;
        program.clickOption(1);
        program.tick("a.dat");
        program.tick("b.dat");
        QStringList seen;
        QStringList shownWhileAsking;
        auto answer = [&](const QString& reply, auto next) {
            WhenModalShown([&, reply, next](QWidget* dialog) {
                seen << dialog->findChild<QLabel*>("Label4")->text();
                shownWhileAsking << program.memo()->toPlainText().left(14);
                next();
                // Focus stays on "Go" from the last answer, as a person
                // would, select the field before typing.
                auto* edit = dialog->findChild<QLineEdit*>("Edit1");
                QTest::mouseClick(edit, Qt::LeftButton);
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, reply);
                QTest::mouseClick(dialog->findChild<QPushButton*>("Button2"), Qt::LeftButton);
            });
        };
        answer("S", [&] { answer("B", [&] { answer("Y", [] {}); }); });
        program.click("Button5");
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join(";")));
        QCOMPARE(seen, QStringList({"Tam Tmith", "Al Aaron", "Zoe Zed"}));
        COMPARE_BYTES(folder_->Read("a.dat"),
                      Crlf({NameLine("Smith, Sam"), kSmithFixed, NameLine("Baron, Bl")}));
        COMPARE_BYTES(folder_->Read("b.dat"), Crlf({NameLine("Yed, Yoe")}));
        // While asking, the window shows the file being fixed.
        QCOMPARE(shownWhileAsking.size(), 3);
        QCOMPARE(shownWhileAsking.back(),
                 QString::fromStdString(NameLine("Zed, Zoe").substr(0, 14)));
    }

    void aboutClosesOnAClickOnTheVersionLabel() {
        Program program;
        QString title;
        bool closed = false;
        WhenModalShown([&](QWidget* window) {
            title = window->windowTitle();
            QTest::mouseClick(window, Qt::RightButton);
            QTest::mouseClick(window->findChild<QLabel*>("Label2"), Qt::RightButton);
            const bool stayedOpen = window->isVisible();
            QTest::mouseClick(window->findChild<QLabel*>("Label2"), Qt::LeftButton);
            closed = stayedOpen && !window->isVisible();
        });
        program.click("Button4");
        QCOMPARE(title, QString("About Tullor Names"));
        QVERIFY(closed);
        QCOMPARE(program.windows.Form3.findChild<QLabel*>("Label3")->text(),
                 QString("Build:  January 9, 2001"));
    }

private:
    std::unique_ptr<DataFolder> folder_;
};

QTEST_MAIN(HomeTest)
#include "HomeTest.moc"
