// Another user's folder swapped for a link to a private folder at each step
// of a load and a save, as a race run again and again would catch it: the
// save stays in the folder it walked to, and no byte of the private folder
// is written, nor copied out.
#include "correction/DataFile.h"
#include "correction/DataFolder.h"
#include "correction/Failure.h"
#include "correction/SafeSave.h"
#include "Files.h"
#include "ForwardingFileSystem.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using correction::Failure;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

constexpr uid_t kOther = 4242;
const std::string kPrivate = "1        Secret, Root      999\r\n";
const std::string kShared = "1        Jmith, Sohn       123\r\n";

// `shared` (the other user's) becomes their link to `private` at the
// `swapAt`th call through the seam, counted from 1 (0: never), and the
// folder again at the `backAt`th (0: never), as a user swapping it over and
// over would have it.
class SwappingFileSystem final : public testing_support::ForwardingFileSystem {
public:
    SwappingFileSystem(fs::path shared, fs::path aside) : shared_(shared), aside_(aside) {}

    void SwapAt(int swapAt, int backAt) {
        swapAt_ = swapAt;
        backAt_ = backAt;
        calls_ = 0;
    }
    bool Swapped() const { return swapped_; }

    // Each call through the seam is one step; defined first, as the
    // overrides below deduce their results from it.
    template <typename Call>
    auto Step(Call call) {
        ++calls_;
        if (calls_ == swapAt_) Swap();
        if (calls_ == backAt_) SwapBack();
        return call();
    }

    std::vector<Path> ListFolder(const Path& folder) override {
        return Step([&] { return Native().ListFolder(folder); });
    }
    void RequireListable(const Path& folder) override {
        Step([&] { Native().RequireListable(folder); });
    }
    EntryKind Inspect(const Path& path) override {
        return Step([&] { return Native().Inspect(path); });
    }
    Path Resolve(const Path& path) override {
        return Step([&] { return Native().Resolve(path); });
    }
    std::unique_ptr<File> OpenRegular(const Path& path, correction::os::Access access,
                                      correction::os::Links links) override {
        return Step([&] { return Native().OpenRegular(path, access, links); });
    }
    std::unique_ptr<File> CreateUnique(const Path& folder, std::string_view prefix,
                                       const Path& standIn, Path& created) override {
        return Step([&] { return Native().CreateUnique(folder, prefix, standIn, created); });
    }
    std::unique_ptr<File> CreateExclusive(const Path& path) override {
        return Step([&] { return Native().CreateExclusive(path); });
    }
    bool KeepsItsNames(const Path& folder) override {
        return Step([&] { return Native().KeepsItsNames(folder); });
    }
    bool CarryAttributes(File& from, File& to) override {
        return Step([&] { return Native().CarryAttributes(from, to); });
    }
    std::optional<std::string> ForeignOwner(const Path& path) override {
        return Step([&] { return Native().ForeignOwner(path); });
    }
    std::optional<FileIdentity> IdentityAt(const Path& path) override {
        return Step([&] { return Native().IdentityAt(path); });
    }
    Exchanged Exchange(const Path& replacement, const Path& target) override {
        return Step([&] { return Native().Exchange(replacement, target); });
    }
    bool Replace(const Path& replacement, const Path& target) override {
        return Step([&] { return Native().Replace(replacement, target); });
    }
    void Remove(const Path& path) override {
        Step([&] { Native().Remove(path); });
    }
    bool RestoreInterruptedReplace(const Path& target) override {
        return Step([&] { return Native().RestoreInterruptedReplace(target); });
    }
    std::optional<Path> BackupNotPutBack(const Path& target) override {
        return Step([&] { return Native().BackupNotPutBack(target); });
    }
    void RemoveStaleTemporaries(const Path& folder, std::string_view prefix) override {
        Step([&] { Native().RemoveStaleTemporaries(folder, prefix); });
    }
    void SyncFolder(const Path& folder) override {
        Step([&] { Native().SyncFolder(folder); });
    }
    std::shared_ptr<HeldFolder> HoldFolder(const Path& folder, const Path& standIn) override {
        return Step([&] { return Native().HoldFolder(folder, standIn); });
    }
    std::optional<Mount> MountOf(const Path& path) override {
        return Step([&] { return Native().MountOf(path); });
    }

private:
    void Swap() {
        fs::rename(shared_, aside_);
        fs::create_symlink("private", shared_);
        if (::lchown(shared_.c_str(), kOther, kOther) != 0) throw std::runtime_error("lchown");
        swapped_ = true;
    }
    void SwapBack() {
        fs::remove(shared_);
        fs::rename(aside_, shared_);
    }

