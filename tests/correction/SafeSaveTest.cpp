// Saves under attack: a file changed or swapped after it was read, a crash
// or an error at every step of a save, attributes that must survive, a bind
// mount, a device behind a symlink.
#include "correction/CorrectionPass.h"
#include "correction/DataFolder.h"
#include "correction/RecoveryCopy.h"
#include "correction/SafeSave.h"
#include "correction/SaveCheck.h"

#include "DataLines.h"
#include "FailureOf.h"
#include "Files.h"
#include "ForwardingFileSystem.h"
#include "MemoryFileSystem.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using correction::Failure;
using correction::FailureKind;
using correction::FileOrigin;
using correction::Lines;
using correction::LoadDataFile;
using correction::LoadDataFileToSave;
using correction::LoadedDataFile;
using correction::SaveDataFile;
namespace os = correction::os;

// ---- helpers ---------------------------------------------------------------

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// Which file a name leads to now (the inode; the file index on Windows).
std::uint64_t FileNumber(const fs::path& path) {
    return os::NativeFileSystem()
        .OpenRegular(path, os::Access::Read, os::Links::Follow)
        ->Identity()
        .file;
}

// The failure `action` throws, if any.
std::optional<Failure> ErrorOf(const std::function<void()>& action) {
    return testing_support::FailureOf(action);
}

using testing_support::FactsOf;
using testing_support::FailureFacts;
using testing_support::KindOf;

// Whether `failure` is of `kind`.
bool Is(const std::optional<Failure>& failure, FailureKind kind) {
    return failure && failure->kind == kind;
}

// The native file system with faults on demand: every step that changes
// something on disk is counted, and the k-th can fail or end the process
// there as a crash would. It can also refuse what a real system sometimes
// refuses, and it records which files were opened.
class FaultyFileSystem final : public testing_support::ForwardingFileSystem {
public:
    // OutOfMemory: the k-th step, if it is a write, finds no memory for
    // its buffer.
    enum class Fault { None, Fail, Kill, OutOfMemory };
    static constexpr int kKilled = 77;
    // The code of an injected failure: none the system gives.
    static constexpr correction::SystemCode kInjectedCode = 0xFA17;
    static Failure Injected() {
        return Failure::Refused(correction::Step::Write, "injected", kInjectedCode);
    }

    Fault fault = Fault::None;
    int faultAt = 0;
    int steps = 0;
    std::set<fs::path> refuseNewFilesIn;
    bool refuseReplace = false;
    bool refuseExchange = false;  // a file system without the exchange
    bool refuseAttributes = false;
    fs::path stateFolder;
    std::vector<fs::path> opened;
    bool coarseTimes = false;       // a file system that keeps whole seconds only
    fs::path unreadable;            // a folder whose entries cannot be looked at
    bool noMarks = false;           // a file system that keeps no user attributes
    bool folderSyncFails = false;   // a folder's names cannot be made durable (EIO)
    bool noBirthTimes = false;      // one that gives no birth time
    std::uint64_t volumeShift = 0;  // the file system mounted again under another id
    // Where the one file system every file is on is mounted (a disk that
    // comes back at another place), or that the system cannot say; the
    // system's own mounts when neither is set.
    fs::path mountPoint;
    bool mountUnknown = false;
    // Files (by their real number) given another, as one the file system
    // reuses, or as an overlay's copy-up gives.
    std::map<std::uint64_t, std::uint64_t> renumbered;
    // How far the program's clock runs ahead of the file system's.
    std::chrono::seconds clockAhead{0};
    // The state folder on a file system of its own, which stamps files by
    // the program's clock.
    bool stateFolderOnTheProgramsClock = false;
    // Another program, given each step's name just before the step, as if
    // it had been scheduled right then.
    std::function<void(std::string_view step)> beforeStep;

    // `canFail`: false for a step whose failures the system does not report.
    void Step(std::string_view name, bool canFail = true) {
        if (beforeStep) beforeStep(name);
        if (++steps != faultAt) return;
        if (fault == Fault::Kill) std::_Exit(kKilled);
        if (fault == Fault::Fail && canFail) throw Injected();
        if (fault == Fault::OutOfMemory && name == "WriteAt") {
            outOfMemory = true;
            throw std::bad_alloc();
        }
    }
    bool outOfMemory = false;  // OutOfMemory struck

    class FaultyFile final : public os::File {
    public:
        FaultyFile(std::unique_ptr<os::File> file, fs::path path, FaultyFileSystem& system)
            : inner(std::move(file)), path_(std::move(path)), system_(system) {}
        os::FileIdentity Identity() override { return system_.Seen(inner->Identity(), path_); }
        std::uint64_t LinkCount() override { return inner->LinkCount(); }
        std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override {
            return inner->ReadAt(offset, into, size);
        }
        // A step before the write and one halfway, so that a fault can
        // leave a write half done, as a crash does.
        void WriteAt(std::uint64_t offset, std::string_view bytes) override {
            system_.Step("WriteAt");
            const std::size_t half = bytes.size() / 2;
            inner->WriteAt(offset, bytes.substr(0, half));
            system_.Step("WriteAt half");
            inner->WriteAt(offset + half, bytes.substr(half));
        }
        void Truncate(std::uint64_t size) override {
            system_.Step("Truncate");
            inner->Truncate(size);
        }
        void Reserve(std::uint64_t size) override {
            system_.Step("Reserve");
            inner->Reserve(size);
        }
        void Sync() override {
            system_.Step("Sync");
            inner->Sync();
        }
        void SetWriteTime(const os::FileIdentity& identity) override {
            system_.Step("SetWriteTime");
            inner->SetWriteTime(identity);
        }
        void Close() override { inner->Close(); }
        bool WriteMark(std::string_view mark) override {
            system_.Step("WriteMark");
            return !system_.noMarks && inner->WriteMark(mark);
        }
        std::optional<std::string> ReadMark() override {
            if (system_.noMarks) return std::nullopt;
            return inner->ReadMark();
        }
        void RemoveMark() override {
            system_.Step("RemoveMark");
            inner->RemoveMark();
        }

        std::unique_ptr<os::File> inner;

    private:
        fs::path path_;
        FaultyFileSystem& system_;
    };

    os::EntryKind Inspect(const fs::path& path) override {
        if (!unreadable.empty() && path.parent_path() == unreadable)
            throw Failure::Refused(correction::Step::Examine, path, EACCES);
        return Native().Inspect(path);
    }
    std::unique_ptr<os::File> OpenRegular(const fs::path& path, os::Access access,
                                          os::Links links) override {
        opened.push_back(path);
        return Wrap(Native().OpenRegular(path, access, links), path);
    }
    std::unique_ptr<os::File> CreateUnique(const fs::path& folder, std::string_view prefix,
                                           const fs::path& standIn, fs::path& created) override {
        if (refuseNewFilesIn.count(folder) != 0) return nullptr;
        Step("CreateUnique");
        auto file = Native().CreateUnique(folder, prefix, standIn, created);
        return Wrap(std::move(file), created);
    }
    std::unique_ptr<os::File> CreateExclusive(const fs::path& path) override {
        if (refuseNewFilesIn.count(path.parent_path()) != 0) return nullptr;
        Step("CreateExclusive");
        return Wrap(Native().CreateExclusive(path), path);
    }
    void CreateFolders(const fs::path& path) override {
        Step("CreateFolders");
        Native().CreateFolders(path);
    }
    bool CarryAttributes(os::File& from, os::File& to) override {
        Step("CarryAttributes");
        return !refuseAttributes && Native().CarryAttributes(*Inner(from), *Inner(to));
    }
    void GiveDefaultPermissions(os::File& file) override {
        Step("GiveDefaultPermissions");
        Native().GiveDefaultPermissions(*Inner(file));
    }
    std::optional<os::FileIdentity> IdentityAt(const fs::path& path) override {
        auto identity = Native().IdentityAt(path);
        if (identity) identity = Seen(*identity, path);
        return identity;
    }

    // The identity of the file at `path` as this file system keeps it.
    os::FileIdentity Seen(os::FileIdentity identity, const fs::path& path) const {
        identity.volume += volumeShift;
        const fs::path inStateFolder = path.lexically_relative(stateFolder);
        if (stateFolderOnTheProgramsClock && !inStateFolder.empty() &&
            *inStateFolder.begin() != "..") {
            ++identity.volume;
            identity.writeSeconds += clockAhead.count();
            identity.changeSeconds += clockAhead.count();
        }
        if (const auto number = renumbered.find(identity.file); number != renumbered.end())
            identity.file = number->second;
        if (noBirthTimes) identity.bornSeconds = identity.bornNanoseconds = 0;
        if (coarseTimes) {
            identity.writeNanoseconds = 0;
            identity.changeSeconds = identity.writeSeconds;
            identity.changeNanoseconds = 0;
        }
        return identity;
    }
    Exchanged Exchange(const fs::path& replacement, const fs::path& target) override {
        Step("Exchange");
        if (refuseReplace) return Exchanged::NotByName;
        if (refuseExchange) return Exchanged::NotSupported;
        return Native().Exchange(replacement, target);
    }
    bool Replace(const fs::path& replacement, const fs::path& target) override {
        Step("Replace");
        return !refuseReplace && Native().Replace(replacement, target);
    }
    bool RenameNoReplace(const fs::path& from, const fs::path& to) override {
        Step("RenameNoReplace");
        return Native().RenameNoReplace(from, to);
    }
    void Remove(const fs::path& path) override {
        Step("Remove");
        Native().Remove(path);
    }
    void SyncFolder(const fs::path& folder) override {
        Step("SyncFolder", /*canFail=*/false);
        Native().SyncFolder(folder);
    }
    void RequireFolderSynced(const fs::path& folder) override {
        Step("RequireFolderSynced");
        if (folderSyncFails) throw Injected();
        Native().RequireFolderSynced(folder);
    }
    std::unique_ptr<os::SaveLock> LockForSave(os::File& file, const fs::path& target,
                                              const os::FileIdentity& identity,
                                              std::chrono::milliseconds wait) override {
        return Native().LockForSave(*Inner(file), target, identity, wait);
    }
    std::optional<Mount> MountOf(const fs::path& path) override {
        if (mountUnknown) return std::nullopt;
        if (!mountPoint.empty()) return Mount{mountPoint, "/"};
        return Native().MountOf(path);
    }
    fs::path StateFolder() override { return stateFolder; }
    std::chrono::system_clock::time_point Now() override { return Native().Now() + clockAhead; }

private:
    std::unique_ptr<os::File> Wrap(std::unique_ptr<os::File> file, const fs::path& path) {
        if (file == nullptr) return nullptr;
        return std::make_unique<FaultyFile>(std::move(file), path, *this);
    }
    static os::File* Inner(os::File& file) { return static_cast<FaultyFile&>(file).inner.get(); }
};

const std::string kOld = "old first\r\nold second\r\nold third\r\n";
const std::string kNew = "new first\r\nnew second, a little longer than before\r\n";

// A fresh data folder and state folder, removed however the test ends.
class SaveTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        do root_ = fs::temp_directory_path() / ("tullor-test-" + std::to_string(random()));
        while (!fs::create_directory(root_));
        folder_ = root_ / "data";
        system_.stateFolder = root_ / "state" / "tullor-names";
        fs::create_directory(folder_);
        file_ = folder_ / "club.dat";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    correction::SaveContent Content(const std::string& text) {
        content_ = Lines::FromText(text);
        return correction::JoinedContent(content_);
    }
    FileOrigin Save(const fs::path& path, const FileOrigin& origin, const std::string& text,
                    std::chrono::milliseconds lockWait = os::kSaveLockWait) {
        return SaveDataFile(path, origin, Content(text), system_, lockWait);
    }
#ifndef _WIN32
    // Saves kNew over what `origin` read in a forked child that ends, as a
    // crash would, just before a rewrite in place gives the file its new
    // size; gives whether it ended there.
    bool SaveKilledBeforeTruncate(const fs::path& path, const FileOrigin& origin) {
        const pid_t child = ::fork();
        if (child < 0) return false;
        if (child == 0) {
            system_.beforeStep = [](std::string_view step) {
                if (step == "Truncate") std::_Exit(FaultyFileSystem::kKilled);
            };
            ErrorOf([&] { Save(path, origin, kNew); });
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == FaultyFileSystem::kKilled;
    }
#endif

public:  // for the scenario tables' steps
    fs::path root_;
    fs::path folder_;
    fs::path file_;
    FaultyFileSystem system_;
    Lines content_;
};

// ---- a changed or swapped file is never written ----------------------------

