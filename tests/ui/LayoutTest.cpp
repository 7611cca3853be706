// The Qt windows, built from resources/*.ui, against the layout table the
// Win32 windows are checked against too (tests/support/Layout.h): every
// control where it is designed, at its size, with its caption.
#include "Layout.h"
#include "qt/Program.h"

#include <QDialog>
#include <QTest>
#include <QVariant>

#include <optional>

namespace {

namespace layout = testing_support::layout;

// The caption `widget` shows: its text, or a text view's text; nothing for
// a kind of control that has none.
std::optional<QString> CaptionOf(const QWidget* widget) {
    for (const char* property : {"text", "plainText"})
        if (const QVariant text = widget->property(property); text.isValid())
            return text.toString();
    return std::nullopt;
}

void CompareWindow(const QWidget& window, const layout::Window& designed) {
    QCOMPARE(window.windowTitle(), QString::fromUtf8(designed.caption));
    QCOMPARE(window.size(), QSize(designed.clientWidth, designed.clientHeight));
    for (const layout::Control& control : designed.controls) {
        const auto* widget = window.findChild<QWidget*>(control.name, Qt::FindDirectChildrenOnly);
        QVERIFY2(widget != nullptr, control.name);
        const QRect place = widget->geometry();
        QCOMPARE(place.topLeft(), QPoint(control.left, control.top));
        // A label sized to its caption takes the size its font gives it.
        if (!control.widensToText) {
            QCOMPARE(place.size(), QSize(control.width, control.height));
        }
        if (control.caption) {
            const std::optional<QString> caption = CaptionOf(widget);
            QVERIFY2(caption.has_value(), control.name);
            QCOMPARE(*caption, QString::fromUtf8(control.caption));
        }
    }
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void windowsAreLaidOutAsTheTableSays() {
        const testing_support::DataFolder folder;
        testing_support::Program program;
        CompareWindow(program.form1, layout::kHome);
        if (QTest::currentTestFailed()) return;
        const auto* duplicate = program.form1.findChild<QDialog*>("TForm2");
        QVERIFY(duplicate != nullptr);
        CompareWindow(*duplicate, layout::kDuplicate);
        if (QTest::currentTestFailed()) return;
        const auto* about = program.form1.findChild<QDialog*>("TForm3");
        QVERIFY(about != nullptr);
        CompareWindow(*about, layout::kAbout);
    }
};

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
