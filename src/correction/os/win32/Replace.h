// New files beside a data file, and putting one in the data file's place.
#pragma once

#include "correction/os/win32/Files.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace correction::win32 {

// Creates a file of a new name in `folder` (`prefix`, then digits), open for
// reading and writing, to stand in for `standIn`, which its errors name and
// whose name must be one Windows can spell (RequireWritableName). Returns
// null when the folder takes no new file from us (access denied); `created`
// gets its path.
std::unique_ptr<OpenFile> CreateUniqueFile(const std::filesystem::path& folder,
                                           std::string_view prefix,
                                           const std::filesystem::path& standIn,
                                           std::filesystem::path& created);

// Creates `file`, which must not exist yet. Returns null when its folder
// takes no new file from us.
std::unique_ptr<OpenFile> CreateNewFile(const std::filesystem::path& file);

// Puts the closed file `replacement` in the place of `target` with
// ReplaceFileW, which keeps the target's attributes, security descriptor,
// creation time and named streams; a target that does not exist is given
// the replacement's name instead, never replacing one that appears
// meanwhile. Both paths reach the system absolute (ReplaceFileW fails with
// error 267 on relative ones and no backup name). Returns false, with the
// target as it was, when the system declines to replace this target (access
// denied, a file system without the call): the caller then rewrites it in
// place. A target held by another program in a way that keeps it from being
// replaced is InUse; every other failure is a Failure naming the target. The caller checks beforehand
// what this does not: that the target is still the file read, not
// read-only, and has one link only (a replace would cut the others off).
//
// While ReplaceFileW works, the old file is kept under the target's name
// with os::kReplaceBackupSuffix: a program stopped then leaves the target's
// name empty, and RestoreFromBackup puts the old file back.
bool PutInPlace(const std::filesystem::path& replacement, const std::filesystem::path& target);

// Where nothing has the name `target` but its backup is a file, puts the
// backup back under that name; true when it did.
bool RestoreFromBackup(const std::filesystem::path& target);
// Whether RestoreFromBackup would put one back now.
bool HasBackupToRestore(const std::filesystem::path& target);

// Removes, in `folder`, files named exactly as CreateUniqueFile names them
// with `prefix`, of this user's own, last written a minute ago or more, that
// nobody holds open (CreateUniqueFile shares no deletion). A backup is left
// alone: a replace going on may still need it, and a long name's is the
// file's only copy. Failures are ignored: nothing depends on these files.
void RemoveStaleFiles(const std::filesystem::path& folder, std::wstring_view prefix);

}  // namespace correction::win32
