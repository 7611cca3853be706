// The recovery copy of a rewrite in place, and the guard it sets up.
#include "correction/RecoveryCopy.h"

#include "correction/DataFileDetail.h"
#include "correction/os/Names.h"

#include <optional>

namespace correction {

namespace fs = std::filesystem;

std::vector<fs::path> RecoveryCopyPlaces(const fs::path& target, const os::FileIdentity& identity,
                                         os::FileSystem& system) {
    // Named by file system and inode: unique to the file, the same after a
    // remount, short whatever its name.
    const std::string name = "tullor-recovery-" + detail::FileKey(identity);
    std::vector<fs::path> places{detail::FolderOf(target) / name};
    if (const fs::path own = system.StateFolder(); !own.empty()) places.push_back(own / name);
    return places;
}

namespace detail {

std::string FileKey(const os::FileIdentity& identity) {
    return std::to_string(identity.volume) + "-" + std::to_string(identity.file);
}

[[noreturn]] void ThrowNoPlaceForRecoveryCopy(const std::filesystem::path& target) {
    throw Failure(FailureKind::NoPlaceForRecoveryCopy, target);
}

// What the mark on a file being rewritten in place says: which file it was
// put on (a mark carried to another file by a copy of its attributes is not
// that file's) and where its recovery copy is.
std::string MarkFor(const os::FileIdentity& identity, const std::filesystem::path& copy) {
    return FileKey(identity) + "\n" + os::NameText(copy);
}

namespace {

// A failure about the data file `path` and what lies at `place`.
Failure AboutCopy(FailureKind kind, const std::filesystem::path& path,
                  const std::filesystem::path& place) {
    Failure failure(kind, path);
    failure.other = place;
    return failure;
}

// The copy the file's mark names, when the mark is this file's and names a
// regular file of a recovery copy's name (one that cannot even be looked at
// counts as there). Only someone who may write the file can mark it, and
// they could write the file itself; the name keeps a crafted mark from
// passing any other file off as a copy.
std::optional<std::filesystem::path> CopyNamedByMark(os::File& file,
                                                     const os::FileIdentity& identity,
                                                     const std::filesystem::path& expectedName,
                                                     os::FileSystem& system) {
    const std::optional<std::string> mark = file.ReadMark();
    if (!mark) return std::nullopt;
    const std::string key = FileKey(identity) + "\n";
    if (!mark->starts_with(key)) return std::nullopt;
    // Ours name the copy by an absolute path, and no path holds a NUL (one
    // would make the system look at what comes before it).
    const std::string named = mark->substr(key.size());
    if (named.find('\0') != std::string::npos) return std::nullopt;
    const std::filesystem::path copy(named);
    if (!copy.is_absolute() || copy.filename() != expectedName) return std::nullopt;
    try {
        if (system.Inspect(copy) != os::EntryKind::Regular) return std::nullopt;
    } catch (const Failure&) {
    }
    return copy;
}

}  // namespace

void RequireNoInterruptedRewrite(const std::filesystem::path& path,
                                 const std::filesystem::path& target, os::File& file,
                                 const os::FileIdentity& identity, os::FileSystem& system) {
    auto places = RecoveryCopyPlaces(target, identity, system);
    const std::filesystem::path besideTheFile = places.front();
    const auto marked = CopyNamedByMark(file, identity, besideTheFile.filename(), system);
    if (marked) places.insert(places.begin(), *marked);
    for (const auto& place : places) {
        os::EntryKind kind = os::EntryKind::Missing;
        try {
            kind = system.Inspect(place);
        } catch (const Failure&) {
            // A state folder we cannot look into cannot hold a copy of ours;
            // the file's own folder must be looked into.
            if (place == besideTheFile) throw;
        }
        if (kind == os::EntryKind::Missing) continue;
        // A save only ever leaves a regular file there, of the saving
        // user's own; anything else was put there by someone, and must not
        // be copied over the file.
        if (kind != os::EntryKind::Regular)
            throw AboutCopy(FailureKind::NotACopyInTheWay, path, place);
        // The data file itself under that name (a hard link) is no copy.
        if (const auto at = system.IdentityAt(place);
            at && at->volume == identity.volume && at->file == identity.file)
            continue;
        if (const auto owner = system.ForeignOwner(place)) {
            Failure foreign = AboutCopy(FailureKind::ForeignCopy, path, place);
            foreign.owner = *owner;
            throw foreign;
        }
        throw AboutCopy(FailureKind::RecoveryCopyPresent, path, place);
    }
}

}  // namespace detail
}  // namespace correction
