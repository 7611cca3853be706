// File names as they appear in messages for the user.
#pragma once

#include <filesystem>
#include <string>

namespace correction::os {

// The name for a message: on Windows UTF-8 converted from the UTF-16 name
// (never through the ANSI code page, which would turn what it lacks into
// "?"), an unpaired surrogate as U+FFFD; on POSIX the name's own bytes.
std::string NameText(const std::filesystem::path& path);

// NameText in double quotes.
std::string Quoted(const std::filesystem::path& path);

}  // namespace correction::os