TEST_F(SaveTest, FileChangedOrSwappedSinceItWasReadIsNeverWritten) {
    struct Case {
        const char* label;
        bool loadThroughLink;                  // club.dat is a link to real.dat at load
        std::function<void(SaveTest&)> after;  // what happens on disk after the load
        FailureKind kind;
    };
    const auto outside = [](SaveTest& t) { return t.root_ / "outside.txt"; };
    const Case cases[] = {
        {"another program appended a record", false,
         [](SaveTest& t) { std::ofstream(t.file_, std::ios::app) << "appended\r\n"; },
         FailureKind::ChangedSinceRead},
        {"rewritten with the same size", false,
         [](SaveTest& t) { WriteBytes(t.file_, std::string(kOld.size(), 'x')); },
         FailureKind::ChangedSinceRead},
        // Of the same size; the same bytes with the same write time would be
        // the version read (as an overlay's copy-up gives it), and the file
        // system may well stamp both files alike.
        {"replaced by another file", false,
         [](SaveTest& t) {
             WriteBytes(t.folder_ / "other", std::string(kOld.size(), 'y'));
             fs::rename(t.folder_ / "other", t.file_);
         },
         FailureKind::ChangedSinceRead},
#ifndef _WIN32  // symbolic links ask for a privilege there; Wine makes none
        {"swapped for a symlink to an outside file", false,
         [&](SaveTest& t) {
             fs::remove(t.file_);
             fs::create_symlink(outside(t), t.file_);
         },
         FailureKind::ReplacedBySymlink},
        {"swapped for a symlink to a missing file", false,
         [](SaveTest& t) {
             fs::remove(t.file_);
             fs::create_symlink(t.root_ / "missing.txt", t.file_);
         },
         FailureKind::ReplacedBySymlink},
#endif
        {"deleted", false, [](SaveTest& t) { fs::remove(t.file_); }, FailureKind::Gone},
        {"rewritten with the same size, its write time put back", false,
         [](SaveTest& t) {
             const auto written = fs::last_write_time(t.file_);
             WriteBytes(t.file_, std::string(kOld.size(), 'x'));
             fs::last_write_time(t.file_, written);
         },
         FailureKind::ChangedSinceRead},
#ifndef _WIN32
        {"link turned to an outside file", true,
         [&](SaveTest& t) {
             fs::remove(t.file_);
             fs::create_symlink(outside(t), t.file_);
         },
         FailureKind::ChangedSinceRead},
        {"link's target deleted", true, [](SaveTest& t) { fs::remove(t.folder_ / "real.dat"); },
         FailureKind::Gone},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        WriteBytes(outside(*this), "outside\n");
        if (c.loadThroughLink) {
            WriteBytes(folder_ / "real.dat", kOld);
            fs::create_symlink("real.dat", file_);
        } else {
            WriteBytes(file_, kOld);
        }
        const FileOrigin origin = LoadDataFile(file_, system_).origin;
        // The same size and write time as at load must not fool the check.
        c.after(*this);
        const std::set<std::string> before = Names(folder_);
        const std::string onDisk = fs::exists(file_) ? ReadBytes(file_) : "";

        const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
        EXPECT_TRUE(Is(message, c.kind)) << testing::PrintToString(message);
        EXPECT_EQ(message ? message->file : fs::path(), file_);
        EXPECT_EQ(Names(folder_), before);
        EXPECT_EQ(fs::exists(file_) ? ReadBytes(file_) : "", onDisk);
        EXPECT_EQ(ReadBytes(outside(*this)), "outside\n");
        EXPECT_FALSE(fs::exists(root_ / "missing.txt"));
    }
}

// Another program that saves the way editors do (its own file renamed over
// ours), or deletes the file, while our save is writing: its act stands.
TEST_F(SaveTest, AnotherProgramsSaveOrDeleteDuringOursIsNeverUndone) {
    struct Case {
        const char* label;
        std::function<void(SaveTest&)> act;
        FailureKind kind;
        std::optional<std::string> left;  // the file afterwards, if any
    };
    const Case cases[] = {
#ifndef _WIN32  // Windows lets no one rename over a file our save holds open
        {"its own version renamed over the file",
         [](SaveTest& t) {
             WriteBytes(t.folder_ / "theirs.tmp", "their version\r\n");
             fs::rename(t.folder_ / "theirs.tmp", t.file_);
         },
         FailureKind::ChangedSinceRead, "their version\r\n"},
#endif
        {"a record appended to the file",
         [](SaveTest& t) {
             std::ofstream(t.file_, std::ios::app | std::ios::binary) << "appended\r\n";
         },
         FailureKind::ChangedSinceRead, kOld + "appended\r\n"},
#ifndef _WIN32  // Wine keeps a file deleted under an open handle, and says nothing of it
        {"the file deleted", [](SaveTest& t) { fs::remove(t.file_); }, FailureKind::Gone,
         std::nullopt},
        // That name would keep the old content once ours took the file's.
        {"another name made for the file",
         [](SaveTest& t) { fs::create_hard_link(t.file_, t.root_ / "other.dat"); },
         FailureKind::ChangedSinceRead, kOld},
#endif
    };
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "swapped in one step" : "checked by name before the rename");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            TearDown();
            SetUp();
            WriteBytes(file_, kOld);
            const FileOrigin origin = LoadDataFile(file_, system_).origin;
            system_.refuseExchange = !exchange;
            bool acted = false;
            system_.beforeStep = [&](std::string_view step) {
                if (step != "Exchange" || std::exchange(acted, true)) return;
                c.act(*this);
            };
            const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
            EXPECT_TRUE(acted);
            EXPECT_TRUE(Is(message, c.kind)) << testing::PrintToString(message);
            EXPECT_EQ(fs::exists(file_) ? std::optional(ReadBytes(file_)) : std::nullopt, c.left);
            EXPECT_EQ(Names(folder_),
                      c.left ? std::set<std::string>{"club.dat"} : std::set<std::string>{});
        }
    }
}

// Where the times cannot tell (whole seconds, no change time, as on FAT),
// an edit of the same size within the same second is told by its bytes,
// whatever the program's clock says: one running ahead of the file
// system's (a share whose server lags) or behind it, and whatever clock
// another file system that holds the recovery copy keeps.
TEST_F(SaveTest, EditThatTimesCannotTellIsToldByItsBytes) {
    struct Case {
        const char* label;
        bool inPlace;
        bool copyInStateFolder;  // on a file system of its own, on the program's clock
        bool marks;
    };
    const Case cases[] = {
        {"replaced by a new file", false, false, true},
        {"rewritten in place, the copy beside it", true, false, true},
        {"rewritten in place, the copy on another clock, the file marked", true, true, true},
        {"rewritten in place, the copy on another clock, no marks", true, true, false},
    };
    system_.coarseTimes = true;
    for (const auto ahead : {0s, 3s, 10s, -10s}) {
        SCOPED_TRACE("the program's clock ahead by " + std::to_string(ahead.count()) + " s");
        system_.clockAhead = ahead;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            std::error_code ignored;
            fs::remove(root_ / "link.dat", ignored);
            WriteBytes(file_, kOld);
            if (c.inPlace) fs::create_hard_link(file_, root_ / "link.dat");
            system_.refuseNewFilesIn =
                c.copyInStateFolder ? std::set{folder_} : std::set<fs::path>{};
            system_.stateFolderOnTheProgramsClock = c.copyInStateFolder;
            system_.noMarks = !c.marks;
            const FileOrigin origin = LoadDataFile(file_, system_).origin;
            const auto written = fs::last_write_time(file_);
            WriteBytes(file_, std::string(kOld.size(), 'x'));
            fs::last_write_time(file_, written);
            const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
            EXPECT_TRUE(Is(message, FailureKind::ChangedSinceRead))
                << testing::PrintToString(message);
            EXPECT_EQ(ReadBytes(file_), std::string(kOld.size(), 'x'));
        }
    }
    system_.refuseNewFilesIn.clear();
    system_.stateFolderOnTheProgramsClock = false;
    system_.noMarks = false;
    system_.clockAhead = 0s;
    fs::remove(root_ / "link.dat");
    // The same edit while our new file is written, up to the last step.
    WriteBytes(file_, kOld);
    const FileOrigin during = LoadDataFile(file_, system_).origin;
    system_.beforeStep = [&](std::string_view step) {
        if (step != "Exchange") return;
        const auto before = fs::last_write_time(file_);
        WriteBytes(file_, std::string(kOld.size(), 'y'));
        fs::last_write_time(file_, before);
    };
    EXPECT_TRUE(Is(ErrorOf([&] { Save(file_, during, kNew); }), FailureKind::ChangedSinceRead));
    EXPECT_EQ(ReadBytes(file_), std::string(kOld.size(), 'y'));
    system_.beforeStep = nullptr;
    // A chmod moves only the change time: the same bytes may still be saved.
    WriteBytes(file_, kOld);
    system_.coarseTimes = false;
    const FileOrigin again = LoadDataFile(file_, system_).origin;
    fs::permissions(file_, fs::perms::owner_exec, fs::perm_options::add);
    fs::permissions(file_, fs::perms::owner_exec, fs::perm_options::remove);
    EXPECT_FALSE(ErrorOf([&] { Save(file_, again, kNew); }));
    EXPECT_EQ(ReadBytes(file_), kNew);
}

// A file read well after it was written has times that tell: an edit that
// put its write time back still moved its change time, which must not be
// taken for a chmod.
TEST_F(SaveTest, EditWithItsWriteTimePutBackIsSeenWhereTheTimesTell) {
    WriteBytes(file_, kOld);
    std::this_thread::sleep_for(200ms);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    ASSERT_FALSE(origin.timesMayNotTell);
    const auto written = fs::last_write_time(file_);
    WriteBytes(file_, std::string(kOld.size(), 'x'));
    fs::last_write_time(file_, written);
    EXPECT_TRUE(Is(ErrorOf([&] { Save(file_, origin, kNew); }), FailureKind::ChangedSinceRead));
    EXPECT_EQ(ReadBytes(file_), std::string(kOld.size(), 'x'));
}

// The same in place: an edit made while the recovery copy was written is
// seen before a byte of the file changes, so no copy is left to deal with.
TEST_F(SaveTest, EditBeforeARewriteInPlaceBeginsIsSeenWhereTheTimesTell) {
    WriteBytes(file_, kOld);
    fs::create_hard_link(file_, folder_ / "other.dat");
    std::this_thread::sleep_for(200ms);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    ASSERT_FALSE(origin.timesMayNotTell);
    system_.beforeStep = [&](std::string_view step) {
        if (step == "WriteMark") WriteBytes(file_, std::string(kOld.size(), 'x'));
    };
    const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
    EXPECT_TRUE(Is(message, FailureKind::ChangedSinceRead)) << testing::PrintToString(message);
    EXPECT_EQ(ReadBytes(file_), std::string(kOld.size(), 'x'));
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"club.dat", "other.dat"}));
}

// A load for a save at once, the changes made as read, leaves the digest to
// the save, which takes it from the lines in memory, those changes taken
// back, only where the bytes must tell: a chmod since the read, our own
// open's copy-up or a clock that makes the times doubtful is no change, and
// an edit with its write time put back still is. Both ways of saving; a
// name line across the pieces the digest is taken in.
TEST_F(SaveTest, DigestLeftToTheSaveIsOfTheBytesRead) {
    using testing_support::NameLine;
    // Short lines before the names, so that the first name line's initials
    // fall either side of 64 KiB.
    std::vector<std::string> before(9358, "short");
    before.resize(before.size() + 3, "shor");
    const std::string shortLines = correction::JoinDataText(before);
    ASSERT_EQ(shortLines.size() + 12, std::size_t{1} << 16);  // columns 10 and 17 either side
    const std::string read =
        shortLines + correction::JoinDataText({NameLine("Jmith, Sohn"), "short",
                                               NameLine("Tmith, Tam"), NameLine("Amith, Bnn")});
    const std::string corrected =
        shortLines + correction::JoinDataText({NameLine("Smith, John"), "short",
                                               NameLine("Tmith, Tam"), NameLine("Bmith, Ann")});
    const std::string theirs = std::string(read.size(), 'x');
    const struct {
        const char* what;
        std::function<void(const fs::path&, const FileOrigin&)> meanwhile;
        bool saved;
    } cases[] = {
        {"nothing", [](const fs::path&, const FileOrigin&) {}, true},
        {"a chmod",
         [](const fs::path& file, const FileOrigin&) {
             fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
             fs::permissions(file, fs::perms::owner_exec, fs::perm_options::remove);
         },
         true},
        {"a copy-up",
         [&](const fs::path&, const FileOrigin& origin) {
             system_.renumbered = {{origin.identity.file, origin.identity.file + 1000}};
         },
         true},
        {"the program's clock ahead of the file system's",
         [&](const fs::path&, const FileOrigin&) { system_.clockAhead = 10s; }, true},
        {"an edit with its write time put back",
         [&](const fs::path& file, const FileOrigin&) {
             const auto written = fs::last_write_time(file);
             WriteBytes(file, theirs);
             fs::last_write_time(file, written);
         },
         false},
    };
    // Read once the times tell, so that the load leaves the digest.
    for (const bool inPlace : {false, true}) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const fs::path file =
                folder_ / (std::to_string(i) + (inPlace ? "-linked" : "") + ".dat");
            WriteBytes(file, read);
            if (inPlace) fs::create_hard_link(file, root_ / (file.filename().string() + ".link"));
        }
    }
    std::this_thread::sleep_for(200ms);
    for (const bool inPlace : {false, true}) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(std::string(cases[i].what) + (inPlace ? ", in place" : ""));
            const fs::path file =
                folder_ / (std::to_string(i) + (inPlace ? "-linked" : "") + ".dat");
            correction::BegunPlan begun;
            correction::WorkingFile working = correction::OpenWorkingFile(
                file, {}, begun, system_, correction::BegunChanges::Applied);
            ASSERT_TRUE(working.origin.digestLeftToSave);
            const correction::PassPlan plan =
                correction::FinishPlan(working, {}, {}, std::move(begun));
            ASSERT_EQ(plan.madeAsRead.size(), 2u);
            cases[i].meanwhile(file, working.origin);
            const auto message = ErrorOf([&] { correction::SaveChanges(working, plan, system_); });
            system_.renumbered.clear();
            system_.clockAhead = 0s;
            if (cases[i].saved) {
                EXPECT_FALSE(message) << testing::PrintToString(message);
                EXPECT_EQ(ReadBytes(file), corrected);
            } else {
                EXPECT_EQ(KindOf(message), FailureKind::ChangedSinceRead);
                EXPECT_EQ(ReadBytes(file), theirs);
            }
        }
    }
