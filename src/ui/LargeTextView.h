// A read-only view for data files too large for an editable text view: it
// keeps the lines as they are and decodes only the rows and columns on
// screen, so a huge file, or one line of hundreds of megabytes, shows at once.
#pragma once

#include "correction/CorrectionPass.h"

#include <QAbstractScrollArea>

namespace ui {

class LargeTextView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LargeTextView(QWidget* parent = nullptr);

    void SetLines(correction::WorkingList lines);
    const correction::WorkingList& Lines() const { return lines_; }

    // The text of the rows and columns now on screen, one row a line.
    QString VisibleText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int RowHeight() const;
    int VisibleRows() const;
    int VisibleColumns() const;
    QStringList RowsOnScreen() const;
    void UpdateScrollBars();

    correction::WorkingList lines_;
    std::size_t longestLine_ = 0;
};

}  // namespace ui
