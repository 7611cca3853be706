// Command-line arguments as text for the parser, and the file names they
// stand for. POSIX gives bytes, which are both. Windows gives UTF-16: the
// text is its WTF-8 form (UTF-8, with an unpaired surrogate, which a name
// may hold, kept as its own three bytes), which turns back into the exact
// UTF-16 name, never through the ANSI code page.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cli {

// The file name `argument` stands for.
std::filesystem::path ArgumentPath(const std::string& argument);

// The arguments after the program's name, as the parser reads them, from
// Windows's UTF-16 ones. Built everywhere, so that it is tested everywhere.
std::vector<std::string> NarrowArguments(int argc, wchar_t** argv);

}  // namespace cli