#ifndef _WIN32
    // Whole seconds and the program's clock ahead: the times told at the
    // read, but by the file system's clock they may not, so the bytes
    // decide, and an edit in the same second is seen. Not under Wine,
    // whose load finds these times doubtful already and takes the digest
    // as it reads.
    system_.coarseTimes = true;
    system_.clockAhead = 10s;
    WriteBytes(file_, read);
    correction::BegunPlan begun;
    correction::WorkingFile working =
        correction::OpenWorkingFile(file_, {}, begun, system_, correction::BegunChanges::Applied);
    ASSERT_TRUE(working.origin.digestLeftToSave);
    const correction::PassPlan plan = correction::FinishPlan(working, {}, {}, std::move(begun));
    const auto written = fs::last_write_time(file_);
    WriteBytes(file_, theirs);
    fs::last_write_time(file_, written);
    EXPECT_EQ(KindOf(ErrorOf([&] { correction::SaveChanges(working, plan, system_); })),
              FailureKind::ChangedSinceRead);
    EXPECT_EQ(ReadBytes(file_), theirs);
    system_.coarseTimes = false;
    system_.clockAhead = 0s;
#endif
}

// A file read within a tick of the clock that stamps files: another
// program's edit in that tick moves no time, so the bytes must tell.
TEST(SaveWithinATick, EditThatMovesNoTimeIsToldByItsBytes) {
    testing_support::MemoryFileSystem system;
    system.Put("club.dat", kOld);
    const FileOrigin origin = LoadDataFile("club.dat", system).origin;
    system.Scribble("club.dat", std::string(kOld.size(), 'x'));
    Lines lines = Lines::FromText(kNew);
    EXPECT_EQ(KindOf(ErrorOf([&] {
                  SaveDataFile("club.dat", origin, correction::JoinedContent(lines), system);
              })),
              FailureKind::ChangedSinceRead);
    EXPECT_EQ(system.Bytes("club.dat"), std::string(kOld.size(), 'x'));
}

// A state folder the user cannot look into (another user's HOME, say) holds
// no copy of theirs: it blocks nothing.
TEST_F(SaveTest, StateFolderThatCannotBeReadBlocksNothing) {
    WriteBytes(file_, kOld);
    system_.unreadable = system_.stateFolder;
    FileOrigin origin;
    EXPECT_FALSE(ErrorOf([&] { origin = LoadDataFile(file_, system_).origin; }));
    EXPECT_FALSE(ErrorOf([&] { Save(file_, origin, kNew); }));
}

#ifndef _WIN32
// A state folder holds a copy of the file's bytes, later put back: one that
// another user owns or can write in is none (a copy then goes only beside
// the file), and one made there by another meanwhile is refused.
TEST(StateFolder, OnlyTheUsersOwnPrivateOneIsUsed) {
    struct Case {
        const char* what;
        fs::perms base;
        std::optional<fs::perms> own;  // nothing: not made yet
        bool anotherUsers;
        bool used;
        bool madeRefused;  // the folder itself at fault, as if made there meanwhile
    };
    const fs::perms mine = fs::perms::owner_all;
    const fs::perms readable = mine | fs::perms::group_read | fs::perms::others_read |
                               fs::perms::group_exec | fs::perms::others_exec;
    const Case cases[] = {
        {"not made yet", mine, std::nullopt, false, true, false},
        {"the user's, private", mine, mine, false, true, false},
        {"the user's, readable by all", readable, readable, false, true, false},
        {"writable by all", mine, fs::perms::all, false, false, true},
        {"in a folder all can write in", fs::perms::all | fs::perms::sticky_bit, mine, false,
         false, false},
        {"another user's", mine, mine, true, false, true},
    };
    const char* const saved = std::getenv("XDG_STATE_HOME");
    const std::string before = saved == nullptr ? "" : saved;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUsers && ::geteuid() != 0) continue;  // only root can give it away
        const testing_support::TempFolder root;
        const fs::path base = root.path() / "state";
        const fs::path own = base / "tullor-names";
        fs::create_directory(base);
        fs::permissions(base, c.base);
        if (c.own) {
            fs::create_directory(own);
            fs::permissions(own, *c.own);
            if (c.anotherUsers) {
                ASSERT_EQ(::chown(own.c_str(), 4242, 4242), 0);
            }
        }
        ::setenv("XDG_STATE_HOME", base.c_str(), 1);
        auto& system = correction::os::NativeFileSystem();
        EXPECT_EQ(system.StateFolder(), c.used ? own : fs::path());
        EXPECT_EQ(ErrorOf([&] { system.CreateFolders(own); }).has_value(), c.madeRefused);
    }
    if (saved == nullptr)
        ::unsetenv("XDG_STATE_HOME");
    else
        ::setenv("XDG_STATE_HOME", before.c_str(), 1);
}
#endif

TEST_F(SaveTest, TwoCopiesOfTheProgramCannotOverwriteEachOther) {
    WriteBytes(file_, kOld);
    const FileOrigin first = LoadDataFile(file_, system_).origin;
    const FileOrigin second = LoadDataFile(file_, system_).origin;

    const FileOrigin saved = Save(file_, first, kNew);
    EXPECT_TRUE(Is(ErrorOf([&] { Save(file_, second, kOld); }), FailureKind::ChangedSinceRead));
    EXPECT_EQ(ReadBytes(file_), kNew);
    // The origin a save returns lets the next save go ahead.
    EXPECT_FALSE(ErrorOf([&] { Save(file_, saved, kOld); }));
    EXPECT_EQ(ReadBytes(file_), kOld);
}

#ifdef _WIN32
// The lock is a mutex of the session, and a save runs on one thread: another
// thread stands in for the other save.
TEST_F(SaveTest, SaveWaitsWhileAnotherSaveOfTheFileHoldsTheLock) {
    WriteBytes(file_, kOld);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    std::atomic<char> state = 0;
    std::thread other([&] {
        // Open as a save opens it: sharing writing, which ours needs.
        auto open =
            os::NativeFileSystem().OpenRegular(file_, os::Access::ReadWrite, os::Links::Follow);
        auto held =
            os::NativeFileSystem().LockForSave(*open, file_, origin.identity, os::kSaveLockWait);
        state = 'L';
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state = 'R';
        held.reset();
    });
    while (state == 0) std::this_thread::yield();
    Save(file_, origin, kNew);
    // The save went ahead only once the other had let go of the lock.
    EXPECT_EQ(state, 'R');
    EXPECT_EQ(ReadBytes(file_), kNew);
    other.join();
}

