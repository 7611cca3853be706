#include "cli/Arguments.h"

#include "cli/Utf8.h"

#include <algorithm>

namespace cli {
namespace {

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char32_t Unit(wchar_t unit) {
    return static_cast<char16_t>(unit);
}

}  // namespace

std::string NarrowText(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t unit = Unit(wide[i]);
        if (IsHighSurrogate(unit) && i + 1 < wide.size() && IsLowSurrogate(Unit(wide[i + 1]))) {
            const char32_t low = Unit(wide[++i]);
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::wstring WideText(std::string_view narrow) {
    std::wstring out;
    out.reserve(narrow.size());
    for (std::size_t i = 0; i < narrow.size();) {
        const Decoded decoded = DecodeUtf8At(narrow, i);
        const char32_t c = decoded.valid ? decoded.point : 0xFFFD;
        if (c < 0x10000) {
            out += static_cast<wchar_t>(c);
        } else {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        i += decoded.length;
    }
    return out;
}

std::vector<std::string> NarrowArguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = std::min(argc, 1); i < argc; ++i) arguments.push_back(NarrowText(argv[i]));
    return arguments;
}

#ifdef _WIN32

std::filesystem::path ArgumentPath(const std::string& argument) {
    return WideText(argument);
}

#else

std::filesystem::path ArgumentPath(const std::string& argument) {
    return argument;
}

#endif

}  // namespace cli
