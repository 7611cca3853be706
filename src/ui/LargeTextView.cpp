/*
 * Shows a window onto shared lines, with scroll positions counted in rows and characters.
 * UpdateScrollBars derives the bars' ranges from the viewport, the font and the lines, and runs
 * after new lines and after a resize. RowsOnScreen turns the positions into text: paintEvent draws
 * its rows and VisibleText joins them for the accessibility object, so a screen reader gets the
 * text that is drawn. No row or column outside the viewport is decoded, so the decoding follows
 * the viewport's size and not the file's.
 */
#include "ui/LargeTextView.h"

#include "ui/Text.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace qtui {
namespace {

// Scroll bars count in rows and characters, not pixels, so that no line is
// too long or file too large for their int range.
int Clamp(std::size_t value) {
    // Compared as size_t before the cast: 3,000,000,000 gives INT_MAX, where a plain cast to a
    // 32-bit int would turn negative.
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
        // The cast moves the pointer to the second base; a bare `this` sent through void* would be
        // used with the wrong vtable.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return Shown();
        return QAccessibleWidget::text(kind);
    }
    // Offsets count from the first character on screen, so the same offset names other text after
    // a scroll.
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
    // The whole text is one run of plain attributes, so a caller that steps from run to run is
    // done after one.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString Shown() const { return static_cast<LargeTextView*>(widget())->VisibleText(); }
};

}  // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void LargeTextView::SetLines(std::shared_ptr<const correction::Lines> lines) {
    lines_ = std::move(lines);
    // New text opens at its top left; UpdateScrollBars alone would only cut an old position down
    // to the new range.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

int LargeTextView::RowHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

// One more than fits whole, for the row cut off at the bottom: 100 pixels at 16 a row give 6 whole
// rows and 7 to draw.
int LargeTextView::VisibleRows() const {
    return viewport()->height() / RowHeight() + 1;
}

int LargeTextView::VisibleColumns() const {
    return viewport()->width() / std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))) + 1;
}

void LargeTextView::UpdateScrollBars() {
    const int rows = VisibleRows() - 1;
    const int columns = VisibleColumns() - 1;
    // The cut-off row is not counted here, so the last line can be scrolled fully into view: 50
    // lines and 6 whole rows give 0 to 44, and 44 shows indexes 44 to 49. When all lines fit, the
    // range is 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, Clamp(LineCount()) - rows));
    verticalScrollBar()->setPageStep(std::max(1, rows));
    horizontalScrollBar()->setRange(
        0, std::max(0, Clamp(lines_ ? lines_->LongestLine() : 0) - columns));
    horizontalScrollBar()->setPageStep(std::max(1, columns));
}

QStringList LargeTextView::RowsOnScreen() const {
    const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
    const auto column = static_cast<std::size_t>(horizontalScrollBar()->value());
    const auto columns = static_cast<std::size_t>(VisibleColumns());
    QStringList rows;
    for (std::size_t i = first;
         i < LineCount() && i < first + static_cast<std::size_t>(VisibleRows()); ++i) {
        // A line that ends before the first visible column still adds an empty row, so the rows
        // below keep their place. The size test also keeps substr from throwing on a column past
        // the end.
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

void LargeTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = RowHeight();
    // drawText takes a baseline, so the first row starts one ascent down.
    int y = fontMetrics().ascent();
    for (const QString& row : RowsOnScreen()) {
        painter.drawText(2, y, row);
        y += height;
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

}  // namespace qtui
