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

fs::path CopyName(const fs::path& first, int n) {
    if (n == 0) return first;
    fs::path name = first;
    name.concat("-");
    return name.concat(std::to_string(n + 1));
}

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

}  // namespace

std::string RecordText(const CopyRecord& record) {
    return std::string(kRecordHeading) + Hex(record.token) + " " + std::to_string(record.file) +
           " " + std::to_string(record.bornSeconds) + " " + std::to_string(record.bornNanoseconds) +
           " " + (record.marked ? "1" : "0") + "\n";
}

std::optional<CopyRecord> ParseRecord(std::string_view text) {
    if (!text.starts_with(kRecordHeading)) return std::nullopt;
    text.remove_prefix(kRecordHeading.size());
    CopyRecord record;
    int marked = 0;
    if (!TakeNumber(text, record.token, ' ', 16) || !TakeNumber(text, record.file, ' ') ||
        !TakeNumber(text, record.bornSeconds, ' ') ||
        !TakeNumber(text, record.bornNanoseconds, ' ') || !TakeNumber(text, marked, '\n') ||
        !text.empty() || (marked != 0 && marked != 1))
        return std::nullopt;
    record.marked = marked == 1;
    return record;
}

[[noreturn]] void ThrowNoPlaceForRecoveryCopy(const std::filesystem::path& target) {
    throw Failure(FailureKind::NoPlaceForRecoveryCopy, target);
}

// Which file it was put on (a mark carried to another file by a copy of its
// attributes is not that file's), the token of its copy's record, and where
// that copy is.
std::string MarkFor(const os::FileIdentity& identity, std::uint64_t token,
                    const std::filesystem::path& copy) {
    return std::to_string(identity.file) + "-" + Hex(token) + "\n" + os::NameText(copy);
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
    std::filesystem::path copy;
};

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
    if (!TakeNumber(rest, number, '-') || number != identity.file ||
        !TakeNumber(rest, mark.token, '\n', 16))
        return std::nullopt;
    // Ours name the copy by an absolute path, and no path holds a NUL (one
    // would make the system look at what comes before it).
    if (rest.find('\0') != std::string_view::npos) return std::nullopt;
    mark.copy = std::filesystem::path(std::string(rest));
    if (!mark.copy.is_absolute()) return std::nullopt;
    for (int n = 0; n < kCopyNamesPerPlace; ++n)
        if (mark.copy.filename() == CopyName(firstName, n)) return mark;
    return std::nullopt;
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
    if (IsThisFilesCopy(ReadRecord(place, system), identity, mark)) ThrowInterrupted(path, place);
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

}  // namespace

std::vector<std::filesystem::path> RequireNoInterruptedRewrite(const std::filesystem::path& path,
                                                               const std::filesystem::path& target,
                                                               os::File& file,
                                                               const os::FileIdentity& identity,
                                                               os::FileSystem& system) {
    const auto places = RecoveryCopyPlaces(target, identity, system);
    const std::optional<std::string> text = file.ReadMark();
    RequireNoOlderVersionsCopy(path, places, text, identity, system);
    const std::optional<Mark> mark = MarkOf(text, identity, places.front().filename());
    std::vector<std::filesystem::path> earlier;
    // The copy the mark names, then each place's names in turn, up to the
    // first free one.
    if (mark) RequireNotBlockedBy(mark->copy, path, identity, mark, Unseen::Copy, system);
    for (const auto& place : places) {
        for (int n = 0; n < kCopyNamesPerPlace; ++n) {
            const std::filesystem::path name = CopyName(place, n);
            if (mark && name == mark->copy) continue;
            const Unseen unseen = place == places.front() ? Unseen::Fails : Unseen::Missing;
            const Found found = RequireNotBlockedBy(name, path, identity, mark, unseen, system);
            if (found == Found::Nothing) break;
            if (found == Found::EarlierCopy) earlier.push_back(name);
        }
    }
    return earlier;
}

}  // namespace detail
}  // namespace correction
