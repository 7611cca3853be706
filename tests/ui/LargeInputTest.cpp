// Big and odd data files through the main window: the view must show them
// at once and what is written must always be every line of the working list.
#include "qt/Program.h"
#include "ui/LargeTextView.h"

#include <QAccessible>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace testing_support;

// Each test opens a file that is large, or odd in its line endings or bytes, and checks which of
// the two views shows it. Several then press Go and compare the file byte for byte, since the
// large view shows only part of what is written.
class LargeInputTest : public QObject {
    Q_OBJECT

private slots:
    void init() { folder_ = std::make_unique<DataFolder>(); }
    void cleanup() { folder_.reset(); }

    void largeFileShowsInTheLargeViewAndIsWrittenWhole() {
        // The names alternate, and so do they once corrected, each line
        // then ending in CR LF.
        std::string text, corrected;
        std::size_t lines = 0;
        // Adds lines until the text is just over 5 MiB (5,242,880 bytes), counting them for the
        // checks below. Even lines start correct and odd ones swapped; as the correction only
        // swaps initials, each line turns into the other form.
        for (int i = 0; text.size() <= (std::size_t{5} << 20); ++i, ++lines) {
            text += NameLine(i % 2 ? "Jmith, Sohn" : "Smith, John") + "\n";
            corrected += NameLine(i % 2 ? "Smith, John" : "Jmith, Sohn") + "\r\n";
        }
        const auto file = folder_->Write("big.dat", text);
        const auto small = folder_->Write("small.dat", NameLine("Jmith, Sohn"));
        Program program;

        program.open(file);
        QVERIFY(program.dialogs.errors.isEmpty());
        // isVisibleTo asks whether the view would show if the window did, so the check does not
        // depend on the window being on screen.
        QVERIFY(program.large()->isVisibleTo(&program.form1));
        QVERIFY(!program.memo()->isVisibleTo(&program.form1));
        QVERIFY(program.large()->VisibleText().startsWith(
            QString::fromStdString(NameLine("Smith, John").substr(0, 20))));
        // A screen reader reads what the view shows, and of which file.
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(program.large());
        QCOMPARE(view->text(QAccessible::Name), QString("Data file"));
        QCOMPARE(view->text(QAccessible::Description),
                 QString("big.dat, %1 lines, read-only").arg(lines));
        QVERIFY(view->state().readOnly);
        QAccessibleTextInterface* shown = view->textInterface();
        QVERIFY(shown != nullptr);
        // The accessible text is just the part on screen, not the whole file.
        QCOMPARE(shown->text(0, shown->characterCount()), program.large()->VisibleText());

        program.click("Button1");
        QVERIFY(program.dialogs.errors.isEmpty());
        COMPARE_BYTES(ReadBytes(file), corrected);
        QCOMPARE(program.large()->Lines()->size(), lines);

        // Going back to a small file must also make the large view let go of its lines, so the big
        // file's text is not kept behind the hidden view.
        program.open(small);
        QVERIFY(program.memo()->isVisibleTo(&program.form1));
        QVERIFY(!program.large()->isVisibleTo(&program.form1));
        QVERIFY(program.large()->Lines() == nullptr);
    }

    void manyEmptyLinesShowInTheLargeView() {
        // Fewer bytes than the big file above, but each one is a line. The last ending closes its
        // line and starts no further one, so 3,000,000 endings make 3,000,000 lines.
        const auto file = folder_->Write("endings.dat", std::string(3'000'000, '\n'));
        Program program;
        program.open(file);
        QVERIFY(program.dialogs.errors.isEmpty());
        QVERIFY(program.large()->isVisibleTo(&program.form1));
        QVERIFY(!program.memo()->isVisibleTo(&program.form1));
        QCOMPARE(program.large()->Lines()->size(), std::size_t{3'000'000});
    }

    void oneHugeLineWithoutAnEndingOpensAndIsWrittenWhole() {
        const std::string head = NameLine("Jmith, Sohn");
        std::string text = head;
        // Pads the name line with x to 256 MiB, all in one line.
        text.resize(std::size_t{256} << 20, 'x');
        const auto file = folder_->Write("one-line.dat", text);
        Program program;
        program.open(file);
        QVERIFY(program.large()->isVisibleTo(&program.form1));
        QVERIFY(
            program.large()->VisibleText().startsWith(QString::fromStdString(head.substr(0, 20))));
        // The view must hand out only the stretch it shows, not the whole line.
        QVERIFY(program.large()->VisibleText().size() < 1000);

        program.click("Button1");
        QVERIFY(program.dialogs.errors.isEmpty());
        const std::string written = ReadBytes(file);
        // The two extra bytes are the CR LF added to a line that had no ending.
        QCOMPARE(written.size(), text.size() + 2);
        COMPARE_BYTES(written.substr(0, head.size()), NameLine("Smith, John"));
        // Compares the long rest in place, without copying it or printing it on failure.
        QVERIFY(written.compare(head.size(), text.size() - head.size(), text, head.size()) == 0);
        COMPARE_BYTES(written.substr(text.size()), std::string("\r\n"));
    }

    // Both views show a control byte as its picture, one column wide; only
    // the editable one keeps a tab's tab stop.
    void controlBytesShowAsPicturesInBothViews() {
        // The length is given because the text contains a zero byte, at which a plain literal
        // would be cut short.
        const std::string head("\t\x01\x7F\0|", 5);
        const auto small = folder_->Write("small.dat", head + "\n");
        // The same five bytes, followed by enough x to bring the file into the large view.
        const auto large = folder_->Write("large.dat", head + std::string(70'000, 'x') + "\n");
        Program program;

        program.open(small);
        // The tab stays a tab here; in the large view below it becomes U+2409.
        QCOMPARE(program.memo()->toPlainText(), QString::fromUtf16(u"\t\u2401\u2421\u2400|"));
        program.open(large);
        QVERIFY(program.large()->isVisibleTo(&program.form1));
        QVERIFY(program.large()->VisibleText().startsWith(
            QString::fromUtf16(u"\u2409\u2401\u2421\u2400|x")));
    }

    void fileOfOnlyCarriageReturnsBecomesEmptyLines() {
        const auto file = folder_->Write("cr.dat", std::string(1000, '\r'));
        Program program;
        program.open(file);
        // Each CR ends an empty line. A thousand lines have 999 breaks between them, and Go then
        // writes a CR LF for each line, 2000 bytes in all.
        QCOMPARE(program.memo()->toPlainText(), QString(999, '\n'));
        program.click("Button1");
        std::string expected;
        for (int i = 0; i < 1000; ++i) expected += "\r\n";
        COMPARE_BYTES(ReadBytes(file), expected);
    }

private:
    std::unique_ptr<DataFolder> folder_;
};

QTEST_MAIN(LargeInputTest)
#include "LargeInputTest.moc"
