// The window's words for a failure: what the error box says, made from the
// failure's fields here and nowhere else.
#pragma once

#include "correction/Failure.h"

#include <filesystem>
#include <string>

namespace behaviour {

// The error box's text for `failure`, before the full-stop rule
// (WithFullStop): each file named in double quotes as the system spells it,
// the system's reason in its own words.
std::string FailureText(const correction::Failure& failure);

// The notice for a recovery copy of an earlier file of that number found
// beside `file` when it was opened, worded as the command line words it.
std::string EarlierCopyText(const std::filesystem::path& file, const std::filesystem::path& copy);

// The notice for a file whose save an overlay split from its other names,
// worded as the command line words it.
std::string SplitByOverlayText(const std::filesystem::path& file);

// The notice for a file whose setuid or setgid bit the system cleared as it
// was saved, worded as the command line words it.
std::string SetIdBitsLostText(const std::filesystem::path& file);

}  // namespace behaviour
