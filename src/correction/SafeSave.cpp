// Saving a data file so that nothing can break it. Every system call goes
// through os::FileSystem.
#include "correction/SafeSave.h"

#include "correction/DataFileDetail.h"
#include "correction/JoinInChunks.h"
#include "correction/RecoveryCopy.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <utility>

namespace correction {
namespace {

namespace fs = std::filesystem;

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

// Whether the digest of the bytes read is known or can be taken from them.
bool KnowsDigestRead(const FileOrigin& origin) {
    if (origin.digestLeftToSave && !origin.digestOfBytesRead)
        throw std::logic_error("a digest left to the save, not given");
    return origin.digest || origin.digestOfBytesRead;
}

// The digest of the bytes read, taken now where the load left it to the save.
std::optional<std::uint64_t> DigestRead(const FileOrigin& origin) {
    if (origin.digestOfBytesRead) return origin.digestOfBytesRead();
    return origin.digest;
}

// Copies the first `size` bytes of `from` over the start of `to`.
void CopyBytes(os::File& from, os::File& to, std::uint64_t size) {
    std::string chunk(kChunkSize, '\0');
    for (std::uint64_t offset = 0; offset < size;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size - offset));
        const std::size_t got = from.ReadAt(offset, chunk.data(), wanted);
        if (got != wanted) throw Failure(FailureKind::CopyEndedEarly);
        to.WriteAt(offset, std::string_view(chunk.data(), got));
        offset += got;
    }
}

[[noreturn]] void ThrowChanged(const fs::path& path) {
    throw Failure(FailureKind::ChangedSinceRead, path);
}

[[noreturn]] void ThrowGone(const fs::path& path) {
    throw Failure(FailureKind::Gone, path);
}

// For an open file found changed: a deleted one (its link gone) is told as
// gone.
[[noreturn]] void ThrowChangedOrGone(const fs::path& path, const fs::path& target,
                                     os::FileSystem& system) {
    if (!system.IdentityAt(target)) ThrowGone(path);
    ThrowChanged(path);
}

// The file the save will write, open: it must still be where it was read,
// and no symlink that was not there at load is followed. Nothing is created.
std::unique_ptr<os::File> OpenForSave(const fs::path& path, const fs::path& target,
                                      const FileOrigin& origin, detail::Intent intent,
                                      os::FileSystem& system) {
    const os::EntryKind kind = system.Inspect(path);
    if ((kind == os::EntryKind::Missing || system.Inspect(target) == os::EntryKind::Missing) &&
        !detail::PutBackInterruptedReplace(target, system))
        ThrowGone(path);
    if (kind == os::EntryKind::Symlink && !origin.viaSymlink)
        throw Failure(FailureKind::ReplacedBySymlink, path);
    if (intent == detail::Intent::Save)
        return system.OpenRegular(target, os::Access::ReadWrite, os::Links::DoNotFollow);
    // Asked before the file is open: on Windows our own handle would keep
    // an open for writing out.
    system.RequireWritable(target);
    return system.OpenRegular(target, os::Access::Read, os::Links::DoNotFollow);
}

// Whether another name was made for the file since it was checked: that
// name would keep the old content once the new file takes this one.
bool GainedAName(const os::FileIdentity& now, const os::FileIdentity& expected) {
    return now.links > expected.links;
}

// A name made or removed moves the change time only; a chmod or chown
// changes only that and what it sets.
bool SameButChangeTime(os::FileIdentity identity, const os::FileIdentity& expected) {
    identity.changeSeconds = expected.changeSeconds;
    identity.changeNanoseconds = expected.changeNanoseconds;
    identity.links = expected.links;
    identity.mode = expected.mode;
    identity.owner = expected.owner;
    identity.group = expected.group;
    return identity == expected;
}

