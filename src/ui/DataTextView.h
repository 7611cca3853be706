// Memo1, the text view: shows a data file's lines decoded for the screen.
// The bytes that are written never come from here; they come from the
// working list.
//
// Changes are applied by Flush(), which the main window calls before anyone
// can see the view (at the end of a handler, before a dialog opens). A batch
// over thousands of files therefore never lays out text nobody sees.
// Files above kLargeFileBytes or kLargeFileLines, or with a line above
// kLongLineBytes, are shown in a read-only LargeTextView in place of the
// editable one, whose layout of every line would take seconds and much
// memory.
#pragma once

#include "correction/Lines.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

class QPlainTextEdit;

namespace qtui {

class LargeTextView;

class DataTextView final {
public:
    static constexpr std::size_t kLargeFileBytes = std::size_t{4} << 20;
    static constexpr std::size_t kLargeFileLines = 100'000;
    static constexpr std::size_t kLongLineBytes = std::size_t{64} << 10;

    DataTextView(QPlainTextEdit& memo, LargeTextView& large);

    // Shows exactly these lines at the next Flush(); null or none clears the
    // view. The lines are shared, never copied. `description` is what a
    // screen reader says of them (the file and its length).
    void Show(std::shared_ptr<const correction::Lines> lines, const QString& description);
    void Flush();

private:
    QPlainTextEdit& memo_;
    LargeTextView& large_;
    std::optional<std::shared_ptr<const correction::Lines>> pending_;
    QString pendingDescription_;
};

}  // namespace qtui
