// The operating system as the data file code sees it: every system call of
// listing, reading, saving, locking and the recovery copy goes through this
// interface, so that the save logic above it is written once, a Win32
// implementation (Win32.cpp) can sit beside the POSIX one (Posix.cpp), and
// tests can stand in for the system, failing or killing a save at any chosen
// step. What the saves built on it promise is written in SafeSave.h.
//
// Names cross the seam as std::filesystem::path (bytes on POSIX, UTF-16 on
// Windows). Every failure is thrown as a Failure naming the file, the step
// and the system's error code; the outcomes the save logic acts on are
// returned instead (a folder that takes no new file, a file that cannot be
// replaced by name, attributes that a new file cannot carry).
#pragma once

#include "correction/Failure.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace correction::os {

// Which file, in which state: on POSIX the file system (its f_fsid, or the
// device where it has none: either may change when it is mounted again),
// inode, size, modification and change time to the nanosecond, and birth
// time where the file system gives one; on Windows volume serial number,
// file index, size, last write and change time. Two equal identities mean
// "the same file, unchanged": the change time cannot be set back, so an edit
// whose write time was put back (touch -r) still shows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t writeSeconds = 0;
    std::int64_t writeNanoseconds = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
    // 0 where the system gives none.
    std::int64_t bornSeconds = 0;
    std::int64_t bornNanoseconds = 0;
    // The names the file has (hard links), as the same look gives them
    // (POSIX; 0 on Windows, where LinkCount asks). Making or removing one
    // moves the change time too.
    std::uint64_t links = 0;
    // What a chmod or chown changes (POSIX; 0 on Windows), besides the
    // change time: the permission bits, setuid, setgid and sticky, owner
    // and group.
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a name is, looked at without following a symlink in its last part.
enum class EntryKind { Missing, Regular, Folder, Symlink, Other };

// An open regular file. Closing is explicit because it can report the last
// deferred write error; the destructor closes silently.
class File {
public:
    virtual ~File() = default;

    virtual FileIdentity Identity() = 0;
    // How many names the file has, as the last Identity() (or the open)
    // found it: callers ask just after the identity they check.
    virtual std::uint64_t LinkCount() = 0;

    // Up to `size` bytes from `offset`; fewer only at the end of the file.
    // What `into` held past the bytes read may have changed.
    virtual std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) = 0;
    virtual void WriteAt(std::uint64_t offset, std::string_view bytes) = 0;
    virtual void Truncate(std::uint64_t size) = 0;
    // Claims disk room for a file of `size` bytes without changing its size,
    // so that a full disk fails here; where the system cannot, does nothing.
    virtual void Reserve(std::uint64_t size) = 0;
    virtual void Sync() = 0;
    // Gives the file the write time `identity` names back (after an undo).
    virtual void SetWriteTime(const FileIdentity& identity) = 0;
    virtual void Close() = 0;

    // The mark a rewrite in place leaves on the file itself while the file
    // is incomplete, seen through every name of the file, by every user and
    // after a remount. WriteMark returns false where the file system keeps
    // no mark; ReadMark gives nothing then.
    virtual bool WriteMark(std::string_view mark) = 0;
    virtual std::optional<std::string> ReadMark() = 0;
    virtual void RemoveMark() = 0;
};

// Where a replace is more than one step (Windows), the old file waits under
// the target's name followed by this while the replace works. ASCII, so
// that it can be matched ignoring case where names are (NTFS).
inline constexpr std::string_view kReplaceBackupSuffix = ".tullor-backup";

// Where a stopped replace of `target` left its old file.
inline std::filesystem::path ReplaceBackupOf(const std::filesystem::path& target) {
    std::filesystem::path backup = target;
    return backup.concat(kReplaceBackupSuffix.begin(), kReplaceBackupSuffix.end());
}

// How long a save waits for the lock of a file that another save holds,
// unless its caller says otherwise: that save may be stuck, and anyone who
// can read the file can take its lock and keep it, so waiting for ever would
// freeze the program (or a Ctrl-C meant to stop it).
inline constexpr std::chrono::milliseconds kSaveLockWait(5000);

// What LockForSave throws when `wait` has run out.
Failure SaveLockWaitRanOut(const std::filesystem::path& target, std::chrono::milliseconds wait);

enum class Access { Read, ReadWrite };
enum class Links { Follow, DoNotFollow };

// Held while one save checks and replaces a file; released once it is
// destroyed and the file it was taken on is closed (on POSIX the lock is
// the open file's own, and goes with it).
class SaveLock {
public:
    virtual ~SaveLock() = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual EntryKind Inspect(const std::filesystem::path& path) = 0;
    // The names (no folder) of the entries of `folder`, "." and ".." left
    // out, exactly as the system spells them, in its own name order: by
    // bytes on POSIX; on Windows the long names (never an 8.3 short one),
    // ordinal ignoring case as NTFS orders them, names that differ only in
    // case in exact ordinal order. A folder that cannot be read gives an
    // empty list, as an empty one does.
    virtual std::vector<std::filesystem::path> ListFolder(const std::filesystem::path& folder) = 0;
    // Throws the Failure (Step::List) that reading the entries of `folder`
    // meets, where ListFolder would give an empty list for it.
    virtual void RequireListable(const std::filesystem::path& folder) = 0;
    // The path with every symlink resolved; the path itself when it names
    // nothing. Here and in OpenRegular with Follow, a symlink that another
    // user made in a folder not theirs is refused, never followed.
    virtual std::filesystem::path Resolve(const std::filesystem::path& path) = 0;

