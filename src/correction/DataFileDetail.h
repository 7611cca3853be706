// Shared by the reading (DataFile.cpp, Digest.cpp) and the saving half of
// the data file code.
#pragma once

#include "correction/DataFile.h"
#include "correction/Digest.h"
#include "correction/os/FileSystem.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace correction::detail {

void RequirePath(const std::filesystem::path& path);

// A data file kept open and locked from its read to its save, in the folder
// the load walked to.
struct HeldFile {
    std::shared_ptr<os::FileSystem::HeldFolder> folder;
    std::filesystem::path path;
    std::unique_ptr<os::File> file;
    std::unique_ptr<os::SaveLock> lock;
    // What the name led to before the open for writing (an overlay's
    // copy-up makes the open another file).
    os::FileIdentity beforeOpen;
};

// Puts back the file a stopped replace left under its backup name where
// nothing is at `path`, and says whether it did; throws BackupNotPutBack,
// naming where the content is, where a backup is there that is not ours to
// put back.
bool PutBackInterruptedReplace(const std::filesystem::path& path, os::FileSystem& system);

// What running out of memory while reading (Step::Read) or saving
// (Step::Write) the file gives: the file and the bytes it needed.
[[noreturn]] void ThrowOutOfMemory(Step doing, const std::filesystem::path& path,
                                   std::uint64_t size);

// The folder a file lies in; "." for a bare name.
inline std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// The folder `file` lies in, held for the calls on it that follow.
inline std::shared_ptr<os::FileSystem::HeldFolder> HoldFolderOf(const std::filesystem::path& file,
                                                                os::FileSystem& system) {
    return system.HoldFolder(FolderOf(file), file);
}

// Whether a later edit could leave the file with these times: it was
// written so shortly before `readFrom` that a change within the clock's step
// would not move them (two seconds where the file system keeps whole
// seconds only, a few ticks of the kernel's clock elsewhere).
bool TimesMayNotTell(const os::FileIdentity& identity,
                     std::chrono::system_clock::time_point readFrom);

// Whether the file system seems to keep whole seconds only.
bool HasWholeSecondTimes(const os::FileIdentity& identity);

}  // namespace correction::detail
