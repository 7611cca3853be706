// Wildcards in the console program's arguments on Windows, where neither
// cmd nor PowerShell expands them for a program, as the shell's own
// commands do it: "*" and "?" in a path's last part.
#pragma once

#include <filesystem>
#include <vector>

namespace cli {

// Whether the last part of `path` holds "*" or "?".
bool HasWildcards(const std::filesystem::path& path);

// The entries of the pattern's folder whose long name matches its last part
// ("*" any run of characters, "?" any one, case ignored as the system
// ignores it), each as the folder as given joined to the name, in the order
// the data folder's listing uses. The short 8.3 names are never matched,
// so "*.dat" does not match "x.data" through "X~1.DAT". A data file that a
// stopped save left under its backup name is matched by its own name, as
// correction::ListEntriesAsPutBack lists it. A folder that cannot be read
// matches nothing.
std::vector<std::filesystem::path> MatchWildcards(const std::filesystem::path& pattern);

}  // namespace cli
