// Memo1, the text view: shows a data file's lines decoded for the screen.
// The bytes that are written never come from here; they come from the
// working list.
//
// Changes are applied by Flush(), which the main window calls before anyone
// can see the view (at the end of a handler, before a dialog opens). A batch
// over thousands of files therefore never lays out text nobody sees.
// Files above kLargeFileBytes, or with a line above kLongLineBytes, are shown
// in a read-only LargeTextView in place of the editable one.
#pragma once

#include "correction/CorrectionPass.h"

#include <cstddef>
#include <optional>

class QPlainTextEdit;

namespace ui {

class LargeTextView;

class DataTextView final {
public:
    static constexpr std::size_t kLargeFileBytes = std::size_t{4} << 20;
    static constexpr std::size_t kLongLineBytes = std::size_t{64} << 10;

    DataTextView(QPlainTextEdit& memo, LargeTextView& large);

    // Shows exactly these lines at the next Flush(); none clears the view.
    void Show(const correction::WorkingList& lines);
    void Flush();

private:
    QPlainTextEdit& memo_;
    LargeTextView& large_;
    std::optional<correction::WorkingList> pending_;
};

}  // namespace ui
