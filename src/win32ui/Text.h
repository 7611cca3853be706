// Turning the program's texts and the data files' bytes into the UTF-16 the
// wide API takes, and a typed character back into a byte, by the core's
// rules (correction/Encoding.h). Showing a file's bytes never changes them.
#pragma once

#include "correction/Encoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace win32ui {

// The program's own texts and messages: UTF-8 when they are valid UTF-8,
// else shown as data bytes, so that a message naming an odd file can still
// be read.
std::wstring Widen(std::string_view text);

// Data bytes for the screen, one character each; a tab keeps its tab stop
// only where `tab` says so.
std::wstring DecodeData(std::string_view bytes,
                        correction::TabShows tab = correction::TabShows::AsPicture);
// The same, added to the end of `text`.
void AppendDecoded(std::wstring& text, std::string_view bytes, correction::TabShows tab);

// The byte that `c`, shown or typed, stands for, if it has one.
std::optional<char> EncodeDataChar(wchar_t c);

}  // namespace win32ui