    // Opens an existing regular file, having checked that it is one before
    // opening it (nothing else is ever opened) and again on the open file.
    // With DoNotFollow a symlink in the last part of the path is refused.
    // ReadWrite refuses a read-only file, saying so: one without its owner
    // write bit on POSIX (so root is refused too), one with the read-only
    // attribute on Windows.
    virtual std::unique_ptr<File> OpenRegular(const std::filesystem::path& path, Access access,
                                              Links links) = 0;
    // OpenRegular, giving in `named` what the name led to just before the
    // open (an overlay's copy-up makes an open for writing another file).
    // A system whose check before the open sees all of it looks once.
    virtual std::unique_ptr<File> OpenRegularAsNamed(const std::filesystem::path& path,
                                                     Access access, Links links,
                                                     FileIdentity& named) {
        const auto before = IdentityAt(path);
        auto file = OpenRegular(path, access, links);
        named = before ? *before : file->Identity();
        return file;
    }

    // Creates a file of a new, unique name in `folder` (`prefix` and a few
    // random characters), readable and writable by its owner only, to stand
    // in for `standIn`, which its errors name; on POSIX it is locked while it
    // is open, so that it is not taken for one a stopped save left. Returns
    // null when the folder takes no new file from us; `created` gets its
    // path.
    virtual std::unique_ptr<File> CreateUnique(const std::filesystem::path& folder,
                                               std::string_view prefix,
                                               const std::filesystem::path& standIn,
                                               std::filesystem::path& created) = 0;
    // Creates `path`, which must not exist yet, readable and writable by its
    // owner only. Returns null when the folder takes no new file from us.
    virtual std::unique_ptr<File> CreateExclusive(const std::filesystem::path& path) = 0;
    // Makes the folders missing on `path`, private to the user; throws
    // where `path` is then not the user's own and private (POSIX).
    virtual void CreateFolders(const std::filesystem::path& path) = 0;

    // Whether nothing in `folder` can be renamed or removed (the append-only
    // or immutable attribute on Linux, which even root must lift first): a
    // file created there could never be taken back or put in place, so a
    // save creates none.
    virtual bool KeepsItsNames(const std::filesystem::path& folder) = 0;

    // Gives `to` the owner, group, permissions, ACLs and extended attributes
    // of `from` (on Windows the replace itself keeps them). Returns false,
    // having left `to` in whatever state, when one of them cannot be carried.
    virtual bool CarryAttributes(File& from, File& to) = 0;
    // The owner's name (or number) when the file at `path` is not one this
    // user's saves make (a file of the user's own, readable and writable by
    // the owner only); nothing when it is, or when the system cannot tell.
    virtual std::optional<std::string> ForeignOwner(const std::filesystem::path& path) = 0;
    // Gives a file we created the permissions a new file of the user's gets.
    virtual void GiveDefaultPermissions(File& file) = 0;

    // Throws the Failure that opening the file at `path` for writing would
    // give, without opening it so: a dry run must change
    // nothing, and on an overlay an open for writing copies the file up. A
    // system without another way opens it for writing and closes it again.
    virtual void RequireWritable(const std::filesystem::path& path);
    // Whether opening the file at `path` for writing may copy it (a file of
    // an overlay's lower layer goes up, split from its other names), so that
    // it is opened for writing only once a change is to be written. Asked of
    // a file's folder once; false where the system has no such file system.
    virtual bool CopiesUpOnWrite(const std::filesystem::path& path);

    // The identity of the file `path` names now, a symlink in its last part
    // not followed; nothing when it names nothing.
    virtual std::optional<FileIdentity> IdentityAt(const std::filesystem::path& path) = 0;

    // Swaps the files two names lead to, in one step, so that what was at
    // `target` can be checked after it left and put back.
    enum class Exchanged { Done, NotSupported, NotByName, Missing };
    // NotSupported: the system has no such step here (Windows, some file
    // systems); NotByName: `target` cannot be replaced by name (a bind
    // mount, another file system); Missing: one of them names nothing.
    // Nothing is changed unless Done.
    virtual Exchanged Exchange(const std::filesystem::path& replacement,
                               const std::filesystem::path& target) = 0;
    // Puts `replacement` in the place of `target`. Returns false, having
    // changed nothing, when this file cannot be replaced by name (a
    // bind-mounted file, another file system).
    virtual bool Replace(const std::filesystem::path& replacement,
                         const std::filesystem::path& target) = 0;
    // Gives the file at `from` the name `to` in the same folder, never over
    // anything there: what a crash leaves under `to` is then always what
    // `from` was once complete. Returns false, having changed nothing, when
    // `to` is taken.
    virtual bool RenameNoReplace(const std::filesystem::path& from,
                                 const std::filesystem::path& to) = 0;
    // Removes the name; one that names nothing already is no failure.
    virtual void Remove(const std::filesystem::path& path) = 0;

