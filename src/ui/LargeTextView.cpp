#include "ui/LargeTextView.h"

#include "platform/Text.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace ui {
namespace {

// Scroll bars count in rows and characters, not pixels, so that no line is
// too long or file too large for their int range.
int Clamp(std::size_t value) {
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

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
    longestLine_ = 0;
    for (std::size_t i = 0; i < LineCount(); ++i)
        longestLine_ = std::max(longestLine_, (*lines_)[i].size());
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

int LargeTextView::RowHeight() const {
    return std::max(1, fontMetrics().lineSpacing());
}

int LargeTextView::VisibleRows() const {
    return viewport()->height() / RowHeight() + 1;
}

int LargeTextView::VisibleColumns() const {
    return viewport()->width() / std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M'))) + 1;
}

void LargeTextView::UpdateScrollBars() {
    const int rows = VisibleRows() - 1;
    const int columns = VisibleColumns() - 1;
    verticalScrollBar()->setRange(0, std::max(0, Clamp(LineCount()) - rows));
    verticalScrollBar()->setPageStep(std::max(1, rows));
    horizontalScrollBar()->setRange(0, std::max(0, Clamp(longestLine_) - columns));
    horizontalScrollBar()->setPageStep(std::max(1, columns));
}

QStringList LargeTextView::RowsOnScreen() const {
    const auto first = static_cast<std::size_t>(verticalScrollBar()->value());
    const auto column = static_cast<std::size_t>(horizontalScrollBar()->value());
    const auto columns = static_cast<std::size_t>(VisibleColumns());
    QStringList rows;
    for (std::size_t i = first;
         i < LineCount() && i < first + static_cast<std::size_t>(VisibleRows()); ++i) {
        const std::string_view line = (*lines_)[i];
        QString row =
            column < line.size() ? platform::DecodeData(line.substr(column, columns)) : QString();
        // Tabs and other controls would upset the fixed columns.
        for (QChar& c : row)
            if (c.unicode() < 0x20) c = QLatin1Char(' ');
        rows << row;
    }
    return rows;
}

QString LargeTextView::VisibleText() const {
    return RowsOnScreen().join(QLatin1Char('\n'));
}

void LargeTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = RowHeight();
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

}  // namespace ui
