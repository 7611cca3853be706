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

    // A control byte shows as its picture, but a tab in the editable view,
    // and a picture typed or taken from the view reads back as its byte.
    void controlBytesShowAsPicturesAndReadBack() {
        const std::string bytes("a\tb\x01\x1F\x7F\0\xE9", 8);
        const QString pictured = QString::fromUtf16(u"a\u2409b\u2401\u241F\u2421\u2400\u00E9");
        QCOMPARE(qtui::DecodeData(bytes), pictured);
        QCOMPARE(qtui::DecodeDataLines(correction::Lines::FromText(bytes)),
                 QString(pictured).replace(QChar(0x2409), QChar(u'\t')));
        QCOMPARE(qtui::DecodeName(bytes), pictured);  // not UTF-8: shown as data
        std::string readBack;
        for (const QChar c : pictured) readBack += qtui::EncodeDataChar(c).value_or('?');
        QCOMPARE(readBack, bytes);
        QCOMPARE(qtui::EncodeDataChar(QChar(u'\t')), std::optional<char>('\t'));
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
