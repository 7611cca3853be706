// The recovery copy that a rewrite in place writes first (see SafeSave.h),
// and the guard that refuses a file whose rewrite was interrupted: loads and
// saves alike go through it.
#pragma once

#include "correction/os/FileSystem.h"

#include <filesystem>
#include <string>
#include <vector>

namespace correction {

// Where a recovery copy of the file `target` (its path with symlinks
// resolved) would lie, in the order they are used.
std::vector<std::filesystem::path> RecoveryCopyPlaces(const std::filesystem::path& target,
                                                      const os::FileIdentity& identity,
                                                      os::FileSystem& system);

namespace detail {

// The file system and the file, as the recovery copy's name and the mark
// on the file name them.
std::string FileKey(const os::FileIdentity& identity);

// The mark a rewrite in place leaves on the file: see RequireNoInterruptedRewrite.
std::string MarkFor(const os::FileIdentity& identity, const std::filesystem::path& copy);

[[noreturn]] void ThrowNoPlaceForRecoveryCopy(const std::filesystem::path& target);

// Refuses, saying where the old content is and what to do, when a rewrite
// in place of this file was interrupted: the mark on the file names its
// recovery copy, which must still exist (a mark copied to another file, or
// one whose copy the user has dealt with, counts for nothing), or a copy
// lies in one of RecoveryCopyPlaces. A file there that this user's saves did
// not make is named as such, never offered as a copy to restore from.
// `path` is the name the user knows, `target` the resolved one.
void RequireNoInterruptedRewrite(const std::filesystem::path& path,
                                 const std::filesystem::path& target, os::File& file,
                                 const os::FileIdentity& identity, os::FileSystem& system);

}  // namespace detail
}  // namespace correction
