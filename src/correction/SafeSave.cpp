// Saving a data file so that nothing can break it. Every system call goes
// through os::FileSystem.
#include "correction/SafeSave.h"

#include "correction/DataFileDetail.h"
#include "correction/JoinInChunks.h"
#include "correction/RecoveryCopy.h"
#include "correction/os/Names.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace correction {
namespace {

namespace fs = std::filesystem;
using os::Quoted;

using detail::FolderOf;
using detail::kTemporaryPrefix;

// Writes the content from the start of `file` and checks that it was all;
// `digest`, where given, takes in every byte.
void WriteContent(os::File& file, const SaveContent& content, detail::Digest* digest = nullptr) {
    std::uint64_t offset = 0;
    content.produce([&](std::string_view bytes) {
        file.WriteAt(offset, bytes);
        if (digest != nullptr) digest->Add(bytes);
        offset += bytes.size();
    });
    if (offset != content.size) throw std::logic_error("save content of an unexpected size");
}

// The digest of the first `size` bytes of `file`, or nothing when it holds
// fewer or more.
std::optional<std::uint64_t> DigestOf(os::File& file, std::uint64_t size) {
    std::string chunk(kChunkSize, '\0');
    detail::Digest digest;
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t got = file.ReadAt(offset, chunk.data(), chunk.size());
        if (got == 0) break;
        digest.Add(std::string_view(chunk.data(), got));
        offset += got;
    }
    if (offset != size) return std::nullopt;
    return digest.Value();
}

// Copies the first `size` bytes of `from` over the start of `to`.
void CopyBytes(os::File& from, os::File& to, std::uint64_t size) {
    std::string chunk(kChunkSize, '\0');
    for (std::uint64_t offset = 0; offset < size;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size - offset));
        const std::size_t got = from.ReadAt(offset, chunk.data(), wanted);
        if (got != wanted) throw DataFileError("The file being copied ended early");
        to.WriteAt(offset, std::string_view(chunk.data(), got));
        offset += got;
    }
}

[[noreturn]] void ThrowChanged(const fs::path& path) {
    throw DataFileError(Quoted(path) +
                        " has been changed by another program since it was opened; nothing was "
                        "written. Open it again to see the changes.");
}

[[noreturn]] void ThrowGone(const fs::path& path) {
    throw DataFileError(Quoted(path) +
                        " no longer exists; nothing was written. Open it again if it is back.");
}

// The file the save will write, open: it must still be where it was read,
// and no symlink that was not there at load is followed. Nothing is created.
std::unique_ptr<os::File> OpenForSave(const fs::path& path, const fs::path& target,
                                      const FileOrigin& origin, os::FileSystem& system) {
    const os::EntryKind kind = system.Inspect(path);
    if ((kind == os::EntryKind::Missing || system.Inspect(target) == os::EntryKind::Missing) &&
        !system.RestoreInterruptedReplace(target))
        ThrowGone(path);
    if (kind == os::EntryKind::Symlink && !origin.viaSymlink)
        throw DataFileError(Quoted(path) +
                            " has been replaced by a symbolic link since it was opened; nothing "
                            "was written");
    return system.OpenRegular(target, os::Access::ReadWrite, os::Links::DoNotFollow);
}

bool SameButChangeTime(os::FileIdentity identity, const os::FileIdentity& expected) {
    identity.changeSeconds = expected.changeSeconds;
    identity.changeNanoseconds = expected.changeNanoseconds;
    return identity == expected;
}

// Where the times could not tell an edit from the version read, its bytes
// must still be those read.
bool HoldsWhatWasRead(os::File& file, const FileOrigin& origin) {
    return !origin.timesMayNotTell || DigestOf(file, origin.identity.size) == origin.digest;
}

// Whether `now` is the version `origin` read: the same identity, or one
// that differs in what a change of the bytes must move only by its change
// time (a chmod, an attribute, our own undo), and the same bytes; where the
// times could not tell versions apart, the bytes must be the same too.
bool IsVersionRead(const os::FileIdentity& now, os::File& file, const FileOrigin& origin) {
    if (!SameButChangeTime(now, origin.identity)) return false;
    if (now == origin.identity && !origin.timesMayNotTell) return true;
    return origin.digest && DigestOf(file, origin.identity.size) == origin.digest;
}

