#include "win32ui/Text.h"

#include <windows.h>

namespace win32ui {
namespace {

constexpr UINT kDataCodePage = 1252;

std::wstring Decode(UINT codePage, DWORD flags, std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), size, text.data(), length);
    return text;
}

}  // namespace

std::wstring Widen(std::string_view text) {
    if (text.empty()) return {};
    std::wstring wide = Decode(CP_UTF8, MB_ERR_INVALID_CHARS, text);
    return wide.empty() ? DecodeData(text) : wide;
}

std::wstring DecodeData(std::string_view bytes) {
    std::wstring text = Decode(kDataCodePage, 0, bytes);
    for (wchar_t& c : text)
        if (c == L'\0') c = L'\x2400';
    return text;
}

std::optional<char> EncodeDataChar(wchar_t c) {
    char byte = 0;
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(kDataCodePage, WC_NO_BEST_FIT_CHARS, &c, 1, &byte, 1,
                                            nullptr, &usedDefault);
    if (written != 1 || usedDefault) return std::nullopt;
    return byte;
}

}  // namespace win32ui
