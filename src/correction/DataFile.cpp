#include "correction/DataFile.h"

#include "correction/DataFileDetail.h"
#include "correction/JoinInChunks.h"
#include "correction/RecoveryCopy.h"

#include <algorithm>
#include <new>

namespace correction {
namespace {

namespace fs = std::filesystem;

using detail::RequirePath;

[[noreturn]] void ChangedWhileRead(const fs::path& path) {
    // Lines of a file that another program was writing meanwhile would,
    // once saved, drop what it wrote.
    throw Failure(FailureKind::ChangedWhileRead, path);
}

// `digest`, if any, takes in every byte read. Room for a byte more than the
// file had: the last read asks past its end, and a short one that ends
// there shows the end without a read of its own; a full one, that the file
// grew. A read short elsewhere is read on from.
Lines ReadLines(os::File& file, const os::FileIdentity& identity, const fs::path& path,
                detail::Digest* digest, LineObserver* observer) {
    LinesBuilder builder(identity.size + 1, observer, digest);
    std::uint64_t offset = 0;
    while (builder.SpaceSize() > 0) {
        const std::size_t wanted = std::min(builder.SpaceSize(), kChunkSize);
        const std::size_t count = file.ReadAt(offset, builder.Space(), wanted);
        if (count == 0) break;
        builder.Commit(count);
        offset += count;
        if (count < wanted && offset == identity.size) break;
    }
    // Not left to the save's own looks: a load that no save follows (a
    // dry run, a file with nothing to correct) must not report on bytes
    // torn by another program's write either.
    if (offset != identity.size || file.Identity() != identity) ChangedWhileRead(path);
    return builder.Finish();
}

}  // namespace

namespace detail {

bool PutBackInterruptedReplace(const fs::path& path, os::FileSystem& system) {
    if (system.RestoreInterruptedReplace(path)) return true;
    if (const auto backup = system.BackupNotPutBack(path)) {
        Failure failure(FailureKind::BackupNotPutBack, path);
        failure.other = *backup;
        throw failure;
    }
    return false;
}

void RequirePath(const std::filesystem::path& path) {
    if (path.empty()) throw Failure(FailureKind::NoFileOpen);
}

void ThrowOutOfMemory(Step doing, const std::filesystem::path& path, std::uint64_t size) {
    Failure failure(FailureKind::NotEnoughMemory, path);
    failure.step = doing;
    failure.size = size;
    throw failure;
}

bool TimesMayNotTell(const os::FileIdentity& identity,
                     std::chrono::system_clock::time_point readFrom) {
    using namespace std::chrono;
    // A latest time in second 100 is in doubt while the read began in second 101 or earlier (102 >
    // 101), and no longer from second 102 on.
    if (HasWholeSecondTimes(identity)) {
        const auto latest = std::max(identity.writeSeconds, identity.changeSeconds);
        return seconds(latest + 2) > duration_cast<seconds>(readFrom.time_since_epoch());
    }
    const auto at = [](std::int64_t s, std::int64_t ns) { return seconds(s) + nanoseconds(ns); };
    const auto latest = std::max(at(identity.writeSeconds, identity.writeNanoseconds),
                                 at(identity.changeSeconds, identity.changeNanoseconds));
    // The kernel stamps files from a clock that moves in ticks of a few ms.
    return latest + milliseconds(50) > readFrom.time_since_epoch();
}

bool HasWholeSecondTimes(const os::FileIdentity& identity) {
    // A finer file system can give two zeros by chance; that only widens the margin from 50
    // milliseconds to two seconds.
    return identity.writeNanoseconds == 0 && identity.changeNanoseconds == 0;
}

}  // namespace detail

std::vector<std::string> SplitDataText(std::string_view bytes) {
    return Lines::FromText(bytes).TakeStrings();
}

std::string JoinDataText(const std::vector<std::string>& lines) {
    // Sizes are summed first so that the text is allocated once: "ab" and an empty line need 4 + 2
    // = 6 bytes.
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + kLineEnd.size();
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) text.append(line).append(kLineEnd);
    return text;
}

