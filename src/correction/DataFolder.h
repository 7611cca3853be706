// The data folder's listing: which entries "Fix Selected" can offer.
#pragma once

#include <filesystem>
#include <vector>

namespace correction {

// The names (no folder) of every entry of `folder` whose name ends in ".dat"
// in any case, folders included, exactly as the system gives them (bytes on
// Linux, UTF-16 on Windows). Sorted by those bytes on Linux; on Windows
// ordinal ignoring case, as NTFS orders names, and matched on the long name
// only (a "*.dat" search would also find "x.data" by its short name). A
// folder that cannot be read gives an empty list, as a search that finds
// nothing does.
std::vector<std::filesystem::path> FindDataFiles(const std::filesystem::path& folder);

// Whether the last part of `path` ends in ".dat", in any case, as the names
// FindDataFiles lists do.
bool HasDataFileName(const std::filesystem::path& path);

}  // namespace correction
