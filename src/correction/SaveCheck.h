// Whether a save would be refused, found out without saving: a dry run
// must fail where the real run would, and for the same reason.
#pragma once

#include "correction/SafeSave.h"

#include <filesystem>

namespace correction {

// Throws the Failure that SaveDataFile(path, origin, ...) would throw
// before writing a byte: the file is read-only, held by another program
// (Windows), changed or gone since it was read, blocked by a recovery copy,
// or its folder takes neither the temporary file nor the recovery copy a
// save needs. Writes nothing to the file; a probe file in a folder is
// removed at once. The save lock is held only while the check runs.
void CheckSave(const std::filesystem::path& path, const FileOrigin& origin,
               os::FileSystem& system = os::NativeFileSystem());

}  // namespace correction
