#include "cli/Display.h"

#include "correction/Encoding.h"

#include <cstdio>

namespace cli {
namespace {

// Caret notation for C0 and DEL, as cat -v shows them; the hex value in
// angle brackets for C1, as less shows bytes it cannot print.
void AppendVisible(std::string& out, char32_t c) {
    if (c < 0x20) {
        out += '^';
        out += static_cast<char>(c + 0x40);
    } else if (c == 0x7F) {
        out += "^?";
    } else if (c >= 0x80 && c < 0xA0) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "<%02X>", static_cast<unsigned>(c));
        out += hex;
    } else {
        correction::AppendUtf8(out, c);
    }
}

}  // namespace

std::string ShowData(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) AppendVisible(out, correction::DecodeCodePageByte(byte));
    return out;
}

std::string ShowName(std::string_view bytes) {
    const auto points = correction::DecodeUtf8(bytes);
    if (!points) return ShowData(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (const char32_t c : *points) AppendVisible(out, c);
    return out;
}

std::optional<char> ReplyByte(std::string_view typed) {
    const auto points = correction::DecodeUtf8(typed);
    if (!points || points->size() != 1) return std::nullopt;
    const std::optional<char> byte = correction::EncodeCodePageChar(points->front());
    // Written as an initial, a line ending would split the name's line.
    if (byte == '\r' || byte == '\n') return std::nullopt;
    return byte;
}

}  // namespace cli