// A save stuck with the lock fails ours once the wait its caller gave has
// run out, with nothing written, instead of freezing it.
TEST_F(SaveTest, LockNeverLetGoFailsTheSave) {
    WriteBytes(file_, kOld);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    std::atomic<bool> held = false, done = false;
    std::thread stuck([&] {
        auto open =
            os::NativeFileSystem().OpenRegular(file_, os::Access::ReadWrite, os::Links::Follow);
        auto lock =
            os::NativeFileSystem().LockForSave(*open, file_, origin.identity, os::kSaveLockWait);
        held = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    while (!held) std::this_thread::yield();
    const auto message = ErrorOf([&] { Save(file_, origin, kNew, 100ms); });
    done = true;
    stuck.join();
    EXPECT_TRUE(Is(message, FailureKind::LockWaitRanOut)) << testing::PrintToString(message);
    EXPECT_EQ(message ? message->wait : 0ms, 100ms);
    EXPECT_EQ(ReadBytes(file_), kOld);
    EXPECT_FALSE(ErrorOf([&] { Save(file_, origin, kNew); }));
}
#else
// The other save knows the file by another name, a hard link in another
// folder: the lock is the file's own.
TEST_F(SaveTest, SaveWaitsWhileAnotherSaveOfTheFileHoldsTheLock) {
    WriteBytes(file_, kOld);
    fs::create_directory(root_ / "other");
    const fs::path otherName = root_ / "other" / "club.dat";
    fs::create_hard_link(file_, otherName);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another save, holding the lock for a while, saying so before it
        // lets go.
        auto open =
            os::NativeFileSystem().OpenRegular(otherName, os::Access::Read, os::Links::Follow);
        auto held = os::NativeFileSystem().LockForSave(*open, otherName, origin.identity,
                                                       os::kSaveLockWait);
        [[maybe_unused]] auto written = ::write(ready[1], "L", 1);
        ::usleep(100'000);
        written = ::write(ready[1], "R", 1);
        held.reset();
        ::_exit(0);
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    Save(file_, origin, kNew);
    // The save went ahead only once the other had let go of the lock.
    ::fcntl(ready[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(::read(ready[0], &signal, 1), 1);
    EXPECT_EQ(signal, 'R');
    EXPECT_EQ(ReadBytes(file_), kNew);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// Anyone who can read the file can take its lock; one never let go makes
// the save fail with nothing written, instead of waiting for ever.
TEST_F(SaveTest, LockNeverLetGoFailsTheSave) {
    WriteBytes(file_, kOld);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    const int held = ::open(file_.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto message = ErrorOf([&] { Save(file_, origin, kNew, 100ms); });
    EXPECT_TRUE(Is(message, FailureKind::LockWaitRanOut)) << testing::PrintToString(message);
    EXPECT_EQ(message ? message->wait : 0ms, 100ms);
    EXPECT_EQ(ReadBytes(file_), kOld);
    ::close(held);
    EXPECT_FALSE(ErrorOf([&] { Save(file_, origin, kNew); }));
}
#endif

#ifndef _WIN32
// The same as a real race: another process that, as soon as our temporary
// file appears, renames its own version over a big file. Whenever it acts,
// its version is what the file holds afterwards.
TEST_F(SaveTest, AnotherProcessSavingDuringOursOnABigFileKeepsItsVersion) {
    std::string big;
    for (int i = 0; i < 600'000; ++i) big += kOld;
    WriteBytes(file_, big);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, folder_.c_str(), IN_CREATE), 0) << std::strerror(errno);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // A save that fails before it makes its temporary file would
        // otherwise leave both processes waiting for ever.
        ::alarm(60);
        alignas(inotify_event) char events[4096];
        for (;;) {
            const ssize_t got = ::read(watch, events, sizeof events);
            if (got <= 0) ::_exit(1);
            for (char* at = events; at < events + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && std::string_view(event->name).starts_with(".tullor-save-")) {
                    WriteBytes(folder_ / "theirs.tmp", "their version\r\n");
                    fs::rename(folder_ / "theirs.tmp", file_);
                    ::_exit(0);
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
    const auto message = ErrorOf([&] { Save(file_, origin, big + kNew); });
    int status = 0;
    ::waitpid(other, &status, 0);
    ::close(watch);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(file_), "their version\r\n") << testing::PrintToString(message);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"club.dat"});
}

// A save that was killed leaves its temporary file; a later save in the
// folder removes it, but only a file of ours that no save is writing, named
// exactly as a save names it and signed as a save signs its temporary file
// with that name: never what someone else put at such a name (another
// program's file that a save stopped just after its exchange left there is
// unsigned; a copy of a signed one names another), a data file whose name
// starts alike, nor what the Windows build leaves (a long name's only copy,
// a replace's backup).
TEST_F(SaveTest, LaterSaveRemovesWhatAKilledSaveLeft) {
    WriteBytes(file_, kOld);
    if (::setxattr(file_.c_str(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user attributes here, so no temporary file is ever signed";
    ::removexattr(file_.c_str(), "user.probe");
    const auto leave = [&](const std::string& name, bool old = true,
                           std::optional<std::string> sign = std::nullopt) {
        const fs::path path = folder_ / name;
        WriteBytes(path, "left");
        const std::string signedAs = sign.value_or(name);
        if (!signedAs.empty()) {
            ASSERT_EQ(::setxattr(path.c_str(), "user.tullor-names.temporary", signedAs.data(),
                                 signedAs.size(), 0),
                      0);
        }
        if (old) fs::last_write_time(path, fs::file_time_type::clock::now() - 1h);
    };
    leave(".tullor-save-K1lled");
    leave(".tullor-save-Theirs", true, "");
    leave(".tullor-save-Copied", true, ".tullor-save-K1lled");
    leave(".tullor-save-Recent", false);
    leave(".tullor-save-Locked");
    const int writer = ::open((folder_ / ".tullor-save-Locked").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    fs::create_symlink(kOld, folder_ / ".tullor-save-aLink0");
    std::set<std::string> kept = {"club.dat",           ".tullor-save-Recent", ".tullor-save-Locked",
                                  ".tullor-save-aLink0", ".tullor-save-Theirs", ".tullor-save-Copied"};
    for (const char* name :
         {".tullor-save-2026.dat", ".tullor-save-x.dat", ".tullor-save-12345",
          ".tullor-save-1234567", ".tullor-save-a-b-c0", ".tullor-save-412-98765-0",
          ".tullor-save-412-98765-0.old", "other.dat.tullor-backup"}) {
        leave(name);
        kept.insert(name);
    }
    if (::geteuid() == 0) {
        leave(".tullor-save-Others");
        ASSERT_EQ(::chown((folder_ / ".tullor-save-Others").c_str(), 65534, 65534), 0);
        kept.insert(".tullor-save-Others");
    }
    Save(file_, LoadDataFile(file_, system_).origin, kNew);
    EXPECT_EQ(Names(folder_), kept);
    ::close(writer);
}
// What a killed save leaves under a temporary name is swept only where it is
// surely the save's own file: one killed while it wrote its new file leaves
// that, which the next save removes; one killed after its exchange, when
// another program had just put its own file in the data file's place,
// leaves that program's file there, which no save removes.
TEST_F(SaveTest, KilledSaveLeavesNothingTheSweepTakesForItsOwnButItsOwn) {
    if (::setxattr(folder_.c_str(), "user.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user attributes here, so no temporary file is ever signed";
    ::removexattr(folder_.c_str(), "user.probe");
    struct Case {
        const char* label;
        int killAtExchange;  // 0: killed before the new file's sync instead
        const char* left;    // what the temporary name holds after the kill
        bool swept;
    };
    const Case cases[] = {
        {"killed while writing", 0, "", true},
        {"killed before swapping theirs back", 2, "theirs\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        WriteBytes(file_, kOld);
        const FileOrigin origin = LoadDataFile(file_, system_).origin;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int exchanges = 0;
            system_.beforeStep = [&](std::string_view step) {
                if (step == "Sync" && c.killAtExchange == 0) std::_Exit(FaultyFileSystem::kKilled);
                if (step != "Exchange") return;
                if (++exchanges == c.killAtExchange) std::_Exit(FaultyFileSystem::kKilled);
                WriteBytes(folder_ / "theirs.tmp", "theirs\r\n");
                fs::rename(folder_ / "theirs.tmp", file_);
            };
            ErrorOf([&] { Save(file_, origin, kNew); });
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == FaultyFileSystem::kKilled);
        std::set<std::string> left = Names(folder_);
        left.erase("club.dat");
        ASSERT_EQ(left.size(), 1u);
        const fs::path temporary = folder_ / *left.begin();
        if (*c.left != '\0') {
            EXPECT_EQ(ReadBytes(temporary), c.left);
        }
        fs::last_write_time(temporary, fs::file_time_type::clock::now() - 1h);

        Save(file_, LoadDataFile(file_, system_).origin, kNew);
        EXPECT_EQ(fs::exists(temporary), !c.swept);
    }
}

// A folder both builds save in (a shared or removable disk, Wine on a Linux
// folder): a Windows save stopped within its replace left the data file
// under its backup name with nothing at its own. A Linux open or listing
// puts it back as the Windows build does, never over a file at that name and
// never from a link; one beside a data file in place is left alone. One
// that is not surely this user's own under exactly that name (another
// user's, or in another case, as a folder matching names ignoring case may
// hold it) is never put back, never removed and never hidden: it is listed
// under the data file's name, whose open and save say where the content is.
TEST_F(SaveTest, WindowsBuildsStoppedReplaceIsPutBack) {
    const fs::path backup = folder_ / "club.dat.tullor-backup";
    const fs::path otherCase = folder_ / "club.dat.TULLOR-BACKUP";
    const auto saysWhereItIs = [&](const fs::path& at, const std::function<void()>& act) {
        const auto message = ErrorOf(act);
        EXPECT_TRUE(Is(message, FailureKind::BackupNotPutBack) && message->other == at)
            << testing::PrintToString(message);
    };
    const auto others = [&] {
        WriteBytes(backup, kOld);
        ASSERT_EQ(::chown(backup.c_str(), 65534, 65534), 0);
    };
    struct Case {
        const char* label;
        std::function<void()> lay;   // what lies in the folder
        std::function<void()> act;   // what the program does
        std::set<std::string> left;  // the folder afterwards
        std::string data;            // club.dat afterwards, "" for none
    };
    const auto stopped = [&] { WriteBytes(backup, kOld); };
    const Case cases[] = {
        {"opened",
         stopped,
         [&] { EXPECT_EQ(LoadDataFile(file_, system_).lines.JoinedSize(), kOld.size()); },
         {"club.dat"},
         kOld},
        {"listed",
         stopped,
         [&] { EXPECT_EQ(correction::FindDataFiles(folder_), std::vector<fs::path>{"club.dat"}); },
         {"club.dat"},
         kOld},
        {"a link at the backup's name",
         [&] { fs::create_symlink(root_ / "elsewhere.dat", backup); },
         [&] { EXPECT_TRUE(ErrorOf([&] { LoadDataFile(file_, system_); }).has_value()); },
         {"club.dat.tullor-backup"},
         ""},
        {"in another case, opened",
         [&] { WriteBytes(otherCase, kOld); },
         [&] { saysWhereItIs(otherCase, [&] { LoadDataFile(file_, system_); }); },
         {"club.dat.TULLOR-BACKUP"},
         ""},
        {"in another case, listed",
         [&] { WriteBytes(otherCase, kOld); },
         [&] {
             EXPECT_EQ(correction::FindDataFiles(folder_), std::vector<fs::path>{"club.dat"});
             EXPECT_EQ(correction::ListDataFiles(folder_), std::vector<fs::path>{"club.dat"});
         },
         {"club.dat.TULLOR-BACKUP"},
         ""},
        {"in another case, saved over",
         [&] { WriteBytes(file_, kOld); },
         [&] {
             const FileOrigin origin = LoadDataFile(file_, system_).origin;
             fs::rename(file_, otherCase);
             saysWhereItIs(otherCase, [&] { Save(file_, origin, kNew); });
         },
         {"club.dat.TULLOR-BACKUP"},
         ""},
        {"another user's, opened and listed",
         [&] {
             if (::geteuid() == 0) others();
         },
         [&] {
             if (::geteuid() != 0) return;  // only root can give a file away
             saysWhereItIs(backup, [&] { LoadDataFile(file_, system_); });
             EXPECT_EQ(correction::FindDataFiles(folder_), std::vector<fs::path>{"club.dat"});
         },
         ::geteuid() == 0 ? std::set<std::string>{"club.dat.tullor-backup"}
                          : std::set<std::string>{},
         ""},
        {"beside a data file in place, saved",
         [&] {
             stopped();
             WriteBytes(file_, kOld);
         },
         [&] { Save(file_, LoadDataFile(file_, system_).origin, kNew); },
         {"club.dat", "club.dat.tullor-backup"},
         kNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        c.lay();
        c.act();
        EXPECT_EQ(Names(folder_), c.left);
        EXPECT_EQ(fs::exists(file_) ? ReadBytes(file_) : "", c.data);
    }
    EXPECT_EQ(ReadBytes(backup), kOld);  // the last one's, untouched
}

#endif

// ---- every step of a save, failed or crashed -------------------------------

enum class PathKind {
    Rename,
    ThroughSymlink,
    HardLinked,
    FolderRefusesNewFiles,
    AttributesNotCarried,
    BindMount
};

struct SaveScenario {
    const char* label;
    PathKind kind;
    bool inPlace;
};

const SaveScenario kScenarios[] = {
    {"new file renamed over it", PathKind::Rename, false},
#ifndef _WIN32  // symbolic links ask for a privilege there; Wine makes none
    {"through a symlink, which stays one", PathKind::ThroughSymlink, false},
#endif
    {"hard-linked: in place, copy beside it", PathKind::HardLinked, true},
    {"folder takes no new file: in place, copy in the state folder",
     PathKind::FolderRefusesNewFiles, true},
    {"attributes a new file cannot carry: in place", PathKind::AttributesNotCarried, true},
    {"not replaceable by name: in place", PathKind::BindMount, true},
};

// Whether the file carries the mark of a rewrite in place.
bool CarriesAMark([[maybe_unused]] const fs::path& path) {
#ifdef _WIN32
    return false;
#else
    return ::getxattr(path.c_str(), "user.tullor-names.rewriting", nullptr, 0) >= 0;
#endif
}

class SaveStepsTest : public SaveTest {
protected:
    // Sets up the data file as the scenario wants and returns what was read.
    FileOrigin Prepare(const SaveScenario& scenario) {
        for (const fs::path& folder :
             {folder_, system_.stateFolder.parent_path(), root_ / "elsewhere"}) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            fs::create_directories(folder);
        }
        if (scenario.kind == PathKind::ThroughSymlink) {
            const fs::path target = root_ / "elsewhere" / "real.dat";
            fs::create_directories(target.parent_path());
            WriteBytes(target, kOld);
            fs::create_symlink(target, file_);
        } else {
            WriteBytes(file_, kOld);
        }
        if (scenario.kind == PathKind::HardLinked)
            fs::create_hard_link(file_, root_ / "elsewhere" / "link.dat");
        Configure(scenario);
        baseline_ = AllNames();
        return LoadDataFile(file_, system_).origin;
    }

    // The system as the scenario has it, with no fault set yet.
    void Configure(const SaveScenario& scenario) {
        system_ = FaultyFileSystem{};
        system_.stateFolder = root_ / "state" / "tullor-names";
        if (scenario.kind == PathKind::FolderRefusesNewFiles) system_.refuseNewFilesIn = {folder_};
        system_.refuseAttributes = scenario.kind == PathKind::AttributesNotCarried;
        system_.refuseReplace = scenario.kind == PathKind::BindMount;
    }

    // Saves kNew over what `origin` read, in another process that ends at
    // step `k` as a crash would, and gives that process's exit code.
    int SaveInChildKilledAt(std::size_t scenario, int k, const FileOrigin& origin);
#ifdef _WIN32
    // The child's side: the save of SaveInChildKilledAt, in the parent's
    // folders, as `order` ("<scenario> <step> <root>") tells. Never returns.
    [[noreturn]] void RunKilledSave(const std::string& order);
#endif

    std::vector<fs::path> CopiesLeft(const FileOrigin& origin) {
        std::vector<fs::path> left;
        for (const fs::path& place :
             correction::RecoveryCopyPlaces(file_, origin.identity, system_))
            if (fs::exists(place)) left.push_back(place);
        return left;
    }

#ifndef _WIN32
    // A hard-linked data file whose rewrite in place was killed, then
    // removed, and a new hard-linked file, `fresh`, given its number: gives
    // the copies the killed rewrite left.
    void ReuseTheNumberOfAKilledRewrite(const fs::path& fresh, std::vector<fs::path>& copies) {
        constexpr std::uint64_t kReused = 4242;
        system_.renumbered = {{ FileNumber(file_), kReused }};
        const FileOrigin old = LoadDataFile(file_, system_).origin;
        ASSERT_TRUE(SaveKilledBeforeTruncate(file_, old));
        copies = CopiesLeft(old);
        ASSERT_EQ(copies.size(), 1u);
        fs::remove(file_);
        fs::remove(root_ / "elsewhere" / "link.dat");
        std::this_thread::sleep_for(10ms);  // born later
        WriteBytes(fresh, kOld);
        fs::create_hard_link(fresh, root_ / "elsewhere" / "fresh-link.dat");
        system_.renumbered = {{ FileNumber(fresh), kReused }};
    }
#endif

    // Whether `copy` is of a rewrite killed before the file was marked:
    // the file is then untouched.
    bool NeverBegun(const fs::path& copy) {
        const auto record =
            correction::detail::ParseRecord(ReadBytes(correction::detail::RecordOf(copy)));
        return record && record->markPending && !CarriesAMark(file_) && ReadBytes(file_) == kOld;
    }

    // What must hold whatever stopped the save: the file is old or new byte
    // for byte, or its old content is complete in a recovery copy; and any
    // copy left, but that of a rewrite that never began, makes the next
    // load refuse, saying where it is.
    // Returns whether the file was torn.
    bool ExpectNothingLost(const FileOrigin& origin) {
        const std::string now = ReadBytes(file_);
        const auto copies = CopiesLeft(origin);
        const bool torn = now != kOld && now != kNew;
        if (torn) {
            EXPECT_EQ(copies.size(), 1u) << "torn file without a recovery copy: " << now;
            if (!copies.empty()) {
                EXPECT_EQ(ReadBytes(copies.front()), kOld);
            }
        }
        for (const fs::path& copy : copies) {
            if (NeverBegun(copy)) continue;
            const auto message = ErrorOf([&] { LoadDataFile(file_, system_); });
            EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent))
                << testing::PrintToString(message);
            EXPECT_EQ(message ? message->other : fs::path(), copy);
            EXPECT_FALSE(copy.filename().string().ends_with(".dat"));
        }
#ifndef _WIN32  // the mark needs an alternate data stream there, which Wine lacks
        if (torn && MarksAreKept()) {
            // Seen through the file's other name in another folder, and by
            // a user (or a run) whose state folder is elsewhere: the mark
            // on the file itself tells them.
            FaultyFileSystem stranger;
            stranger.stateFolder = root_ / "another user's state";
            std::vector<fs::path> names{file_};
            if (fs::exists(root_ / "elsewhere" / "link.dat"))
                names.push_back(root_ / "elsewhere" / "link.dat");
            for (const fs::path& name : names) {
                const auto message = ErrorOf([&] { LoadDataFile(name, stranger); });
                EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent))
                    << name << ": " << testing::PrintToString(message);
                if (!copies.empty()) {
                    EXPECT_EQ(message ? message->other : fs::path(), copies.front());
                }
            }
        }
#endif
        return torn;
    }

#ifndef _WIN32
    // Whether the data folder's file system keeps user attributes.
    bool MarksAreKept() {
        const fs::path probe = folder_ / "probe";
        WriteBytes(probe, "");
        const bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
        fs::remove(probe);
        return kept;
    }
#endif

    // The names in the data folder and in the folder a symlink leads to.
    std::set<std::string> AllNames() {
        std::set<std::string> names = Names(folder_);
        for (const std::string& name : Names(root_ / "elsewhere"))
            names.insert("elsewhere/" + name);
        return names;
    }

    std::set<std::string> baseline_;
};

TEST_F(SaveStepsTest, CompletedSaveWritesTheNewContentAndLeavesNothingBehind) {
    for (const SaveScenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.label);
        const FileOrigin origin = Prepare(scenario);
        const auto inode = FileNumber(file_);
        const os::FileIdentity written = Save(file_, origin, kNew).identity;
        EXPECT_EQ(ReadBytes(file_), kNew);
        EXPECT_EQ(FileNumber(file_) == inode, scenario.inPlace);
        EXPECT_EQ(fs::is_symlink(file_), scenario.kind == PathKind::ThroughSymlink);
        EXPECT_EQ(written, LoadDataFile(file_, system_).origin.identity);
        EXPECT_EQ(AllNames(), baseline_);
        EXPECT_TRUE(CopiesLeft(origin).empty());
    }
}

TEST_F(SaveStepsTest, FailureAtAnyStepLeavesTheFileAsItWas) {
    for (const SaveScenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.label);
        for (int k = 1;; ++k) {
            SCOPED_TRACE("failing step " + std::to_string(k));
            const FileOrigin origin = Prepare(scenario);
            system_.fault = FaultyFileSystem::Fault::Fail;
            system_.faultAt = k;
            const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
            if (system_.steps < k) break;  // the save ran past its last step
            if (message) {
                EXPECT_EQ(message->code, FaultyFileSystem::kInjectedCode)
                    << testing::PrintToString(message);
                EXPECT_EQ(ReadBytes(file_), kOld);
                EXPECT_EQ(AllNames(), baseline_);
                EXPECT_TRUE(CopiesLeft(origin).empty());
                // The bytes and the write time are back, so a retry is not
                // refused, though an undo moves the change time.
                EXPECT_FALSE(ErrorOf([&] { Save(file_, origin, kNew); }));
                EXPECT_EQ(ReadBytes(file_), kNew);
            } else {
                // Failing to sync a folder or remove the copy after the file
                // is complete does not fail the save.
                EXPECT_EQ(ReadBytes(file_), kNew);
                ExpectNothingLost(origin);
            }
        }
    }
}

// A rewrite in place goes ahead only once its recovery copy's name is on
// the disk: a crash in the rewrite would otherwise leave a torn file and no
// copy. Folders that cannot be synced fail that save, changing nothing; the
// others' syncs come once what they protect stands.
TEST_F(SaveStepsTest, FolderThatCannotBeSyncedFailsOnlyARewriteInPlace) {
    for (const SaveScenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.label);
        const FileOrigin origin = Prepare(scenario);
        system_.folderSyncFails = true;
        const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
        system_.folderSyncFails = false;
        EXPECT_EQ(message.has_value(), scenario.inPlace) << testing::PrintToString(message);
        EXPECT_EQ(ReadBytes(file_), scenario.inPlace ? kOld : kNew);
        EXPECT_EQ(AllNames(), baseline_);
        EXPECT_TRUE(CopiesLeft(origin).empty());
    }
}

// Out of memory wherever a save fills a buffer to write: the error names
// the file and the bytes it needed, as a load's does, and the file is as it
// was, nothing left behind.
TEST_F(SaveStepsTest, RunningOutOfMemoryAtAnyWriteLeavesTheFileAsItWas) {
    for (const SaveScenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.label);
        for (int k = 1;; ++k) {
            const FileOrigin origin = Prepare(scenario);
            system_.fault = FaultyFileSystem::Fault::OutOfMemory;
            system_.faultAt = k;
            const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
            if (system_.steps < k) break;
            if (!system_.outOfMemory) continue;
            SCOPED_TRACE("out of memory at step " + std::to_string(k));
            ASSERT_TRUE(Is(message, FailureKind::NotEnoughMemory))
                << testing::PrintToString(message);
            EXPECT_EQ(message->step, correction::Step::Write);
            EXPECT_EQ(message->file, file_);
            EXPECT_EQ(message->size, kNew.size());
            EXPECT_EQ(ReadBytes(file_), kOld);
            EXPECT_EQ(AllNames(), baseline_);
            EXPECT_TRUE(CopiesLeft(origin).empty());
        }
    }
}

#ifdef _WIN32
// Windows has no fork: the child is this test program again, running this
// test with the order in its environment.
constexpr const char* kKilledSaveOrder = "TULLOR_KILLED_SAVE";

int SaveStepsTest::SaveInChildKilledAt(std::size_t scenario, int k, const FileOrigin&) {
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    const std::string order =
        std::to_string(scenario) + " " + std::to_string(k) + " " + root_.string();
    std::wstring line =
        L"\"" + program + L"\" --gtest_filter=SaveStepsTest.CrashAtAnyStepLosesNothing";
    SetEnvironmentVariableA(kKilledSaveOrder, order.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // Wine, on a machine busy with other tests, has been seen to fail a
    // start now and then (error 1359) and take the next one.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(500);
        started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &child);
    }
    SetEnvironmentVariableA(kKilledSaveOrder, nullptr);
    if (!started) {
        ADD_FAILURE() << "cannot start the child: error " << GetLastError();
        return -1;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(code);
}

void SaveStepsTest::RunKilledSave(const std::string& order) {
    std::istringstream in(order);
    std::size_t scenario = 0;
    int k = 0;
    in >> scenario >> k >> std::ws;
    std::string root;
    std::getline(in, root);
    TearDown();  // this process's own folders: the parent's are used
    root_ = root;
    folder_ = root_ / "data";
    file_ = folder_ / "club.dat";
    Configure(kScenarios[scenario]);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    system_.fault = FaultyFileSystem::Fault::Kill;
    system_.faultAt = k;
    const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
    std::_Exit(message ? 1 : 0);
}
#else
// The child is a fork, ended at the step.
int SaveStepsTest::SaveInChildKilledAt(std::size_t, int k, const FileOrigin& origin) {
    system_.fault = FaultyFileSystem::Fault::Kill;
    system_.faultAt = k;
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
        ::_exit(message ? 1 : 0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

TEST_F(SaveStepsTest, CrashAtAnyStepLosesNothing) {
#ifdef _WIN32
    if (const char* order = std::getenv(kKilledSaveOrder)) RunKilledSave(order);
#endif
    for (std::size_t i = 0; i < std::size(kScenarios); ++i) {
        const SaveScenario& scenario = kScenarios[i];
        SCOPED_TRACE(scenario.label);
        bool tornSeen = false;
        for (int k = 1;; ++k) {
            SCOPED_TRACE("killed at step " + std::to_string(k));
            const FileOrigin origin = Prepare(scenario);
            const int status = SaveInChildKilledAt(i, k, origin);
            tornSeen = ExpectNothingLost(origin) || tornSeen;
            if (status != FaultyFileSystem::kKilled) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(ReadBytes(file_), kNew);
                break;
            }
        }
        // Only a rewrite in place ever tears the file, and then the copy
        // above held the old content.
        EXPECT_EQ(tornSeen, scenario.inPlace);
    }
}

// Wherever a crash stops a rewrite in place, a copy under its own name is
// the complete old content with this file's record beside it; what a crash
// leaves before that (the copy under a temporary name, a record alone, an
// empty copy cut off before its first byte) blocks nothing.
TEST_F(SaveStepsTest, CrashLeavesACopyUnderItsNameOnlyOnceItIsComplete) {
    for (std::size_t i = 0; i < std::size(kScenarios); ++i) {
        const SaveScenario& scenario = kScenarios[i];
        if (!scenario.inPlace) continue;
        SCOPED_TRACE(scenario.label);
        for (int k = 1;; ++k) {
            SCOPED_TRACE("killed at step " + std::to_string(k));
            const FileOrigin origin = Prepare(scenario);
            if (SaveInChildKilledAt(i, k, origin) != FaultyFileSystem::kKilled) break;
            const auto copies = CopiesLeft(origin);
            for (const fs::path& copy : copies) {
                EXPECT_EQ(ReadBytes(copy), kOld) << copy;
                const auto record =
                    correction::detail::ParseRecord(ReadBytes(correction::detail::RecordOf(copy)));
                EXPECT_TRUE(record && record->file == origin.identity.file) << copy;
            }
            if (copies.empty()) {
                const auto message = ErrorOf([&] { LoadDataFile(file_, system_); });
                EXPECT_FALSE(message) << testing::PrintToString(message);
            }
        }
    }
}

// A kill after the copy is complete and before the file's mark is set
// leaves the file whole and untouched: its copy must not block it, through
// any of its names. Once the record says whether the file was marked, a
// byte may have changed, and the copy blocks, marks kept or not.
TEST_F(SaveStepsTest, CopyOfARewriteThatNeverBeganDoesNotBlock) {
    for (const bool marks : {true, false}) {
        SCOPED_TRACE(marks ? "marks kept" : "no marks kept");
        const auto hardLinked =
            std::ranges::find(kScenarios, PathKind::HardLinked, &SaveScenario::kind);
        const auto index = static_cast<std::size_t>(hardLinked - std::begin(kScenarios));
        bool sawNeverBegun = false;
        bool sawBlocked = false;
        for (int k = 1;; ++k) {
            SCOPED_TRACE("killed at step " + std::to_string(k));
            const FileOrigin origin = Prepare(*hardLinked);
            system_.noMarks = !marks;
            if (SaveInChildKilledAt(index, k, origin) != FaultyFileSystem::kKilled) break;
            const auto copies = CopiesLeft(origin);
            if (copies.empty()) continue;
            const bool neverBegun = NeverBegun(copies.front());
            // Unmarked, a name in another folder shows no copy (docs/saves.md);
            // no mark is kept there.
#ifdef _WIN32
            const std::vector<fs::path> names{file_};
#else
            const std::vector<fs::path> names =
                marks ? std::vector{file_, root_ / "elsewhere" / "link.dat"} : std::vector{file_};
#endif
            for (const fs::path& name : names) {
                const auto message = ErrorOf([&] { LoadDataFile(name, system_); });
                if (neverBegun) {
                    EXPECT_FALSE(message) << name << testing::PrintToString(message);
                } else {
                    EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent))
                        << name << testing::PrintToString(message);
                }
            }
            (neverBegun ? sawNeverBegun : sawBlocked) = true;
        }
        EXPECT_TRUE(sawNeverBegun);
        EXPECT_TRUE(sawBlocked);
    }
}

// A copy whose name was taken in the instant before ours was given it (a
// save of another file of that number, into the state folder) is never
// replaced: ours goes to the next place, and the save goes on.
TEST_F(SaveStepsTest, CopyNeverTakesTheNameOfOneMadeMeanwhile) {
    const FileOrigin origin = Prepare({"hard-linked", PathKind::HardLinked, true});
    const fs::path taken = correction::RecoveryCopyPlaces(file_, origin.identity, system_).front();
    system_.beforeStep = [&](std::string_view step) {
        if (step != "RenameNoReplace" || fs::exists(taken)) return;
        WriteBytes(taken, "another save's copy");
        fs::permissions(taken, fs::perms::owner_read | fs::perms::owner_write);
    };
    const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
    EXPECT_FALSE(message) << testing::PrintToString(message);
    EXPECT_EQ(ReadBytes(file_), kNew);
    EXPECT_EQ(ReadBytes(taken), "another save's copy");
    EXPECT_EQ(Names(folder_), (std::set<std::string>{"club.dat", taken.filename().string()}));
    EXPECT_TRUE(Names(system_.stateFolder).empty());
}

TEST_F(SaveStepsTest, RecoveryCopyLeftByACrashIsNeverOverwritten) {
    const FileOrigin origin = Prepare({"hard-linked", PathKind::HardLinked, true});
    const fs::path copy = correction::RecoveryCopyPlaces(file_, origin.identity, system_).front();
    WriteBytes(copy, "what a crash left");
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
    EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent)) << testing::PrintToString(message);
    EXPECT_EQ(message ? message->other : fs::path(), copy);
    EXPECT_EQ(ReadBytes(copy), "what a crash left");
    EXPECT_EQ(ReadBytes(file_), kOld);
}

