// Saves through the real Win32 seam, and the lock that keeps two apart.
#include "correction/DataFolder.h"
#include "correction/SafeSave.h"
#include "correction/os/Names.h"
#include "correction/os/win32/SaveLock.h"

#include "FailureOf.h"
#include "Scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using correction::FailureKind;
using correction::LoadDataFile;
using correction::SaveContent;
using correction::SaveDataFile;
using correction::os::FileIdentity;
using correction::win32::SaveLock;
using scratch::Entries;
using scratch::ExtendedPath;
using scratch::Get;
using scratch::Handle;
using scratch::Put;
using testing_support::FactsOf;
using testing_support::FailureFacts;
namespace fs = std::filesystem;

// Whether another thread gets the lock of `file` within a short wait.
bool OthersGet(const FileIdentity& file) {
    bool got = false;
    std::thread([&] { got = SaveLock::Acquire(file, 50ms).has_value(); }).join();
    return got;
}

TEST(Win32SaveLock, OneSaveOfAFileAtATime) {
    const FileIdentity file{.volume = 0x1234, .file = 0xABCDEF};
    const FileIdentity other{.volume = 0x1234, .file = 0xABCDF0};
    {
        const std::optional<SaveLock> lock = SaveLock::Acquire(file, 0ms);
        ASSERT_TRUE(lock);
        EXPECT_FALSE(OthersGet(file));
        EXPECT_TRUE(OthersGet(other));
        // The size and write time are the file's state, not the file.
        EXPECT_FALSE(OthersGet({.volume = 0x1234, .file = 0xABCDEF, .size = 7}));
    }
    EXPECT_TRUE(OthersGet(file));
}

TEST(Win32SaveLock, AHolderThatDiesGivesTheLockUp) {
    const FileIdentity file{.volume = 0x1234, .file = 0x5678};
    std::thread([&] {
        // Ends without releasing, as a crashed save would.
        static std::optional<SaveLock> forgotten;
        forgotten = SaveLock::Acquire(file, 0ms);
        ASSERT_TRUE(forgotten);
    }).join();
    EXPECT_TRUE(SaveLock::Acquire(file, 1000ms));
}

SaveContent Content(const std::string& bytes) {
    return {bytes.size(), [bytes](const SaveContent::Sink& sink) { sink(bytes); }};
}

class Win32Save : public scratch::Folder {
protected:
    // Loads `file`, lets `between` act, saves `bytes`: nothing when the
    // save succeeded, else the kind and the file of its failure.
    std::optional<FailureFacts> LoadAndSave(const fs::path& file,
                                            const std::function<void()>& between,
                                            const std::string& bytes = "new\r\n") {
        auto facts = FactsOf(testing_support::FailureOf([&] {
            const auto loaded = LoadDataFile(file);
            between();
            SaveDataFile(file, loaded.origin, Content(bytes));
        }));
        if (facts) facts->code = 0;  // the kinds tell these apart
        return facts;
    }
};

