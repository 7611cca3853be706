// Memo1, the text view: shows a data file's lines decoded for the screen.
// The bytes that are written never come from here; they come from the
// working list.
#pragma once

#include "correction/CorrectionPass.h"

class QPlainTextEdit;

namespace ui {

class DataTextView final : public correction::TextView {
public:
    explicit DataTextView(QPlainTextEdit& memo) : memo_(memo) {}

    void Clear() override;
    void Fill(const correction::WorkingList& lines) override;

private:
    QPlainTextEdit& memo_;
};

}  // namespace ui
