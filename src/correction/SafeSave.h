// Saving a data file so that nothing can break it. Loading (DataFile.h) and
// saving go through os::FileSystem, so that every system call sits behind
// one seam. What a user can rely on, the one place these promises are
// written:
// - Only regular files are opened: a folder, a FIFO, a device (also behind a
//   symlink) is refused before it is opened. A file that changes while it is
//   read is refused.
// - A save writes only over the file that was read: if the file at that path
//   has been modified (also with its write time put back), replaced, deleted
//   or swapped for a symlink since, the save is refused and nothing is
//   written (a deleted file is never created again). Where the times cannot
//   tell (whole seconds, a file written just before it was read, judged by
//   the file system's clock, which a file the save writes on the data
//   file's own file system tells; where none does, the bytes decide) or only
//   the change time moved, or the number too (an overlay's copy-up, which
//   the save reports where it split the file from its other names), the
//   bytes decide. The last check and the replace are one exchange where
//   the system has one (the file swapped out must be the one read, its
//   mode, owner and group too, or it goes back: a chmod just before is
//   never undone), else the check comes just before the rename. A symlink
//   that was the data file when read may stay one; the file it leads to
//   must still be the file read.
// - Two saves of one file never interleave, whatever names they know it by:
//   the lock is the file's own, waited for as long as the caller says
//   (os::kSaveLockWait, five seconds, unless told) at most, after which the
//   save fails with nothing written.
// - No byte is lost at any instant: until the new content is complete and
//   synced, the complete old content is on disk, either in the file itself
//   (the new content goes to a temporary file put in its place) or in a
//   recovery copy written and synced before the file is rewritten in place
//   (under a temporary name, and given its own, never over another file,
//   only once complete and recorded: a crash never leaves a copy cut short
//   under that name).
//   In place is used for a file with several hard links, one whose owner,
//   group, permissions, ACLs or extended attributes a new file cannot carry,
//   one in a folder that takes no new file, and a file that cannot be
//   replaced by name (a bind mount). The file must still be the one read
//   once the copy is made; a failed rewrite puts the old content and write
//   time back from the copy; a rewrite during which another program wrote is
//   reported, the copy kept; one during which another program renamed its
//   own file over the name is reported, never as saved; a setuid or setgid
//   bit the system cleared as the file was written is told
//   (FileOrigin::lostSetIdBits). The copy lies in the data file's folder, or in
//   the user's state folder when that folder takes no new file; its name
//   "tullor-recovery-<inode>" never ends in ".dat", and a record beside it
//   ties it to the file by a token, its inode and its birth time, never by
//   the device or the file system's id (a remount may change both). While
//   the file is incomplete it carries a mark naming the copy (also by its
//   path within its file system, followed through the file's mount wherever
//   that is mounted next) and the token, where its file system keeps one,
//   so that every name, user and mount sees it; a mark whose copy's places
//   cannot be looked into blocks the file all the same. A copy left by a
//   crash is never overwritten or removed: loading or saving that file is
//   refused with a message saying where the copy is; a file at that name
//   that this user's saves did not make is named as such; an earlier file's
//   copy (its number reused) never blocks the new file.
// - A later save removes the temporary files of killed saves (of this user,
//   unlocked, a minute old, named exactly as a save names them); a data file
//   left under its backup name by a stopped Windows replace is put back by
//   the next load, save or listing of its folder, on either system (on
//   POSIX only the user's own under exactly that name; another, or one in
//   another case, is listed under the data file's name, whose load and save
//   say where it is).
// - A folder whose names cannot be renamed or removed (append-only,
//   immutable) is given no new file; a data file that cannot be written is
//   refused before a byte is written, saying why. Only a save opens the
//   data file for writing: a dry run's check asks without opening it so,
//   and a file held from its read on an overlay (where that open copies it
//   up) is held for reading until its save.
// - Running out of memory fails naming the file and the bytes it needed.
// - The file keeps its owner, group, permissions, ACLs and extended
//   attributes (on Windows its attributes, security descriptor, creation
//   time and named streams). A read-only file is refused (judged by its
//   owner write bit, so for root too; on Windows by the read-only
//   attribute). On Windows a file another program holds without sharing
//   writing or deletion is "in use by another program", and a name that
//   holds U+FFFD (one that was not valid text where it came from) can be
//   read but not saved.
#pragma once

#include "correction/DataFile.h"
#include "correction/Lines.h"
#include "correction/os/FileSystem.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace correction {

// The bytes a save writes: `produce` hands exactly `size` bytes to its sink,
// in order, in pieces of any size.
struct SaveContent {
    using Sink = std::function<void(std::string_view)>;
    std::uint64_t size = 0;
    std::function<void(const Sink&)> produce;
};

// The lines as the writing rule joins them.
SaveContent JoinedContent(const Lines& lines);

// Replaces the content of the file read as `origin` with `content`, under
// the protections listed at the top, and returns what the file is as written
// (the origin for the next save). Throws Failure with nothing changed
// on disk (the exceptions, reported with where the recovery copy is: a
// rewrite in place whose undo failed too, and one during which another
// program wrote the file).
FileOrigin SaveDataFile(const std::filesystem::path& path, const FileOrigin& origin,
                        const SaveContent& content, os::FileSystem& system = os::NativeFileSystem(),
                        std::chrono::milliseconds lockWait = os::kSaveLockWait);

// Replaces the file's content with JoinDataText(lines) under SaveDataFile's
// protections, taking the file as it is now as the one to replace; creates
// it (through a temporary file) when it does not exist, and writes through a
// symlink whose target does not exist, so that the link stays. Refuses an
// empty path, a folder and a read-only file. Throws Failure.
void WriteDataFile(const std::filesystem::path& path, const std::vector<std::string>& lines);

namespace detail {

// The names of the saves' temporary files: never a data file's.
inline constexpr std::string_view kTemporaryPrefix = ".tullor-save-";

// A save up to the point where it writes, which CheckSave goes through too:
// the file open and locked, still the version read and with no interrupted
// rewrite behind it, or the Failure the save gives. `expected` is its
// identity now. `lockWait` is how long it waits for another save's lock.
struct SaveStart {
    // The target's folder, held from the walk to it (or the load's) on.
    std::shared_ptr<os::FileSystem::HeldFolder> folder;
    std::filesystem::path target;  // the path with symlinks resolved
    std::unique_ptr<os::File> file;
    std::unique_ptr<os::SaveLock> lock;
    os::FileIdentity expected;
    // A file held from the load was not looked up by name again: a replace
    // checks the name as it replaces, anything else first calls
    // RequireStillNamed.
    bool nameUnchecked = false;
    // What the name led to before the file was first opened for writing
    // (an overlay's copy-up makes that open another file).
    os::FileIdentity beforeOpen;
};
// What the file is opened for: a check opens it for reading only and asks
// whether it could be written, so that it changes nothing (on an overlay an
// open for writing copies the file up); a held file is let go first.
enum class Intent { Save, Check };
SaveStart BeginSave(const std::filesystem::path& path, const FileOrigin& origin, Intent intent,
                    os::FileSystem& system, std::chrono::milliseconds lockWait);
// Makes sure the name still leads to the file the save began with, where
// BeginSave did not.
void RequireStillNamed(const std::filesystem::path& path, const SaveStart& start,
                       os::FileSystem& system);

}  // namespace detail
}  // namespace correction
