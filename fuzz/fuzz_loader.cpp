// Fuzzes loading a data file through the file system seam, from a file in
// memory that hands its bytes over in pieces of random sizes, so that every
// place a line ending can fall between two reads is tried. The lines must
// be those of one whole read, with the digest of the whole; a file that
// changes while it is read, or has a recovery copy beside it, must give
// that error and nothing else.
//
// Input layout:
//   byte 0       bits 0-1: the file as it is read: 0 as it said when opened;
//                1 one byte longer than it said (it grew); 2 one byte shorter
//                (it shrank); 3 rewritten meanwhile (a new write time)
//                bit 2: a recovery copy lies beside it
//                bit 3: it was opened through a symlink
//   byte 1       the most bytes one read hands over (0: all it is asked for)
//   byte 2       the seed of the sizes of the reads
//   the rest     the bytes of the file as it was opened

#include "FuzzCheck.h"
#include "correction/DataFile.h"
#include "correction/DataFileDetail.h"
#include "correction/RecoveryCopy.h"
#include "correction/SafeSave.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace os = correction::os;

using fuzz_check::Check;
using fuzz_check::Fail;
using fuzz_check::RunChecks;

enum class Change { None, Grew, Shrank, Rewritten };

struct Scenario {
    Change change = Change::None;
    bool recoveryCopy = false;
    std::optional<std::string> mark;  // on the file, as a rewrite in place leaves it
    bool viaSymlink = false;
    std::size_t largestRead = 0;  // 0: no limit
    std::uint32_t seed = 0;
    std::string bytes;  // as the file was when opened
};

const fs::path kPath = "folder/names.dat";
const fs::path kTarget = "elsewhere/names.dat";

// The absolute path a mark gives for its copy: after the first line, up to
// a NUL, after which a path within the file system may follow.
std::string_view NamedCopy(std::string_view mark) {
    const std::string_view named = mark.substr(mark.find('\n') + 1);
    return named.substr(0, named.find('\0'));
}

// Whether `copy` is a name a mark may give a copy of this file by.
bool NamesACopy(const fs::path& copy) {
    if (copy.filename() != "tullor-recovery-42") return false;
    return std::none_of(copy.begin(), copy.end(),
                        [](const fs::path& part) { return part == ".."; });
}

// Whether the mark is one of a rewrite in place of this very file (its
// number, a token of up to 16 hex digits), naming a copy by a name a copy of
// it may have, absolute, and, after a NUL, within its file system: only
// such a mark blocks the file.
bool BlockingMark(const Scenario& scenario) {
    constexpr std::string_view kKey = "42-";
    if (!scenario.mark || !scenario.mark->starts_with(kKey)) return false;
    const std::string_view mark = *scenario.mark;
    const std::size_t end = mark.find('\n');
    if (end == std::string_view::npos || end == kKey.size() || end - kKey.size() > 16) return false;
    for (const char digit : mark.substr(kKey.size(), end - kKey.size()))
        if (!std::isxdigit(static_cast<unsigned char>(digit))) return false;
    const std::string_view named = NamedCopy(mark);
    const fs::path copy{std::string(named)};
    if (!copy.is_absolute() || !NamesACopy(copy)) return false;
    const std::size_t within = end + 1 + named.size();
    if (within == mark.size()) return true;
    const std::string_view rest = mark.substr(within + 1);
    const fs::path place{std::string(rest)};
    return rest.find('\0') == std::string_view::npos && place.is_relative() && NamesACopy(place);
}

class MemoryFile final : public os::File {
public:
    explicit MemoryFile(const Scenario& scenario) : scenario_(scenario), now_(scenario.bytes) {
        opened_.volume = 7;
        opened_.file = 42;
        opened_.size = scenario.bytes.size();
        opened_.writeSeconds = 1'700'000'000;
        if (scenario.change == Change::Grew) now_.push_back('x');
        if (scenario.change == Change::Shrank && !now_.empty()) now_.pop_back();
        rng_ = scenario.seed * 2654435761u + 1u;
    }

    os::FileIdentity Identity() override {
        // The first look is at the open; a rewrite shows by the second.
        os::FileIdentity identity = opened_;
        if (looks_++ > 0) {
            identity.size = now_.size();
            if (scenario_.change == Change::Rewritten) ++identity.writeNanoseconds;
        }
        return identity;
    }

    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override {
        if (offset >= now_.size()) return 0;
        std::size_t count = std::min<std::size_t>(size, now_.size() - offset);
        if (scenario_.largestRead > 0)
            count = std::min(count, 1 + NextRandom() % scenario_.largestRead);
        std::memcpy(into, now_.data() + offset, count);
        return count;
    }

