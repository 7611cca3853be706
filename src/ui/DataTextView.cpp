#include "ui/DataTextView.h"

#include "platform/Text.h"
#include "ui/LargeTextView.h"

#include <QPlainTextEdit>

namespace ui {
namespace {

bool NeedsLargeView(const correction::WorkingList& lines) {
    std::size_t total = 0;
    for (const auto& line : lines) {
        if (line.size() > DataTextView::kLongLineBytes) return true;
        total += line.size() + 1;
        if (total > DataTextView::kLargeFileBytes) return true;
    }
    return false;
}

}  // namespace

DataTextView::DataTextView(QPlainTextEdit& memo, LargeTextView& large)
    : memo_(memo), large_(large) {}

void DataTextView::Show(const correction::WorkingList& lines) {
    pending_ = lines;
    // Let a large file go now, before the next one is loaded beside it.
    if (lines.empty()) large_.SetLines({});
}

void DataTextView::Flush() {
    if (!pending_) return;
    correction::WorkingList lines = std::move(*pending_);
    pending_.reset();
    if (NeedsLargeView(lines)) {
        memo_.clear();
        memo_.hide();
        large_.SetLines(std::move(lines));
        large_.show();
    } else {
        large_.SetLines({});
        large_.hide();
        memo_.setPlainText(platform::DecodeDataLines(lines));
        memo_.show();
    }
}

}  // namespace ui
