/*
 * Shows read-only text of any size by drawing just the rows and columns in view. The scroll bars
 * hold the first visible row and column, and RowsOnScreen cuts that window out of the shared lines
 * for both painting and the accessible text. Keys and clicks become a wanted cell, which MoveCaret
 * limits to the text and scrolls into view. Page sizes, scroll ranges and hit tests rest on
 * RowHeight and ColumnWidth, so the layout relies on a fixed-width font.
 */
#include "ui/LargeTextView.h"

#include "ui/Text.h"
#include "ui/ViewMarks.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace qtui {
namespace {

// Scroll bars count in rows and characters, not pixels, so that no line is
// too long or file too large for their int range.
int Clamp(std::size_t value) {
    // The limit is applied before the cast: 3,000,000,000 becomes INT_MAX rather than a negative
    // number.
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

// The large view's text is what it shows on screen, read only.
class TextInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextInterface(LargeTextView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast must name the text base: the caller gets a void pointer, and with two bases the
        // address of this one can differ from the object's own.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return Shown();
        return QAccessibleWidget::text(kind);
    }
    // Offsets count within the visible text, so the same offset means another character after
    // scrolling; `end` is exclusive.
    QString text(int start, int end) const override { return Shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Shown().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString Shown() const { return static_cast<LargeTextView*>(widget())->VisibleText(); }
};

// The text's distance from the view's edges, as the editable view's
// document margin.
constexpr int kMargin = 4;

// `position` scrolled into the `page` positions that `bar` shows.
void ScrollInto(QScrollBar& bar, std::size_t position, std::size_t page) {
    // With first 10 and page 20, positions 10 to 29 are in view: 5 scrolls to 5, 30 scrolls to 11
    // so that it comes last, and 15 moves nothing.
    const auto first = static_cast<std::size_t>(bar.value());
    if (position < first)
        bar.setValue(Clamp(position));
    else if (position >= first + page)
        bar.setValue(Clamp(position - page + 1));
}

std::size_t Back(std::size_t from, std::size_t by) {
    // Positions are unsigned, so a plain subtraction would wrap at the start: Back(25, 20) is 5,
    // Back(3, 20) is 0.
    return from > by ? from - by : 0;
}

}  // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    // On the window's face colour, as a read-only edit.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    RepaintOnFocusChange(*this);
}