// Makes sure the file at `target` now is the version read, the open one and
// the one the name leads to alike, and gives its identity now: what the
// rest of the save expects to find.
os::FileIdentity RequireUnchanged(os::File& file, const fs::path& path, const fs::path& target,
                                  const FileOrigin& origin, os::FileSystem& system) {
    const os::FileIdentity now = file.Identity();
    if (!IsVersionRead(now, file, origin)) ThrowChanged(path);
    const auto named = system.IdentityAt(target);
    if (!named) ThrowGone(path);
    if (*named != now) ThrowChanged(path);
    return now;
}

// Puts the new file in the place of the one read, unless another program
// has put something else there meanwhile. With an exchange the check comes
// after the one step that swaps the two, and a file that is not the one read
// goes back; without, it comes just before the rename. Returns false,
// having changed nothing, when the file cannot be replaced by name.
bool PutInPlace(const fs::path& temporary, const fs::path& path, const fs::path& target,
                os::File& original, const FileOrigin& origin, const os::FileIdentity& expected,
                os::FileSystem& system) {
    switch (system.Exchange(temporary, target)) {
        case os::FileSystem::Exchanged::Done: {
            // A rename sets the change time of the file it moves: all else
            // must match (the open file was checked, with it, just before).
            const auto swapped = system.IdentityAt(temporary);
            if (!swapped || !SameButChangeTime(*swapped, expected) ||
                !HoldsWhatWasRead(original, origin)) {
                system.Exchange(temporary, target);  // theirs goes back
                ThrowChanged(path);
            }
            try {
                system.Remove(temporary);     // the old content
            } catch (const DataFileError&) {  // litter the next save tidies
            }
            return true;
        }
        case os::FileSystem::Exchanged::Missing:
            ThrowGone(path);
        case os::FileSystem::Exchanged::NotByName:
            return false;
        case os::FileSystem::Exchanged::NotSupported:
            break;
    }
    const auto named = system.IdentityAt(target);
    if (!named) ThrowGone(path);
    if (*named != expected || !HoldsWhatWasRead(original, origin)) ThrowChanged(path);
    return system.Replace(temporary, target);
}

// Writes beside the original and puts the new file in its place. Returns
// nothing, having changed nothing, when that would lose what the file has
// (owner, group, permissions, ACLs, attributes) or cannot be done: the
// folder takes no new file, or the file cannot be replaced by name.
std::optional<FileOrigin> ReplaceByNewFile(os::File& original, const fs::path& path,
                                           const fs::path& target, const FileOrigin& origin,
                                           const os::FileIdentity& expected,
                                           const SaveContent& content, os::FileSystem& system) {
    const fs::path folder = FolderOf(target);
    fs::path temporary;
    // A short name of our own, so that a long file name cannot make it too long.
    auto file = system.CreateUnique(folder, kTemporaryPrefix, target, temporary);
    if (file == nullptr) return std::nullopt;
    const auto discard = [&] {
        file.reset();  // Windows removes no file that is open without sharing deletion
        try {
            system.Remove(temporary);
        } catch (const DataFileError&) {  // a stray temporary never ends in .dat
        }
    };
    std::optional<FileOrigin> written;
    try {
        if (system.CarryAttributes(original, *file)) {
            // Where times are coarse, the next save needs the bytes to tell.
            detail::Digest digest;
            const bool coarse = detail::HasWholeSecondTimes(origin.identity);
            WriteContent(*file, content, coarse ? &digest : nullptr);
            file->Sync();
            written = FileOrigin{file->Identity(), origin.viaSymlink, std::nullopt};
            if (coarse) written->digest = digest.Value();
            written->timesMayNotTell = coarse;
            file->Close();
            // A program that takes no lock may have written meanwhile, or
            // given the file another name (a bind mount) a new file would
            // split it from.
            if (original.Identity() != expected) ThrowChanged(path);
            if (original.LinkCount() != 1)
                written.reset();
            else if (!PutInPlace(temporary, path, target, original, origin, expected, system))
                written.reset();
        }
        // Moving the new file set its change time; what the name leads to
        // now is the origin of the next save, if it is still ours.
        if (written) {
            const auto placed = system.IdentityAt(target);
            if (placed && placed->volume == written->identity.volume &&
                placed->file == written->identity.file)
                written->identity = *placed;
        }
    } catch (...) {
        discard();
        throw;
    }
    if (!written) {
        discard();
        return std::nullopt;
    }
    system.SyncFolder(folder);
    return written;
}

