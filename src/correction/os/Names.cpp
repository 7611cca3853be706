#include "correction/os/Names.h"

#ifdef _WIN32
#include "correction/Encoding.h"
#include "correction/os/win32/Messages.h"
#else
#include <cstring>
#endif

namespace correction::os {

std::string NameText(const std::filesystem::path& path) {
#ifdef _WIN32
    return Utf8FromUtf16(path.native(), UnpairedSurrogate::Replaced);
#else
    return path.native();
#endif
}

std::string Quoted(const std::filesystem::path& path) {
    // Appended rather than concatenated: GCC 12 at -O3 warns wrongly
    // (-Wrestrict) about "literal" + string.
    std::string quoted = "\"";
    quoted += NameText(path);
    quoted += '"';
    return quoted;
}

std::string SystemReason(SystemCode code) {
#ifdef _WIN32
    return win32::SystemMessage(code);
#else
    return std::strerror(static_cast<int>(code));
#endif
}

std::string SecondsText(std::chrono::milliseconds wait) {
    const auto tenths = wait.count() / 100;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += '.';  // appended: GCC 12 at -O3 warns wrongly (-Wrestrict) about "." + string
        text += std::to_string(tenths % 10);
    }
    return text;
}

}  // namespace correction::os
