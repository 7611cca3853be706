// "fix": the correction pass over files and folders from the command line,
// on the same core and the same saves as the window.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "correction/os/FileSystem.h"

namespace cli {

inline constexpr int kFileFailed = 1;
inline constexpr int kUsageError = 2;

// Corrects and saves every file `request` names, a folder standing for its
// data files in the window's list order (on Windows a path's "*" and "?" for
// the names they match). A named file whose name does not end in ".dat" is
// refused unless anyName, and then still if it looks binary (a NUL byte in its
// first 8 KiB, as version control tools judge) unless text.
// Prints one line per file on Out(): the lines read,
// the names corrected, the line endings made CR LF and the names left with
// equal initials; a totals line when there were several files; nothing with
// quiet. Every failure goes to Err() as "tullor-names: FILE: reason" (with
// ":LINE" after FILE when a line is to blame), the file named once; a folder
// without data files is said there too. Stops at the first failure unless
// keepGoing; files before it stay fixed, later ones untouched. A dry run
// writes nothing, shows each line that would change, before and after, and
// fails a file whose save would be refused as the save would. A stop request
// ends the run between two files (the file being saved is finished, or
// untouched when it was still being asked about) and then Console::Stop().
// Returns 0, kFileFailed (also when no data file was found at all) or, for
// --prompt without a terminal, kUsageError. Files are read and saved
// through `system`.
int Fix(const FixRequest& request, Console& console,
        correction::os::FileSystem& system = correction::os::NativeFileSystem());

}  // namespace cli
