// Turning the bytes of data files and file names into text for the screen,
// and a typed character back into a byte, by the core's rules
// (correction/Encoding.h). Showing a file's bytes never changes them.
#pragma once

#include "correction/Lines.h"

#include <QString>

#include <optional>
#include <string_view>

namespace qtui {

// Data bytes for the screen, one character each, every control byte as its
// picture.
QString DecodeData(std::string_view bytes);
// The lines joined by LF, as the editable view shows them: there a tab
// keeps its tab stop.
QString DecodeDataLines(const correction::Lines& lines);

// The byte that `c`, shown or typed, stands for, if it has one.
std::optional<char> EncodeDataChar(QChar c);

// File names and messages: UTF-8 when they are valid UTF-8, else shown as
// data bytes, so that every name can still be read.
QString DecodeName(std::string_view bytes);

}  // namespace qtui