    std::uint64_t LinkCount() override { Fail("loading asked for the link count"); }
    void WriteAt(std::uint64_t, std::string_view) override { Fail("loading wrote"); }
    void Truncate(std::uint64_t) override { Fail("loading truncated"); }
    void Reserve(std::uint64_t) override { Fail("loading reserved room"); }
    void Sync() override { Fail("loading synced"); }
    void SetWriteTime(const os::FileIdentity&) override { Fail("loading set a write time"); }
    void Close() override {}
    bool WriteMark(std::string_view) override { Fail("loading wrote a mark"); }
    std::optional<std::string> ReadMark() override { return scenario_.mark; }
    void RemoveMark() override { Fail("loading removed a mark"); }

private:
    // xorshift: the same sizes for the same input, so a finding replays.
    std::uint32_t NextRandom() {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 17;
        rng_ ^= rng_ << 5;
        return rng_;
    }

    const Scenario& scenario_;
    std::string now_;
    os::FileIdentity opened_;
    int looks_ = 0;
    std::uint32_t rng_ = 1;
};

class MemoryFileSystem final : public os::FileSystem {
public:
    explicit MemoryFileSystem(const Scenario& scenario) : scenario_(scenario) {}

    os::EntryKind Inspect(const fs::path& path) override {
        if (path == kPath)
            return scenario_.viaSymlink ? os::EntryKind::Symlink : os::EntryKind::Regular;
        // The copy a mark of this file's names is there, with no record
        // beside it; anything else looked at is a place for a recovery copy.
        if (path.native().ends_with(".record")) return os::EntryKind::Missing;
        if (BlockingMark(scenario_) && NamedCopy(*scenario_.mark) == path.native())
            return os::EntryKind::Regular;
        return scenario_.recoveryCopy ? os::EntryKind::Regular : os::EntryKind::Missing;
    }

    std::vector<fs::path> ListFolder(const fs::path&) override { Fail("loading listed a folder"); }
    void RequireListable(const fs::path&) override { Fail("loading listed a folder"); }

    fs::path Resolve(const fs::path& path) override {
        Check(path == kPath, "resolved a path that was not loaded");
        return scenario_.viaSymlink ? kTarget : kPath;
    }

    std::unique_ptr<os::File> OpenRegular(const fs::path& path, os::Access access,
                                          os::Links links) override {
        Check(path == kPath, "opened a path that was not loaded");
        Check(access == os::Access::Read, "loading opened for writing");
        Check((links == os::Links::Follow) == scenario_.viaSymlink,
              "followed a symlink that was not there, or not one that was");
        return std::make_unique<MemoryFile>(scenario_);
    }

    std::unique_ptr<os::File> CreateUnique(const fs::path&, std::string_view, const fs::path&,
                                           fs::path&) override {
        Fail("loading created a file");
    }
    std::unique_ptr<os::File> CreateExclusive(const fs::path&) override {
        Fail("loading created a file");
    }
    void CreateFolders(const fs::path&) override { Fail("loading created a folder"); }
    bool KeepsItsNames(const fs::path&) override { Fail("loading asked about a folder's names"); }
    bool CarryAttributes(os::File&, os::File&) override { Fail("loading carried attributes"); }
    // A recovery copy there is one of the user's saves.
    std::optional<std::string> ForeignOwner(const fs::path&) override { return std::nullopt; }
    void GiveDefaultPermissions(os::File&) override { Fail("loading set permissions"); }
    // A copy is a file of its own.
    std::optional<os::FileIdentity> IdentityAt(const fs::path&) override {
        return os::FileIdentity{.volume = 7, .file = 43};
    }
    Exchanged Exchange(const fs::path&, const fs::path&) override { Fail("loading swapped files"); }
    bool Replace(const fs::path&, const fs::path&) override { Fail("loading replaced a file"); }
    bool RenameNoReplace(const fs::path&, const fs::path&) override {
        Fail("loading renamed a file");
    }
    void Remove(const fs::path&) override { Fail("loading removed a file"); }
    bool RestoreInterruptedReplace(const fs::path&) override {
        Fail("restored a replace of a file that is there");
    }
    bool HasInterruptedReplace(const fs::path&) override { return false; }
    std::optional<fs::path> BackupNotPutBack(const fs::path&) override { return std::nullopt; }
    void RemoveStaleTemporaries(const fs::path&, std::string_view) override {
        Fail("loading removed temporaries");
    }
    void SyncFolder(const fs::path&) override { Fail("loading synced a folder"); }
    // No other save holds the file: a load that found a copy, and waits for
    // the save it may belong to, has the lock at once and looks again.
    std::unique_ptr<os::SaveLock> LockForSave(os::File&, const fs::path&, const os::FileIdentity&,
                                              std::chrono::milliseconds) override {
        return std::make_unique<os::SaveLock>();
    }
    // Where a mark's copy lies now is known by its absolute path only.
    std::optional<Mount> MountOf(const fs::path&) override { return std::nullopt; }
    fs::path StateFolder() override { return "state"; }
    std::chrono::system_clock::time_point Now() override {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'100));
    }

private:
    const Scenario& scenario_;
};

