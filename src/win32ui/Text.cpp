#include "win32ui/Text.h"

namespace win32ui {

std::wstring Widen(std::string_view text) {
    if (!correction::DecodeUtf8(text)) return DecodeData(text);
    return correction::Utf16FromUtf8(text);
}

std::wstring DecodeData(std::string_view bytes, correction::TabShows tab) {
    std::wstring text(bytes.size(), L'\0');
    // Every byte shows as a character of the Basic Multilingual Plane.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i] = static_cast<wchar_t>(correction::ShownDataChar(bytes[i], tab));
    return text;
}

std::optional<char> EncodeDataChar(wchar_t c) {
    return correction::DataByteOf(static_cast<char16_t>(c));
}

}  // namespace win32ui