#ifndef _WIN32
// A copy beside a file that another save holds is that save's own: the
// load waits for it to finish rather than call it a crash's, whose advice
// (compare, keep the complete one, delete the copy) would lose what the
// running save still needs.
TEST_F(SaveStepsTest, CopyOfASaveUnderwayIsWaitedForNotCalledACrashs) {
    const FileOrigin origin = Prepare({"hard-linked", PathKind::HardLinked, true});
    const fs::path copy = correction::RecoveryCopyPlaces(file_, origin.identity, system_).front();
    WriteBytes(copy, kOld);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    const int held = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::thread other([&] {
        std::this_thread::sleep_for(100ms);
        WriteBytes(file_, kNew);  // in place, as that save writes
        fs::remove(copy);
        ::close(held);
    });
    FileOrigin loaded;
    const auto message = ErrorOf([&] { loaded = LoadDataFile(file_, system_).origin; });
    other.join();
    EXPECT_FALSE(message) << testing::PrintToString(message);
    EXPECT_EQ(loaded.identity.size, kNew.size());  // what that save wrote
}
#endif

// A copy that an earlier version of the program left when it was stopped
// (named by the file system's id and the file's number, the file marked
// "<id>-<number>" and the copy's path) still blocks the file: beside it, in
// the state folder, or wherever its mark names it.
TEST_F(SaveStepsTest, RecoveryCopyLeftByAnEarlierVersionBlocksTheFile) {
    for (const char* where : {"beside it", "in the state folder", "named by its mark"}) {
        SCOPED_TRACE(where);
        const FileOrigin origin = Prepare({"hard-linked", PathKind::HardLinked, true});
        const std::string key =
            std::to_string(origin.identity.volume) + "-" + std::to_string(origin.identity.file);
        const std::string name = "tullor-recovery-" + key;
        fs::path copy = folder_ / name;
        if (std::string(where) != "beside it") {
            fs::create_directories(system_.stateFolder);
            copy = system_.stateFolder / name;
        }
        if (std::string(where) == "named by its mark") {
            fs::create_directories(root_ / "elsewhere");
            copy = root_ / "elsewhere" / name;
            // Where the file system keeps no mark (Wine's), none was left.
            if (!os::NativeFileSystem()
                     .OpenRegular(file_, os::Access::ReadWrite, os::Links::DoNotFollow)
                     ->WriteMark(key + "\n" + copy.string()))
                continue;
        }
        WriteBytes(copy, "what a crash left");
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
        const auto message = ErrorOf([&] { LoadDataFile(file_, system_); });
        EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent))
            << testing::PrintToString(message);
        EXPECT_TRUE(message && message->other == copy) << testing::PrintToString(message);
        const auto saved = ErrorOf([&] { Save(file_, origin, kNew); });
        EXPECT_TRUE(saved && saved->other == copy) << testing::PrintToString(saved);
        EXPECT_EQ(ReadBytes(copy), "what a crash left");
        EXPECT_EQ(ReadBytes(file_), kOld);
        // Once the user has dealt with it, the file is the user's again.
        fs::remove(copy);
        EXPECT_EQ(ErrorOf([&] { Save(file_, LoadDataFile(file_, system_).origin, kNew); }),
                  std::nullopt);
    }
}

