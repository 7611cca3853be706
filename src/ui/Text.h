// Turning the bytes of data files and file names into text for the screen,
// and a typed character back into a byte. Data files are Windows-1252; the
// bytes themselves are never changed by showing them.
#pragma once

#include "correction/Lines.h"

#include <QString>

#include <optional>
#include <string_view>

namespace qtui {

QString DecodeData(std::string_view bytes);
// The lines joined by LF, as a text view shows them.
QString DecodeDataLines(const correction::Lines& lines);

// The byte that stands for `c` in Windows-1252, if it has one.
std::optional<char> EncodeDataChar(QChar c);

// File names and messages: UTF-8 when they are valid UTF-8, else read as
// Windows-1252 so that every name can still be read.
QString DecodeName(std::string_view bytes);

}  // namespace qtui
