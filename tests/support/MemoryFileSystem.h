// A file system held in memory behind the seam, for the fuzz targets and
// the tests that need saves by the thousand: regular files with hard links,
// folders, marks, one-step exchanges and renames, and times that move on
// with every write. Nothing fails unless a test makes it; no other program
// ever touches a file.
#pragma once

#include "correction/os/FileSystem.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class MemoryFileSystem : public correction::os::FileSystem {
public:
    using Path = std::filesystem::path;

    MemoryFileSystem();

    // Above 0: no read gives more bytes than this, wherever it is, as some
    // network file systems do.
    std::size_t largestRead = 0;

    // Creates or replaces the file at `path` (its folder too) with `bytes`.
    void Put(const Path& path, std::string_view bytes);
    // Gives the file at `existing` the further name `name`.
    void Link(const Path& existing, const Path& name);
    // Another program's write of as many bytes as the file holds, within
    // one tick of the clock that stamps files: its times do not move.
    void Scribble(const Path& path, std::string_view bytes);
    // The bytes of the file at `path`; throws std::out_of_range when none.
    std::string Bytes(const Path& path) const;
    // Every file's name, in order.
    std::vector<Path> Names() const;

    correction::os::EntryKind Inspect(const Path& path) override;
    std::vector<Path> ListFolder(const Path& folder) override;
    void RequireListable(const Path& folder) override;
    Path Resolve(const Path& path) override { return path; }
    std::unique_ptr<correction::os::File> OpenRegular(const Path& path,
                                                      correction::os::Access access,
                                                      correction::os::Links links) override;
    std::unique_ptr<correction::os::File> CreateUnique(const Path& folder, std::string_view prefix,
                                                       const Path& standIn, Path& created) override;
    std::unique_ptr<correction::os::File> CreateExclusive(const Path& path) override;
    void CreateFolders(const Path& path) override;
    bool KeepsItsNames(const Path&) override { return false; }
    bool CarryAttributes(correction::os::File&, correction::os::File&) override { return true; }
    std::optional<std::string> ForeignOwner(const Path&) override { return std::nullopt; }
    void GiveDefaultPermissions(correction::os::File&) override {}
    std::optional<correction::os::FileIdentity> IdentityAt(const Path& path) override;
    Exchanged Exchange(const Path& replacement, const Path& target) override;
    bool Replace(const Path& replacement, const Path& target) override;
    bool RenameNoReplace(const Path& from, const Path& to) override;
    void Remove(const Path& path) override;
    bool RestoreInterruptedReplace(const Path&) override { return false; }
    bool HasInterruptedReplace(const Path&) override { return false; }
    std::optional<Path> BackupNotPutBack(const Path&) override { return std::nullopt; }
    void RemoveStaleTemporaries(const Path&, std::string_view) override {}
    void SyncFolder(const Path&) override {}
    std::unique_ptr<correction::os::SaveLock> LockForSave(correction::os::File&, const Path&,
                                                          const correction::os::FileIdentity&,
                                                          std::chrono::milliseconds) override;
    std::optional<Mount> MountOf(const Path&) override { return std::nullopt; }
    Path StateFolder() override { return "state"; }
    // The clock files are stamped by: the program's and the file system's agree.
    std::chrono::system_clock::time_point Now() override {
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(clock_)));
    }

    struct Node;

private:
    std::shared_ptr<Node> NewNode();
    std::shared_ptr<Node> At(const Path& path) const;

    std::map<Path, std::shared_ptr<Node>> files_;
    std::set<Path> folders_;
    std::uint64_t nextFile_ = 1;
    std::int64_t clock_;  // nanoseconds: every change of a file moves it on
};

}  // namespace testing_support
