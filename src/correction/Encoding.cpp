/*
 * Converts single characters and whole strings between code page bytes, code points, UTF-8 and
 * UTF-16, without keeping any state. Code points are the common middle: each direction decodes to
 * a char32_t and encodes from there. The UTF-8 readers share DecodeUtf8At and step on by the
 * length it returns, which is at least 1 even for a bad byte, so their loops end on any input.
 */
#include "correction/Encoding.h"

#include <array>

namespace correction {
namespace {

// 0x80-0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kControlPictures = 0x2400;  // U+2400 + byte for 0x00-0x1F
constexpr char32_t kDeletePicture = 0x2421;
constexpr unsigned char kDelete = 0x7F;

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

char32_t Unit(wchar_t unit) {
    // Going through char16_t drops what a wider or signed wchar_t may carry above the 16 bits.
    return static_cast<char16_t>(unit);
}

// U+1F600 leaves 0xF600 after the subtraction; its upper bits 0x3D give 0xD83D and its lower ten,
// 0x200, give 0xDE00.
void AppendUtf16(std::wstring& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<wchar_t>(c);
    } else {
        out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

}  // namespace

char32_t DecodeCodePageByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80 && value < 0xA0) return kHighControls[value - 0x80u];
    return value;
}

std::optional<char> EncodeCodePageChar(char32_t character) {
    // 0x80-0x9F must go through the table: U+0081 is in it and gives 0x81, but U+0080 is not and
    // gives nothing, since byte 0x80 stands for U+20AC.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<char>(character);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == character) return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

char32_t ShownDataChar(char byte, TabShows tab) {
    const auto value = static_cast<unsigned char>(byte);
    // Tested before the control range, which would otherwise turn the tab into its picture.
    if (byte == '\t' && tab == TabShows::AsTabStop) return U'\t';
    if (value < 0x20) return kControlPictures + value;
    if (value == kDelete) return kDeletePicture;
    return DecodeCodePageByte(byte);
}

std::optional<char> DataByteOf(char32_t character) {
    if (character >= kControlPictures && character < kControlPictures + 0x20)
        return static_cast<char>(character - kControlPictures);
    if (character == kDeletePicture) return static_cast<char>(kDelete);
    return EncodeCodePageChar(character);
}

std::optional<char> ReplyByteOf(char32_t character) {
    const std::optional<char> byte = DataByteOf(character);
    // Tested on the byte, so the picture U+240D is refused just as a typed CR is. An empty
    // optional equals neither and is returned as it is.
    if (byte == '\r' || byte == '\n') return std::nullopt;
    return byte;
}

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

Utf8Sequence DecodeUtf8At(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    char32_t c = 0;
    // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t least = 0;
    if (lead < 0x80) {
        return {lead, 1, true};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07u, least = 0x10000;
    } else {
        return {};
    }
    if (at + length > bytes.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) return {};
        c = (c << 6) | (next & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF) return {};
    return {c, length, true};
}

// Steps back over at most four bytes to the last lead byte. For "a" E2 82 that is index 1, which
// needs 3 bytes where 2 are left, so the result is 1. If those four are all continuation bytes,
// nothing is cut off.
std::size_t WholeUtf8Length(std::string_view bytes) {
    std::size_t lead = bytes.size();
    for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[--lead]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return lead + length > bytes.size() ? lead : bytes.size();
    }
    return bytes.size();
}

std::optional<std::u32string> DecodeUtf8(std::string_view bytes) {
    std::u32string points;
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = DecodeUtf8At(bytes, i);
        // DecodeUtf8At lets surrogates pass, so they are refused here. One bad sequence rejects
        // the whole text, while empty input gives an empty string.
        if (!sequence.valid || IsSurrogate(sequence.point)) return std::nullopt;
        points += sequence.point;
        i += sequence.length;
    }
    return points;
}

std::string Utf8FromUtf16(std::wstring_view units, UnpairedSurrogate unpaired) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = Unit(units[i]);
        // The bound is checked before the next unit is read, so a high surrogate at the very end
        // counts as unpaired. For D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(Unit(units[i + 1]))) {
            const char32_t low = Unit(units[++i]);
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (IsSurrogate(unit) && unpaired == UnpairedSurrogate::Replaced) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::wstring Utf16FromUtf8(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Sequence sequence = DecodeUtf8At(bytes, i);
        // A surrogate decoded from its three bytes goes out as the single unit it was. A sequence
        // cut short gives one U+FFFD for each byte: E2 82 gives two.
        AppendUtf16(out, sequence.valid ? sequence.point : kReplacement);
        i += sequence.length;
    }
    return out;
}

}  // namespace correction
