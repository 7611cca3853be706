// A folder's listing on Windows.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace correction::win32 {

// The long names (no folder) of the entries of `folder`, "." and ".." left
// out, exactly as the system spells them, sorted by ComesBefore (as NTFS
// orders names, and the same on every file system and under Wine). An empty
// `folder` is the root of the current drive. A folder that cannot be
// searched gives an empty list, as an empty one does.
std::vector<std::filesystem::path> ListFolder(const std::filesystem::path& folder);

// Throws the Failure (Step::List) of a folder that cannot be searched.
void RequireListable(const std::filesystem::path& folder);

// The order names are listed in: ordinal ignoring case, then exact, for
// names that differ only in case (possible in a case-sensitive folder).
bool ComesBefore(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether two names (or any texts) are the same ordinal, ignoring case by
// the system's own table, as NTFS matches names.
bool SameIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace correction::win32
