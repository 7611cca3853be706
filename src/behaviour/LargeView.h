// When a front end shows a data file in its read-only large view instead of
// its editable text view: an editable view lays out every line, which past
// some size takes seconds and much memory, while the large view decodes
// only what is on screen. Each front end names its own limits once, since
// its editable view turns slow at its own sizes.
#pragma once

#include "correction/Lines.h"

#include <cstddef>
#include <cstdint>

namespace behaviour {

struct EditableViewLimits {
    std::uint64_t savedBytes;  // the file as a save writes it, each line with CR LF
    std::size_t lines;
    std::size_t lineBytes;  // the longest line, its ending excluded
};

// Whether `lines` go beyond any of `limits`, and so show in the large view.
bool NeedsLargeView(const correction::Lines& lines, const EditableViewLimits& limits);

}  // namespace behaviour
