#include "correction/os/Names.h"

#ifdef _WIN32
#include "correction/Encoding.h"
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

}  // namespace correction::os