struct RecoveryCopy {
    fs::path path;
    std::unique_ptr<os::File> file;
};

void RemoveRecoveryCopy(const RecoveryCopy& copy, os::FileSystem& system) {
    try {
        system.Remove(copy.path);
        system.SyncFolder(FolderOf(copy.path));
    } catch (const DataFileError&) {
        // The file itself is in order; the copy left behind is reported
        // when the file is next opened or saved.
    }
}

// A complete, synced copy of the file's content, made before the file is
// touched: in the file's folder when it takes a new file, else in the
// user's state folder.
RecoveryCopy WriteRecoveryCopy(os::File& original, const fs::path& target,
                               const os::FileIdentity& identity, os::FileSystem& system) {
    const auto places = RecoveryCopyPlaces(target, identity, system);
    RecoveryCopy copy;
    for (const fs::path& place : places) {
        if (place != places.front()) system.CreateFolders(FolderOf(place));
        copy.file = system.CreateExclusive(place);
        if (copy.file == nullptr) continue;
        copy.path = place;
        break;
    }
    if (copy.file == nullptr) detail::ThrowNoPlaceForRecoveryCopy(target);
    try {
        CopyBytes(original, *copy.file, identity.size);
        copy.file->Sync();
    } catch (...) {
        RemoveRecoveryCopy(copy, system);
        throw;
    }
    system.SyncFolder(FolderOf(copy.path));
    return copy;
}

// Puts the old content and write time back after a failed rewrite.
void Restore(os::File& file, RecoveryCopy& copy, const os::FileIdentity& identity) {
    CopyBytes(*copy.file, file, identity.size);
    file.Truncate(identity.size);
    file.SetWriteTime(identity);
    file.Sync();
}

// Another program wrote the file while we rewrote it in place; `rewritten`
// bytes from the start were ours by then.
struct WrittenMeanwhile {
    std::uint64_t rewritten = 0;
};

[[noreturn]] void ThrowWrittenDuringRewrite(const fs::path& path, const fs::path& copy) {
    throw DataFileError(Quoted(path) +
                        " was changed by another program while it was being rewritten; what it "
                        "wrote was kept where it could be. Its complete old content is in " +
                        Quoted(copy) +
                        ": compare the two, keep the one you want as the data file, then delete "
                        "the copy.");
}

// Writes the content over the file, piece by piece, each only once the bytes
// it replaces are still those of the copy and the file still has the size
// we left it with: another program that writes meanwhile is caught before
// its bytes are overwritten (throws WrittenMeanwhile), not after.
void WriteOverOldContent(os::File& file, os::File& copy, const SaveContent& content,
                         std::uint64_t oldSize, detail::Digest& digest) {
    std::uint64_t offset = 0;
    std::uint64_t end = oldSize;
    std::string now, was;
    content.produce([&](std::string_view bytes) {
        const auto overlap = static_cast<std::size_t>(
            offset < oldSize ? std::min<std::uint64_t>(bytes.size(), oldSize - offset) : 0);
        now.resize(overlap);
        was.resize(overlap);
        if (file.Identity().size != end || file.ReadAt(offset, now.data(), overlap) != overlap ||
            copy.ReadAt(offset, was.data(), overlap) != overlap || now != was)
            throw WrittenMeanwhile{offset};
        file.WriteAt(offset, bytes);
        digest.Add(bytes);
        offset += bytes.size();
        end = std::max(end, offset);
    });
    if (offset != content.size) throw std::logic_error("save content of an unexpected size");
    if (file.Identity().size != end) throw WrittenMeanwhile{offset};
}