void LargeTextView::SetLines(std::shared_ptr<const correction::Lines> lines) {
    lines_ = std::move(lines);
    caret_ = {};
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

int LargeTextView::RowHeight() const {
    // At least 1, because the height is a divisor in VisibleRows and CellAt.
    return std::max(1, fontMetrics().lineSpacing());
}

int LargeTextView::ColumnWidth() const {
    return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
}

int LargeTextView::VisibleRows() const {
    // The extra row is the one the lower edge may cut. A height of 404 with rows of 20 gives 400 /
    // 20 + 1 = 21, of which 20 are whole.
    return std::max(0, viewport()->height() - kMargin) / RowHeight() + 1;
}

int LargeTextView::VisibleColumns() const {
    return std::max(0, viewport()->width() - kMargin) / ColumnWidth() + 1;
}

std::size_t LargeTextView::LengthOf(std::size_t row) const {
    return row < LineCount() ? (*lines_)[row].size() : 0;
}

void LargeTextView::UpdateScrollBars() {
    // Only whole rows count for a page, so the last line can be scrolled fully into view: 100
    // lines with 20 whole rows give a range of 0 to 80.
    const int rows = std::max(1, VisibleRows() - 1);
    const int columns = std::max(1, VisibleColumns() - 1);
    verticalScrollBar()->setRange(0, std::max(0, Clamp(LineCount()) - rows));
    verticalScrollBar()->setPageStep(rows);
    // One column more than the longest line: the caret after its end.
    horizontalScrollBar()->setRange(
        0, std::max(0, Clamp((lines_ ? lines_->LongestLine() : 0) + 1) - columns));
    horizontalScrollBar()->setPageStep(columns);
}

void LargeTextView::MoveCaret(Cell to) {
    // Callers may pass cells past the end. The row is limited first, since the column's limit is
    // that row's length; a column equal to the length puts the caret after the last character.
    // Moving from column 40 to a line of 10 leaves it at 10, and the old column is not remembered.
    caret_.row = std::min(to.row, LineCount() > 0 ? LineCount() - 1 : 0);
    caret_.column = std::min(to.column, LengthOf(caret_.row));
    const auto page = [](int visible) {
        return static_cast<std::size_t>(std::max(1, visible - 1));
    };
    ScrollInto(*verticalScrollBar(), caret_.row, page(VisibleRows()));
    ScrollInto(*horizontalScrollBar(), caret_.column, page(VisibleColumns()));
    viewport()->update();
}

LargeTextView::Cell LargeTextView::CellAt(QPoint point) const {
    const auto along = [](int pixels, int step) {
        return static_cast<std::size_t>(std::max(0, pixels) / step);
    };
    // Half a column is added so that a click goes to the nearest gap between characters. With
    // columns of 10, x = 27 gives 28 / 10 = 2 and x = 30 gives 31 / 10 = 3.
    return {static_cast<std::size_t>(verticalScrollBar()->value()) +
                along(point.y() - kMargin, RowHeight()),
            static_cast<std::size_t>(horizontalScrollBar()->value()) +
                along(point.x() - kMargin + ColumnWidth() / 2, ColumnWidth())};
}

QStringList LargeTextView::RowsOnScreen() const {
    const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
    const auto column = static_cast<std::size_t>(horizontalScrollBar()->value());
    const auto columns = static_cast<std::size_t>(VisibleColumns());
    QStringList rows;
    for (std::size_t i = first;
         i < LineCount() && i < first + static_cast<std::size_t>(VisibleRows()); ++i) {
        // A line that ends left of the view still adds an empty string, so that later rows keep
        // their places; the test also keeps substr from throwing on a start past the end.
        const std::string_view line = (*lines_)[i];
        // A control byte shows as its picture, one column wide like any other.
        rows << (column < line.size() ? qtui::DecodeData(line.substr(column, columns)) : QString());
    }
    return rows;
}

QString LargeTextView::VisibleText() const {
    return RowsOnScreen().join(QLatin1Char('\n'));
}

QAccessibleInterface* LargeTextView::NewAccessibleInterface() {
    return new TextInterface(this);
}

void LargeTextView::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const std::size_t last = LineCount() > 0 ? LineCount() - 1 : 0;
    const auto page = static_cast<std::size_t>(std::max(1, VisibleRows() - 1));
    switch (event->key()) {
        case Qt::Key_Up:
            MoveCaret({Back(caret_.row, 1), caret_.column});
            break;
        case Qt::Key_Down:
            MoveCaret({caret_.row + 1, caret_.column});
            break;
        // The page turns with the caret.
        case Qt::Key_PageUp:
            // The bar moves by the same page as the caret, which so keeps its place on screen: top
            // 10 and caret 15 with a page of 20 become 30 and 35. MoveCaret alone would scroll
            // just far enough to show it.
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
            MoveCaret({Back(caret_.row, page), caret_.column});
            break;
        case Qt::Key_PageDown:
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            MoveCaret({caret_.row + page, caret_.column});
            break;
        case Qt::Key_Left:
            MoveCaret({caret_.row, Back(caret_.column, 1)});
            break;
        case Qt::Key_Right:
            // Past the end of the line MoveCaret holds the caret there; it does not go on to the
            // next line.
            MoveCaret({caret_.row, caret_.column + 1});
            break;
        case Qt::Key_Home:
            MoveCaret({control ? 0 : caret_.row, 0});
            break;
        case Qt::Key_End: {
            const std::size_t row = control ? last : caret_.row;
            MoveCaret({row, LengthOf(row)});
            break;
        }
        default:
            // Typing changes nothing here, and says so.
            if (const QString typed = event->text(); !typed.isEmpty() && typed.front().isPrint()) {
                QApplication::beep();
                break;
            }
            return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

void LargeTextView::mousePressEvent(QMouseEvent* event) {
    QAbstractScrollArea::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) MoveCaret(CellAt(event->position().toPoint()));
}

void LargeTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QColor text = palette().color(QPalette::Text);
    painter.setPen(text);
    const int height = RowHeight();
    int y = kMargin;
    for (const QString& row : RowsOnScreen()) {
        DrawRow(painter, y, row);
        y += height;
    }
    if (hasFocus()) DrawFocusFrame(painter, viewport()->rect(), palette());
    // The caret shows while the view has the focus, steady, so that the
    // focus is always seen.
    const auto top = static_cast<std::size_t>(verticalScrollBar()->value());
    const auto left = static_cast<std::size_t>(horizontalScrollBar()->value());
    // This must come before the subtractions below, which would wrap for a caret above or left of
    // the view.
    if (!hasFocus() || caret_.row < top || caret_.column < left) return;
    const auto row = static_cast<std::size_t>(VisibleRows());
    const auto column = static_cast<std::size_t>(VisibleColumns());
    if (caret_.row >= top + row || caret_.column > left + column) return;
    painter.fillRect(kMargin + static_cast<int>(caret_.column - left) * ColumnWidth(),
                     kMargin + static_cast<int>(caret_.row - top) * height, 1, height, text);
}

void LargeTextView::DrawRow(QPainter& painter, int top, const QString& row) const {
    // Column by column, a run of text at a time: each control byte's mark
    // takes one column, as every character of the fixed-width font does.
    const int width = ColumnWidth();
    const int baseline = top + fontMetrics().ascent();
    qsizetype start = 0;
    // The loop runs one step past the end to draw the last run. For "ab", a control mark and "cd",
    // step 2 draws "ab" at column 0 and the mark at column 2, and step 5 draws "cd" at column 3.
    for (qsizetype i = 0; i <= row.size(); ++i) {
        const std::optional<QChar> letter =
            i < row.size() ? ControlMarkLetter(row[i]) : std::optional<QChar>();
        if (i < row.size() && !letter) continue;
        const int x = kMargin + static_cast<int>(start) * width;
        painter.drawText(x, baseline, row.mid(start, i - start));
        if (letter) {
            const QRect cell(kMargin + static_cast<int>(i) * width, top, width, RowHeight());
            DrawControlMark(painter, cell, *letter, palette());
        }
        start = i + 1;
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The page is measured from the viewport, so a new size changes both ranges; the bars pull
    // back a value that no longer fits.
    UpdateScrollBars();
}

}  // namespace qtui
