/*
 * Exercises the Win32 steps of saving a data file against real files and threads. The lock tests
 * check that one holder at a time gets a file, told apart by its identity, and that the lock is
 * free again after release or after the holding thread ends. The replace tests put a file in a
 * scratch folder, swap in new content, then read back both the file and the folder's entries, so
 * that a stray helper file also fails them. A replacement can end in three ways: done, declined
 * with a reason, or a Win32Error that names the file.
 */
#include "correction/os/win32/Listing.h"
#include "correction/os/win32/Replace.h"
#include "correction/os/win32/SaveLock.h"

#include "correction/os/win32/Messages.h"

#include "Scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using correction::win32::FileIdentity;
using correction::win32::FindDataFileNames;
using correction::win32::InspectFile;
using correction::win32::OpenDataFileForReading;
using correction::win32::Quoted;
using correction::win32::ReadToEnd;
using correction::win32::ReplaceWithNewFile;
using correction::win32::SaveLock;
using correction::win32::Win32Error;
using scratch::Entries;
using scratch::ExtendedPath;
using scratch::Get;
using scratch::Handle;
using scratch::Put;
namespace fs = std::filesystem;

// Whether another thread gets the lock of `file` within a short wait.
bool OthersGet(const FileIdentity& file) {
    // The attempt runs on a thread of its own so that it competes with the caller's lock. A lock
    // it does get is a temporary, released before the thread ends, and the join makes reading the
    // result safe.
    bool got = false;
    std::thread([&] { got = SaveLock::Acquire(file, 50ms).has_value(); }).join();
    return got;
}

TEST(Win32SaveLock, OneSaveOfAFileAtATime) {
    const FileIdentity file{.volumeSerial = 0x1234, .fileIndex = 0xABCDEF};
    // Same volume and the very next file index, so only the index tells the two files apart.
    const FileIdentity other{.volumeSerial = 0x1234, .fileIndex = 0xABCDF0};
    {
        const std::optional<SaveLock> lock = SaveLock::Acquire(file, 0ms);
        ASSERT_TRUE(lock);
        EXPECT_FALSE(OthersGet(file));
        EXPECT_TRUE(OthersGet(other));
        // The size and write time are the file's state, not the file.
        EXPECT_FALSE(OthersGet({.volumeSerial = 0x1234, .fileIndex = 0xABCDEF, .size = 7}));
    }
    // The lock went out of scope with the block above, which must be enough to free it.
    EXPECT_TRUE(OthersGet(file));
}

TEST(Win32SaveLock, AHolderThatDiesGivesTheLockUp) {
    const FileIdentity file{.volumeSerial = 0x1234, .fileIndex = 0x5678};
    std::thread([&] {
        // Ends without releasing, as a crashed save would.
        static std::optional<SaveLock> forgotten;
        // Being static, the object outlives the thread. A plain local would be destroyed on the
        // way out and release the lock normally.
        forgotten = SaveLock::Acquire(file, 0ms);
        ASSERT_TRUE(forgotten);
    }).join();
    EXPECT_TRUE(SaveLock::Acquire(file, 1000ms));
}

class Win32Replace : public scratch::Folder {
protected:
    void SetUp() override {
        // The base class must set up first, since dir() is used right after. The ü in the name
        // takes a non-ASCII path through the tests that use target.
        Folder::SetUp();
        target = dir() / L"M\u00fcller.dat";
    }
    fs::path target;
};

TEST_F(Win32Replace, NewContentInPlaceAndNothingLeftBeside) {
    Put(target, "old content\r\n");
    // The explicit 13 keeps the zero byte and what follows it. The added 1 MiB checks that large
    // content arrives whole.
    const std::string bytes = std::string("new\0content\r\n", 13) + std::string(1 << 20, 'n');
    EXPECT_TRUE(ReplaceWithNewFile(target, bytes).replaced);
    EXPECT_EQ(Get(target), bytes);
    EXPECT_EQ(Entries(dir()), std::vector<std::wstring>{target.filename().native()});
}