    fs::path shared_;
    fs::path aside_;
    int swapAt_ = 0;
    int backAt_ = 0;
    int calls_ = 0;
    bool swapped_ = false;
};

// Every regular file below `folder` and what it holds.
std::vector<std::pair<fs::path, std::string>> FilesBelow(const fs::path& folder) {
    std::vector<std::pair<fs::path, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (fs::is_regular_file(fs::symlink_status(entry.path())))
            files.emplace_back(entry.path(), ReadBytes(entry.path()));
    return files;
}

struct timespec ChangedAt(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("stat " + path.string());
    return info.st_ctim;
}

// A name only the private folder holds.
const fs::path kPrivateOnly = "payroll.dat";

// Runs a load and save of `file` through the system, starting the swaps
// `swapAt` and `backAt` as it sees fit.
using Run = std::function<void(const fs::path& file, SwappingFileSystem&, int swapAt, int backAt)>;

// Whether the swap came at all: false once the run has fewer steps.
bool ExpectPrivateFolderUntouched(const Run& run, int swapAt, int backAt) {
    SCOPED_TRACE("swapped at call " + std::to_string(swapAt) + ", back at " +
                 std::to_string(backAt));
    const testing_support::TempFolder root;
    const fs::path shared = root.path() / "shared";
    const fs::path secret = root.path() / "private";
    fs::create_directory(shared);
    fs::create_directory(secret);
    root.Write("private/club.dat", kPrivate);
    root.Write("private" / kPrivateOnly, kPrivate);
    const fs::path file = root.Write("shared/club.dat", kShared);
    if (::chown(shared.c_str(), kOther, kOther) != 0) throw std::runtime_error("chown");
    const struct timespec before[] = {ChangedAt(secret), ChangedAt(secret / "club.dat")};
    const std::string otherBefore = ReadBytes(secret / kPrivateOnly);
    SwappingFileSystem system(shared, root.path() / "aside");
    try {
        run(file, system, swapAt, backAt);
    } catch (const Failure&) {
        // Refusing is fine; writing in the private folder is not.
    }
    EXPECT_EQ(FilesBelow(secret).size(), 2u);
    EXPECT_EQ(ReadBytes(secret / "club.dat"), kPrivate);
    EXPECT_EQ(ReadBytes(secret / kPrivateOnly), otherBefore);
    // A name made and removed again, or the file's attributes touched.
    const struct timespec after[] = {ChangedAt(secret), ChangedAt(secret / "club.dat")};
    for (int i : {0, 1})
        EXPECT_TRUE(after[i].tv_sec == before[i].tv_sec && after[i].tv_nsec == before[i].tv_nsec)
            << (i == 0 ? "the private folder" : "the private file") << " was changed";
    for (const auto& [path, bytes] : FilesBelow(root.path())) {
        if (path.parent_path() == secret) continue;
        EXPECT_EQ(bytes.find("Secret"), std::string::npos) << path;
    }
    return system.Swapped();
}

// Swapped for a link at each step, and back one to three steps later or never.
void ExpectPrivateFolderUntouchedAtEveryStep(const Run& run) {
    for (int swapAt = 1;; ++swapAt) {
        for (int later : {1, 2, 3, 0}) {
            if (!ExpectPrivateFolderUntouched(run, swapAt, later == 0 ? 0 : swapAt + later)) return;
        }
    }
}

class FolderSwap : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link of another user's";
    }
};

