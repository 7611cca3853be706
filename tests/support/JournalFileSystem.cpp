/*
 * Notes each disk-changing step in a journal before or after passing it to the native system, and
 * throws in place of the step a test chose. Opened and created files come back wrapped in
 * JournalFile, whose changes call the same Take as the folder-level calls, so both kinds share one
 * ordered journal. Where a file is handed back to the system, Inner unwraps it first. The wrappers
 * refer to the JournalFileSystem, which must outlive them.
 */
#include "JournalFileSystem.h"

#include "correction/Failure.h"

namespace testing_support {
namespace {

namespace os = correction::os;

// name_ is the name the file was opened or created under. A later rename or exchange does not
// change it, so later entries still carry the old name.
class JournalFile final : public os::File {
public:
    JournalFile(std::unique_ptr<os::File> file, std::string name, JournalFileSystem& system)
        : inner(std::move(file)), name_(std::move(name)), system_(system) {}

    os::FileIdentity Identity() override { return inner->Identity(); }
    std::uint64_t LinkCount() override { return inner->LinkCount(); }
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override {
        return inner->ReadAt(offset, into, size);
    }
    void WriteAt(std::uint64_t offset, std::string_view bytes) override {
        // Taken before the write, so an injected failure leaves the file's bytes as they were.
        Take("WriteAt");
        inner->WriteAt(offset, bytes);
    }
    void Truncate(std::uint64_t size) override {
        Take("Truncate");
        inner->Truncate(size);
    }
    void Reserve(std::uint64_t size) override { inner->Reserve(size); }
    void Sync() override {
        Take("Sync");
        inner->Sync();
    }
    void SetWriteTime(const os::FileIdentity& identity) override {
        Take("SetWriteTime");
        inner->SetWriteTime(identity);
    }
    void Close() override { inner->Close(); }
    // Written down only where the file system keeps a mark.
    bool WriteMark(std::string_view mark) override {
        // The native call goes first because its answer decides whether there is an entry. A
        // failure injected here therefore comes after the mark was written.
        const bool marked = inner->WriteMark(mark);
        if (marked) Take("WriteMark");
        return marked;
    }
    std::optional<std::string> ReadMark() override { return inner->ReadMark(); }
    void RemoveMark() override {
        Take("RemoveMark");
        inner->RemoveMark();
    }

    std::unique_ptr<os::File> inner;

private:
    void Take(const char* step) { system_.Take(std::string(step) + " " + name_); }

    std::string name_;
    JournalFileSystem& system_;
};

// The cast is unchecked: the file must have come from Wrap, as those from OpenRegular,
// CreateUnique and CreateExclusive do.
os::File& Inner(os::File& file) {
    return *static_cast<JournalFile&>(file).inner;
}

// Only the last part of the path is kept, so entries do not depend on which temporary folder a
// test got.
std::string Named(std::string_view step, const std::filesystem::path& path) {
    return std::string(step) + " " + path.filename().string();
}

}  // namespace

void JournalFileSystem::Take(const std::string& step) {
    // First gives journal.size() when nothing matches, so counting is off until failAfter has been
    // written down. With failStep "Sync club.dat" and failAfter "Truncate club.dat", a sync before
    // the truncate leaves seen_ at 0; the first one after it makes seen_ 1 and fails.
    const bool counting = failAfter.empty() || First(failAfter) < journal.size();
    // The failing step throws before push_back, so it is missing from the journal. The test is for
    // equality: with failOccurrence 2 the first match passes, the second throws and a third passes
    // again.
    if (!failStep.empty() && counting && step.starts_with(failStep) && ++seen_ == failOccurrence)
        throw correction::Failure::Refused(correction::Step::Write, step, kInjectedCode);
    journal.push_back(step);
}

// seen_, failOccurrence and the journal are not reset, so arm a system that has not been used yet.
void Arm(JournalFileSystem& system, const LateFailure& failure) {
    system.failStep = failure.step;
    system.failAfter = failure.after;
    system.noExchange = failure.noExchange;
}

std::size_t JournalFileSystem::First(std::string_view step) const {
    for (std::size_t i = 0; i < journal.size(); ++i)
        if (journal[i].starts_with(step)) return i;
    return journal.size();
}

std::size_t JournalFileSystem::Last(std::string_view step) const {
    // i stays one ahead of the index tested, because an unsigned index counting down to 0 would
    // wrap around.
    for (std::size_t i = journal.size(); i > 0; --i)
        if (journal[i - 1].starts_with(step)) return i - 1;
    return journal.size();
}

std::unique_ptr<os::File> JournalFileSystem::Wrap(std::unique_ptr<File> file, const Path& path) {
    // Without this, a null file would become a wrapper that looks valid and has nothing inside.
    if (file == nullptr) return nullptr;
    return std::make_unique<JournalFile>(std::move(file), path.filename().string(), *this);
}

std::unique_ptr<os::File> JournalFileSystem::OpenRegular(const Path& path, os::Access access,
                                                         os::Links links) {
    return Wrap(Native().OpenRegular(path, access, links), path);
}

std::unique_ptr<os::File> JournalFileSystem::CreateUnique(const Path& folder,
                                                          std::string_view prefix,
                                                          const Path& standIn, Path& created) {
    auto file = Native().CreateUnique(folder, prefix, standIn, created);
    // The name is known only once the file exists, so a failure injected here leaves the new file
    // on disk; in CreateExclusive it leaves none.
    if (file != nullptr) Take(Named("CreateUnique", created));
    return Wrap(std::move(file), created);
}

std::unique_ptr<os::File> JournalFileSystem::CreateExclusive(const Path& path) {
    Take(Named("CreateExclusive", path));
    return Wrap(Native().CreateExclusive(path), path);
}

bool JournalFileSystem::CarryAttributes(File& from, File& to) {
    return Native().CarryAttributes(Inner(from), Inner(to));
}

void JournalFileSystem::GiveDefaultPermissions(File& file) {
    Native().GiveDefaultPermissions(Inner(file));
}

JournalFileSystem::Exchanged JournalFileSystem::Exchange(const Path& replacement,
                                                         const Path& target) {
    // Returns before Take, so there is no "Exchange" entry to fail; the rename row of
    // kLateFailures names "Replace" instead.
    if (noExchange) return Exchanged::NotSupported;
    Take(Named("Exchange", target));
    return Native().Exchange(replacement, target);
}

bool JournalFileSystem::Replace(const Path& replacement, const Path& target) {
    Take(Named("Replace", target));
    return Native().Replace(replacement, target);
}

bool JournalFileSystem::RenameNoReplace(const Path& from, const Path& to) {
    // Written down before the outcome is known, so a rename that returns false has an entry too.
    Take(Named("RenameNoReplace", to));
    return Native().RenameNoReplace(from, to);
}

void JournalFileSystem::Remove(const Path& path) {
    Take(Named("Remove", path));
    Native().Remove(path);
}

void JournalFileSystem::SyncFolder(const Path& folder) {
    // Pushed directly and not through Take, so a folder sync is never the injected failure and
    // does not raise seen_.
    journal.push_back("SyncFolder");
    Native().SyncFolder(folder);
}

void JournalFileSystem::RequireFolderSynced(const Path& folder) {
    journal.push_back("SyncFolder");
    Native().RequireFolderSynced(folder);
}

std::unique_ptr<os::SaveLock> JournalFileSystem::LockForSave(File& file, const Path& target,
                                                             const FileIdentity& identity,
                                                             std::chrono::milliseconds wait) {
    return Native().LockForSave(Inner(file), target, identity, wait);
}

}  // namespace testing_support
