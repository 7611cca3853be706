// The data folder's listing on Windows.
#pragma once

#include <filesystem>
#include <vector>

namespace correction::win32 {

// The names (no folder) of the entries of `folder` whose own long name ends
// in ".dat" in any case, folders among them, exactly as the system spells
// them. The long name is matched, not a "*.dat" wildcard: that also matches
// "x.data" through its 8.3 short name "X~1.DAT", which is no data file.
// Sorted ordinal, ignoring case (as NTFS orders names, and the same on every
// file system and under Wine); names that differ only in case, possible on
// a case-sensitive folder, follow in exact ordinal order. An empty `folder`
// is the root of the current drive. A folder that cannot be searched gives an
// empty list, as one with no data files does.
std::vector<std::filesystem::path> FindDataFileNames(const std::filesystem::path& folder);

// The order names are listed in: ordinal ignoring case, then exact.
bool ComesBefore(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace correction::win32
