// The UTF-8 form shared by the terminal's text and, on Windows, the
// arguments and console writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// Appends the one to four bytes of `c`; a surrogate gets its own three
// bytes, as WTF-8 keeps one.
void AppendUtf8(std::string& out, char32_t c);

struct Decoded {
    char32_t point = 0;
    std::size_t length = 1;  // bytes taken; 1 for a byte that starts no sequence
    bool valid = false;      // a whole sequence, not overlong (surrogates pass)
};

// The sequence that starts at `at` (below bytes.size()).
Decoded DecodeUtf8At(std::string_view bytes, std::size_t at);

}  // namespace cli
