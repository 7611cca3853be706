/*
 * Turns command-line arguments into text and that text into file names; on Windows the two steps
 * must stay inverses.
 */
#include "cli/Arguments.h"

#include "correction/Encoding.h"

#include <algorithm>

namespace cli {

std::vector<std::string> NarrowArguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    // Skips the program's name; with argc 0 the loop ends at once.
    for (int i = std::min(argc, 1); i < argc; ++i)
        arguments.push_back(
            correction::Utf8FromUtf16(argv[i], correction::UnpairedSurrogate::Kept));
    return arguments;
}

#ifdef _WIN32

std::filesystem::path ArgumentPath(const std::string& argument) {
    return correction::Utf16FromUtf8(argument);
}

#else

std::filesystem::path ArgumentPath(const std::string& argument) {
    return argument;
}

#endif

}  // namespace cli
