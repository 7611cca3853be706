// The data files' code page, Windows-1252, for showing their bytes and for
// turning a typed character back into a byte. Only display goes through
// here: the bytes of a file are never changed by it.
#pragma once

#include <optional>

namespace correction {

// The character (a Unicode code point) that `byte` shows as. Every byte has
// one: the five bytes the code page leaves unassigned show as the C1 control
// of the same value, as Windows itself maps them.
char32_t DecodeCodePageByte(char byte);

// The byte that stands for `character`, or nothing when the code page has
// none. Undoes DecodeCodePageByte for every byte.
std::optional<char> EncodeCodePageChar(char32_t character);

}  // namespace correction