// Another program writing a hard-linked file while it is rewritten in place:
// before the rewrite begins, its change stands and nothing is written; once
// the rewrite is done, the change is reported and the copy kept.
TEST_F(SaveStepsTest, AnotherProgramWritingDuringARewriteInPlaceIsNeverHidden) {
    const auto append = [this] {
        std::ofstream(file_, std::ios::app | std::ios::binary) << "appended\r\n";
    };
    // Before the first byte changes: while the copy is made, or the mark set.
    for (const std::string_view step : {"CreateExclusive", "WriteMark"}) {
        SCOPED_TRACE(std::string("just before ") + std::string(step));
        const FileOrigin origin = Prepare({"hard-linked", PathKind::HardLinked, true});
        bool appended = false;
        system_.beforeStep = [&](std::string_view now) {
            if (now == step && !std::exchange(appended, true)) append();
        };
        const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
        EXPECT_TRUE(Is(message, FailureKind::ChangedSinceRead)) << testing::PrintToString(message);
        EXPECT_EQ(ReadBytes(file_), kOld + "appended\r\n");
        EXPECT_TRUE(CopiesLeft(origin).empty());
    }
    {
        SCOPED_TRACE("edits ahead of the rewrite and in a part already rewritten");
        Prepare({"hard-linked", PathKind::HardLinked, true});
        std::string big;
        while (big.size() < (std::size_t{3} << 20)) big += kOld;  // several pieces of a save
        WriteBytes(file_, big);
        const FileOrigin origin = LoadDataFile(file_, system_).origin;
        std::string theirs = big;
        theirs.replace(theirs.size() - 6, 4, "EDIT");
        theirs.replace(0, 4, "EDIT");
        int rewrites = 0;
        bool reserved = false;
        system_.beforeStep = [&](std::string_view step) {
            reserved = reserved || step == "Reserve";
            if (reserved && step == "WriteAt" && ++rewrites == 2) {
                std::fstream edit(file_, std::ios::in | std::ios::out | std::ios::binary);
                edit.seekp(static_cast<std::streamoff>(theirs.size() - 6));
                edit << "EDIT";
                edit.seekp(0);  // over what we rewrote already
                edit << "EDIT";
            }
        };
        std::string ours;
        while (ours.size() < big.size()) ours += kNew;
        const auto message = ErrorOf([&] { Save(file_, origin, ours); });
        EXPECT_TRUE(Is(message, FailureKind::WrittenDuringRewrite))
            << testing::PrintToString(message);
        EXPECT_EQ(ReadBytes(file_), theirs);
        const auto copies = CopiesLeft(origin);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(ReadBytes(copies.front()), big);
    }
    {
        SCOPED_TRACE("just before the rewrite is synced");
        const FileOrigin origin = Prepare({"hard-linked", PathKind::HardLinked, true});
        bool truncated = false;
        system_.beforeStep = [&](std::string_view step) {
            if (step == "Truncate") truncated = true;
            if (step == "Sync" && std::exchange(truncated, false)) append();
        };
        const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
        EXPECT_TRUE(Is(message, FailureKind::WrittenDuringRewrite))
            << testing::PrintToString(message);
        const auto copies = CopiesLeft(origin);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(message ? message->other : fs::path(), copies.front());
        EXPECT_EQ(ReadBytes(copies.front()), kOld);
        EXPECT_EQ(ReadBytes(file_), kNew + "appended\r\n");
    }
}

// A chmod in the instant before the new file takes the name, after its
// attributes were carried over: the save goes back (ours leaves, theirs
// stays, with its new mode) rather than undo the chmod.
TEST_F(SaveStepsTest, ChmodJustBeforeTheExchangeIsNeverUndone) {
    Prepare({"new file renamed over it", PathKind::Rename, false});
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    system_.beforeStep = [&](std::string_view step) {
        if (step == "Exchange")
            fs::permissions(file_, fs::perms::group_read, fs::perm_options::add);
    };
    const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::group_read, fs::perms::group_read)
        << testing::PrintToString(message);
}

#ifndef _WIN32  // no program can rename over a file held open there
// Nothing locks the name: another program may rename its own file over it
// while the file is rewritten in place. The save then says the name no
// longer shows what it wrote, never "saved"; the other program's file
// stays under the name, and what was written is under the file's other name.
TEST_F(SaveStepsTest, NameRenamedOverDuringARewriteInPlaceIsReported) {
    Prepare({"hard-linked", PathKind::HardLinked, true});
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    const fs::path theirs = folder_ / "theirs.tmp";
    WriteBytes(theirs, "their file\r\n");
    system_.beforeStep = [&](std::string_view step) {
        if (step == "Truncate" && fs::exists(theirs)) fs::rename(theirs, file_);
    };
    const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
    EXPECT_TRUE(Is(message, FailureKind::ReplacedDuringRewrite)) << testing::PrintToString(message);
    EXPECT_EQ(ReadBytes(file_), "their file\r\n");
    EXPECT_EQ(ReadBytes(root_ / "elsewhere" / "link.dat"), kNew);
    EXPECT_TRUE(CopiesLeft(origin).empty());
}
#endif

#ifndef _WIN32  // owners and permission bits as POSIX has them
// Anyone can see a file's device and inode, and so plant a file at its
// recovery copy's name: one this user's saves did not make is never offered
// as the old content.
TEST_F(SaveStepsTest, FileNamedLikeARecoveryCopyButNotOursIsNotCalledOne) {
    const FileOrigin origin = Prepare({"hard-linked", PathKind::HardLinked, true});
    const fs::path copy = correction::RecoveryCopyPlaces(file_, origin.identity, system_).front();
    WriteBytes(copy, "planted");
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    for (const auto& message : {ErrorOf([&] { LoadDataFile(file_, system_); }),
                                ErrorOf([&] { Save(file_, origin, kNew); })}) {
        EXPECT_TRUE(Is(message, FailureKind::ForeignCopy)) << testing::PrintToString(message);
        EXPECT_EQ(message ? message->other : fs::path(), copy);
        EXPECT_FALSE(message ? message->owner.empty() : true);
    }
    EXPECT_EQ(ReadBytes(file_), kOld);

    // Named by a mark that someone who may write the file set on it.
    fs::create_directory(root_ / "planted");
    const fs::path elsewhere = root_ / "planted" / copy.filename();
    fs::rename(copy, elsewhere);
    const std::string mark =
        correction::detail::MarkFor(origin.identity, 1, elsewhere, std::nullopt);
    if (::setxattr(file_.c_str(), "user.tullor-names.rewriting", mark.data(), mark.size(), 0) ==
        0) {
        EXPECT_TRUE(Is(ErrorOf([&] { LoadDataFile(file_, system_); }), FailureKind::ForeignCopy));
    }
    ::removexattr(file_.c_str(), "user.tullor-names.rewriting");

    // The data file itself under that name, as a hard link of it, is no copy.
    fs::create_hard_link(file_, copy);
    EXPECT_FALSE(ErrorOf([&] { LoadDataFile(file_, system_); }));
}

// The mark on a file being rewritten in place counts only when it is that
// file's and names its copy, which must still be there: a mark carried to
// another file (cp -a, rsync -X), one whose copy the user has dealt with, or
// one crafted to name another file never blocks the file, nor is the file it
// names offered as a copy. The next save leaves no mark.
TEST_F(SaveStepsTest, MarkOfAnotherFileOrOneNamingNoCopyCountsForNothing) {
    Prepare({"hard-linked", PathKind::HardLinked, true});
    if (!MarksAreKept()) GTEST_SKIP() << "this file system keeps no user attributes";
    // Each mark as it would be written on the file prepared for it, whose
    // number and copy's name are the file's own.
    using MarkOn = std::function<std::string(const os::FileIdentity&, const fs::path& copy)>;
    const auto key = [](const os::FileIdentity& identity) {
        return std::to_string(identity.file) + "-1\n";
    };
    const std::vector<MarkOn> marks = {
        [](auto&, const fs::path& copy) { return "1-2\n" + copy.string(); },  // another file's
        // Its copy dealt with and gone.
        [&](auto& identity, const fs::path& copy) { return key(identity) + copy.string(); },
        // Crafted, naming another file.
        [&](auto& identity, auto&) { return key(identity) + "/etc/passwd"; },
        // A long name of nothing.
        [&](auto& identity, auto&) { return key(identity) + std::string(3000, 'a'); },
        // The copy's name after a NUL, which would make the system look at
        // what comes before it.
        [&](auto& identity, const fs::path& copy) {
            return key(identity) + std::string("/etc/passwd\0/", 13) + copy.filename().string();
        },
        // Carried to a file that another disk numbered alike, naming a copy
        // on a disk that is not there: the birth time tells, where the
        // system gives one (none here: no such mark).
        [](const os::FileIdentity& identity, const fs::path& copy) -> std::string {
            if (identity.bornSeconds == 0) return {};
            return std::to_string(identity.file) + "-1 " +
                   std::to_string(identity.bornSeconds + 1) + " 0\n" +
                   (fs::path("/gone-elsewhere") / copy.filename()).string();
        },
    };
    for (const MarkOn& markOn : marks) {
        const FileOrigin prepared = Prepare({"hard-linked", PathKind::HardLinked, true});
        const std::string mark = markOn(
            prepared.identity,
            correction::RecoveryCopyPlaces(file_, prepared.identity, system_).front());
        if (mark.empty()) continue;
        SCOPED_TRACE(mark.substr(0, 60));
        ASSERT_EQ(
            ::setxattr(file_.c_str(), "user.tullor-names.rewriting", mark.data(), mark.size(), 0),
            0);
        FileOrigin origin;
        EXPECT_FALSE(ErrorOf([&] { origin = LoadDataFile(file_, system_).origin; }));
        EXPECT_FALSE(ErrorOf([&] { Save(file_, origin, kNew); }));
        EXPECT_EQ(ReadBytes(file_), kNew);
        EXPECT_LT(::getxattr(file_.c_str(), "user.tullor-names.rewriting", nullptr, 0), 0);
    }
}

// A save never leaves a symlink at that name: someone else put it there, and
// copying "the recovery copy" over the file would copy what it leads to.
TEST_F(SaveStepsTest, SymlinkNamedAsARecoveryCopyIsNotCalledOne) {
    const FileOrigin origin = Prepare({"hard-linked", PathKind::HardLinked, true});
    const fs::path copy = correction::RecoveryCopyPlaces(file_, origin.identity, system_).front();
    fs::create_symlink("/etc/passwd", copy);
    for (const auto& message : {ErrorOf([&] { LoadDataFile(file_, system_); }),
                                ErrorOf([&] { Save(file_, origin, kNew); })}) {
        EXPECT_TRUE(Is(message, FailureKind::NotACopyInTheWay)) << testing::PrintToString(message);
        EXPECT_EQ(message ? message->other : fs::path(), copy);
    }
    EXPECT_EQ(ReadBytes(file_), kOld);
}
#endif

// Owner, group, ACLs and extended attributes, bind mounts and devices as
// POSIX has them. On Windows ReplaceFileW keeps the file's attributes,
// security descriptor and streams, which Wine does not show.
#ifndef _WIN32

struct stat Stat(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
    return info;
}

// ---- what the file has, kept -----------------------------------------------

std::map<std::string, std::string> Attributes(const fs::path& path) {
    std::map<std::string, std::string> result;
    char names[4096];
    const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t length = ::getxattr(path.c_str(), names + at, value, sizeof value);
        if (length >= 0) result[names + at] = std::string(value, static_cast<std::size_t>(length));
    }
    return result;
}

// An ACL as the kernel stores it in system.posix_acl_*: version 2, then
// (tag, permissions, id) entries sorted by tag.
std::string Acl(std::uint32_t otherUser) {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, otherUser}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    std::string bytes(4, '\0');
    bytes[0] = 2;
    for (const Entry& entry : entries) bytes.append(reinterpret_cast<const char*>(&entry), 8);
    return bytes;
}