// Whether a chmod or chown changed what the new file was given of the old.
bool AttributesChanged(const os::FileIdentity& identity, const os::FileIdentity& expected) {
    return identity.mode != expected.mode || identity.owner != expected.owner ||
           identity.group != expected.group;
}

// The origin judged again by the file system's clock, which stamped
// `witness`, a file just written on the data file's own file system, with
// its notion of now: where the program's clock runs ahead of it, the read
// was earlier by the file system's clock, and its times may not tell an
// edit made since after all. Without such a witness (what the save wrote
// lies on another file system, stamped by another clock) the bytes decide.
// Judged only ever more cautious than at the read.
FileOrigin JudgedByFileSystemClock(const FileOrigin& origin,
                                   const std::optional<os::FileIdentity>& witness,
                                   os::FileSystem& system) {
    using namespace std::chrono;
    FileOrigin judged = origin;
    if (judged.timesMayNotTell || !KnowsDigestRead(judged)) return judged;
    if (!witness) {
        judged.timesMayNotTell = true;
        return judged;
    }
    const system_clock::time_point stamped(duration_cast<system_clock::duration>(
        seconds(witness->changeSeconds) + nanoseconds(witness->changeNanoseconds)));
    const auto ahead = system.Now() - stamped;
    judged.timesMayNotTell = detail::TimesMayNotTell(origin.identity, origin.readAt - ahead);
    return judged;
}

// Where the times could not tell an edit from the version read, its bytes
// must still be those read.
bool HoldsWhatWasRead(os::File& file, const FileOrigin& origin) {
    return !origin.timesMayNotTell || DigestOf(file, origin.identity.size) == DigestRead(origin);
}

// Whether `identity` differs from `expected` only in what an overlay's
// copy-up changes: opened for writing, a file of a lower layer is copied to
// the upper one under another number, born and changed anew.
bool SameButCopiedUp(os::FileIdentity identity, const os::FileIdentity& expected) {
    identity.file = expected.file;
    identity.bornSeconds = expected.bornSeconds;
    identity.bornNanoseconds = expected.bornNanoseconds;
    return SameButChangeTime(identity, expected);
}

// Whether our own open for writing, copying a file of an overlay's lower
// layer up without index=on, left the file's other names below: they show
// the old content, no longer this file.
bool SplitByCopyUp(const os::FileIdentity& now, const os::FileIdentity& read) {
    return now.file != read.file && now.links < read.links;
}

// Whether `now` is the version `origin` read: the same identity, or one
// that differs in what a change of the bytes must move only by its change
// time (a chmod, an attribute, our own undo) or by a copy-up (our own open
// for writing, on overlayfs), and the same bytes; where the times could not
// tell versions apart, the bytes must be the same too.
bool IsVersionRead(const os::FileIdentity& now, os::File& file, const FileOrigin& origin) {
    if (!SameButCopiedUp(now, origin.identity)) return false;
    if (now == origin.identity && !origin.timesMayNotTell) return true;
    return KnowsDigestRead(origin) && DigestOf(file, origin.identity.size) == DigestRead(origin);
}

// The name must lead to the open file, as `now`.
void RequireNamed(const fs::path& path, const fs::path& target, const os::FileIdentity& now,
                  os::FileSystem& system) {
    const auto named = system.IdentityAt(target);
    if (!named) ThrowGone(path);
    if (*named != now) ThrowChanged(path);
}