// Within the first `rewritten` bytes, gives every byte of the file that is
// still the one we wrote its old byte from the copy, and leaves the others,
// which another program wrote, as they are; beyond the file's end nothing
// is written.
void PutBackWhereStillOurs(os::File& file, os::File& copy, const SaveContent& content,
                           std::uint64_t rewritten) {
    std::uint64_t offset = 0;
    std::string now, old;
    content.produce([&](std::string_view ours) {
        if (offset >= rewritten) return;
        ours = ours.substr(
            0, static_cast<std::size_t>(std::min<std::uint64_t>(ours.size(), rewritten - offset)));
        now.resize(ours.size());
        old.resize(ours.size());
        now.resize(file.ReadAt(offset, now.data(), now.size()));
        old.resize(copy.ReadAt(offset, old.data(), old.size()));
        const std::size_t end = std::min(now.size(), old.size());
        for (std::size_t at = 0; at < end;) {
            if (now[at] != ours[at] || now[at] == old[at]) {
                ++at;
                continue;
            }
            std::size_t run = at;
            while (run < end && now[run] == ours[run]) ++run;
            file.WriteAt(offset + at, std::string_view(old).substr(at, run - at));
            at = run;
        }
        offset += ours.size();
    });
}

// Overwrites the file itself, where a new file cannot stand in for it,
// with a recovery copy on disk (and, where the file system keeps one, a
// mark on the file naming it) for as long as the file is incomplete.
FileOrigin RewriteInPlace(os::File& file, const fs::path& path, const fs::path& target,
                          const FileOrigin& origin, const os::FileIdentity& expected,
                          const SaveContent& content, os::FileSystem& system) {
    RecoveryCopy copy = WriteRecoveryCopy(file, target, origin.identity, system);
    bool marked = false;
    try {
        // Absolute: the mark is read from other folders, by other names.
        marked = file.WriteMark(detail::MarkFor(origin.identity, fs::absolute(copy.path)));
        if (marked) file.Sync();
        // Another program may have written while the copy was made and the
        // mark set (which moves the change time only): the copy would then
        // hold neither version. Checked last, just before a byte changes.
        if (!SameButChangeTime(file.Identity(), expected) || !HoldsWhatWasRead(file, origin))
            ThrowChanged(path);
    } catch (...) {
        try {
            if (marked) file.RemoveMark();
        } catch (const DataFileError&) {  // a mark whose copy is gone counts for nothing
        }
        RemoveRecoveryCopy(copy, system);
        throw;
    }
    detail::Digest digest;
    try {
        // Room first, so that a full disk usually fails before a byte changes.
        file.Reserve(content.size);
        WriteOverOldContent(file, *copy.file, content, origin.identity.size, digest);
        file.Truncate(content.size);
        file.Sync();
    } catch (const WrittenMeanwhile& meanwhile) {
        // Theirs stays: only bytes still as we wrote them get their old
        // bytes back.
        try {
            PutBackWhereStillOurs(file, *copy.file, content, meanwhile.rewritten);
            file.Sync();
        } catch (const DataFileError&) {  // the copy stays either way
        }
        ThrowWrittenDuringRewrite(path, copy.path);
    } catch (...) {
        try {
            Restore(file, copy, origin.identity);
            file.RemoveMark();
            file.Sync();
        } catch (const DataFileError& error) {
            throw DataFileError(std::string(error.what()) + ". " + Quoted(path) +
                                " could not be written or put back as it was: its complete old "
                                "content is in " +
                                Quoted(copy.path) + ".");
        }
        RemoveRecoveryCopy(copy, system);
        throw;
    }
    // Nothing kept another program from writing during the rewrite: what is
    // there now must be what was written, or the copy stays for the user.
    if (DigestOf(file, content.size) != digest.Value()) ThrowWrittenDuringRewrite(path, copy.path);
    try {
        file.RemoveMark();
        file.Sync();
    } catch (const DataFileError&) {
        // The file is complete; a mark whose copy is gone counts for nothing.
    }
    FileOrigin written{file.Identity(), origin.viaSymlink, digest.Value()};
    written.timesMayNotTell = detail::HasWholeSecondTimes(written.identity);
    RemoveRecoveryCopy(copy, system);
    return written;
}

