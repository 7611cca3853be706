// The recovery copy that a rewrite in place writes first (see SafeSave.h),
// the record beside it that ties it to its file, and the guard that refuses
// a file whose rewrite was interrupted: loads and saves alike go through it.
#pragma once

#include "correction/os/FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace correction {

// Where a recovery copy of the file `target` (its path with symlinks
// resolved) would first be named, in the order the places are used: beside
// the file, then in the state folder. Named by the file's number only, so
// that neither the device nor the file system's id, which a remount can
// change, decides.
std::vector<std::filesystem::path> RecoveryCopyPlaces(const std::filesystem::path& target,
                                                      const os::FileIdentity& identity,
                                                      os::FileSystem& system);

namespace detail {

// What ties a recovery copy to the file it is the old content of, written
// beside the copy (RecordOf) before the file is touched: a random token,
// also in the file's mark when one was set, the file's number and birth time
// (0 where the system gives none), and whether the file was marked, or is
// yet to be: until then the file is untouched.
struct CopyRecord {
    std::uint64_t token = 0;
    std::uint64_t file = 0;
    std::int64_t bornSeconds = 0;
    std::int64_t bornNanoseconds = 0;
    bool marked = false;
    bool markPending = false;
};

std::filesystem::path RecordOf(const std::filesystem::path& copy);
std::string RecordText(const CopyRecord& record);
std::optional<CopyRecord> ParseRecord(std::string_view text);

// The mark a rewrite in place leaves on the file: the file's number and
// birth time (where the system gives one), the record's token and where the
// copy is: its absolute path, and, where the copy lies on the file's own
// file system, its path from that file system's root, which still finds it
// once the file system is mounted at another place (see
// RequireNoInterruptedRewrite).
std::string MarkFor(const os::FileIdentity& identity, std::uint64_t token,
                    const std::filesystem::path& copy,
                    const std::optional<std::filesystem::path>& withinFileSystem);

// `path` as seen from the root of its file system rather than from the
// mount it is seen through; nothing where the system cannot say.
std::optional<std::filesystem::path> PathWithinFileSystem(const std::filesystem::path& path,
                                                          os::FileSystem& system);

[[noreturn]] void ThrowNoPlaceForRecoveryCopy(const std::filesystem::path& target);

// Refuses, saying where the old content is and what to do, when a rewrite in
// place of this file was interrupted: a copy the file's mark names (through
// the mount the file is seen through now, or by its absolute path), or one at
// a name of RecoveryCopyPlaces, whose record is this file's. A record names
// another file when its number differs, when the file was marked but no
// longer carries the record's token, or, unmarked, when both birth times are
// known and differ: that copy belongs to an earlier file of that number and
// never blocks this one, as does the copy of a rewrite that never began:
// its record says the mark was yet to be set and the file has none (it is
// returned with the earlier ones). A copy without a readable record blocks (the record
// is written before the file is touched, so the file is then whole, but the
// copy is kept for the user to judge). A mark carried to another file names
// another number or birth time and counts for nothing; a mark of this file's
// whose copy is in none of the places it names, while one of those places
// cannot be looked into (a file system mounted elsewhere, or not at all),
// blocks the file, naming the copy's absolute path as recorded: only where
// the folder it names is there was the copy removed. A file there that this
// user's saves did not make is named as such, never offered as a copy to
// restore from. `path` is the name the user knows, `target` the resolved one.
// Returns the earlier files' copies found, for the caller to mention.
std::vector<std::filesystem::path> RequireNoInterruptedRewrite(const std::filesystem::path& path,
                                                               const std::filesystem::path& target,
                                                               os::File& file,
                                                               const os::FileIdentity& identity,
                                                               os::FileSystem& system);

}  // namespace detail
}  // namespace correction
