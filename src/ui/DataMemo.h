// Memo1's widget: the system's multi-line edit, with a mark drawn over each
// control byte's picture and a frame while it has the focus (ViewMarks.h).
#pragma once

#include <QPlainTextEdit>

class QTextLine;

namespace qtui {

class DataMemo final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit DataMemo(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void DrawControlMarks(QPainter& painter) const;
    void DrawControlMarks(QPainter& painter, const QString& text, const QTextLine& line,
                          QPointF origin) const;
};

}  // namespace qtui