// A save to a file that does not exist yet: a new file in its place.
void CreateDataFile(const fs::path& target, const SaveContent& content, os::FileSystem& system) {
    const fs::path folder = FolderOf(target);
    fs::path temporary;
    auto file = system.CreateUnique(folder, kTemporaryPrefix, target, temporary);
    if (file == nullptr)
        throw DataFileError("Cannot create " + Quoted(target) + ": the folder takes no new file");
    try {
        system.GiveDefaultPermissions(*file);
        WriteContent(*file, content);
        file->Sync();
        file->Close();
        if (!system.Replace(temporary, target))
            throw DataFileError("Cannot create " + Quoted(target));
    } catch (...) {
        file.reset();
        try {
            system.Remove(temporary);
        } catch (const DataFileError&) {
        }
        throw;
    }
    system.SyncFolder(folder);
}

}  // namespace

SaveContent JoinedContent(const Lines& lines) {
    return {lines.JoinedSize(), [&lines](const SaveContent::Sink& sink) {
                JoinInChunks(
                    lines.size(), [&](std::size_t i) { return lines[i]; }, sink);
            }};
}

namespace detail {

SaveStart BeginSave(const fs::path& path, const FileOrigin& origin, os::FileSystem& system) {
    RequirePath(path);
    SaveStart start;
    start.target = origin.viaSymlink ? system.Resolve(path) : path;
    start.file = OpenForSave(path, start.target, origin, system);
    start.lock = system.LockForSave(*start.file, start.target, origin.identity);
    // Checked once the lock is ours: the save we waited for may have
    // replaced the file.
    start.expected = RequireUnchanged(*start.file, path, start.target, origin, system);
    RequireNoInterruptedRewrite(path, start.target, *start.file, origin.identity, system);
    return start;
}

}  // namespace detail

FileOrigin SaveDataFile(const fs::path& path, const FileOrigin& origin, const SaveContent& content,
                        os::FileSystem& system) {
    const detail::SaveStart start = detail::BeginSave(path, origin, system);
    os::File& file = *start.file;
    // A new file would split a hard-linked file from its other names.
    std::optional<FileOrigin> written;
    if (file.LinkCount() == 1)
        written =
            ReplaceByNewFile(file, path, start.target, origin, start.expected, content, system);
    if (!written)
        written = RewriteInPlace(file, path, start.target, origin, start.expected, content, system);
    system.RemoveStaleTemporaries(FolderOf(start.target), kTemporaryPrefix);
    return *written;
}

void WriteDataFile(const fs::path& path, const std::vector<std::string>& lines) {
    detail::RequirePath(path);
    os::FileSystem& system = os::NativeFileSystem();
    std::uint64_t size = 0;
    for (const std::string& line : lines) size += line.size() + kLineEnd.size();
    const SaveContent content{
        size, [&lines](const SaveContent::Sink& sink) {
            JoinInChunks(
                lines.size(), [&](std::size_t i) { return std::string_view(lines[i]); }, sink);
        }};
    FileOrigin origin;
    origin.viaSymlink = system.Inspect(path) == os::EntryKind::Symlink;
    const fs::path target = origin.viaSymlink ? system.Resolve(path) : path;
    if (system.Inspect(target) == os::EntryKind::Missing) {
        CreateDataFile(target, content, system);
        return;
    }
    origin.identity =
        system.OpenRegular(target, os::Access::Read, os::Links::DoNotFollow)->Identity();
    SaveDataFile(path, origin, content, system);
}

}  // namespace correction
