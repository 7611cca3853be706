// The two text views on their own: the keys of the read-only one, how each
// shows that it has the focus and the read-only one that it is read-only,
// and their marks of control bytes, as a person sees them.
#include "ui/Accessibility.h"
#include "ui/DataMemo.h"
#include "ui/DataTextView.h"
#include "ui/LargeTextView.h"
#include "ui/Text.h"

#include <QAccessible>
#include <QImage>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace {

std::shared_ptr<const correction::Lines> LinesOf(const std::string& text) {
    return std::make_shared<const correction::Lines>(correction::Lines::FromText(text));
}

// `count` lines of `width` characters each.
std::string Block(int count, int width) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(static_cast<std::size_t>(width), 'x') + "\r\n";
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

// `widget` drawn as the screen shows it at `ratio` times 96 DPI.
QImage Shot(QWidget& widget, qreal ratio) {
    QImage image(widget.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// Both views, and a button to take the focus from them, in one window.
class BothViews {
public:
    BothViews() {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* view : {static_cast<QWidget*>(memo), static_cast<QWidget*>(large)}) {
            view->setFont(QFont(QStringLiteral("Liberation Mono"), 8));
            view->setFixedSize(273, 120);
            layout->addWidget(view);
        }
        layout->addWidget(button);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);  // as Memo1
        window.show();
        window.activateWindow();
    }
    QWidget window;
    qtui::DataMemo* memo = new qtui::DataMemo(&window);
    qtui::LargeTextView* large = new qtui::LargeTextView(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Other"), &window);
};

}  // namespace

class TextViewsTest : public QObject {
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
            {"Page Up", Qt::Key_PageUp, Qt::NoModifier, {999 - p, 50}, 1000 - 2 * page, 51 - wide},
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

    // The focused view wears a frame of the highlight colour, steady, all
    // round its text; the other does not.
    void theFocusedViewShowsAFrame() {
        BothViews views;
        QVERIFY(QTest::qWaitForWindowActive(&views.window));
        const QColor highlight = views.window.palette().color(QPalette::Highlight);
        const auto edges = [&](QAbstractScrollArea* view) {
            const QImage shot = Shot(*view->viewport(), 1);
            const int right = shot.width() - 1, bottom = shot.height() - 1;
            QStringList framed;
            for (const QPoint point : {QPoint(right / 2, 0), QPoint(0, bottom / 2),
                                       QPoint(right, bottom / 2), QPoint(right / 2, bottom)})
                framed << (QColor(shot.pixel(point)) == highlight ? "x" : ".");
            return framed.join(QString());
        };
        struct Case {
            const char* focused;
            QWidget* focus;
            QString memo, large;
        };
        const Case cases[] = {
            {"Memo1", views.memo, "xxxx", "...."},
            {"the large view", views.large, "....", "xxxx"},
            {"a button", views.button, "....", "...."},
        };
        for (const Case& c : cases) {
            c.focus->setFocus();
            QTRY_VERIFY(c.focus->hasFocus());
            QCOMPARE(edges(views.memo), c.memo);
            QCOMPARE(edges(views.large), c.large);
        }
    }

    // To the eye on the window's face colour, as a read-only edit, and to a
    // screen reader read-only and described so.
    void theLargeViewSaysItIsReadOnly() {
        qtui::InstallAccessibleInterfaces();
        BothViews views;
        qtui::DataTextView shown(*views.memo, *views.large);
        shown.Show(LinesOf(std::string(120'000, '\n')), QStringLiteral("big.dat, 120000 lines"));
        shown.Flush();
        QVERIFY(views.large->isVisible() && !views.memo->isVisible());
        const QImage shot = Shot(*views.large->viewport(), 1);
        QCOMPARE(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)),
                 views.window.palette().color(QPalette::Window));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(views.large);
        QVERIFY(reader->state().readOnly);
        QVERIFY(!reader->state().editable);
        QCOMPARE(reader->text(QAccessible::Description),
                 QString("big.dat, 120000 lines, read-only"));
        // Typing there changes nothing on screen, nor moves the caret.
        views.large->setFocus();
        QTRY_VERIFY(views.large->hasFocus());
        const QImage before = Shot(*views.large->viewport(), 1);
        QTest::keyClicks(views.large, "abc");
        QCOMPARE(Shot(*views.large->viewport(), 1), before);
        QCOMPARE(views.large->Caret(), qtui::LargeTextView::Cell{});
    }

    // No font here has the control pictures: each view draws its own mark,
    // one for each byte, at 96 and at 144 DPI. In the editable view a tab
    // keeps its tab stop, and so shows as nothing, but differs from all the
    // marks too.
    void controlBytesShowDistinctMarks() {
        BothViews views;
        const char bytes[] = {'\0', '\t', '\x01', '\x7F'};
        for (const qreal ratio : {1.0, 1.5}) {
            std::vector<QImage> memo, large;
            for (const char byte : bytes) {
                const correction::Lines lines = correction::Lines::FromText(std::string(1, byte));
                views.memo->setPlainText(qtui::DecodeDataLines(lines));
                memo.push_back(Shot(*views.memo->viewport(), ratio));
                views.large->SetLines(LinesOf(std::string(1, byte)));
                large.push_back(Shot(*views.large->viewport(), ratio));
            }
            for (std::size_t i = 0; i < std::size(bytes); ++i)
                for (std::size_t j = i + 1; j < std::size(bytes); ++j) {
                    const QString pair = QString("0x%1 and 0x%2 at %3 DPI")
                                             .arg(int(bytes[i]), 2, 16, QChar('0'))
                                             .arg(int(bytes[j]), 2, 16, QChar('0'))
                                             .arg(96 * ratio);
                    QVERIFY2(memo[i] != memo[j], qPrintable("Memo1: " + pair));
                    QVERIFY2(large[i] != large[j], qPrintable("the large view: " + pair));
                }
        }
    }
};

QTEST_MAIN(TextViewsTest)
#include "TextViewsTest.moc"
