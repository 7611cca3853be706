#include "cli/Display.h"

#include "correction/CodePage.h"

#include <cstdio>
#include <vector>

namespace cli {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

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
        AppendUtf8(out, c);
    }
}

// The code points of valid UTF-8 (no overlong forms, no surrogates), or
// nothing.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view bytes) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1, c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1Fu, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0Fu, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07u, least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + length > bytes.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3Fu);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        points.push_back(c);
        i += length;
    }
    return points;
}

}  // namespace

std::string ShowData(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) AppendVisible(out, correction::DecodeCodePageByte(byte));
    return out;
}

std::string ShowName(std::string_view bytes) {
    const auto points = DecodeUtf8(bytes);
    if (!points) return ShowData(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (const char32_t c : *points) AppendVisible(out, c);
    return out;
}

std::optional<char> ReplyByte(std::string_view typed) {
    const auto points = DecodeUtf8(typed);
    if (!points || points->size() != 1) return std::nullopt;
    return correction::EncodeCodePageChar(points->front());
}

}  // namespace cli