TEST_F(Win32Replace, RelativeNamesWork) {
    Put(target, "old");
    const fs::path before = fs::current_path();
    fs::current_path(dir());
    const bool replaced = ReplaceWithNewFile(target.filename(), "new").replaced;
    // The current directory belongs to the whole process, so it is put back before the checks. The
    // target path does not depend on it.
    fs::current_path(before);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(Get(target), "new");
}

TEST_F(Win32Replace, AHeldTargetIsInUseAndStaysAsItWas) {
    struct Case {
        const char* label;
        DWORD share;
        bool replaced;
    };
    const Case cases[] = {
        {"sharing nothing", 0, false},
        {"sharing reading", FILE_SHARE_READ, false},
        {"sharing reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"sharing deletion too", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put(target, "old");
        std::string outcome;
        {
            const Handle holder(CreateFileW(ExtendedPath(target).c_str(), GENERIC_READ, c.share,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(holder);
            try {
                // Success, a declined replacement and an error all end up in one string, so a
                // single comparison below tells them apart and shows the message on a mismatch.
                outcome = ReplaceWithNewFile(target, "new").replaced ? "replaced" : "declined";
            } catch (const Win32Error& error) {
                outcome = error.what();
            }
        }
        EXPECT_EQ(outcome,
                  c.replaced ? "replaced" : Quoted(target) + " is in use by another program");
        // The holder was closed at the end of the block above. While it shared nothing, the file
        // could not have been opened for reading here.
        EXPECT_EQ(Get(target), c.replaced ? "new" : "old");
        EXPECT_EQ(Entries(dir()), std::vector<std::wstring>{target.filename().native()});
    }
}

TEST_F(Win32Replace, ATargetTheSystemWillNotReplaceIsLeftToTheCaller) {
    Put(target, "old");
    ASSERT_TRUE(SetFileAttributesW(ExtendedPath(target).c_str(), FILE_ATTRIBUTE_READONLY));
    // Unlike a file in use, a read-only target raises no error: the result says it was not
    // replaced and why, and the old content stays.
    const auto result = ReplaceWithNewFile(target, "new");
    EXPECT_FALSE(result.replaced);
    EXPECT_FALSE(result.whyNot.empty());
    EXPECT_EQ(Get(target), "old");
    EXPECT_EQ(Entries(dir()), std::vector<std::wstring>{target.filename().native()});
}

TEST_F(Win32Replace, AMissingTargetOrFolderFailsAndCreatesNothing) {
    // The first path lacks only the file, the second its folder as well. Both must throw an error
    // naming the full path.
    for (const fs::path& missing : {dir() / "missing.dat", dir() / "gone" / "a.dat"}) {
        SCOPED_TRACE(Quoted(missing));
        try {
            ReplaceWithNewFile(missing, "new");
            ADD_FAILURE() << "no error";
        } catch (const Win32Error& error) {
            EXPECT_NE(std::string(error.what()).find(Quoted(missing)), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(Entries(dir()), std::vector<std::wstring>{});
    }
}

// Paths beyond MAX_PATH, given plainly, through every primitive.
TEST_F(Win32Replace, PathsBeyondMaxPathWork) {
    fs::path folder = dir();
    // Each round adds a separator and 40 characters until the folder alone exceeds MAX_PATH, 260.
    // From 100 characters it goes 141, 182, 223, 264. Every level is created through its extended
    // path, as the plain one would become too long.
    while (folder.native().size() <= MAX_PATH) {
        folder /= std::wstring(40, L'd');
        ASSERT_TRUE(CreateDirectoryW(ExtendedPath(folder).c_str(), nullptr)) << GetLastError();
    }
    const fs::path file = folder / L"\u65e5\u672c.dat";
    Put(file, "old");
    // The opened file is a temporary that lives to the end of the full expression, so its handle
    // stays open while it is read.
    EXPECT_EQ(ReadToEnd(OpenDataFileForReading(file).get(), file), "old");
    EXPECT_EQ(FindDataFileNames(folder), std::vector<fs::path>{file.filename()});
    EXPECT_TRUE(ReplaceWithNewFile(file, "new").replaced);
    EXPECT_EQ(Get(file), "new");
}

}  // namespace
