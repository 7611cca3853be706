// Fuzzes the conversions between the data files' code page, UTF-8, WTF-8
// and UTF-16, and the text they make for a window and a terminal. The same
// input is read as data bytes, as typed text, as code points and as UTF-16
// units. Round trips must hold wherever they are defined, what a window
// shows holds no control character but the editable view's tab, and what
// reaches a terminal must be UTF-8 without a control character.

#include "FuzzCheck.h"
#include "TerminalText.h"
#include "cli/Display.h"
#include "correction/Encoding.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using correction::DecodeCodePageByte;
using correction::EncodeCodePageChar;
using correction::TabShows;
using correction::UnpairedSurrogate;
using fuzz_check::Check;
using fuzz_check::IsSafeForTerminal;

std::string Utf8(char32_t c) {
    std::string out;
    correction::AppendUtf8(out, c);
    return out;
}

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

std::string Utf8Kept(std::wstring_view units) {
    return correction::Utf8FromUtf16(units, UnpairedSurrogate::Kept);
}

// Every byte shows as a character that gives it back, typed or encoded;
// typed, a line ending gives none, as an initial would split its line.
void CheckCodePage(std::string_view bytes) {
    for (const char byte : bytes) {
        const char32_t shown = DecodeCodePageByte(byte);
        Check(EncodeCodePageChar(shown) == byte, "a byte's character encodes to another byte");
        const bool ending = byte == '\r' || byte == '\n';
        Check(cli::ReplyByte(Utf8(shown)) == (ending ? std::nullopt : std::optional<char>(byte)),
              "typing a byte's character gives another byte");
        for (const TabShows tab : {TabShows::AsPicture, TabShows::AsTabStop}) {
            const char32_t inWindow = correction::ShownDataChar(byte, tab);
            Check(correction::DataByteOf(inWindow) == byte,
                  "a byte shown in a window reads back as another");
            Check(!IsControl(inWindow) || (inWindow == U'\t' && tab == TabShows::AsTabStop),
                  "a window shows a control character");
        }
    }
    // Any code point (four bytes each) that has a byte is what that byte shows.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        char32_t c = 0;
        for (std::size_t k = 0; k < 4; ++k)
            c |= static_cast<char32_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
        if (const std::optional<char> byte = EncodeCodePageChar(c))
            Check(DecodeCodePageByte(*byte) == c, "a character encodes to a byte showing another");
        if (const std::optional<char> byte = correction::DataByteOf(c))
            Check(correction::ShownDataChar(*byte, TabShows::AsPicture) == c ||
                      DecodeCodePageByte(*byte) == c,
                  "a character in a window reads back as a byte showing another");
    }
}

// Each sequence decodes to what encodes back to it; a byte that starts none
// is taken alone. Returns whether all of it is UTF-8 (surrogates aside).
bool CheckUtf8Decoding(std::string_view bytes, bool& surrogates) {
    bool valid = true;
    surrogates = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const correction::Utf8Sequence decoded = correction::DecodeUtf8At(bytes, i);
        Check(decoded.length >= 1 && decoded.length <= bytes.size() - i,
              "a sequence's length runs outside the text");
        if (decoded.valid) {
            Check(Utf8(decoded.point) == bytes.substr(i, decoded.length),
                  "a decoded sequence encodes to other bytes");
            surrogates = surrogates || IsSurrogate(decoded.point);
        } else {
            Check(decoded.length == 1, "an invalid sequence took more than its first byte");
            valid = false;
        }
        i += decoded.length;
    }
    return valid;
}

void CheckTerminalText(std::string_view bytes, bool utf8) {
    const std::string data = cli::ShowData(bytes);
    Check(IsSafeForTerminal(data, false), "data shown with a control character");
    std::string byByte;
    for (const char byte : bytes) byByte += cli::ShowData(std::string_view(&byte, 1));
    Check(data == byByte, "data is not shown byte by byte");

    const std::string name = cli::ShowName(bytes);
    Check(IsSafeForTerminal(name, false), "a name shown with a control character");
    if (!utf8) Check(name == data, "a name that is not UTF-8 is not shown as data");
    if (utf8 && IsSafeForTerminal(bytes, false)) Check(name == bytes, "a printable name changed");

    if (const std::optional<char> byte = cli::ReplyByte(bytes)) {
        Check(utf8, "a reply that is not UTF-8 was taken");
        Check(Utf8(DecodeCodePageByte(*byte)) == bytes, "a reply stands for another character");
    }
}

// Whether no high surrogate's sequence is followed by a low one's: WTF-8
// writes such a pair as one four-byte sequence, so two would not come back.
bool HasNoSurrogatePair(std::string_view bytes) {
    bool afterHigh = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const correction::Utf8Sequence decoded = correction::DecodeUtf8At(bytes, i);
        if (afterHigh && decoded.point >= 0xDC00 && decoded.point <= 0xDFFF) return false;
        afterHigh = decoded.valid && decoded.point >= 0xD800 && decoded.point <= 0xDBFF;
        i += decoded.length;
    }
    return true;
}

void CheckWideText(std::string_view bytes, bool utf8) {
    std::wstring units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    Check(correction::Utf16FromUtf8(Utf8Kept(units)) == units, "UTF-16 did not survive WTF-8");
    const std::string replaced = correction::Utf8FromUtf16(units, UnpairedSurrogate::Replaced);
    Check(correction::DecodeUtf8(replaced).has_value(), "UTF-16 with replacements is not UTF-8");

    const std::wstring wide = correction::Utf16FromUtf8(bytes);
    for (const wchar_t unit : wide) Check(unit >= 0 && unit <= 0xFFFF, "a unit wider than 16 bits");
    if (utf8 && HasNoSurrogatePair(bytes))
        Check(Utf8Kept(wide) == bytes, "WTF-8 did not survive UTF-16");
    Check(correction::Utf16FromUtf8(Utf8Kept(wide)) == wide,
          "UTF-16 from text did not survive WTF-8");
}

// Text sent on in pieces cut where WholeUtf8Length says gives the same units.
void CheckPieces(std::string_view bytes, bool wtf8) {
    const std::string_view first = bytes.substr(0, bytes.size() / 2);
    const std::size_t cut = correction::WholeUtf8Length(first);
    Check(cut <= first.size() && cut + 3 >= first.size(), "a piece cut too far back");
    if (wtf8)
        Check(correction::Utf16FromUtf8(bytes.substr(0, cut)) +
                      correction::Utf16FromUtf8(bytes.substr(cut)) ==
                  correction::Utf16FromUtf8(bytes),
              "a piece split a character");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool surrogates = false;
    const bool wtf8 = CheckUtf8Decoding(bytes, surrogates);
    CheckCodePage(bytes);
    CheckTerminalText(bytes, wtf8 && !surrogates);
    CheckWideText(bytes, wtf8);
    CheckPieces(bytes, wtf8);
    return 0;
}