namespace {

// The load once the file is open, with `identity`: `target` is its path
// with symlinks resolved, `readFrom` when the load began.
LoadedDataFile ReadOpenFile(const fs::path& path, const fs::path& target, os::File& file,
                            const os::FileIdentity& identity, bool viaSymlink,
                            std::chrono::system_clock::time_point readFrom, os::FileSystem& system,
                            LineObserver* observer, DigestTaken taken) {
    LoadedDataFile loaded;
    loaded.origin.viaSymlink = viaSymlink;
    loaded.origin.identity = identity;
    loaded.origin.earlierCopies =
        detail::RequireNoInterruptedRewrite(path, target, file, loaded.origin.identity, system);
    loaded.origin.timesMayNotTell = detail::TimesMayNotTell(loaded.origin.identity, readFrom);
    loaded.origin.readAt = readFrom;
    try {
        loaded.origin.digestLeftToSave =
            taken == DigestTaken::WhenSaveNeeds && !loaded.origin.timesMayNotTell;
        detail::Digest digest;
        loaded.lines = ReadLines(file, loaded.origin.identity, path,
                                 loaded.origin.digestLeftToSave ? nullptr : &digest, observer);
        if (!loaded.origin.digestLeftToSave) loaded.origin.digest = digest.Value();
    } catch (const std::bad_alloc&) {
        detail::ThrowOutOfMemory(Step::Read, path, loaded.origin.identity.size);
    }
    return loaded;
}

// The file at `path`, itself no symlink, open for writing (for reading only
// where that would copy it up) and locked, or nothing when either cannot be
// had at once; `identity` is the file's as opened (the read that follows
// checks it still is).
std::shared_ptr<detail::HeldFile> HoldForSave(const fs::path& path, os::FileSystem& system,
                                              os::FileIdentity& identity) {
    auto held = std::make_shared<detail::HeldFile>();
    held->path = path;
    try {
        held->folder = detail::HoldFolderOf(path, system);
        held->writable = !system.CopiesUpOnWrite(path);
        held->file = system.OpenRegularAsNamed(
            path, held->writable ? os::Access::ReadWrite : os::Access::Read, os::Links::DoNotFollow,
            held->beforeOpen);
        identity = held->file->Identity();
        held->lock = system.LockForSave(*held->file, path, identity, std::chrono::milliseconds(0));
    } catch (const Failure&) {
        return nullptr;
    }
    return held;
}

}  // namespace

LoadedDataFile LoadDataFile(const fs::path& path, os::FileSystem& system, LineObserver* observer,
                            DigestTaken taken) {
    RequirePath(path);
    const auto readFrom = system.Now();
    const auto folder = detail::HoldFolderOf(path, system);
    const os::EntryKind kind = system.Inspect(path);
    const bool viaSymlink = kind == os::EntryKind::Symlink;
    if (kind == os::EntryKind::Missing) detail::PutBackInterruptedReplace(path, system);
    // A symlink is followed only if it was there when we looked.
    const auto file = system.OpenRegular(path, os::Access::Read,
                                         viaSymlink ? os::Links::Follow : os::Links::DoNotFollow);
    const fs::path target = viaSymlink ? system.Resolve(path) : path;
    try {
        return ReadOpenFile(path, target, *file, file->Identity(), viaSymlink, readFrom, system,
                            observer, taken);
    } catch (const Failure& failure) {
        if (failure.kind != FailureKind::RecoveryCopyPresent) throw;
    }
    // A copy beside a file that another save holds is that save's own, not
    // one a crash left: telling the user to compare and delete it could lose
    // what that save still needs. Once it is done, the file is looked at
    // again.
    const auto underway = system.LockForSave(*file, target, file->Identity(), os::kSaveLockWait);
    return ReadOpenFile(path, target, *file, file->Identity(), viaSymlink, readFrom, system,
                        observer, taken);
}

LoadedDataFile LoadDataFileToSave(const fs::path& path, os::FileSystem& system,
                                  LineObserver* observer, DigestTaken taken) {
    RequirePath(path);
    const auto readFrom = system.Now();
    // Whatever keeps the file from being held is met again, and told, by
    // the plain load.
    os::FileIdentity identity;
    std::shared_ptr<detail::HeldFile> held = HoldForSave(path, system, identity);
    if (held == nullptr) return LoadDataFile(path, system, observer, taken);
    LoadedDataFile loaded =
        ReadOpenFile(path, path, *held->file, identity, false, readFrom, system, observer, taken);
    loaded.origin.held = std::move(held);
    return loaded;
}

std::vector<std::string> ReadDataFile(const fs::path& path) {
    return std::move(LoadDataFile(path).lines).TakeStrings();
}

}  // namespace correction