Scenario ReadScenario(const std::uint8_t* data, std::size_t size) {
    Scenario scenario;
    const auto byte = [&](std::size_t i) { return i < size ? data[i] : std::uint8_t{0}; };
    scenario.change = static_cast<Change>(byte(0) & 3u);
    scenario.recoveryCopy = (byte(0) & 4u) != 0;
    scenario.viaSymlink = (byte(0) & 8u) != 0;
    scenario.largestRead = byte(1);
    scenario.seed = byte(2);
    std::size_t header = std::min<std::size_t>(3, size);
    if ((byte(0) & 16u) != 0 && size > 4) {
        // A mark of any bytes, its length in the next byte.
        const std::size_t length = std::min<std::size_t>(byte(3), size - 4);
        scenario.mark.emplace(reinterpret_cast<const char*>(data) + 4, length);
        header = 4 + length;
    }
    scenario.bytes.assign(reinterpret_cast<const char*>(data) + header, size - header);
    return scenario;
}

// What the save of these lines writes, gathered from its pieces.
std::string SavedBytes(const correction::Lines& lines) {
    const correction::SaveContent content = correction::JoinedContent(lines);
    std::string bytes;
    content.produce([&](std::string_view piece) { bytes.append(piece); });
    Check(bytes.size() == content.size, "the save's pieces differ from its announced size");
    return bytes;
}

void CheckLoaded(const Scenario& scenario, const correction::LoadedDataFile& loaded) {
    const std::vector<std::string> whole = correction::SplitDataText(scenario.bytes);
    Check(loaded.lines.ToStrings() == whole, "lines read in pieces differ from one whole read");
    std::size_t longest = 0;
    for (const std::string& line : whole) longest = std::max(longest, line.size());
    Check(loaded.lines.LongestLine() == longest, "the longest line read in pieces is wrong");
    Check(loaded.origin.viaSymlink == scenario.viaSymlink, "origin has the wrong symlink flag");
    Check(loaded.origin.identity.size == scenario.bytes.size(), "origin has the wrong size");
    correction::detail::Digest digest;
    digest.Add(scenario.bytes);
    Check(loaded.origin.digest == digest.Value(),
          "the digest of the pieces differs from the whole's");
    Check(SavedBytes(loaded.lines) == correction::JoinDataText(whole),
          "the save's pieces differ from the joined lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scenario scenario = ReadScenario(data, size);
    // Growing or shrinking an empty file by one byte is not both possible.
    const bool changed = scenario.change == Change::Rewritten || scenario.change == Change::Grew ||
                         (scenario.change == Change::Shrank && !scenario.bytes.empty());
    MemoryFileSystem system(scenario);
    RunChecks([&] {
        try {
            const correction::LoadedDataFile loaded = correction::LoadDataFile(kPath, system);
            Check(!changed && !scenario.recoveryCopy && !BlockingMark(scenario),
                  "loaded a file it should have refused");
            CheckLoaded(scenario, loaded);
        } catch (const correction::Failure& failure) {
            using correction::FailureKind;
            // With copies at the places too (an earlier version's name
            // among them, which is looked at first), any of them is named.
            if (scenario.recoveryCopy) {
                Check(failure.kind == FailureKind::RecoveryCopyPresent,
                      "refused without naming the recovery copy");
            } else if (BlockingMark(scenario)) {
                Check(failure.kind == FailureKind::RecoveryCopyPresent &&
                          failure.other.native() == NamedCopy(*scenario.mark),
                      "refused for a mark without naming the copy it names");
            } else {
                Check(changed, "refused a file that did not change");
                Check(failure.kind == FailureKind::ChangedWhileRead,
                      "refused a changed file as the wrong kind of failure");
            }
            Check(failure.file == kPath, "the failure does not name the file");
        }
    });
    return 0;
}
