// File names and system errors as they appear in messages for the user.
#pragma once

#include "correction/Failure.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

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

// What the window and the command line alike say, after naming it, of a
// recovery copy that an earlier file of the data file's number left.
inline constexpr std::string_view kEarlierFilesCopy =
    " is the recovery copy of an earlier file that had its number, not of this one: it was left "
    "alone";

// What both say, after naming it, of the file a stopped replace left under
// its backup name that is not put back: only what is surely this user's,
// under exactly the name a save gives, is.
inline constexpr std::string_view kBackupNotPutBack =
    ", which is not put back, being another user's or named in another case: rename it back if "
    "it holds the data file; nothing was changed";

// What both say, after naming it, of a file saved on an overlay whose lower
// layer held it under other names too.
inline constexpr std::string_view kSplitByOverlay =
    " was saved under this name only: the overlay it lies on split it from its other names (hard "
    "links in its lower layer), which keep the old content";

// What both say of a file whose extended attributes leave no room for the
// mark of a rewrite in place, which is no full disk.
inline constexpr std::string_view kNoRoomForAttributes =
    "has no room left among its extended attributes for the mark a save sets while it rewrites "
    "the file; nothing was written";

// What both say of a file whose name another program gave a file of its own
// while a save rewrote it in place.
inline constexpr std::string_view kReplacedDuringRewrite =
    "was replaced by another program while it was being rewritten: the name now holds that "
    "program's file, left as it is. What was saved went to the file it replaced, which keeps its "
    "other names, if it has any";

// What both say, after naming it, of a file whose setuid or setgid bit the
// system cleared as a save rewrote it in place.
inline constexpr std::string_view kSetIdBitsLost =
    " was saved, but the system cleared its setuid or setgid bit, as it does when a user outside "
    "the file's group (or not its owner) writes it: have it set again if it is needed";

// A wait in seconds as a number: "5", "0.1" (to the tenth, rounded down).
std::string SecondsText(std::chrono::milliseconds wait);

}  // namespace correction::os
