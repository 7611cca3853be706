// Turning the program's texts and the data files' bytes into the UTF-16 the
// wide API takes, and a typed character back into a byte. Data files are
// Windows-1252; showing their bytes never changes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32ui {

// The program's own texts and messages: UTF-8 when they are valid UTF-8,
// else read as Windows-1252 so that a message naming an odd file can still
// be read. (The way back is correction::win32::Utf8.)
std::wstring Widen(std::string_view text);

// A data line for the screen; a NUL byte shows as the sign for NUL, since a
// control's text ends at the first NUL.
std::wstring DecodeData(std::string_view bytes);

// The byte that stands for `c` in Windows-1252, if it has one.
std::optional<char> EncodeDataChar(wchar_t c);

}  // namespace win32ui
