/*
 * Maps each data byte to exactly one QChar, so a position in a decoded line is also its byte's
 * position; names go through UTF-8 first and fall back to that mapping.
 */
#include "ui/Text.h"

#include "correction/Encoding.h"

namespace qtui {
namespace {

using correction::TabShows;

void AppendDecoded(QString& text, std::string_view bytes, TabShows tab) {
    const auto start = text.size();
    text.resize(start + static_cast<qsizetype>(bytes.size()));
    // Taken after the resize, which may move the buffer.
    QChar* out = text.data() + start;
    // Every byte shows as a character of the Basic Multilingual Plane.
    for (const char byte : bytes)
        *out++ = QChar(static_cast<char16_t>(correction::ShownDataChar(byte, tab)));
}

}  // namespace

QString DecodeData(std::string_view bytes) {
    QString text;
    AppendDecoded(text, bytes, TabShows::AsPicture);
    return text;
}

QString DecodeDataLines(const correction::Lines& lines) {
    QString text;
    // Reserves one LF a line, one more than the loop adds, so appending need not reallocate.
    text.reserve(static_cast<qsizetype>(lines.ByteCount() + lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text.append(QChar(u'\n'));
        AppendDecoded(text, lines[i], TabShows::AsTabStop);
    }
    return text;
}

std::optional<char> EncodeDataChar(QChar c) {
    return correction::DataByteOf(c.unicode());
}

QString DecodeName(std::string_view bytes) {
    const std::optional<std::u32string> points = correction::DecodeUtf8(bytes);
    if (!points) return DecodeData(bytes);
    // A code point beyond the Basic Multilingual Plane becomes two QChars here, unlike a data
    // byte.
    return QString::fromUcs4(points->data(), static_cast<qsizetype>(points->size()));
}

}  // namespace qtui