    // Where a replace is more than one step (Windows: ReplaceFileW moves the
    // old file aside first), a program stopped within it leaves nothing
    // under the target's name and the old file under the name with
    // kReplaceBackupSuffix: puts the old file back, never over a file that
    // has the target's name, and says whether it did. The POSIX side, whose
    // replace is one step, puts back the Windows build's the same way, for
    // a folder both builds save in.
    virtual bool RestoreInterruptedReplace(const std::filesystem::path& target) = 0;
    // Whether RestoreInterruptedReplace would put one back now; changes
    // nothing, for a dry run.
    virtual bool HasInterruptedReplace(const std::filesystem::path& target) = 0;
    // Where nothing is at `target`, a regular file a stopped replace of it
    // may have left that RestoreInterruptedReplace does not put back, for
    // the user to be told where the content is: on POSIX one under the
    // backup's name in another case (a folder a Windows build saved in,
    // where names match ignoring case), or one of another user's. Nothing
    // when there is none. Changes nothing; asked only when `target` is
    // missing.
    virtual std::optional<std::filesystem::path> BackupNotPutBack(
        const std::filesystem::path& target) = 0;
    // Removes the files in `folder` that saves of this user left when they
    // were stopped: named exactly as CreateUnique names them with `prefix`
    // (never another name that merely starts so, such as a data file's),
    // last written a minute ago or more, that no save holds (locked on
    // POSIX, open on Windows, as CreateUnique leaves its file) and, on
    // POSIX, that still carry the sign a file made by CreateUnique gets from
    // its first write until it is synced to be put in place (where the file
    // system keeps user attributes): never a file that a stopped exchange left
    // under such a name, which may be another program's. Never another
    // user's file; never more than once a folder in one run.
    // Failures are ignored: nothing depends on these files.
    virtual void RemoveStaleTemporaries(const std::filesystem::path& folder,
                                        std::string_view prefix) = 0;
    // Makes the names in a folder durable; a failure here is not reported,
    // as what it protects already stands.
    virtual void SyncFolder(const std::filesystem::path& folder) = 0;
    // The same where what follows relies on the names being on the disk
    // (a recovery copy before the file it guards is touched): throws
    // naming `folder` where it could not be done.
    virtual void RequireFolderSynced(const std::filesystem::path& folder);

    // Keeps two saves of one file from interleaving, across processes and
    // whatever name each save knows the file by: the lock belongs to the
    // file itself (`file`, open, with `identity`), not to a name. Waits for
    // another save `wait` at most, then throws SaveLockWaitRanOut (naming
    // `target`), the save having written nothing.
    virtual std::unique_ptr<SaveLock> LockForSave(File& file, const std::filesystem::path& target,
                                                  const FileIdentity& identity,
                                                  std::chrono::milliseconds wait) = 0;
    // Holds `folder`, walked to as OpenRegular walks a path (every symlink
    // on the way held to the same rule), until the last hold of it is
    // destroyed: meanwhile every call here on a name directly in it, the
    // folder spelled alike, and on the folder itself, acts in the folder the
    // walk found, even once the path leads elsewhere (another user swapping
    // a folder of theirs for a link while root saves in it). Holds of one
    // folder share the first one's walk. Failures name `standIn`. Here the
    // calls keep going by path; the POSIX side holds a descriptor.
    class HeldFolder {
    public:
        virtual ~HeldFolder() = default;
    };
    virtual std::shared_ptr<HeldFolder> HoldFolder(const std::filesystem::path& folder,
                                                   const std::filesystem::path& standIn);

    // The mount that `path` (absolute, its folder there) is seen through:
    // the folder it is mounted at, and the folder of its file system it
    // shows there ("/" for the whole). Nothing where the system cannot say.
    // Asked only about a file rewritten in place, or marked as being so.
    struct Mount {
        std::filesystem::path point;
        std::filesystem::path root;
    };
    virtual std::optional<Mount> MountOf(const std::filesystem::path& path) = 0;
    // The user's own folder for the program's state (not created here);
    // empty when the user has none, or where it or the folder it lies in
    // is another user's or writable by another.
    virtual std::filesystem::path StateFolder() = 0;
    // The program's own clock. The file system may stamp files by another
    // (a share's server, a clock set apart): a file just written tells its
    // notion of now.
    virtual std::chrono::system_clock::time_point Now() = 0;
};

// The system this program runs on.
FileSystem& NativeFileSystem();

}  // namespace correction::os