TEST_F(SaveTest, AclsAndExtendedAttributesSurviveTheSave) {
    WriteBytes(file_, kOld);
    ::chmod(file_.c_str(), 0640);
    if (::setxattr(file_.c_str(), "user.origin", "club", 4, 0) != 0)
        GTEST_SKIP() << "this file system takes no user.* attributes: " << std::strerror(errno);
    const std::string acl = Acl(65534);
    if (::setxattr(file_.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no ACLs: " << std::strerror(errno);
    // The folder's default ACL would give a new file an ACL the data file
    // does not have; the save must not let it through either.
    const fs::path plain = folder_ / "plain.dat";
    WriteBytes(plain, kOld);
    ::chmod(plain.c_str(), 0600);
    ASSERT_EQ(::setxattr(folder_.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0),
              0);

    for (const fs::path& path : {file_, plain}) {
        SCOPED_TRACE(path.filename().string());
        const auto before = Attributes(path);
        const auto mode = Stat(path).st_mode;
        const FileOrigin origin = LoadDataFile(path, system_).origin;
        Save(path, origin, kNew);
        EXPECT_EQ(ReadBytes(path), kNew);
        EXPECT_EQ(Attributes(path), before);
        EXPECT_EQ(Stat(path).st_mode, mode);
    }
}

TEST_F(SaveTest, SetgidFolderDoesNotChangeTheFilesGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder another group";
    constexpr gid_t kOtherGroup = 65534;
    ASSERT_EQ(::chown(folder_.c_str(), 0, kOtherGroup), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 02775), 0);
    WriteBytes(file_, kOld);
    ASSERT_EQ(::chown(file_.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);

    Save(file_, LoadDataFile(file_, system_).origin, kNew);
    EXPECT_EQ(ReadBytes(file_), kNew);
    EXPECT_EQ(Stat(file_).st_gid, 0u);
    EXPECT_EQ(Stat(file_).st_mode & 07777, 0640u);
}

// Attributes that even root must lift first, on the folder or on the file
// (chattr): found before a byte is written. In an append-only folder files
// may be made but never renamed or removed, while the data file may be
// written: the save rewrites it in place, its copy in the state folder, and
// leaves nothing behind, nor does the dry run. An append-only or immutable
// data file is refused at once, saying why.
TEST_F(SaveTest, AppendOnlyOrImmutableIsFoundBeforeAByteIsWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can set the append-only or immutable attribute";
    const auto chattr = [](const std::string& flag, const fs::path& path) {
        return std::system(("chattr " + flag + " '" + path.string() + "' 2>/dev/null").c_str()) ==
               0;
    };
    // Lifted however the test ends, so that the folders can be removed.
    struct Lifted {
        std::function<void()> lift;
        ~Lifted() { lift(); }
    } lifted{[&] {
        for (const char* flag : {"-a", "-i"}) {
            chattr(flag, folder_);
            chattr(flag, file_);
        }
    }};
    WriteBytes(file_, kOld);
    if (!chattr("+a", folder_)) GTEST_SKIP() << "this file system takes no append-only attribute";
    const auto inode = FileNumber(file_);
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    EXPECT_EQ(ErrorOf([&] { correction::CheckSave(file_, origin, system_); }), std::nullopt);
    EXPECT_EQ(ErrorOf([&] { Save(file_, origin, kNew); }), std::nullopt);
    chattr("-a", folder_);
    EXPECT_EQ(ReadBytes(file_), kNew);
    EXPECT_EQ(FileNumber(file_), inode);
    EXPECT_EQ(Names(folder_), std::set<std::string>{"club.dat"});
    EXPECT_TRUE(Names(system_.stateFolder).empty());

    for (const auto& [flag, kind] :
         {std::pair{"+a", FailureKind::AppendOnly}, {"+i", FailureKind::Immutable}}) {
        SCOPED_TRACE(flag);
        WriteBytes(file_, kOld);
        const FileOrigin read = LoadDataFile(file_, system_).origin;
        ASSERT_TRUE(chattr(flag, file_));
        const auto message = ErrorOf([&] { Save(file_, read, kNew); });
        lifted.lift();
        EXPECT_EQ(FactsOf(message), (FailureFacts{kind, file_})) << testing::PrintToString(message);
        EXPECT_EQ(ReadBytes(file_), kOld);
        EXPECT_EQ(Names(folder_), std::set<std::string>{"club.dat"});
    }
}

// On overlayfs a file of the lower layer is copied up by the first open for
// writing, ours included: another number, born and changed anew, and a
// hard-linked one split from its other names (without index=on). The same
// bytes with the same size and write time are the version read, not
// another program's change. Through the seam, and on a real overlay as root.
TEST_F(SaveTest, OverlayCopyUpByOurOwnOpenIsNoChange) {
    {
        SCOPED_TRACE("through the seam: another number once opened for writing");
        WriteBytes(file_, kOld);
        const FileOrigin origin = LoadDataFile(file_, system_).origin;
        system_.renumbered = {{origin.identity.file, origin.identity.file + 1000}};
        EXPECT_EQ(ErrorOf([&] { Save(file_, origin, kNew); }), std::nullopt);
        EXPECT_EQ(ReadBytes(file_), kNew);
        system_.renumbered.clear();
        // Another number and other bytes are another program's file.
        const FileOrigin again = LoadDataFile(file_, system_).origin;
        WriteBytes(folder_ / "theirs", kOld + "x");
        fs::rename(folder_ / "theirs", file_);
        EXPECT_EQ(KindOf(ErrorOf([&] { Save(file_, again, kNew); })),
                  FailureKind::ChangedSinceRead);
    }
    {
        SCOPED_TRACE("through the seam: a hard-linked file split from its other name");
        WriteBytes(file_, kOld);
        fs::create_hard_link(file_, root_ / "link.dat");
        const FileOrigin origin = LoadDataFile(file_, system_).origin;
        // The copy-up: the name opened for writing leads to a copy of its
        // own, under another number; the other name keeps the lower file.
        fs::remove(root_ / "link.dat");
        WriteBytes(root_ / "link.dat", kOld);
        system_.renumbered = {{FileNumber(file_), FileNumber(file_) + 1000}};
        FileOrigin written;
        EXPECT_EQ(ErrorOf([&] { written = Save(file_, origin, kNew); }), std::nullopt);
        system_.renumbered.clear();
        EXPECT_TRUE(written.splitFromOtherNames);
        EXPECT_EQ(ReadBytes(file_), kNew);
        EXPECT_EQ(ReadBytes(root_ / "link.dat"), kOld);
        // Saved again, the file has no other names left to split from.
        EXPECT_FALSE(Save(file_, written, kOld).splitFromOtherNames);
    }
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount an overlay";
    testing_support::MountsGoWithThisProcess();
    // Loaded as the window does, and held for the save as fix does where
    // the folder's type does not tell an overlay, whose open for writing is
    // then the copy-up: on the system itself, whose look before the open
    // must show the file the name led to.
    struct OverlayUntold final : testing_support::ForwardingFileSystem {
        bool CopiesUpOnWrite(const Path&) override { return false; }
        std::unique_ptr<File> OpenRegularAsNamed(const Path& path, os::Access access,
                                                 os::Links links, FileIdentity& named) override {
            return Native().OpenRegularAsNamed(path, access, links, named);
        }
    } untold;
    os::FileSystem& native = os::NativeFileSystem();
    const std::pair<const char*, std::function<LoadedDataFile(const fs::path&)>> loads[] = {
        {"loaded", [&](const fs::path& path) { return LoadDataFile(path, native); }},
        {"held", [&](const fs::path& path) { return LoadDataFileToSave(path, untold); }}};
    for (const auto& [how, load] : loads) {
        const fs::path layers = root_ / how;
        const fs::path lower = layers / "lower", upper = layers / "upper", work = layers / "work",
                       merged = layers / "merged";
        for (const fs::path& folder : {lower, upper, work, merged}) fs::create_directories(folder);
        WriteBytes(lower / "club.dat", kOld);
        fs::create_hard_link(lower / "club.dat", lower / "link.dat");
        const std::string options = "lowerdir=" + lower.string() + ",upperdir=" + upper.string() +
                                    ",workdir=" + work.string();
        if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0)
            GTEST_SKIP() << "cannot mount an overlay here: " << std::strerror(errno);
        std::optional<Failure> message;
        std::string saved;
        FileOrigin written;
        {
            const FileOrigin origin = load(merged / "club.dat").origin;
            message = ErrorOf([&] {
                written = SaveDataFile(merged / "club.dat", origin, Content(kNew), native);
            });
            saved = ReadBytes(merged / "club.dat");
        }
        ::umount(merged.c_str());
        SCOPED_TRACE(how);
        EXPECT_EQ(message, std::nullopt) << testing::PrintToString(message);
        EXPECT_EQ(saved, kNew);
        EXPECT_TRUE(written.splitFromOtherNames);        // the other name is still the lower file
        EXPECT_EQ(ReadBytes(lower / "club.dat"), kOld);  // the lower layer is never written
    }
}

// On a real overlay nothing but a save copies the file up: not the dry
// run's check, nor a file held from its read and then left unsaved. As root.
TEST_F(SaveTest, OnAnOverlayOnlyTheSaveCopiesTheFileUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount an overlay";
    testing_support::MountsGoWithThisProcess();
    const fs::path lower = root_ / "lower", upper = root_ / "upper", work = root_ / "work",
                   merged = root_ / "merged";
    for (const fs::path& folder : {lower, upper, work, merged}) fs::create_directory(folder);
    WriteBytes(lower / "club.dat", kOld);
    fs::create_hard_link(lower / "club.dat", lower / "link.dat");
    const std::string options =
        "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
    if (::mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "cannot mount an overlay here: " << std::strerror(errno);
    const fs::path file = merged / "club.dat";
    std::optional<Failure> checked, saved;
    bool upAfterCheck = true, upAfterHold = true;
    FileOrigin written;
    {
        const FileOrigin origin = LoadDataFile(file, system_).origin;
        checked = ErrorOf([&] { correction::CheckSave(file, origin, system_); });
        upAfterCheck = fs::exists(upper / "club.dat");
        correction::LoadDataFileToSave(file, system_);  // and left unsaved
        upAfterHold = fs::exists(upper / "club.dat");
        const FileOrigin held = correction::LoadDataFileToSave(file, system_).origin;
        saved = ErrorOf([&] { written = Save(file, held, kNew); });
    }
    const bool upAfterSave = fs::exists(upper / "club.dat");
    ::umount(merged.c_str());
    EXPECT_EQ(checked, std::nullopt) << testing::PrintToString(checked);
    EXPECT_FALSE(upAfterCheck);
    EXPECT_FALSE(upAfterHold);
    EXPECT_EQ(saved, std::nullopt) << testing::PrintToString(saved);
    EXPECT_TRUE(upAfterSave);
    EXPECT_TRUE(written.splitFromOtherNames);
}

// A file bind-mounted over another name is that name too, as a hard link
// is: saved through either, it is rewritten in place, and both names show
// the new content (a new file in the place of one would split them).
TEST_F(SaveTest, BindMountedFileIsRewrittenInPlaceThroughEitherName) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can bind-mount a file";
    testing_support::MountsGoWithThisProcess();
    const fs::path source = root_ / "mounted.dat";
    for (const fs::path& name : {file_, source}) {
        SCOPED_TRACE(name.string());
        WriteBytes(source, kOld);
        WriteBytes(file_, "");
        if (::mount(source.c_str(), file_.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
        const auto before = Names(folder_);
        const auto message = ErrorOf([&] { Save(name, LoadDataFile(name, system_).origin, kNew); });
        const std::string mounted = ReadBytes(file_);
        ::umount(file_.c_str());
        EXPECT_FALSE(message) << testing::PrintToString(message);
        EXPECT_EQ(mounted, kNew);
        EXPECT_EQ(ReadBytes(source), kNew);
        EXPECT_EQ(Names(folder_), before);
    }
    // Mounted while the save writes its new file: the save sees the new
    // name before it puts the new file in place.
    WriteBytes(source, kOld);
    WriteBytes(file_, "");
    const FileOrigin origin = LoadDataFile(source, system_).origin;
    bool mounted = false;
    system_.beforeStep = [&](std::string_view step) {
        if (step == "Sync" && !std::exchange(mounted, true)) {
            ASSERT_EQ(::mount(source.c_str(), file_.c_str(), nullptr, MS_BIND, nullptr), 0);
        }
    };
    const auto message = ErrorOf([&] { Save(source, origin, kNew); });
    const std::string seen = ReadBytes(file_);
    ::umount(file_.c_str());
    EXPECT_FALSE(message) << testing::PrintToString(message);
    EXPECT_EQ(seen, kNew);
    EXPECT_EQ(ReadBytes(source), kNew);
}

// A rewrite in place through a relative name, killed: the file is refused
// through its other name in another folder, from another current folder.
TEST_F(SaveStepsTest, InterruptedRewriteThroughARelativeNameIsSeenFromElsewhere) {
    Prepare({"hard-linked", PathKind::HardLinked, true});
    if (!MarksAreKept()) GTEST_SKIP() << "this file system keeps no user attributes";
    const fs::path started = fs::current_path();
    fs::current_path(folder_);
    const FileOrigin origin = LoadDataFile("club.dat", system_).origin;
    const bool killed = SaveKilledBeforeTruncate("club.dat", origin);
    fs::current_path(root_ / "elsewhere");
    FaultyFileSystem stranger;
    const auto message = ErrorOf([&] { LoadDataFile("link.dat", stranger); });
    fs::current_path(started);
    EXPECT_TRUE(killed);
    EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent)) << testing::PrintToString(message);
    EXPECT_TRUE(message && fs::equivalent(message->other.parent_path(), folder_))
        << testing::PrintToString(message);
}

// A loop image mounted at a folder, taken down however the test ends: the
// mount, then every loop device that holds the image or the spare.
class LoopMount {
public:
    LoopMount(fs::path image, fs::path spare, fs::path at)
        : image_(std::move(image)), spare_(std::move(spare)), at_(std::move(at)) {}
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;
    ~LoopMount() {
        Unmount();
        for (const fs::path& held : {image_, spare_})
            Run("losetup -j '" + held.string() + "' -O NAME -n | xargs -r losetup -d");
    }

    static bool Run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    bool Mount() { return MountAt(at_); }
    // Mounted at another place from now on.
    bool MountAt(fs::path at) {
        at_ = std::move(at);
        return Run("mount -o loop '" + image_.string() + "' '" + at_.string() + "'");
    }
    void Unmount() { Run("umount '" + at_.string() + "'"); }
    // Another loop device takes the number the image had, so that the next
    // mount gives the file system another device.
    bool HoldSpare() { return Run("losetup -f '" + spare_.string() + "'"); }

private:
    fs::path image_, spare_, at_;
};

// The device number of a file system can change when it is mounted again
// (another loop device, a USB disk after a reboot, disks coming up in another
// order), and with it the id XFS, vfat and exfat give: the guard of an
// interrupted rewrite is keyed to neither, nor to the place the disk is
// mounted at, through the name beside the copy as through a hard link in
// another folder. On the real file systems where
// this machine can mount them as root; vfat and exfat, which keep no marks,
// through the seam with the id changed.
TEST_F(SaveTest, InterruptedRewriteIsSeenAfterTheFileSystemIsMountedAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount a file system";
    testing_support::MountsGoWithThisProcess();
    struct Case {
        const char* type;
        const char* make;  // the command that makes the file system on the image
        const char* size;  // XFS takes no smaller one
    };
    const Case cases[] = {{"ext4", "mkfs.ext4 -q -F", "16M"}, {"xfs", "mkfs.xfs -q -f", "300M"}};
    const fs::path mounted = root_ / "mnt", moved = root_ / "elsewhere";
    fs::create_directory(mounted);
    fs::create_directory(moved);
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const fs::path image = root_ / (std::string(c.type) + ".img");
        const fs::path spare = root_ / "spare.img";
        LoopMount disk(image, spare, mounted);
        if (!LoopMount::Run("truncate -s " + std::string(c.size) + " '" + image.string() + "' '" +
                            spare.string() + "'") ||
            !LoopMount::Run(std::string(c.make) + " '" + image.string() + "'") || !disk.Mount()) {
            skipped.push_back(c.type);
            continue;
        }
        const fs::path data = mounted / "club.dat";
        WriteBytes(data, kOld);
        fs::create_directory(mounted / "other");
        // So that it is rewritten in place, and a name its copy is not beside.
        fs::create_hard_link(data, mounted / "other" / "link.dat");
        const auto deviceBefore = Stat(data).st_dev;
        const FileOrigin origin = LoadDataFile(data, system_).origin;
        ASSERT_TRUE(SaveKilledBeforeTruncate(data, origin));
        // Mounted again under another device, at the same place and at
        // another; seen by a run whose state folder is elsewhere.
        for (const fs::path& at : {mounted, moved}) {
            SCOPED_TRACE("mounted again at " + at.string());
            disk.Unmount();
            ASSERT_TRUE(disk.HoldSpare());
            ASSERT_TRUE(disk.MountAt(at));
            EXPECT_NE(Stat(at / "club.dat").st_dev, deviceBefore);
            FaultyFileSystem stranger;
            for (const fs::path& name : {at / "club.dat", at / "other" / "link.dat"}) {
                const auto message = ErrorOf([&] { LoadDataFile(name, stranger); });
                EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent))
                    << name << ": " << testing::PrintToString(message);
                EXPECT_TRUE(message && message->other.parent_path() == at)
                    << testing::PrintToString(message);
            }
            disk.Unmount();
            disk.MountAt(mounted);
        }
    }
    if (!skipped.empty()) {
        std::string which;
        for (const std::string& type : skipped) which += " " + type;
        GTEST_SKIP() << "cannot make and mount a loop image of" << which << " here";
    }
}

