// Command-line arguments as text for the parser, and the file names they
// stand for. POSIX gives bytes, which are both. Windows gives UTF-16: the
// text is its WTF-8 form (UTF-8, with an unpaired surrogate, which a name
// may hold, kept as its own three bytes), which turns back into the exact
// UTF-16 name, never through the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The file name `argument` stands for.
std::filesystem::path ArgumentPath(const std::string& argument);

// Windows's UTF-16 arguments. Built everywhere, so that they are tested
// everywhere; each wchar_t holds one UTF-16 unit, also where it is wider.

// UTF-16 as WTF-8. Lossless: WideText gives the same units back.
std::string NarrowText(std::wstring_view wide);

// WTF-8 (so UTF-8 too) as UTF-16; a byte that is not part of a sequence
// becomes U+FFFD.
std::wstring WideText(std::string_view narrow);

// The arguments after the program's name, as the parser reads them.
std::vector<std::string> NarrowArguments(int argc, wchar_t** argv);

}  // namespace cli
