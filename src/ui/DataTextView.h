// Memo1, the text view: shows a data file's lines decoded for the screen.
// The bytes that are written never come from here; they come from the
// working list.
//
// Changes are applied by Flush(), which the main window calls when its
// behaviour presents the view (see behaviour::MainView::Present).
// Files beyond kEditableViewLimits are shown in a read-only LargeTextView in
// place of the editable one.
#pragma once

#include "behaviour/LargeView.h"
#include "correction/Lines.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class QPlainTextEdit;

namespace qtui {

class LargeTextView;

// Beyond these QPlainTextEdit's layout of every line takes seconds and much
// memory.
inline constexpr behaviour::EditableViewLimits kEditableViewLimits{std::uint64_t{4} << 20, 100'000,
                                                                   std::size_t{64} << 10};

class DataTextView final {
public:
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