// Makes sure the file at `target` now is the version read, the open one and
// the one the name leads to alike, and gives its identity now: what the
// rest of the save expects to find.
os::FileIdentity RequireUnchanged(os::File& file, const fs::path& path, const fs::path& target,
                                  const FileOrigin& origin, os::FileSystem& system) {
    const os::FileIdentity now = file.Identity();
    if (!IsVersionRead(now, file, origin)) ThrowChanged(path);
    RequireNamed(path, target, now, system);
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
            // must match (the open file was checked, with it, just before),
            // so that a chmod since is never undone by the new file. The
            // only look at what the name held at the exchange itself: a file
            // renamed over it since the look before is caught here alone.
            const auto swapped = system.IdentityAt(temporary);
            if (!swapped || !SameButChangeTime(*swapped, expected) ||
                AttributesChanged(*swapped, expected) || GainedAName(*swapped, expected) ||
                !HoldsWhatWasRead(original, origin)) {
                system.Exchange(temporary, target);  // theirs goes back
                ThrowChanged(path);
            }
            try {
                system.Remove(temporary);  // the old content
            } catch (const Failure&) {     // litter the next save tidies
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

// A file the save made (its temporary file, the recovery copy), open, and
// removed with the guard unless kept: on every way out of the save that no
// longer needs it. A failure to remove it is not reported: a stray
// temporary never ends in .dat, and a recovery copy left behind is reported
// when the file is next opened or saved.
class OwnFile {
public:
    enum class AfterRemoval { Nothing, SyncFolder };
    OwnFile(fs::path path, std::unique_ptr<os::File> file, os::FileSystem& system,
            AfterRemoval after)
        : path_(std::move(path)), file_(std::move(file)), system_(system), after_(after) {}
    OwnFile(OwnFile&& other) noexcept
        : path_(std::move(other.path_)),
          file_(std::move(other.file_)),
          system_(other.system_),
          after_(other.after_),
          kept_(std::exchange(other.kept_, true)) {}
    OwnFile& operator=(OwnFile&&) = delete;
    ~OwnFile() {
        if (kept_) return;
        file_.reset();  // Windows removes no file that is open without sharing deletion
        try {
            system_.Remove(path_);
            if (after_ == AfterRemoval::SyncFolder) system_.SyncFolder(FolderOf(path_));
        } catch (const Failure&) {
        }
    }

    const fs::path& Path() const { return path_; }
    os::File& File() { return *file_; }
    // It stays: put in place, or the user needs it.
    void Keep() { kept_ = true; }

private:
    fs::path path_;
    std::unique_ptr<os::File> file_;
    os::FileSystem& system_;
    AfterRemoval after_;
    bool kept_ = false;
};

// A new file of a unique name beside `target`, to stand in for it; nothing
// when the folder takes no new file, or would keep it: asked before a byte
// is written, since there the new file could be neither put in place nor
// removed.
std::optional<OwnFile> CreateTemporary(const fs::path& target, os::FileSystem& system) {
    const fs::path folder = FolderOf(target);
    if (system.KeepsItsNames(folder)) return std::nullopt;
    fs::path temporary;
    // A short name of our own, so that a long file name cannot make it too long.
    auto file = system.CreateUnique(folder, kTemporaryPrefix, target, temporary);
    if (file == nullptr) return std::nullopt;
    return OwnFile(temporary, std::move(file), system, OwnFile::AfterRemoval::Nothing);
}

// The identity of the file `target` names now, where it is still the one
// `written` names.
void TakePlacedIdentity(const fs::path& target, os::FileSystem& system, os::FileIdentity& written) {
    const auto placed = system.IdentityAt(target);
    if (placed && placed->volume == written.volume && placed->file == written.file)
        written = *placed;
}

// setuid and setgid: the kernel clears them when a file is written by a
// user it does not keep them for.
constexpr std::uint32_t kSetIdBits = 06000;

// Writes beside the original and puts the new file in its place. Returns
// nothing, having changed nothing, when that would lose what the file has
// (owner, group, permissions, ACLs, attributes) or cannot be done: the
// folder takes no new file, or the file cannot be replaced by name.
std::optional<FileOrigin> ReplaceByNewFile(os::File& original, const fs::path& path,
                                           const fs::path& target, const FileOrigin& origin,
                                           const os::FileIdentity& expected,
                                           const SaveContent& content, os::FileSystem& system) {
    std::optional<OwnFile> temporary = CreateTemporary(target, system);
    if (!temporary || !system.CarryAttributes(original, temporary->File())) return std::nullopt;
    os::File& replacement = temporary->File();
    // Where times are coarse, the next save needs the bytes to tell.
    detail::Digest digest;
    const bool coarse = detail::HasWholeSecondTimes(origin.identity);
    WriteContent(replacement, content, coarse ? &digest : nullptr);
    // Writing the bytes cleared the setuid and setgid bits just carried,
    // unless the kernel keeps them for this user: carried again.
    if ((expected.mode & kSetIdBits) != 0 && !system.CarryAttributes(original, replacement))
        return std::nullopt;
    replacement.Sync();
    FileOrigin written{replacement.Identity(), origin.viaSymlink, std::nullopt};
    if (coarse) written.digest = digest.Value();
    written.timesMayNotTell = coarse;
    const FileOrigin judged = JudgedByFileSystemClock(origin, written.identity, system);
    replacement.Close();
    // A program that takes no lock may have written meanwhile, or given the
    // file another name (a bind mount) a new file would split it from. The
    // look after the exchange does not stand in for this one: a name gained
    // must make the save a rewrite in place, not a refusal, and a change
    // found here leaves nothing to put back.
    if (original.Identity() != expected) ThrowChangedOrGone(path, target, system);
    if (original.LinkCount() != 1 ||
        !PutInPlace(temporary->Path(), path, target, original, judged, expected, system))
        return std::nullopt;
    temporary->Keep();
    // Moving the new file set its change time; what the name leads to now is
    // the origin of the next save, if it is still ours.
    if (!origin.lastSave) TakePlacedIdentity(target, system, written.identity);
    system.SyncFolder(FolderOf(target));
    return written;
}

// A token no earlier rewrite of a file of that number is likely to have had.
std::uint64_t NewToken() {
    std::random_device random;
    return (static_cast<std::uint64_t>(random()) << 32) ^ random();
}

// The recovery copy of a rewrite in place, the record beside it that ties
// it to the file, and the mark on the file naming it, held for as long as
// the file may be incomplete: all are removed with the guard unless kept
// for the user.
class RecoveryCopyGuard {
public:
    // Makes a complete, synced copy of the file's content before the file is
    // touched, under the first free name of the first place that takes it:
    // in the file's folder when it takes a new file, else in the user's
    // state folder. It has that name only once complete (see PutAt).
    RecoveryCopyGuard(os::File& file, const fs::path& target, const os::FileIdentity& identity,
                      os::FileSystem& system)
        : file_(file), system_(system) {
        try {
            Create(target, identity);
        } catch (...) {
            RemoveCopy();
            throw;
        }
    }
    RecoveryCopyGuard(const RecoveryCopyGuard&) = delete;
    RecoveryCopyGuard& operator=(const RecoveryCopyGuard&) = delete;
    ~RecoveryCopyGuard() {
        if (kept_) return;
        try {
            if (marked_) file_.RemoveMark();
        } catch (const Failure&) {  // a mark whose copy is gone counts for nothing
        }
        RemoveCopy();
    }

    const fs::path& Path() const { return path_; }
    os::File& Copy() { return *copy_; }

    // Marks the file as being rewritten, where its file system keeps marks,
    // once the copy it names is complete under its name, and says so in the
    // record: all synced, the copy's name too, before the file is touched.
    void Mark(const os::FileIdentity& identity) {
        onFilesFileSystem_ = copied_.volume == identity.volume;
        marked_ = file_.WriteMark(
            detail::MarkFor(identity, record_.token, fs::absolute(path_), PlaceOnFilesSystem()));
        if (marked_) file_.Sync();
        // The same bytes but the flag, in the record's one block: a crash
        // leaves either, and either ties the copy to this file. Until the
        // flag is set the copy does not block, so it is set, marked or not.
        record_.marked = marked_;
        record_.markPending = false;
        recordFile_->WriteAt(0, detail::RecordText(record_));
        recordFile_->Sync();
        recordFile_->Close();
        recordFile_.reset();
        system_.RequireFolderSynced(FolderOf(path_));
    }
    // A file written on the data file's own file system since the save
    // began, given the data file's identity `now`: the file itself once its
    // mark moved its change time, else the copy where it lies on that file
    // system too.
    std::optional<os::FileIdentity> Witness(const os::FileIdentity& now) const {
        if (marked_) return now;
        if (onFilesFileSystem_) return copied_;
        return std::nullopt;
    }
    // The file is whole again: its mark goes.
    void TakeMarkOff() {
        file_.RemoveMark();
        marked_ = false;
        file_.Sync();
    }
    // The file is complete. The copy goes first: a copy left without its
    // file's mark would count as an earlier file's. A copy that cannot be
    // removed keeps the mark, and so keeps blocking the file until the user
    // has dealt with it.
    void Done() {
        kept_ = true;
        if (!RemoveCopy()) return;
        try {
            TakeMarkOff();
        } catch (const Failure&) {  // a mark whose copy is gone counts for nothing
        }
    }
    // The copy and the mark stay, for the user to compare and choose.
    void Keep() { kept_ = true; }

private:
    void Create(const fs::path& target, const os::FileIdentity& identity) {
        const auto places = RecoveryCopyPlaces(target, identity, system_);
        for (const fs::path& place : places) {
            if (place != places.front()) system_.CreateFolders(FolderOf(place));
            // A copy there could never be removed.
            if (system_.KeepsItsNames(FolderOf(place))) continue;
            // A name taken is an earlier file's copy (the check before the
            // save let it through): the next place.
            if (system_.Inspect(place) != os::EntryKind::Missing) continue;
            if (PutAt(place, target, identity)) return;
        }
        detail::ThrowNoPlaceForRecoveryCopy(target);
    }

    // Writes the copy under a temporary name, then its record, and only then
    // gives the copy its own name, never over another's: a crash before
    // leaves a temporary file for the sweep and a record that names no copy,
    // neither of which blocks the file. False, with nothing left, where the
    // folder takes no new file or the name was taken meanwhile.
    bool PutAt(const fs::path& place, const fs::path& target, const os::FileIdentity& identity) {
        const fs::path folder = FolderOf(place);
        // Where a save was killed before its copy had its name.
        system_.RemoveStaleTemporaries(folder, kTemporaryPrefix);
        fs::path temporary;
        auto created = system_.CreateUnique(folder, kTemporaryPrefix, target, temporary);
        if (created == nullptr) return false;
        OwnFile unnamed(temporary, std::move(created), system_, OwnFile::AfterRemoval::Nothing);
        CopyBytes(file_, unnamed.File(), identity.size);
        unnamed.File().Sync();
        const os::FileIdentity written = unnamed.File().Identity();
        // Closed to be renamed: Windows renames no file open without
        // sharing deletion.
        unnamed.File().Close();
        path_ = place;
        // What an earlier copy of that name left is no record of this one.
        system_.Remove(detail::RecordOf(place));
        WriteRecord(identity);
        if (!system_.RenameNoReplace(temporary, place)) {
            RemoveCopy();
            path_.clear();
            return false;
        }
        unnamed.Keep();
        named_ = true;
        copy_ = system_.OpenRegular(place, os::Access::Read, os::Links::DoNotFollow);
        copied_ = copy_->Identity();
        // Another's file put there since is no copy to restore from, nor
        // ours to remove.
        if (copied_.volume != written.volume || copied_.file != written.file) {
            named_ = false;
            throw Failure(FailureKind::NotCreated, place);
        }
        return true;
    }

    // Where the mark finds the copy once the file system is mounted at
    // another place: only a copy on the data file's own file system, which
    // the file's mount shows, can be found so.
    std::optional<fs::path> PlaceOnFilesSystem() {
        if (!onFilesFileSystem_) return std::nullopt;
        try {
            return detail::PathWithinFileSystem(system_.Resolve(fs::absolute(path_)), system_);
        } catch (const Failure&) {  // the absolute path is still in the mark
            return std::nullopt;
        }
    }

    // The record as it is until the mark is set, synced, and kept open for
    // Mark to say whether it was.
    void WriteRecord(const os::FileIdentity& identity) {
        record_ = {.token = NewToken(),
                   .file = identity.file,
                   .bornSeconds = identity.bornSeconds,
                   .bornNanoseconds = identity.bornNanoseconds,
                   .markPending = true};
        const fs::path path = detail::RecordOf(path_);
        recordFile_ = system_.CreateExclusive(path);
        if (recordFile_ == nullptr) throw Failure(FailureKind::NotCreated, path);
        recordFile_->WriteAt(0, detail::RecordText(record_));
        recordFile_->Sync();
    }

    // Whether the copy is gone; its record goes with it where it can (alone,
    // it names nothing). A copy left behind is reported when the file is
    // next opened or saved.
    bool RemoveCopy() {
        // Windows removes no file that is open without sharing deletion.
        copy_.reset();
        recordFile_.reset();
        if (path_.empty()) return true;
        try {
            if (named_) system_.Remove(path_);
        } catch (const Failure&) {
            return false;
        }
        try {
            system_.Remove(detail::RecordOf(path_));
            system_.SyncFolder(FolderOf(path_));
        } catch (const Failure&) {
        }
        return true;
    }

    os::File& file_;
    os::FileSystem& system_;
    fs::path path_;
    std::unique_ptr<os::File> copy_;
    detail::CopyRecord record_;
    std::unique_ptr<os::File> recordFile_;  // open from its first write until Mark
    os::FileIdentity copied_;               // the copy as it lies under its name
    bool named_ = false;                    // the copy has its name
    bool onFilesFileSystem_ = false;
    bool marked_ = false;
    bool kept_ = false;
};

// Another program wrote the file while we rewrote it in place; `rewritten`
// bytes from the start were ours by then.
struct WrittenMeanwhile {
    std::uint64_t rewritten = 0;
};

[[noreturn]] void ThrowWrittenDuringRewrite(const fs::path& path, const fs::path& copy) {
    Failure failure(FailureKind::WrittenDuringRewrite, path);
    failure.other = copy;
    throw failure;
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

// Puts the old content and write time back after a failed rewrite.
void Restore(os::File& file, os::File& copy, const os::FileIdentity& identity) {
    CopyBytes(copy, file, identity.size);
    file.Truncate(identity.size);
    file.SetWriteTime(identity);
    file.Sync();
}

// After another program wrote during the rewrite: theirs stays, and only
// bytes still as we wrote them get their old bytes back, as far as the
// system lets us; the copy stays either way.
void PutBackAroundTheirs(os::File& file, os::File& copy, const SaveContent& content,
                         std::uint64_t rewritten) {
    try {
        PutBackWhereStillOurs(file, copy, content, rewritten);
        file.Sync();
    } catch (const Failure&) {
    }
}

[[noreturn]] void ThrowNotPutBack(const Failure& cause, const fs::path& path,
                                  RecoveryCopyGuard& copy) {
    copy.Keep();
    Failure failure(FailureKind::NotPutBack, path);
    failure.other = copy.Path();
    failure.cause = std::make_shared<Failure>(cause);
    throw failure;
}

// After a failed rewrite: the old content, write time and no mark, or,
// where that fails too, the copy kept and NotPutBack thrown.
void Undo(os::File& file, RecoveryCopyGuard& copy, const fs::path& path,
          const os::FileIdentity& identity) {
    try {
        Restore(file, copy.Copy(), identity);
        copy.TakeMarkOff();
    } catch (const Failure& error) {
        ThrowNotPutBack(error, path, copy);
    } catch (const std::bad_alloc&) {
        ThrowNotPutBack(Failure(FailureKind::NotEnoughMemory, path), path, copy);
    }
}

// Nothing locks a name: another program may have renamed its own file over
// it while the open file was rewritten. (One that removed the name meant
// the file gone.)
void RequireNameLeadsTo(const fs::path& path, const fs::path& target,
                        const os::FileIdentity& written, os::FileSystem& system) {
    const auto named = system.IdentityAt(target);
    if (named && (named->volume != written.volume || named->file != written.file))
        throw Failure(FailureKind::ReplacedDuringRewrite, path);
}

// Overwrites the file itself, where a new file cannot stand in for it,
// with a recovery copy on disk (and, where the file system keeps one, a
// mark on the file naming it) for as long as the file is incomplete.
FileOrigin RewriteInPlace(os::File& file, const fs::path& path, const fs::path& target,
                          const FileOrigin& origin, const os::FileIdentity& expected,
                          const SaveContent& content, os::FileSystem& system) {
    RecoveryCopyGuard copy(file, target, expected, system);
    copy.Mark(expected);
    // Another program may have written while the copy was made and the mark
    // set (which moves the change time only): the copy would then hold
    // neither version. Checked last, just before a byte changes.
    const os::FileIdentity now = file.Identity();
    const FileOrigin judged = JudgedByFileSystemClock(origin, copy.Witness(now), system);
    if (!SameButChangeTime(now, expected) || !HoldsWhatWasRead(file, judged)) ThrowChanged(path);
    detail::Digest digest;
    try {
        // Room first, so that a full disk usually fails before a byte changes.
        file.Reserve(content.size);
        WriteOverOldContent(file, copy.Copy(), content, expected.size, digest);
        file.Truncate(content.size);
        file.Sync();
    } catch (const WrittenMeanwhile& meanwhile) {
        copy.Keep();
        PutBackAroundTheirs(file, copy.Copy(), content, meanwhile.rewritten);
        ThrowWrittenDuringRewrite(path, copy.Path());
    } catch (...) {
        Undo(file, copy, path, expected);
        throw;
    }
    // Nothing kept another program from writing during the rewrite: what is
    // there now must be what was written, or the copy stays for the user.
    if (DigestOf(file, content.size) != digest.Value()) {
        copy.Keep();
        ThrowWrittenDuringRewrite(path, copy.Path());
    }
    copy.Done();
    FileOrigin written{file.Identity(), origin.viaSymlink, digest.Value()};
    RequireNameLeadsTo(path, target, written.identity, system);
    written.lostSetIdBits = (expected.mode & ~written.identity.mode & kSetIdBits) != 0;
    written.timesMayNotTell = detail::HasWholeSecondTimes(written.identity);
    return written;
}

// A save to a file that does not exist yet: a new file in its place.
void CreateDataFile(const fs::path& target, const SaveContent& content, os::FileSystem& system) {
    std::optional<OwnFile> temporary = CreateTemporary(target, system);
    if (!temporary) throw Failure(FailureKind::FolderTakesNoNewFile, target);
    os::File& file = temporary->File();
    system.GiveDefaultPermissions(file);
    WriteContent(file, content);
    file.Sync();
    file.Close();
    if (!system.Replace(temporary->Path(), target)) throw Failure(FailureKind::NotCreated, target);
    temporary->Keep();
    system.SyncFolder(FolderOf(target));
}

// Whether the file has no other hard link, as the identity checked counts
// them (where it counts none, the file is asked). The other names a mount
// gives the file are asked for once, just before the replace, which leaves
// such a file to be rewritten in place.
bool HasOneHardLink(os::File& file, const os::FileIdentity& identity) {
    return identity.links != 0 ? identity.links == 1 : file.LinkCount() == 1;
}

// SaveDataFile, but for running out of memory.
FileOrigin SaveWithin(const fs::path& path, const FileOrigin& origin, const SaveContent& content,
                      os::FileSystem& system, std::chrono::milliseconds lockWait) {
    const detail::SaveStart start =
        detail::BeginSave(path, origin, detail::Intent::Save, system, lockWait);
    os::File& file = *start.file;
    // A new file would split a hard-linked file from its other names.
    std::optional<FileOrigin> written;
    if (HasOneHardLink(file, start.expected))
        written =
            ReplaceByNewFile(file, path, start.target, origin, start.expected, content, system);
    if (!written) {
        // It writes through the open file, which the name must lead to.
        detail::RequireStillNamed(path, start, system);
        written = RewriteInPlace(file, path, start.target, origin, start.expected, content, system);
    }
    written->splitFromOtherNames = SplitByCopyUp(start.expected, start.beforeOpen);
    system.RemoveStaleTemporaries(FolderOf(start.target), kTemporaryPrefix);
    return *written;
}

}  // namespace

SaveContent JoinedContent(const Lines& lines) {
    return {lines.JoinedSize(), [&lines](const SaveContent::Sink& sink) {
                JoinInChunks(
                    lines.size(), [&](std::size_t i) { return lines[i]; }, sink);
            }};
}

namespace detail {

namespace {

// The file the load kept open and locked for this save, taken over. The
// load's last look at it, just after the read, is the one expected; the
// recovery copy nobody can have made since the load looked under the same
// lock.
std::optional<SaveStart> TakeOverHeld(const fs::path& path, const FileOrigin& origin,
                                      Intent intent) {
    if (origin.held == nullptr || origin.held->file == nullptr || origin.held->path != path)
        return std::nullopt;
    if (intent == Intent::Check || !origin.held->writable) {
        // Let go, to be opened and locked as any file is.
        origin.held->lock.reset();
        origin.held->file.reset();
        return std::nullopt;
    }
    SaveStart start;
    start.folder = std::move(origin.held->folder);
    start.target = path;
    start.file = std::move(origin.held->file);
    start.lock = std::move(origin.held->lock);
    start.expected = origin.identity;
    start.nameUnchecked = true;
    start.beforeOpen = origin.held->beforeOpen;
    return start;
}

}  // namespace

SaveStart BeginSave(const fs::path& path, const FileOrigin& origin, Intent intent,
                    os::FileSystem& system, std::chrono::milliseconds lockWait) {
    RequirePath(path);
    if (std::optional<SaveStart> held = TakeOverHeld(path, origin, intent)) return std::move(*held);
    SaveStart start;
    start.target = origin.viaSymlink ? system.Resolve(path) : path;
    start.folder = HoldFolderOf(start.target, system);
    start.file = OpenForSave(path, start.target, origin, intent, system);
    start.lock = system.LockForSave(*start.file, start.target, origin.identity, lockWait);
    // Checked once the lock is ours: the save we waited for may have
    // replaced the file.
    start.expected = RequireUnchanged(*start.file, path, start.target, origin, system);
    start.beforeOpen = origin.identity;
    RequireNoInterruptedRewrite(path, start.target, *start.file, start.expected, system);
    return start;
}

void RequireStillNamed(const fs::path& path, const SaveStart& start, os::FileSystem& system) {
    if (start.nameUnchecked) RequireNamed(path, start.target, start.expected, system);
}

}  // namespace detail

FileOrigin SaveDataFile(const fs::path& path, const FileOrigin& origin, const SaveContent& content,
                        os::FileSystem& system, std::chrono::milliseconds lockWait) {
    try {
        return SaveWithin(path, origin, content, system, lockWait);
    } catch (const std::bad_alloc&) {
        // The file is as it was, or its old content is in the recovery copy
        // the next open names.
        detail::ThrowOutOfMemory(Step::Write, path, content.size);
    }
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
