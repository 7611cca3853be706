/*
 * Turns data bytes into text one byte to one UTF-16 unit, and single characters back into bytes.
 * File names take another way: they are read as UTF-8 first and as data bytes only if that fails.
 */
#include "platform/Text.h"

#include <QStringDecoder>

#include <array>

namespace platform {
namespace {

// 0x80-0x9F of Windows-1252; the five unassigned bytes map to the C1
// control of the same value, as Windows itself maps them.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t DecodeByte(char byte) {
    // A plain char may be signed, which would turn 0x80 into a negative value.
    const auto value = static_cast<unsigned char>(byte);
    // 0x80 takes entry 0, U+20AC; 0x9F takes entry 31, U+0178.
    if (value >= 0x80 && value < 0xA0) return kHighControls[value - 0x80u];
    return value;
}

void AppendDecoded(QString& text, std::string_view bytes) {
    const auto start = text.size();
    text.resize(start + static_cast<qsizetype>(bytes.size()));
    // Taken after resize, which may move the buffer.
    QChar* out = text.data() + start;
    for (const char byte : bytes) *out++ = QChar(DecodeByte(byte));
}

}  // namespace

QString DecodeData(std::string_view bytes) {
    QString text;
    AppendDecoded(text, bytes);
    return text;
}

QString DecodeDataLines(const correction::Lines& lines) {
    QString text;
    text.reserve(static_cast<qsizetype>(lines.ByteCount() + lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text.append(QChar(u'\n'));
        AppendDecoded(text, lines[i]);
    }
    return text;
}

std::optional<char> EncodeDataChar(QChar c) {
    const char16_t code = c.unicode();
    // Codes 0x80 to 0x9F go to the table: U+0081 is found at index 1, U+0080 nowhere.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == code) return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

QString DecodeName(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end an error instead of input kept for later.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return utf8.hasError() ? DecodeData(bytes) : text;
}

}  // namespace platform
