/*
 * Converts between bytes and UTF-16 by the correction functions, with AppendDecoded doing the work
 * for both ways of showing data bytes.
 */
#include "win32ui/Text.h"

namespace win32ui {

// The whole text is checked first, so a single invalid byte has all of it shown as data bytes.
std::wstring Widen(std::string_view text) {
    if (!correction::DecodeUtf8(text)) return DecodeData(text);
    return correction::Utf16FromUtf8(text);
}

std::wstring DecodeData(std::string_view bytes, correction::TabShows tab) {
    std::wstring text;
    AppendDecoded(text, bytes, tab);
    return text;
}

void AppendDecoded(std::wstring& text, std::string_view bytes, correction::TabShows tab) {
    const std::size_t start = text.size();
    text.resize(start + bytes.size());
    // Every byte shows as a character of the Basic Multilingual Plane.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[start + i] = static_cast<wchar_t>(correction::ShownDataChar(bytes[i], tab));
}

std::optional<char> EncodeDataChar(wchar_t c) {
    return correction::DataByteOf(static_cast<char16_t>(c));
}

}  // namespace win32ui