TEST_F(FolderSwap, WindowSaveStaysInTheFolderItWalkedTo) {
    ExpectPrivateFolderUntouchedAtEveryStep([](const fs::path& file, SwappingFileSystem& system,
                                               int swapAt, int backAt) {
        const auto loaded = correction::LoadDataFile(file, system);
        system.SwapAt(swapAt, backAt);
        correction::SaveDataFile(file, loaded.origin, correction::JoinedContent(loaded.lines),
                                 system, std::chrono::milliseconds(100));
    });
}

TEST_F(FolderSwap, FixKeepsTheFolderFromReadToSave) {
    ExpectPrivateFolderUntouchedAtEveryStep([](const fs::path& file, SwappingFileSystem& system,
                                               int swapAt, int backAt) {
        system.SwapAt(swapAt, backAt);
        const auto loaded = correction::LoadDataFileToSave(file, system);
        correction::SaveDataFile(file, loaded.origin, correction::JoinedContent(loaded.lines),
                                 system, std::chrono::milliseconds(100));
    });
}

// As fix does with a folder it is given: held, listed, and each file
// listed loaded and saved through the same hold. No private name is listed.
TEST_F(FolderSwap, FolderListedThroughTheHoldItsFilesAreSavedIn) {
    ExpectPrivateFolderUntouchedAtEveryStep([](const fs::path& file, SwappingFileSystem& system,
                                               int swapAt, int backAt) {
        const fs::path folder = file.parent_path();
        system.SwapAt(swapAt, backAt);
        const auto held = system.HoldFolder(folder, folder);
        system.RequireListable(folder);
        const auto names = correction::ListDataFiles(folder, system, nullptr);
        EXPECT_EQ(names, std::vector<fs::path>{file.filename()});
        for (const fs::path& name : names) {
            const auto loaded = correction::LoadDataFileToSave(folder / name, system);
            correction::SaveDataFile(folder / name, loaded.origin,
                                     correction::JoinedContent(loaded.lines), system,
                                     std::chrono::milliseconds(100));
        }
    });
}

// The other user's own folder holds a link to a file in their folder that
// they swap, over and over, for a link to a private folder: the link is
// theirs to make there, so it is followed, but only to the file the walk
// resolved it to; never through a link swapped in since. Raced, so run
// often enough that the old by-path open was caught every time.
TEST_F(FolderSwap, LinkInTheLastPartIsFollowedOnlyToWhereTheWalkResolvedIt) {
    const testing_support::TempFolder root;
    const fs::path shared = root.path() / "shared";
    const fs::path theirs = root.path() / "theirs";
    for (const fs::path& folder : {shared, theirs, root.path() / "private"})
        fs::create_directory(folder);
    root.Write("private/club.dat", kPrivate);
    root.Write("shared/club.dat", kShared);
    const fs::path link = theirs / "club.dat";
    fs::create_symlink(shared / "club.dat", link);
    for (const fs::path& path : {shared, theirs})
        ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0);
    ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
    // Made and given away before it is swapped in, as that user's own link.
    const fs::path staged = root.path() / "staged";
    const fs::path aside = root.path() / "aside";
    fs::create_directory_symlink("private", staged);
    ASSERT_EQ(::lchown(staged.c_str(), kOther, kOther), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (root.path() / "private" / "club.dat").c_str(),
                                  IN_OPEN | IN_ACCESS),
              0);
    std::atomic<bool> stop = false;
    std::thread swapping([&] {
        while (!stop) {
            fs::rename(shared, aside);
            fs::rename(staged, shared);
            fs::rename(shared, staged);
            fs::rename(aside, shared);
        }
    });
    for (int run = 0; run < 2000; ++run) {
        try {
            correction::LoadDataFile(link, correction::os::NativeFileSystem());
        } catch (const Failure&) {  // refused: fine
        }
    }
    stop = true;
    swapping.join();
    char event[sizeof(inotify_event) + NAME_MAX + 1];
    EXPECT_LT(::read(watch, event, sizeof event), 0) << "the private file was opened";
    ::close(watch);
    EXPECT_EQ(ReadBytes(root.path() / "private" / "club.dat"), kPrivate);
}

}  // namespace