// Through the seam: the file system mounted again under another id, with and
// without marks, the copy beside the file or in the state folder.
TEST_F(SaveStepsTest, InterruptedRewriteIsSeenUnderAnotherFileSystemId) {
    struct Case {
        const char* label;
        PathKind kind;
        bool marks;
    };
    const Case cases[] = {
        {"XFS: copy beside, marked", PathKind::HardLinked, true},
        {"vfat, exfat: copy beside, no marks", PathKind::HardLinked, false},
        {"XFS: copy in the state folder, marked", PathKind::FolderRefusesNewFiles, true},
        {"vfat, exfat: copy in the state folder, no marks", PathKind::FolderRefusesNewFiles, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Prepare({c.label, c.kind, true});
        system_.noMarks = !c.marks;
        const FileOrigin origin = LoadDataFile(file_, system_).origin;
        ASSERT_TRUE(SaveKilledBeforeTruncate(file_, origin));
        system_.volumeShift = 1;
        const auto message = ErrorOf([&] { LoadDataFile(file_, system_); });
        const auto copies = CopiesLeft(origin);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent))
            << testing::PrintToString(message);
        EXPECT_TRUE(message && message->other == copies.front()) << testing::PrintToString(message);
    }
}

// Through the seam: the disk that holds the file mounted at another place,
// the file seen through a hard link in another folder, which only its mark
// ties to the copy. The mark finds the copy through the file's mount now;
// where the system cannot say which mount that is, the file is refused all
// the same, naming the copy where it was; once the user has removed it, the
// mark counts for nothing.
TEST_F(SaveStepsTest, MarkFindsItsCopyWhereverTheDiskIsMounted) {
    struct Case {
        const char* label;
        bool mountKnown;
        bool copyRemoved;
    };
    const Case cases[] = {
        {"mounted elsewhere", true, false},
        {"mounted elsewhere, the system cannot say where", false, false},
        {"mounted elsewhere, the copy removed", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const FileOrigin origin = Prepare({"hard-linked", PathKind::HardLinked, true});
        if (!MarksAreKept()) GTEST_SKIP() << "this file system keeps no user attributes";
        fs::create_directory(folder_ / "other");
        fs::create_hard_link(file_, folder_ / "other" / "link.dat");
        system_.mountPoint = folder_;
        ASSERT_TRUE(SaveKilledBeforeTruncate(file_, origin));
        const fs::path copy = CopiesLeft(origin).at(0);

        const fs::path moved = root_ / "moved";
        fs::rename(folder_, moved);
        if (c.copyRemoved) fs::remove(moved / copy.filename());
        FaultyFileSystem stranger;
        stranger.mountPoint = moved;
        stranger.mountUnknown = !c.mountKnown;
        const auto message = ErrorOf([&] { LoadDataFile(moved / "other" / "link.dat", stranger); });
        fs::rename(moved, folder_);
        if (c.copyRemoved) {
            EXPECT_EQ(message, std::nullopt) << testing::PrintToString(message);
            continue;
        }
        EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent))
            << testing::PrintToString(message);
        EXPECT_EQ(message ? message->other : fs::path(),
                  c.mountKnown ? moved / copy.filename() : copy);
    }
}

// A file removed after its rewrite was killed leaves its copy; a new file
// that gets the same number is not that file: the copy's record says so
// (its token is not in the new file's mark, or its birth time differs), and
// it never blocks the new file nor is offered for it. Where nothing can tell
// (no marks, no birth time), the copy still blocks, as it may be this file's.
TEST_F(SaveStepsTest, RecoveryCopyOfAnEarlierFileOfThatNumberNeverBlocksANewOne) {
    struct Case {
        const char* label;
        bool marks;
        bool birthTimes;
        bool blocks;
    };
    const Case cases[] = {
        {"marks kept", true, true, false},
        {"no marks, birth times", false, true, false},
        {"marks kept, no birth times (ext4 with small inodes)", true, false, false},
        {"neither: nothing tells", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Prepare({"hard-linked", PathKind::HardLinked, true});
        system_.noMarks = !c.marks;
        system_.noBirthTimes = !c.birthTimes;
        // The new file, of the number the old one had, hard-linked so that
        // its own save rewrites it in place behind a copy too.
        const fs::path fresh = folder_ / "fresh.dat";
        std::vector<fs::path> copies;
        ReuseTheNumberOfAKilledRewrite(fresh, copies);
        if (HasFatalFailure()) return;
        FileOrigin origin;
        const auto loaded = ErrorOf([&] { origin = LoadDataFile(fresh, system_).origin; });
        if (c.blocks) {
            EXPECT_TRUE(loaded && loaded->kind == FailureKind::RecoveryCopyPresent &&
                        loaded->other == copies.front())
                << testing::PrintToString(loaded);
            continue;
        }
        EXPECT_EQ(loaded, std::nullopt) << testing::PrintToString(loaded);
        EXPECT_EQ(origin.earlierCopies, copies);  // for the caller to mention
        EXPECT_EQ(ErrorOf([&] { Save(fresh, origin, kNew); }), std::nullopt);
        EXPECT_EQ(ReadBytes(fresh), kNew);
        EXPECT_EQ(ReadBytes(copies.front()), kOld);  // the earlier file's copy, untouched
    }
}

// A file whose attributes leave no room for the mark cannot show, through
// its other names, that it is being rewritten: the save fails before a byte
// of it changes, and leaves no copy behind.
// The largest attribute the file system takes, set on `file`, fills the
// room there is; false where it takes none.
bool FillAttributes(const fs::path& file) {
    std::size_t fits = 0;
    for (std::size_t step = 1 << 16; step > 0; step /= 2) {
        const std::string value(fits + step, 'a');
        if (::setxattr(file.c_str(), "user.filler", value.data(), value.size(), 0) == 0)
            fits += step;
    }
    if (fits == 0) return false;
    const std::string value(fits, 'a');
    return ::setxattr(file.c_str(), "user.filler", value.data(), value.size(), 0) == 0;
}

TEST_F(SaveStepsTest, NoRoomForTheMarkFailsTheRewriteBeforeItBegins) {
    Prepare({"hard-linked", PathKind::HardLinked, true});
    if (!FillAttributes(file_)) GTEST_SKIP() << "no user attributes here";
    const FileOrigin origin = LoadDataFile(file_, system_).origin;
    const auto message = ErrorOf([&] { Save(file_, origin, kNew); });
    EXPECT_TRUE(message && message->step == correction::Step::Mark && message->file == file_)
        << testing::PrintToString(message);
    EXPECT_EQ(ReadBytes(file_), kOld);
    EXPECT_TRUE(CopiesLeft(origin).empty());
}

// Told as what it is: the disk has room, the file's attributes have none.
TEST_F(SaveStepsTest, NoRoomForTheMarkIsNoFullDisk) {
    Prepare({"hard-linked", PathKind::HardLinked, true});
    if (!FillAttributes(file_)) GTEST_SKIP() << "no user attributes here";
    const auto message = ErrorOf([&] { Save(file_, LoadDataFile(file_, system_).origin, kNew); });
    EXPECT_TRUE(Is(message, FailureKind::NoRoomForAttributes)) << testing::PrintToString(message);
}

// Where an earlier file's copy holds the first name beside the file, a new
// file's copy goes to the state folder, never to a later name there: once
// the user has removed the earlier copy, as told, nothing hides the new
// one, even from a name its mark cannot help (a disk mounted elsewhere).
TEST_F(SaveStepsTest, NewFilesCopyIsFoundOnceTheEarlierFilesCopyIsRemoved) {
    for (const bool marks : {true, false}) {
        SCOPED_TRACE(marks ? "marked" : "no marks: the birth times tell");
        Prepare({"hard-linked", PathKind::HardLinked, true});
        system_.noMarks = !marks;
        const fs::path fresh = folder_ / "fresh.dat";
        std::vector<fs::path> earlier;
        ReuseTheNumberOfAKilledRewrite(fresh, earlier);
        if (HasFatalFailure()) return;
        const FileOrigin origin = LoadDataFile(fresh, system_).origin;
        ASSERT_TRUE(SaveKilledBeforeTruncate(fresh, origin));

        // The new file's copy is at the first name of the next place, where
        // the guard looks past the earlier file's.
        const auto left = CopiesLeft(origin);
        ASSERT_EQ(left.size(), 2u);
        EXPECT_EQ(left.front(), earlier.front());
        EXPECT_EQ(left.back().parent_path(), system_.stateFolder);
        const auto blocked = ErrorOf([&] { LoadDataFile(fresh, system_); });
        EXPECT_TRUE(blocked && blocked->other == left.back()) << testing::PrintToString(blocked);
        fs::remove(earlier.front());
        fs::remove(correction::detail::RecordOf(earlier.front()));
        // The folder renamed, as a disk mounted at another place renames it:
        // the path the mark gives may lead nowhere now.
        const fs::path renamed = root_ / "renamed";
        fs::rename(folder_, renamed);
        const auto message = ErrorOf([&] { LoadDataFile(renamed / "fresh.dat", system_); });
        fs::rename(renamed, folder_);
        EXPECT_TRUE(Is(message, FailureKind::RecoveryCopyPresent))
            << testing::PrintToString(message);
        EXPECT_TRUE(message && message->other == left.back()) << testing::PrintToString(message);
    }
}
// ---- nothing but regular files is opened -----------------------------------

TEST_F(SaveTest, SymlinkToADeviceIsNeverOpened) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo terminal here: " << std::strerror(errno);
    const fs::path device = ::ptsname(master);
    // The kernel reports every open of the device to this watch.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, device.c_str(), IN_OPEN), 0) << std::strerror(errno);
    const auto opens = [&] {
        char events[4096];
        return ::read(watch, events, sizeof events) > 0;
    };

    fs::create_symlink(device, file_);
    EXPECT_TRUE(Is(ErrorOf([&] { LoadDataFile(file_, system_); }), FailureKind::NotRegular));
    // A data file swapped for the link after it was read.
    const fs::path swapped = folder_ / "swapped.dat";
    WriteBytes(swapped, kOld);
    const FileOrigin origin = LoadDataFile(swapped, system_).origin;
    fs::remove(swapped);
    fs::create_symlink(device, swapped);
    EXPECT_TRUE(Is(ErrorOf([&] { Save(swapped, origin, kNew); }), FailureKind::ReplacedBySymlink));
    EXPECT_TRUE(
        Is(ErrorOf([&] { correction::WriteDataFile(file_, {"new"}); }), FailureKind::NotRegular));
    EXPECT_FALSE(opens());

    // The watch does see an open, so the check above means something.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_TRUE(opens());
    ::close(fd);
    ::close(watch);
    ::close(master);
}

#endif

}  // namespace
