// The data folder's listing: which entries "Fix Selected" can offer.
#pragma once

#include "correction/os/FileSystem.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace correction {

// The names (no folder) of every entry of `folder` whose name ends in ".dat"
// in any case, folders included, as `system` lists them (ListFolder: exactly
// as spelled, in the system's own name order). Matched on the long name only
// on Windows (a "*.dat" search would also find "x.data" by its short name).
// A data file that a stopped replace left only under its backup name (the
// name with os::kReplaceBackupSuffix, in any case) is put back first,
// through the seam, and listed; one the system does not put back
// (BackupNotPutBack) is listed under the data file's name too, whose load
// then says where the content is. A folder that cannot be read gives an empty
// list, as a search that finds nothing does.
std::vector<std::filesystem::path> FindDataFiles(const std::filesystem::path& folder,
                                                 os::FileSystem& system = os::NativeFileSystem());

// Every entry of `folder` as ListFolder gives them, without putting
// anything back: a data file that a stopped replace left under its backup
// name is listed under its own name, in its backup's place. Its caller puts
// it back (RestoreInterruptedReplace) when it comes to it, and can say so, or
// in a dry run reads the backup (os::ReplaceBackupOf) instead.
// `fromBackups`, where given, gets the names listed in their backup's place.
std::vector<std::filesystem::path> ListEntriesAsPutBack(
    const std::filesystem::path& folder, os::FileSystem& system = os::NativeFileSystem(),
    std::vector<std::filesystem::path>* fromBackups = nullptr);

// The names of ListEntriesAsPutBack that FindDataFiles would list.
std::vector<std::filesystem::path> ListDataFiles(
    const std::filesystem::path& folder, os::FileSystem& system = os::NativeFileSystem(),
    std::vector<std::filesystem::path>* fromBackups = nullptr);

// `folder` (empty: the working folder) held (os::FileSystem::HoldFolder),
// so that the files of a batch taken from it share one walk to it; nothing
// where it cannot be had, which each file's own load then tells.
std::shared_ptr<os::FileSystem::HeldFolder> HoldFolderForBatch(
    const std::filesystem::path& folder, os::FileSystem& system);

// Whether the last part of `path` ends in ".dat", in any case, as the names
// FindDataFiles lists do.
bool HasDataFileName(const std::filesystem::path& path);

}  // namespace correction
