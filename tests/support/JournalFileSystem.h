// The native file system, writing down every step that changes something
// on disk together with the name of the file it changes ("WriteAt
// club.dat", "Sync .tullor-save-Ab12", "Exchange club.dat"), and failing
// the step a test names: for the order of a save's steps, and for failures
// that come late, once the new content was produced.
#pragma once

#include "ForwardingFileSystem.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class JournalFileSystem : public ForwardingFileSystem {
public:
    // The system code of an injected failure: none a system gives.
    static constexpr correction::SystemCode kInjectedCode = 0xFA17;
    std::vector<std::string> journal;
    // The step to fail: the `failOccurrence`-th whose journal entry starts
    // with `failStep` throws a Failure (kInjectedCode) instead of being taken; none when
    // empty.
    std::string failStep;
    int failOccurrence = 1;
    // When set, only steps after the first entry starting with this count.
    std::string failAfter;
    // A system without the one-step exchange, so that a save renames.
    bool noExchange = false;

    // Where in the journal the first (or last) entry starting with `step`
    // is; the journal's size when there is none.
    std::size_t First(std::string_view step) const;
    std::size_t Last(std::string_view step) const;

    std::unique_ptr<File> OpenRegular(const Path& path, correction::os::Access access,
                                      correction::os::Links links) override;
    std::unique_ptr<File> CreateUnique(const Path& folder, std::string_view prefix,
                                       const Path& standIn, Path& created) override;
    std::unique_ptr<File> CreateExclusive(const Path& path) override;
    bool CarryAttributes(File& from, File& to) override;
    void GiveDefaultPermissions(File& file) override;
    Exchanged Exchange(const Path& replacement, const Path& target) override;
    bool Replace(const Path& replacement, const Path& target) override;
    bool RenameNoReplace(const Path& from, const Path& to) override;
    void Remove(const Path& path) override;
    void SyncFolder(const Path& folder) override;
    void RequireFolderSynced(const Path& folder) override;
    std::unique_ptr<correction::os::SaveLock> LockForSave(File& file, const Path& target,
                                                          const FileIdentity& identity,
                                                          std::chrono::milliseconds wait) override;

    // Writes the step down, or throws if it is the one to fail.
    void Take(const std::string& step);

private:
    std::unique_ptr<File> Wrap(std::unique_ptr<File> file, const Path& path);
    int seen_ = 0;  // steps so far that start with failStep
};

// A save failing once the new content was produced: where the working list
// already holds the corrected bytes, which must be taken back. `inPlace`:
// the file has a second name, so that it is rewritten in place.
struct LateFailure {
    const char* label;
    bool inPlace;
    bool noExchange;
    const char* step;
    const char* after = "";
};
inline constexpr LateFailure kLateFailures[] = {
    {"the exchange", false, false, "Exchange"},
    {"the rename", false, true, "Replace"},
    {"the new file's sync", false, false, "Sync .tullor-save-"},
    {"a write in place", true, false, "WriteAt club.dat"},
    {"the end of a rewrite in place", true, false, "Truncate club.dat"},
    {"the last sync in place", true, false, "Sync club.dat", "Truncate club.dat"},
};

// `system` armed to fail as `failure` says.
void Arm(JournalFileSystem& system, const LateFailure& failure);

}  // namespace testing_support
