#include "ui/DataMemo.h"

#include "ui/ViewMarks.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qtui {

DataMemo::DataMemo(QWidget* parent) : QPlainTextEdit(parent) {
    RepaintOnFocusChange(*this);
}

void DataMemo::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setFont(font());
    DrawControlMarks(painter);
    if (hasFocus()) DrawFocusFrame(painter, viewport()->rect(), palette());
}

void DataMemo::DrawControlMarks(QPainter& painter) const {
    const QPointF offset = contentOffset();
    const auto marked = [](QChar c) { return ControlMarkLetter(c).has_value(); };
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingGeometry(block).translated(offset);
        if (box.top() > viewport()->height()) break;
        const QString text = block.text();
        if (std::none_of(text.begin(), text.end(), marked)) continue;
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal top = box.top() + line.y();
            if (top > viewport()->height()) break;
            if (top + line.height() >= 0) DrawControlMarks(painter, text, line, box.topLeft());
        }
    }
}

void DataMemo::DrawControlMarks(QPainter& painter, const QString& text, const QTextLine& line,
                                QPointF origin) const {
    // Each character's place walked from the line's start, by the font's
    // advances and the tab stops, as the layout sets them: asking the
    // layout costs a walk along the whole line for each place, and a line
    // may hold tens of thousands of characters.
    const QFontMetricsF metrics(font());
    QHash<char16_t, qreal> advances;
    const qreal start = line.naturalTextRect().left();
    const qreal tab = std::max<qreal>(1, tabStopDistance());
    qreal left = start;
    const int end = line.textStart() + line.textLength();
    for (int i = line.textStart(); i < end && origin.x() + left < viewport()->width(); ++i) {
        const QChar c = text[i];
        qreal right;
        if (c == QLatin1Char('\t')) {
            right = start + (std::floor((left - start) / tab) + 1) * tab;
        } else {
            auto advance = advances.find(c.unicode());
            if (advance == advances.end())
                advance = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
            right = left + *advance;
        }
        const std::optional<QChar> letter = ControlMarkLetter(c);
        if (letter && origin.x() + right > 0) {
            const QRectF cell(origin.x() + left, origin.y() + line.y(), right - left,
                              line.height());
            DrawControlMark(painter, cell.toAlignedRect(), *letter, palette());
        }
        left = right;
    }
}

// Scrolling moves the frame with the text: it is drawn anew whole.
void DataMemo::scrollContentsBy(int dx, int dy) {
    QPlainTextEdit::scrollContentsBy(dx, dy);
    viewport()->update();
}

}  // namespace qtui
