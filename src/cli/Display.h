// Text for a terminal: data bytes decoded as the window shows them
// (Windows-1252), file names as the system gives them, and in both every
// control character made visible, so that nothing read from a file can
// move the cursor, clear the screen or start an escape sequence.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Data bytes (lines, names, initials) as UTF-8.
std::string ShowData(std::string_view bytes);

// A file name or a message: UTF-8 when it is valid UTF-8, else read as
// Windows-1252, as the window lists names.
std::string ShowName(std::string_view bytes);

// The byte a typed reply (UTF-8) stands for: its one character when the
// data files' code page has a byte for it. Nothing for an empty reply, more
// than one character, text that is not UTF-8, a character without a byte, or
// a CR or LF (as an initial it would split the name's line).
std::optional<char> ReplyByte(std::string_view typed);

}  // namespace cli
