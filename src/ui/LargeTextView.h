// A read-only view for data files too large for an editable text view: it
// keeps the lines as they are and decodes only the rows and columns on
// screen, so a huge file, or one line of hundreds of megabytes, shows at once.
//
// Its caret moves as in a read-only edit: the arrows by a character or a
// line, Page Up and Page Down by a page, Home and End to the start and the
// end of its line, Ctrl+Home and Ctrl+End to the start of the first line and
// the end of the last.
#pragma once

#include "correction/Lines.h"

#include <QAbstractScrollArea>
#include <QAccessibleInterface>

#include <cstddef>
#include <memory>

class QPainter;

namespace qtui {

class LargeTextView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A place in the lines: a line, and a column of it (its length is the
    // place after its last byte).
    struct Cell {
        std::size_t row = 0;
        std::size_t column = 0;
        bool operator==(const Cell&) const = default;
    };

    explicit LargeTextView(QWidget* parent = nullptr);

    // Shares `lines`; null shows nothing. A "Go!" may change their bytes in
    // place, never their lengths, so what is laid out here stays right.
    // The caret goes to the start.
    void SetLines(std::shared_ptr<const correction::Lines> lines);
    const std::shared_ptr<const correction::Lines>& Lines() const { return lines_; }
    Cell Caret() const { return caret_; }

    // The text of the rows and columns now on screen, one row a line.
    QString VisibleText() const;
    // The view's own for the accessibility factory: screen readers read
    // what is on screen.
    QAccessibleInterface* NewAccessibleInterface();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int RowHeight() const;
    int ColumnWidth() const;
    int VisibleRows() const;
    int VisibleColumns() const;
    QStringList RowsOnScreen() const;
    void DrawRow(QPainter& painter, int top, const QString& row) const;
    void UpdateScrollBars();
    std::size_t LengthOf(std::size_t row) const;
    // Puts the caret at `to`, within the lines, and scrolls it into view.
    void MoveCaret(Cell to);
    Cell CellAt(QPoint point) const;

    std::size_t LineCount() const { return lines_ ? lines_->size() : 0; }

    std::shared_ptr<const correction::Lines> lines_;
    Cell caret_;
};

}  // namespace qtui
