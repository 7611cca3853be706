#include "ui/ViewMarks.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace qtui {
namespace {

class FocusRepaint final : public QObject {
public:
    explicit FocusRepaint(QAbstractScrollArea& view) : QObject(&view), view_(view) {
        view.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            view_.viewport()->update();
        return false;
    }

private:
    QAbstractScrollArea& view_;
};

}  // namespace

std::optional<QChar> ControlMarkLetter(QChar c) {
    constexpr char16_t kNulPicture = 0x2400;
    constexpr char16_t kDelPicture = 0x2421;
    if (c.unicode() == kDelPicture) return QChar(u'?');
    if (c.unicode() >= kNulPicture && c.unicode() < kNulPicture + 0x20)
        return QChar(static_cast<char16_t>(u'@' + (c.unicode() - kNulPicture)));
    return std::nullopt;
}

void DrawControlMark(QPainter& painter, const QRect& cell, QChar letter, const QPalette& palette) {
    painter.save();
    painter.fillRect(cell, palette.color(QPalette::Text));
    painter.setPen(palette.color(QPalette::Base));
    painter.drawText(cell, Qt::AlignCenter, QString(letter));
    painter.restore();
}

void DrawFocusFrame(QPainter& painter, const QRect& area, const QPalette& palette) {
    painter.save();
    painter.setPen(QPen(palette.color(QPalette::Highlight), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    painter.restore();
}

void RepaintOnFocusChange(QAbstractScrollArea& view) {
    new FocusRepaint(view);
}

}  // namespace qtui
