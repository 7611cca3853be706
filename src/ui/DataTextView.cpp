#include "ui/DataTextView.h"

#include "platform/Text.h"

#include <QPlainTextEdit>

namespace ui {

void DataTextView::Clear() { memo_.clear(); }

void DataTextView::Fill(const correction::WorkingList& lines) {
    memo_.setPlainText(platform::DecodeDataLines(lines));
}

}  // namespace ui
