// What text bound for a terminal must be, for the fuzz targets that check
// it: UTF-8 in which nothing can move the cursor or start an escape.
#pragma once

#include "correction/Encoding.h"

#include <cstddef>
#include <string_view>

namespace fuzz_check {

// Whether `text` is valid UTF-8 holding no control character (C0, DEL or
// C1) but LF where `lineEnds` allows it.
inline bool IsSafeForTerminal(std::string_view text, bool lineEnds) {
    for (std::size_t i = 0; i < text.size();) {
        const correction::Utf8Sequence decoded = correction::DecodeUtf8At(text, i);
        const char32_t c = decoded.point;
        if (!decoded.valid) return false;
        if (!(lineEnds && c == '\n') && (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)))
            return false;
        i += decoded.length;
    }
    return true;
}

}  // namespace fuzz_check
