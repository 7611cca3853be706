#include "ui/DataMemo.h"

#include "ui/ViewMarks.h"

#include <QPainter>
#include <QTextBlock>

namespace qtui {

DataMemo::DataMemo(QWidget* parent) : QPlainTextEdit(parent) {}

void DataMemo::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setFont(font());
    DrawControlMarks(painter);
    if (hasFocus()) DrawFocusFrame(painter, viewport()->rect(), palette());
}

void DataMemo::DrawControlMarks(QPainter& painter) const {
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(offset).top() > viewport()->height()) break;
        const QString text = block.text();
        for (int i = 0; i < text.size(); ++i) {
            const std::optional<QChar> letter = ControlMarkLetter(text[i]);
            if (!letter) continue;
            QTextCursor at(block);
            at.setPosition(block.position() + i);
            const QRect from = cursorRect(at);
            at.setPosition(block.position() + i + 1);
            const QRect to = cursorRect(at);
            DrawControlMark(painter,
                            QRect(from.left(), from.top(), to.left() - from.left(), from.height()),
                            *letter, palette());
        }
    }
}

// The frame is drawn anew whole whenever the focus or the scrolling could
// have moved it.
void DataMemo::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void DataMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
}

void DataMemo::scrollContentsBy(int dx, int dy) {
    QPlainTextEdit::scrollContentsBy(dx, dy);
    viewport()->update();
}

}  // namespace qtui
