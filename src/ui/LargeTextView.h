// A read-only view for data files too large for an editable text view: it
// keeps the lines as they are and decodes only the rows and columns on
// screen, so a huge file, or one line of hundreds of megabytes, shows at once.
#pragma once

#include "correction/Lines.h"

#include <QAbstractScrollArea>
#include <QAccessibleInterface>

#include <memory>

namespace qtui {

class LargeTextView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LargeTextView(QWidget* parent = nullptr);

    // Shares `lines`; null shows nothing. A "Go!" may change their bytes in
    // place, never their lengths, so what is laid out here stays right.
    void SetLines(std::shared_ptr<const correction::Lines> lines);
    const std::shared_ptr<const correction::Lines>& Lines() const { return lines_; }

    // The text of the rows and columns now on screen, one row a line.
    QString VisibleText() const;
    // The view's own for the accessibility factory: screen readers read
    // what is on screen.
    QAccessibleInterface* NewAccessibleInterface();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int RowHeight() const;
    int VisibleRows() const;
    int VisibleColumns() const;
    QStringList RowsOnScreen() const;
    void UpdateScrollBars();

    std::size_t LineCount() const { return lines_ ? lines_->size() : 0; }

    std::shared_ptr<const correction::Lines> lines_;
};

}  // namespace qtui
