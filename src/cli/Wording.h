// The command line's words for a failure, made from its fields here and
// nowhere else.
#pragma once

#include "correction/Failure.h"

#include <filesystem>
#include <string>

namespace cli {

// What a failure line is about: the file as the user gave it, and in a dry
// run the backup read in its place (empty when none is).
struct FailureAbout {
    std::filesystem::path file;
    std::filesystem::path backup;
};

// The line on standard error after "tullor-names: ", for `failure` met while
// fixing `about.file`: "FILE: reason", or "FILE:LINE: reason" where a line is
// to blame. The reason starts in lower case and never names FILE again: it
// is "it" where the file is the subject, the backup is named as the backup,
// any other file in double quotes; every control character is made visible.
std::string FailureLine(const correction::Failure& failure, const FailureAbout& about);

// The line on standard output for `copy`, found at one of `file`'s recovery
// copy names but the copy of an earlier file that had its number: it blocks
// nothing and is left alone.
std::string EarlierCopyLine(const std::filesystem::path& file, const std::filesystem::path& copy);

// The line for a file whose save an overlay split from its other names
// (FileOrigin::splitFromOtherNames).
std::string SplitByOverlayLine(const std::filesystem::path& file);

// The line for a file whose setuid or setgid bit the system cleared as it
// was saved (FileOrigin::lostSetIdBits).
std::string SetIdBitsLostLine(const std::filesystem::path& file);

}  // namespace cli
