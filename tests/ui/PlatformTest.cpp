// The layer over the platform: the data folder search and the text rules
// of what is shown.
#include "TestSupport.h"
#include "platform/DataFolder.h"
#include "platform/Text.h"

#include <QTest>

#include <filesystem>

using testing_support::DataFolder;

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void findsDataFilesInAnyCaseFoldersIncludedInNameOrder() {
        DataFolder folder;
        for (const char* name :
             {"b.dat", "A.DAT", "c.Dat", "notes.txt", "dat", ".dat.bak", "x.dat.old"})
            folder.Write(name, "x");
        std::filesystem::create_directory(folder.path() / "sub.dat");
        const std::string notUtf8 = "caf\xE9.dat";
        folder.Write(notUtf8, "x");

        const std::vector<std::string> expected = {"A.DAT", "b.dat", "c.Dat", notUtf8, "sub.dat"};
        QCOMPARE(platform::FindDataFiles(folder.path()), expected);
    }

    void emptyOrMissingFolderGivesNoNames() {
        DataFolder folder;
        folder.Write("readme.txt", "x");
        QVERIFY(platform::FindDataFiles(folder.path()).empty());
        QVERIFY(platform::FindDataFiles(folder.path() / "gone").empty());
    }

    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Cannot open x"
                                << "Cannot open x.";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("bang below the stop") << "Stop!"
                                             << "Stop!";
        QTest::newRow("comma below the stop") << "a,"
                                              << "a,";
        QTest::newRow("slash above the stop") << "in /tmp/"
                                              << "in /tmp/.";
        QTest::newRow("quote below the stop") << "\"x\""
                                              << "\"x\"";
        QTest::newRow("digit") << "line 3"
                               << "line 3.";
        QTest::newRow("non-ASCII")
            << QString::fromUtf8("caf\xC3\xA9") << QString::fromUtf8("caf\xC3\xA9.");
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(platform::WithFullStop(message), shown);
    }

    void everyDataByteDecodesAndEncodesBack() {
        for (int value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            const QString text = platform::DecodeData(std::string_view(&byte, 1));
            QCOMPARE(text.size(), 1);
            QCOMPARE(platform::EncodeDataChar(text.front()), std::optional<char>(byte));
        }
        QCOMPARE(platform::DecodeData("\x80\x9F\xE9"),
                 QString::fromUtf8("\xE2\x82\xAC\xC5\xB8\xC3\xA9"));
        QVERIFY(!platform::EncodeDataChar(QChar(0x03A9)));  // no Greek in the code page
    }

    void namesDecodeAsUtf8OrFallBackToTheDataCodePage() {
        QCOMPARE(platform::DecodeName("caf\xC3\xA9.dat"), QString::fromUtf8("caf\xC3\xA9.dat"));
        QCOMPARE(platform::DecodeName("caf\xE9.dat"), QString::fromUtf8("caf\xC3\xA9.dat"));
    }

    void linesJoinWithNewlinesForTheView() {
        QCOMPARE(platform::DecodeDataLines({"a", "", "b\tc"}), QString("a\n\nb\tc"));
        QCOMPARE(platform::DecodeDataLines({}), QString());
    }
};

QTEST_MAIN(PlatformTest)
#include "PlatformTest.moc"
