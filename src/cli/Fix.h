// "fix": the correction pass over files and folders from the command line,
// on the same core and the same saves as the window.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Console.h"

namespace cli {

inline constexpr int kFileFailed = 1;
inline constexpr int kUsageError = 2;

// Corrects and saves every file `request` names, a folder standing for its
// data files in the window's list order, one summary line per file on
// Out() and every failure on Err() as "tullor-names: FILE: reason" (with
// ":LINE" after FILE when a line is to blame). Stops at the first failure
// unless keepGoing; files before it stay fixed, later ones untouched. A dry
// run writes nothing and shows each line that would change, before and
// after. A stop request ends the run between two files (the file being
// saved is finished, or untouched when it was still being asked about) and
// then Console::Stop(). Returns 0, kFileFailed or, for --prompt without a
// terminal, kUsageError.
int Fix(const FixRequest& request, Console& console);

}  // namespace cli
