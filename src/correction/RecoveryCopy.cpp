// The recovery copy of a rewrite in place, its record, and the guard they
// set up.
#include "correction/RecoveryCopy.h"

#include "correction/DataFileDetail.h"
#include "correction/os/Names.h"

#include <charconv>
#include <optional>

namespace correction {

namespace fs = std::filesystem;

std::vector<fs::path> RecoveryCopyPlaces(const fs::path& target, const os::FileIdentity& identity,
                                         os::FileSystem& system) {
    const std::string name = "tullor-recovery-" + std::to_string(identity.file);
    std::vector<fs::path> places{detail::FolderOf(target) / name};
    if (const fs::path own = system.StateFolder(); !own.empty()) places.push_back(own / name);
    return places;
}

namespace detail {

fs::path RecordOf(const fs::path& copy) {
    fs::path record = copy;
    return record.concat(".record");
}

namespace {

constexpr std::string_view kRecordHeading = "tullor-names recovery record\n";

std::string Hex(std::uint64_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    return std::string(digits, end);
}

// Reads one number of `base` from the front of `text`, then one `separator`.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& value, char separator, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end == text.data() + text.size() || *end != separator) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

// "2", the mark yet to be set, is newer than the other two: a record of an
// earlier version saying "0" may have been left by a rewrite that went on
// without a mark, and so does one of this version's.
const char* MarkedText(const CopyRecord& record) {
    if (record.markPending) return "2";
    return record.marked ? "1" : "0";
}

}  // namespace

std::string RecordText(const CopyRecord& record) {
    return std::string(kRecordHeading) + Hex(record.token) + " " + std::to_string(record.file) +
           " " + std::to_string(record.bornSeconds) + " " + std::to_string(record.bornNanoseconds) +
           " " + MarkedText(record) + "\n";
}

std::optional<CopyRecord> ParseRecord(std::string_view text) {
    if (!text.starts_with(kRecordHeading)) return std::nullopt;
    text.remove_prefix(kRecordHeading.size());
    CopyRecord record;
    int marked = 0;
    if (!TakeNumber(text, record.token, ' ', 16) || !TakeNumber(text, record.file, ' ') ||
        !TakeNumber(text, record.bornSeconds, ' ') ||
        !TakeNumber(text, record.bornNanoseconds, ' ') || !TakeNumber(text, marked, '\n') ||
        !text.empty() || marked < 0 || marked > 2)
        return std::nullopt;
    record.marked = marked == 1;
    record.markPending = marked == 2;
    return record;
}

[[noreturn]] void ThrowNoPlaceForRecoveryCopy(const std::filesystem::path& target) {
    throw Failure(FailureKind::NoPlaceForRecoveryCopy, target);
}

// Which file it was put on, by its number and, where the system gives one,
// its birth time (a mark carried to another file by a copy of its
// attributes is not that file's, even where the other file system gave the
// copy the same number), the token of its copy's record, and where that
// copy is; no path holds a NUL, so one parts the two paths.
std::string MarkFor(const os::FileIdentity& identity, std::uint64_t token,
                    const std::filesystem::path& copy,
                    const std::optional<std::filesystem::path>& withinFileSystem) {
    // Appended part by part: GCC 12 takes `"text" + std::string&&` for an
    // overlapping copy (a false -Wrestrict) once it is inlined here.
    std::string mark = std::to_string(identity.file);
    mark.append("-").append(Hex(token));
    if (identity.bornSeconds != 0)
        mark.append(" ")
            .append(std::to_string(identity.bornSeconds))
            .append(" ")
            .append(std::to_string(identity.bornNanoseconds));
    mark.append("\n").append(os::NameText(copy));
    if (withinFileSystem) mark.append(1, '\0').append(os::NameText(*withinFileSystem));
    return mark;
}

std::optional<fs::path> PathWithinFileSystem(const fs::path& path, os::FileSystem& system) {
    const auto mount = system.MountOf(path);
    if (!mount) return std::nullopt;
    const fs::path shown = path.lexically_relative(mount->point);
    if (shown.empty() || *shown.begin() == "..") return std::nullopt;
    return (mount->root / shown).lexically_normal().relative_path();
}

namespace {

// A failure about the data file `path` and what lies at `place`.
Failure AboutCopy(FailureKind kind, const std::filesystem::path& path,
                  const std::filesystem::path& place) {
    Failure failure(kind, path);
    failure.other = place;
    return failure;
}

[[noreturn]] void ThrowInterrupted(const std::filesystem::path& path,
                                   const std::filesystem::path& copy) {
    throw AboutCopy(FailureKind::RecoveryCopyPresent, path, copy);
}

struct Mark {
    std::uint64_t token = 0;
    std::filesystem::path copy;  // absolute, as it was when the file was marked
    std::optional<std::filesystem::path> withinFileSystem;
};

// Whether `copy`, a path a mark gives, names a copy of this file: the first
// name of a copy, with no step up out of the folders it names.
bool NamesACopy(const std::filesystem::path& copy, const std::filesystem::path& firstName) {
    if (copy.filename() != firstName) return false;
    for (const auto& part : copy)
        if (part == "..") return false;
    return true;
}

// The token of a mark that names the file's birth time, when that is the
// birth time of this file or the system gives none for it.
bool TakeBornOf(std::string_view& rest, std::uint64_t& token, const os::FileIdentity& identity) {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    if (!TakeNumber(rest, token, ' ', 16) || !TakeNumber(rest, seconds, ' ') ||
        !TakeNumber(rest, nanoseconds, '\n'))
        return false;
    return identity.bornSeconds == 0 ||
           (seconds == identity.bornSeconds && nanoseconds == identity.bornNanoseconds);
}

// The file's mark, when it is this file's and names a copy by a name a copy
// of this file may have. Only someone who may write the file can mark it,
// and they could write the file itself; the name keeps a crafted mark from
// passing any other file off as a copy.
std::optional<Mark> MarkOf(const std::optional<std::string>& text, const os::FileIdentity& identity,
                           const std::filesystem::path& firstName) {
    if (!text) return std::nullopt;
    std::string_view rest = *text;
    std::uint64_t number = 0;
    Mark mark;
    if (!TakeNumber(rest, number, '-') || number != identity.file) return std::nullopt;
    // Marks of earlier versions name no birth time.
    if (!TakeNumber(rest, mark.token, '\n', 16) && !TakeBornOf(rest, mark.token, identity))
        return std::nullopt;
    // No path holds a NUL (one would make the system look at what comes
    // before it): one parts the absolute path from the one within the file
    // system, and there is no other.
    const std::size_t parting = rest.find('\0');
    mark.copy = std::filesystem::path(std::string(rest.substr(0, parting)));
    if (!mark.copy.is_absolute() || !NamesACopy(mark.copy, firstName)) return std::nullopt;
    if (parting == std::string_view::npos) return mark;
    const std::string_view within = rest.substr(parting + 1);
    mark.withinFileSystem = std::filesystem::path(std::string(within));
    if (within.find('\0') != std::string_view::npos || !mark.withinFileSystem->is_relative() ||
        !NamesACopy(*mark.withinFileSystem, firstName))
        return std::nullopt;
    return mark;
}

// Where the copy a mark names lies within the file system of the file at
// `target`, seen through the mount that file is seen through now.
std::optional<std::filesystem::path> ThroughFilesMount(const std::filesystem::path& within,
                                                       const std::filesystem::path& target,
                                                       os::FileSystem& system) {
    const auto mount = system.MountOf(std::filesystem::absolute(target));
    if (!mount) return std::nullopt;
    const std::filesystem::path shown =
        (mount->root.root_path() / within).lexically_relative(mount->root);
    if (shown.empty() || *shown.begin() == "..") return std::nullopt;
    return mount->point / shown;
}

// The record beside `copy`, when it is there, a file this user's saves made,
// and one of ours.
std::optional<CopyRecord> ReadRecord(const std::filesystem::path& copy, os::FileSystem& system) {
    const std::filesystem::path record = RecordOf(copy);
    try {
        if (system.Inspect(record) != os::EntryKind::Regular || system.ForeignOwner(record))
            return std::nullopt;
        const auto file = system.OpenRegular(record, os::Access::Read, os::Links::DoNotFollow);
        std::string text(256, '\0');
        text.resize(file->ReadAt(0, text.data(), text.size()));
        return ParseRecord(text);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// Whether the copy whose record this is holds the old content of this very
// file. Without a record nothing says otherwise.
bool IsThisFilesCopy(const std::optional<CopyRecord>& record, const os::FileIdentity& identity,
                     const std::optional<Mark>& mark) {
    if (!record) return true;
    if (record->file != identity.file) return false;
    if (record->marked) return mark && mark->token == record->token;
    const bool bothBorn = record->bornSeconds != 0 && identity.bornSeconds != 0;
    return !bothBorn || (record->bornSeconds == identity.bornSeconds &&
                         record->bornNanoseconds == identity.bornNanoseconds);
}

// Whether the rewrite the copy was made for stopped before its first byte:
// the record says whether the file was marked before that byte, and the
// file carries no mark of ours.
bool NeverBegun(const std::optional<CopyRecord>& record, const std::optional<Mark>& mark) {
    return record && record->markPending && !mark;
}

// What a place that cannot be looked at counts as: the file's own folder
// must be looked into; a state folder we cannot look into cannot hold a copy
// of ours; the copy a mark of this file's names is there.
enum class Unseen { Fails, Missing, Copy };

enum class Found { Nothing, NoCopy, EarlierCopy };

// Throws when `place` holds what blocks the file: a copy of its own, or
// something a save never leaves there. Says what else is there.
Found RequireNotBlockedBy(const std::filesystem::path& place, const std::filesystem::path& path,
                          const os::FileIdentity& identity, const std::optional<Mark>& mark,
                          Unseen unseen, os::FileSystem& system) {
    os::EntryKind kind = os::EntryKind::Missing;
    try {
        kind = system.Inspect(place);
    } catch (const Failure&) {
        if (unseen == Unseen::Fails) throw;
        if (unseen == Unseen::Copy) ThrowInterrupted(path, place);
    }
    if (kind == os::EntryKind::Missing) return Found::Nothing;
    // A save only ever leaves a regular file there, of the saving user's
    // own; anything else was put there by someone, and must not be copied
    // over the file.
    if (kind != os::EntryKind::Regular) throw AboutCopy(FailureKind::NotACopyInTheWay, path, place);
    // The data file itself under that name (a hard link) is no copy.
    if (const auto at = system.IdentityAt(place);
        at && at->volume == identity.volume && at->file == identity.file)
        return Found::NoCopy;
    if (const auto owner = system.ForeignOwner(place)) {
        Failure foreign = AboutCopy(FailureKind::ForeignCopy, path, place);
        foreign.owner = *owner;
        throw foreign;
    }
    const std::optional<CopyRecord> record = ReadRecord(place, system);
    if (NeverBegun(record, mark)) return Found::EarlierCopy;
    if (IsThisFilesCopy(record, identity, mark)) ThrowInterrupted(path, place);
    return Found::EarlierCopy;
}

// Versions before this one named a copy by the file system's id and the
// file's number, with no record, and marked the file "<id>-<number>" and
// the copy's path: a crash of one of them left the only complete old
// content there, which blocks the file as a copy of this version does.
void RequireNoOlderVersionsCopy(const std::filesystem::path& path,
                                const std::vector<std::filesystem::path>& places,
                                const std::optional<std::string>& mark,
                                const os::FileIdentity& identity, os::FileSystem& system) {
    const std::string key = std::to_string(identity.volume) + "-" + std::to_string(identity.file);
    const std::string name = "tullor-recovery-" + key;
    std::vector<std::filesystem::path> copies;
    for (const auto& place : places) copies.push_back(place.parent_path() / name);
    if (mark && mark->starts_with(key + "\n") && mark->find('\0') == std::string::npos) {
        const std::filesystem::path named(mark->substr(key.size() + 1));
        if (named.is_absolute() && named.filename() == name) copies.push_back(named);
    }
    for (const auto& copy : copies) {
        bool there = false;
        try {
            there = system.Inspect(copy) == os::EntryKind::Regular && !system.ForeignOwner(copy);
        } catch (const Failure&) {  // a folder we cannot look into holds none of ours
        }
        if (there) ThrowInterrupted(path, copy);
    }
}

bool IsFolder(const std::filesystem::path& path, os::FileSystem& system) {
    try {
        return system.Inspect(path) == os::EntryKind::Folder;
    } catch (const Failure&) {
        return false;
    }
}

// Throws where the copy the mark names is there, or may be: where it lies
// now (through the file's mount), or where it was when the file was marked.
// It counts as removed only where a folder it names is there without it.
void RequireNoCopyTheMarkNames(const std::filesystem::path& path,
                               const std::filesystem::path& target, const Mark& mark,
                               const os::FileIdentity& identity, os::FileSystem& system) {
    std::vector<std::filesystem::path> names;
    if (mark.withinFileSystem)
        if (auto now = ThroughFilesMount(*mark.withinFileSystem, target, system))
            names.push_back(std::move(*now));
    // Where the copy is on another file system, its path is the only name.
    if (!mark.withinFileSystem || names.empty()) names.push_back(mark.copy);
    bool folderSeen = false;
    for (const auto& name : names) {
        RequireNotBlockedBy(name, path, identity, mark, Unseen::Copy, system);
        folderSeen = folderSeen || IsFolder(FolderOf(name), system);
    }
    if (!folderSeen) ThrowInterrupted(path, mark.copy);
}

// The places a copy of the file may lie in now: the state folder only where
// it is there (the first copy put there makes it), so that one look stands
// for the names both forms give a copy there.
std::vector<std::filesystem::path> PlacesThere(const std::filesystem::path& target,
                                               const os::FileIdentity& identity,
                                               os::FileSystem& system) {
    std::vector<std::filesystem::path> places = RecoveryCopyPlaces(target, identity, system);
    if (places.size() < 2) return places;
    try {
        if (system.Inspect(FolderOf(places.back())) == os::EntryKind::Missing) places.pop_back();
    } catch (const Failure&) {  // its names are looked at, as they would be
    }
    return places;
}

}  // namespace

std::vector<std::filesystem::path> RequireNoInterruptedRewrite(const std::filesystem::path& path,
                                                               const std::filesystem::path& target,
                                                               os::File& file,
                                                               const os::FileIdentity& identity,
                                                               os::FileSystem& system) {
    // Every place is looked at by name, also where the file system keeps
    // marks and the file has none: a save stopped after its copy and before
    // the mark left a copy that blocks the file though it is whole, a mark
    // too long for the file system was left out, and earlier versions set
    // none at first. A listing kept for a while would miss a copy a save
    // stopped since then left.
    const auto places = PlacesThere(target, identity, system);
    const std::optional<std::string> text = file.ReadMark();
    RequireNoOlderVersionsCopy(path, places, text, identity, system);
    const std::optional<Mark> mark = MarkOf(text, identity, places.front().filename());
    if (mark) RequireNoCopyTheMarkNames(path, target, *mark, identity, system);
    // Then each place in turn; a copy found there by the mark already blocked.
    std::vector<std::filesystem::path> earlier;
    for (const auto& place : places) {
        if (mark && place == mark->copy) continue;
        const Unseen unseen = place == places.front() ? Unseen::Fails : Unseen::Missing;
        if (RequireNotBlockedBy(place, path, identity, mark, unseen, system) == Found::EarlierCopy)
            earlier.push_back(place);
    }
    return earlier;
}

}  // namespace detail
}  // namespace correction
