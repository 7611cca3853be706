// The text rules of what is shown.
#include "ui/Text.h"

#include <QTest>

class TextTest : public QObject {
    Q_OBJECT

private slots:
    void everyDataByteDecodesAndEncodesBack() {
        for (int value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            const QString text = qtui::DecodeData(std::string_view(&byte, 1));
            QCOMPARE(text.size(), 1);
            QCOMPARE(qtui::EncodeDataChar(text.front()), std::optional<char>(byte));
        }
        QCOMPARE(qtui::DecodeData("\x80\x9F\xE9"),
                 QString::fromUtf8("\xE2\x82\xAC\xC5\xB8\xC3\xA9"));
        QVERIFY(!qtui::EncodeDataChar(QChar(0x03A9)));  // no Greek in the code page
    }

    void namesDecodeAsUtf8OrFallBackToTheDataCodePage() {
        QCOMPARE(qtui::DecodeName("caf\xC3\xA9.dat"), QString::fromUtf8("caf\xC3\xA9.dat"));
        QCOMPARE(qtui::DecodeName("caf\xE9.dat"), QString::fromUtf8("caf\xC3\xA9.dat"));
    }

    void linesJoinWithNewlinesForTheView() {
        QCOMPARE(qtui::DecodeDataLines(correction::Lines::FromText("a\r\n\nb\tc")),
                 QString("a\n\nb\tc"));
        QCOMPARE(qtui::DecodeDataLines(correction::Lines()), QString());
    }
};

QTEST_MAIN(TextTest)
#include "TextTest.moc"
