// Shared by the reading and the saving half of the data file code.
#pragma once

#include "correction/DataFile.h"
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

std::filesystem::path FolderOf(const std::filesystem::path& file);

// The file system and the file, as the recovery copy's name and the mark
// on the file name them.
std::string FileKey(const os::FileIdentity& identity);

[[noreturn]] void ThrowNoPlaceForRecoveryCopy(const std::filesystem::path& target);

// The names of the saves' temporary files: never a data file's.
inline constexpr std::string_view kTemporaryPrefix = ".tullor-save-";

// A save up to the point where it writes: the file open and locked, still
// the version read and with no interrupted rewrite behind it, or the
// DataFileError the save gives. `expected` is its identity now.
struct SaveStart {
    std::filesystem::path target;  // the path with symlinks resolved
    std::unique_ptr<os::File> file;
    std::unique_ptr<os::SaveLock> lock;
    os::FileIdentity expected;
};
SaveStart BeginSave(const std::filesystem::path& path, const FileOrigin& origin,
                    os::FileSystem& system);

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

// A digest of bytes, for telling two versions of a file apart where their
// times cannot. Four lanes of 64 bits, each a chain of bijections, so that
// bytes changed within one lane always show and the cost stays far below
// that of reading the file. Against accidents, not against attackers, who
// could write the file anyway.
class Digest {
public:
    void Add(std::string_view bytes);
    std::uint64_t Value() const;

private:
    static constexpr std::size_t kBlock = 32;
    void AddBlocks(const char* blocks, std::size_t count);

    std::uint64_t lanes_[4] = {0x9e3779b97f4a7c15, 0xbf58476d1ce4e5b9, 0x94d049bb133111eb,
                               0x2545f4914f6cdd1d};
    char pending_[kBlock] = {};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

// Whether a later edit could leave the file with these times: it was
// written so shortly before `readFrom` that a change within the clock's step
// would not move them (two seconds where the file system keeps whole
// seconds only, a few ticks of the kernel's clock elsewhere).
bool TimesMayNotTell(const os::FileIdentity& identity,
                     std::chrono::system_clock::time_point readFrom);

// Whether the file system seems to keep whole seconds only.
bool HasWholeSecondTimes(const os::FileIdentity& identity);

// The mark a rewrite in place leaves on the file: see RequireNoInterruptedRewrite.
std::string MarkFor(const os::FileIdentity& identity, const std::filesystem::path& copy);

}  // namespace correction::detail
