/*
 * Show records the newest lines and description; Flush later puts them into one of two widgets,
 * chosen by size, and empties and hides the other. Several calls of Show before one Flush
 * therefore cost a single layout, and the last one wins.
 */
#include "ui/DataTextView.h"

#include "ui/LargeTextView.h"
#include "ui/Text.h"

#include <QPlainTextEdit>

namespace qtui {
namespace {

bool IsEmpty(const std::shared_ptr<const correction::Lines>& lines) {
    return lines == nullptr || lines->empty();
}

}  // namespace

DataTextView::DataTextView(QPlainTextEdit& memo, LargeTextView& large)
    : memo_(memo), large_(large) {}

void DataTextView::Show(std::shared_ptr<const correction::Lines> lines,
                        const QString& description) {
    // Let a large file go now, before the next one is loaded beside it.
    if (IsEmpty(lines) && large_.Lines() != nullptr) large_.SetLines(nullptr);
    pending_ = std::move(lines);
    pendingDescription_ = description;
}

void DataTextView::Flush() {
    // An empty optional means nothing new since the last Flush; one holding a null pointer means
    // clear the view.
    if (!pending_) return;
    std::shared_ptr<const correction::Lines> lines = std::move(*pending_);
    // The move leaves the optional holding a null pointer: without the reset, the next Flush would
    // blank the view.
    pending_.reset();
    memo_.setAccessibleDescription(pendingDescription_);
    // The large view takes no typing, and says so.
    large_.setAccessibleDescription(
        pendingDescription_.isEmpty() ? QString() : pendingDescription_ + ", read-only");
    if (!IsEmpty(lines) && behaviour::NeedsLargeView(*lines, kEditableViewLimits)) {
        memo_.clear();
        memo_.hide();
        large_.SetLines(std::move(lines));
        large_.show();
    } else {
        large_.SetLines(nullptr);
        large_.hide();
        memo_.setPlainText(lines ? qtui::DecodeDataLines(*lines) : QString());
        memo_.show();
    }
}

}  // namespace qtui
