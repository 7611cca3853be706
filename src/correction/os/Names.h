// File names and system errors as they appear in messages for the user.
#pragma once

#include "correction/Failure.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace correction::os {

// The name for a message: on Windows UTF-8 converted from the UTF-16 name
// (never through the ANSI code page, which would turn what it lacks into
// "?"), an unpaired surrogate as U+FFFD; on POSIX the name's own bytes.
std::string NameText(const std::filesystem::path& path);

// NameText in double quotes.
std::string Quoted(const std::filesystem::path& path);

// The system's own words for an error code: strerror on POSIX; on Windows
// its message followed by the code, "Access is denied. (error 5)".
std::string SystemReason(SystemCode code);

// A wait in seconds as a number: "5", "0.1" (to the tenth, rounded down).
std::string SecondsText(std::chrono::milliseconds wait);

}  // namespace correction::os
