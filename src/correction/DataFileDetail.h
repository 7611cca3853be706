// Shared by the reading and the saving half of the data file code.
#pragma once

#include "correction/os/FileSystem.h"

#include <filesystem>

namespace correction::detail {

void RequirePath(const std::filesystem::path& path);

// Refuses, saying where it is and what to do, when a recovery copy of the
// file exists. `path` is the name the user knows, `target` the resolved one.
void RequireNoRecoveryCopy(const std::filesystem::path& path, const std::filesystem::path& target,
                           const os::FileIdentity& identity, os::FileSystem& system);

}  // namespace correction::detail
