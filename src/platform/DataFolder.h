// The wildcard search for data files in a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The names of every entry of `folder` whose name ends in ".dat" in any
// case, folders included, as the raw bytes of their names, in byte order.
// A folder that cannot be read gives an empty list, as a search that finds
// nothing does.
std::vector<std::string> FindDataFiles(const std::filesystem::path& folder);

}  // namespace platform
