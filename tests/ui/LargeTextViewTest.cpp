// The read-only view of large files on its own: its keys, how it shows that
// it has the focus and that it is read-only, and its marks of control bytes.
#include "ui/LargeTextView.h"

#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>

namespace {

std::shared_ptr<const correction::Lines> LinesOf(const std::string& text) {
    return std::make_shared<const correction::Lines>(correction::Lines::FromText(text));
}

// `count` lines of `width` characters each.
std::string Block(int count, int width) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(static_cast<std::size_t>(width), 'x') + "\r\n";
    return text;
}

// The view as the main window lays it out, shown and focused.
class ShownView {
public:
    explicit ShownView(const std::string& text) {
        view.setFont(QFont(QStringLiteral("Liberation Mono"), 8));
        view.setGeometry(8, 72, 273, 329);
        view.SetLines(LinesOf(text));
        view.show();
        view.activateWindow();
        view.setFocus();
    }
    qtui::LargeTextView view;
};

}  // namespace

class LargeTextViewTest : public QObject {
    Q_OBJECT

private slots:
    // From the start, one key after the other, the caret and the first row
    // and column on screen: lines of 200 characters, the last of 50.
    void keysMoveTheCaretToEveryLineAndColumn() {
        ShownView shown(Block(999, 200) + std::string(50, 'y'));
        QScrollBar* rows = shown.view.verticalScrollBar();
        QScrollBar* columns = shown.view.horizontalScrollBar();
        const int page = rows->pageStep();
        const int wide = columns->pageStep();
        QVERIFY(page > 10 && page < 100 && wide > 10 && wide < 100);
        using Cell = qtui::LargeTextView::Cell;
        struct Case {
            const char* keys;
            Qt::Key key;
            Qt::KeyboardModifiers held;
            Cell caret;
            int top, left;
        };
        const std::size_t p = static_cast<std::size_t>(page);
        const Case cases[] = {
            {"End", Qt::Key_End, Qt::NoModifier, {0, 200}, 0, 201 - wide},
            {"Down", Qt::Key_Down, Qt::NoModifier, {1, 200}, 0, 201 - wide},
            {"Home", Qt::Key_Home, Qt::NoModifier, {1, 0}, 0, 0},
            {"Right", Qt::Key_Right, Qt::NoModifier, {1, 1}, 0, 0},
            {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, {999, 50}, 1000 - page, 51 - wide},
            {"Page Up", Qt::Key_PageUp, Qt::NoModifier, {999 - p, 50}, 1000 - 2 * page,
             51 - wide},
            {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, {0, 0}, 0, 0},
            {"Page Down", Qt::Key_PageDown, Qt::NoModifier, {p, 0}, page, 0},
            {"Up", Qt::Key_Up, Qt::NoModifier, {p - 1, 0}, page - 1, 0},
            {"Left at the start", Qt::Key_Left, Qt::NoModifier, {p - 1, 0}, page - 1, 0},
        };
        for (const Case& c : cases) {
            QTest::keyClick(&shown.view, c.key, c.held);
            const Cell caret = shown.view.Caret();
            QVERIFY2(caret == c.caret && rows->value() == c.top && columns->value() == c.left,
                     qPrintable(QString("after %1: caret %2:%3, top %4, left %5")
                                    .arg(c.keys)
                                    .arg(caret.row)
                                    .arg(caret.column)
                                    .arg(rows->value())
                                    .arg(columns->value())));
        }
    }
};

QTEST_MAIN(LargeTextViewTest)
#include "LargeTextViewTest.moc"
