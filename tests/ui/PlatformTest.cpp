// The text rules of what is shown.
#include "platform/Text.h"

#include <QTest>

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    // Each of the 256 byte values must give exactly one character and map back to itself, so text
    // shown and encoded again loses nothing.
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
        // A lone E9 followed by a dot is not valid UTF-8, so the whole name is read in the data
        // code page, where E9 is é.
        QCOMPARE(platform::DecodeName("caf\xE9.dat"), QString::fromUtf8("caf\xC3\xA9.dat"));
    }

    void linesJoinWithNewlinesForTheView() {
        // CR LF and a bare LF each end one line, giving "a", an empty line and "b\tc".
        QCOMPARE(platform::DecodeDataLines(correction::Lines::FromText("a\r\n\nb\tc")),
                 QString("a\n\nb\tc"));
        QCOMPARE(platform::DecodeDataLines(correction::Lines()), QString());
    }
};

QTEST_MAIN(PlatformTest)
#include "PlatformTest.moc"