TEST_F(Win32Save, CasesThroughTheSeam) {
    const fs::path plain = dir() / L"M\u00fcller.dat";
    std::optional<Handle> holder;
    const auto hold = [&](DWORD share) {
        return [&, share] {
            holder.emplace(CreateFileW(ExtendedPath(plain).c_str(), GENERIC_READ, share, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(*holder) << GetLastError();
        };
    };
    const FailureFacts inUse{FailureKind::InUse, plain};
    struct Case {
        const char* label;
        fs::path file;
        std::function<void()> between;
        std::optional<FailureFacts> error;  // none: saved
    };
    const Case cases[] = {
        {"non-ASCII name", plain, [] {}, std::nullopt},
        {"CJK name", dir() / L"\u65e5\u672c.dat", [] {}, std::nullopt},
        {"astral-plane name", dir() / L"\U0001F600.dat", [] {}, std::nullopt},
        {"read-only attribute", plain,
         [&] {
             ASSERT_TRUE(SetFileAttributesW(ExtendedPath(plain).c_str(), FILE_ATTRIBUTE_READONLY));
         },
         FailureFacts{FailureKind::ReadOnly, plain}},
        {"held, sharing nothing", plain, hold(0), inUse},
        {"held, sharing reading", plain, hold(FILE_SHARE_READ), inUse},
        {"held, sharing reading and writing", plain, hold(FILE_SHARE_READ | FILE_SHARE_WRITE),
         inUse},
        {"held, sharing deletion too", plain,
         hold(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE), std::nullopt},
        {"replaced between read and save", plain,
         [&] {
             Put(dir() / "other.tmp", "old\r\n");
             ASSERT_TRUE(MoveFileExW(ExtendedPath(dir() / "other.tmp").c_str(),
                                     ExtendedPath(plain).c_str(), MOVEFILE_REPLACE_EXISTING));
         },
         FailureFacts{FailureKind::ChangedSinceRead, plain}},
        {"deleted between read and save", plain,
         [&] { ASSERT_TRUE(DeleteFileW(ExtendedPath(plain).c_str())); },
         FailureFacts{FailureKind::Gone, plain}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put(c.file, "old\r\n");
        EXPECT_EQ(LoadAndSave(c.file, c.between), c.error);
        holder.reset();
        if (GetFileAttributesW(ExtendedPath(c.file).c_str()) != INVALID_FILE_ATTRIBUTES) {
            EXPECT_EQ(Get(c.file), c.error ? "old\r\n" : "new\r\n");
            EXPECT_EQ(Entries(dir()), std::vector<std::wstring>{c.file.filename().native()});
        }
        scratch::RemoveTree(ExtendedPath(dir()));
        fs::create_directories(dir());
    }
}

// Normalising a plain path drops a trailing dot, which would make "a.dat."
// lead to "a.dat": such a name is refused, and its neighbour left alone.
TEST_F(Win32Save, ANameEndingInADotIsRefusedAndItsNeighbourUntouched) {
    const fs::path neighbour = dir() / "a.dat";
    Put(neighbour, "neighbour\r\n");
    const std::wstring dotted = ExtendedPath(dir()) + L"\\a.dat.";
    const Handle created(CreateFileW(dotted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(created) << GetLastError();
    EXPECT_EQ(LoadAndSave(dir() / L"a.dat.", [] {}),
              (FailureFacts{FailureKind::NameEndsInDotOrSpace, dir() / L"a.dat."}));
    EXPECT_EQ(Get(neighbour), "neighbour\r\n");
}

// Written long ago, as far as any later save can tell.
void MarkWrittenLongAgo(const fs::path& file) {
    const Handle handle(CreateFileW(ExtendedPath(file).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    const FILETIME longAgo{0, 0x01D00000};
    ASSERT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &longAgo));
}

// A save stopped inside ReplaceFileW leaves the old file under the backup
// name and the new one under the temporary name, the data file's own name
// empty: the next open, save or listing puts the old file back, and a later
// save clears what was left.
TEST_F(Win32Save, AReplaceStoppedHalfwayIsPutBack) {
    const fs::path file = dir() / "club.dat";
    const fs::path stale = dir() / ".tullor-save-1-2-0";
    const auto leftByAStoppedReplace = [&](const wchar_t* backup = L"club.dat.tullor-backup") {
        Put(dir() / backup, "old\r\n");
        Put(stale, "new\r\n");
        MarkWrittenLongAgo(stale);
    };
    leftByAStoppedReplace();
    EXPECT_EQ(std::move(LoadDataFile(file).lines).TakeStrings(), std::vector<std::string>{"old"});
    EXPECT_EQ(Get(file), "old\r\n");
    EXPECT_EQ(LoadAndSave(file, [] {}), std::nullopt);
    EXPECT_EQ(Entries(dir()), std::vector<std::wstring>{L"club.dat"});

    scratch::RemoveTree(ExtendedPath(dir()));
    fs::create_directories(dir());
    leftByAStoppedReplace();
    EXPECT_EQ(correction::FindDataFiles(dir()), std::vector<fs::path>{L"club.dat"});
    EXPECT_EQ(Get(file), "old\r\n");

    // NTFS names ignore case, and so does the listing's search for backups.
    scratch::RemoveTree(ExtendedPath(dir()));
    fs::create_directories(dir());
    leftByAStoppedReplace(L"CLUB.DAT.Tullor-Backup");
    EXPECT_EQ(correction::FindDataFiles(dir()), std::vector<fs::path>{L"CLUB.DAT"});
    EXPECT_EQ(Get(file), "old\r\n");

    // Opened by a name in another case, it comes back under its own.
    scratch::RemoveTree(ExtendedPath(dir()));
    fs::create_directories(dir());
    leftByAStoppedReplace(L"CLUB.DAT.Tullor-Backup");
    EXPECT_EQ(std::move(LoadDataFile(file).lines).TakeStrings(), std::vector<std::string>{"old"});
    EXPECT_EQ(Entries(dir()), (std::vector<std::wstring>{L".tullor-save-1-2-0", L"CLUB.DAT"}));
}

// Makes the system the owner of `file`; false where the owner read back is
// not the one given.
bool GiveToTheSystem(const fs::path& file) {
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof system;
    const std::wstring path = ExtendedPath(file);
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size) ||
        SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION, system, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS)
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool given = EqualSid(owner, system);
    LocalFree(descriptor);
    return given;
}

// The sweep removes only what a save made, named exactly so: a name too
// long for the backup's suffix has the old file wait under the temporary's
// name and ".old", the file's only copy once a save stopped there; a data
// file may start like a temporary file; the Linux build's temporary names
// are not ours either.
TEST_F(Win32Save, WhatNoSaveMadeIsNeverSweptAway) {
    const std::vector<std::wstring> names = {L".tullor-save-1-2-0.old", L".tullor-save-2026.dat",
                                             L".tullor-save-1-2-0x", L".tullor-save-Ab12Cd",
                                             L".tullor-save-1--0"};
    for (const std::wstring& name : names) {
        Put(dir() / name, "only copy\r\n");
        MarkWrittenLongAgo(dir() / name);
    }
    const fs::path stale = dir() / ".tullor-save-7-8-9";
    Put(stale, "left\r\n");
    MarkWrittenLongAgo(stale);
    // Another user's (the system's, here), where the file system keeps the
    // owner given (Wine reports the Linux owner whatever was set).
    std::vector<std::wstring> kept = names;
    const fs::path others = dir() / ".tullor-save-7-8-10";
    Put(others, "only copy\r\n");
    MarkWrittenLongAgo(others);
    if (GiveToTheSystem(others))
        kept.push_back(others.filename().native());
    else
        fs::remove(others);
    const fs::path other = dir() / "other.dat";
    Put(other, "x\r\n");
    EXPECT_EQ(LoadAndSave(other, [] {}), std::nullopt);
    for (const std::wstring& name : kept) EXPECT_EQ(Get(dir() / name), "only copy\r\n");
    // What a stopped save of ours left goes.
    const std::vector<std::wstring> left = Entries(dir());
    EXPECT_EQ(std::count(left.begin(), left.end(), stale.filename().native()), 0);
}

TEST_F(Win32Save, ASecondSaveTakesTheFirstOnesFileAsRead) {
    const fs::path file = dir() / "club.dat";
    Put(file, "old\r\n");
    auto origin = LoadDataFile(file).origin;
    origin = SaveDataFile(file, origin, Content("first\r\n"));
    SaveDataFile(file, origin, Content("second\r\n"));
    EXPECT_EQ(Get(file), "second\r\n");
}

// In place, behind a recovery copy, as a replace would cut the other name
// off; a holder that shares no writing keeps it out before the copy is made.
TEST_F(Win32Save, AHardLinkedFileIsRewrittenInPlaceForEveryName) {
    const fs::path file = dir() / "club.dat";
    const fs::path link = dir() / "link.dat";
    struct Case {
        const char* label;
        std::optional<DWORD> heldSharing;
        std::optional<FailureFacts> error;
    };
    const Case cases[] = {
        {"not held", std::nullopt, std::nullopt},
        {"held, sharing writing", FILE_SHARE_READ | FILE_SHARE_WRITE, std::nullopt},
        {"held, sharing reading", FILE_SHARE_READ, FailureFacts{FailureKind::InUse, file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Put(file, "old\r\n");
        ASSERT_TRUE(
            CreateHardLinkW(ExtendedPath(link).c_str(), ExtendedPath(file).c_str(), nullptr));
        std::optional<Handle> holder;
        if (c.heldSharing)
            holder.emplace(CreateFileW(ExtendedPath(link).c_str(), GENERIC_READ, *c.heldSharing,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_EQ(LoadAndSave(
                      file, [] {}, "longer new content\r\n"),
                  c.error);
        holder.reset();
        EXPECT_EQ(Get(link), c.error ? "old\r\n" : "longer new content\r\n");
        EXPECT_EQ(Entries(dir()), (std::vector<std::wstring>{L"club.dat", L"link.dat"}));
        scratch::RemoveTree(ExtendedPath(dir()));
        fs::create_directories(dir());
    }
}

TEST_F(Win32Save, RelativeNamesWork) {
    Put(dir() / "club.dat", "old\r\n");
    const fs::path before = fs::current_path();
    fs::current_path(dir());
    const auto error = LoadAndSave("club.dat", [] {});
    fs::current_path(before);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(Get(dir() / "club.dat"), "new\r\n");
}

TEST_F(Win32Save, ReservedDeviceNamesAreNeverOpened) {
    for (const wchar_t* name : {L"COM1.dat", L"NUL.dat", L"AUX.dat", L"CON.dat"}) {
        const fs::path file = dir() / name;
        EXPECT_EQ(LoadAndSave(file, [] {}), (FailureFacts{FailureKind::Device, file}));
    }
}

// A name that came from a Linux name that is not UTF-8: its bytes are gone,
// so a save under the name would write another file.
TEST_F(Win32Save, ANameWithTheReplacementMarkIsListedAndReadButNotSaved) {
    const fs::path file = dir() / L"M\uFFFDller.dat";
    Put(file, "old\r\n");
    EXPECT_EQ(correction::FindDataFiles(dir()), std::vector<fs::path>{file.filename()});
    EXPECT_EQ(LoadDataFile(file).lines.size(), 1u);
    EXPECT_EQ(LoadAndSave(file, [] {}), (FailureFacts{FailureKind::NameNotSpellable, file}));
    EXPECT_EQ(Get(file), "old\r\n");
}

// Paths beyond MAX_PATH, given plainly, through listing, reading and saving.
TEST_F(Win32Save, PathsBeyondMaxPathWork) {
    fs::path folder = dir();
    while (folder.native().size() <= MAX_PATH) {
        folder /= std::wstring(40, L'd');
        ASSERT_TRUE(CreateDirectoryW(ExtendedPath(folder).c_str(), nullptr)) << GetLastError();
    }
    const fs::path file = folder / L"\u65e5\u672c.dat";
    Put(file, "old\r\n");
    EXPECT_EQ(correction::FindDataFiles(folder), std::vector<fs::path>{file.filename()});
    EXPECT_EQ(LoadAndSave(file, [] {}), std::nullopt);
    EXPECT_EQ(Get(file), "new\r\n");
}

}  // namespace
