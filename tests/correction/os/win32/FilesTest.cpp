/*
 * Runs the Windows file-opening code against real files in a scratch folder and compares either
 * what it reads or how it fails. An attempt to open goes through the fixture, which turns a thrown
 * failure into plain facts (kind, path, system code) that can be compared in one step. Tests that
 * need a certain state on disk set it up with raw Win32 calls first, so the code under test meets
 * a real lock, attribute or link. The last tests need no disk: they hand error codes straight to
 * the message and failure mapping.
 */
#include "correction/os/win32/Files.h"

#include "correction/os/Names.h"
#include "correction/os/win32/Messages.h"

#include "FailureOf.h"
#include "Scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using namespace std::string_literals;
using correction::FailureKind;
using correction::Step;
using correction::os::Access;
using correction::os::Links;
using correction::os::Quoted;
using correction::win32::FileError;
using correction::win32::OpenDataFile;
using correction::win32::SystemMessage;
using scratch::ExtendedPath;
using scratch::Handle;
using scratch::Put;
using testing_support::FactsOf;
using testing_support::FailureFacts;
namespace fs = std::filesystem;

class Win32Files : public scratch::Folder {
protected:
    // What opening `file` fails with; nothing when it opens.
    std::optional<FailureFacts> OpenError(const fs::path& file, Access access = Access::Read) {
        return FactsOf(
            testing_support::FailureOf([&] { OpenDataFile(file, access, Links::DoNotFollow); }));
    }

    // The lock lasts only as long as the returned handle, so the caller must keep it in a variable
    // while the file is to stay held.
    Handle Hold(const fs::path& file, DWORD access, DWORD share) {
        Handle handle(CreateFileW(ExtendedPath(file).c_str(), access, share, nullptr, OPEN_EXISTING,
                                  0, nullptr));
        // An ASSERT cannot stand here: it returns without a value, and this function returns a
        // handle.
        EXPECT_TRUE(handle) << "error " << GetLastError();
        return handle;
    }
};

TEST_F(Win32Files, ReadingGivesEveryByte) {
    // The s suffix keeps the zero byte: as a plain literal the text would end after "b". With 11
    // bytes in front, 3,145,728 of x and 3 at the end, the file is 3,145,742 bytes long.
    const std::string bytes = "a\r\nb\0c\rd\n\xE9\xFF"s + std::string(3 << 20, 'x') + "end";
    // The last name lies outside the basic plane and takes two UTF-16 units.
    for (const fs::path& name : {fs::path(L"plain.dat"), fs::path(L"M\u00fcller.dat"),
                                 fs::path(L"\u65e5\u672c.dat"), fs::path(L"\U0001F600.dat")}) {
        SCOPED_TRACE(Quoted(name));
        Put(dir() / name, bytes);
        EXPECT_EQ(scratch::ReadAll(*OpenDataFile(dir() / name, Access::Read, Links::DoNotFollow)),
                  bytes);
    }
}

TEST_F(Win32Files, RefusesWhatIsNoDiskFileBeforeReadingIt) {
    // Only the folder is created. The device names have nothing on disk behind them, so their
    // refusal must come from the name.
    fs::create_directory(dir() / "folder.dat");
    struct Case {
        fs::path name;
        FailureKind kind;
    };
    const Case cases[] = {
        {"folder.dat", FailureKind::Folder},
        // Devices whatever the folder and extension; a read on COM1 would
        // never return.
        {"COM1.dat", FailureKind::Device},
        {"NUL.dat", FailureKind::Device},
        {"AUX.dat", FailureKind::Device},
        {"CON.dat", FailureKind::Device},
        {"lpt1.DAT", FailureKind::Device},
    };
    for (const Case& c : cases) {
        const fs::path file = dir() / c.name;
        // No system code is given in the expected facts, unlike a failure that Windows itself
        // reports.
        EXPECT_EQ(OpenError(file), (FailureFacts{c.kind, file}));
    }
}

TEST_F(Win32Files, OpenErrorsNameTheFileInUtf8) {
    const fs::path missing = dir() / L"M\u00fcller.dat";
    EXPECT_EQ(OpenError(missing),
              (FailureFacts{FailureKind::SystemRefused, missing, ERROR_FILE_NOT_FOUND}));
    // C3 BC is the UTF-8 form of U+00FC; the closing quote belongs to the expected text.
    EXPECT_TRUE(Quoted(missing).ends_with("M\xC3\xBCller.dat\""));
}

TEST_F(Win32Files, AFileHeldAgainstOurReadingIsInUse) {
    const fs::path file = dir() / "held.dat";
    Put(file, "x");
    struct Case {
        const char* label;
        DWORD access;
        DWORD share;
        bool readable;
    };
    // Windows checks sharing both ways: the holder must share our access, and we must share the
    // holder's. The first holder passes both checks, the second shares nothing, and the third
    // fails on our side.
    const Case cases[] = {
        {"read, sharing reading", GENERIC_READ, FILE_SHARE_READ, true},
        {"read, sharing nothing", GENERIC_READ, 0, false},
        // We share reading only, so a writer keeps us out whatever it shares.
        {"write, sharing everything", GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Released at the end of each pass; a holder left over from the first case would block the
        // writer of the third.
        const Handle holder = Hold(file, c.access, c.share);
        EXPECT_EQ(OpenError(file), c.readable
                                       ? std::nullopt
                                       : std::optional(FailureFacts{FailureKind::InUse, file,
                                                                    ERROR_SHARING_VIOLATION}));
    }
}

TEST_F(Win32Files, IdentityTellsTheFileAndItsStateApart) {
    const fs::path file = dir() / "a.dat";
    // Opens afresh and closes again at once, so no handle of ours stands in the way of the change
    // that follows.
    const auto identity = [](const fs::path& name) {
        return OpenDataFile(name, Access::Read, Links::DoNotFollow)->Identity();
    };
    const auto setWriteTime = [&](std::uint64_t time) {
        const Handle handle = Hold(file, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ);
        // FILETIME takes the low 32 bits first, then the high ones. It counts in units of 100 ns,
        // so the 10,000,000 added below is one second.
        const FILETIME stamp{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
        ASSERT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &stamp));
    };
    struct Case {
        const char* label;
        std::function<void()> change;
        bool same;
    };
    const Case cases[] = {
        {"untouched", [] {}, true},
        {"other size", [&] { Put(file, "longer content"); }, false},
        {"same size, other write time",
         [&] { setWriteTime(scratch::WriteTicks(identity(file)) + 10'000'000); }, false},
        {"another file of the same size and time in its place",
         [&] {
             // Taken before the replacement and put back after it. Both files hold the 7 bytes of
             // "content", so size and time agree and only the file itself differs.
             const std::uint64_t time = scratch::WriteTicks(identity(file));
             Put(dir() / "b.dat", "content");
             ASSERT_TRUE(MoveFileExW(ExtendedPath(dir() / "b.dat").c_str(),
                                     ExtendedPath(file).c_str(), MOVEFILE_REPLACE_EXISTING));
             setWriteTime(time);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from the same 7 bytes, whatever the one before left behind.
        Put(file, "content");
        const auto before = identity(file);
        // A failed ASSERT inside a change leaves only that lambda; the comparison below still
        // runs.
        c.change();
        EXPECT_EQ(identity(file) == before, c.same);
        EXPECT_EQ(identity(file).size, fs::file_size(file));
    }
}

TEST_F(Win32Files, HardLinksShareOneIdentityAndAreCounted) {
    const fs::path file = dir() / "a.dat";
    const fs::path link = dir() / "b.dat";
    Put(file, "x");
    const auto facts = [](const fs::path& name) {
        return OpenDataFile(name, Access::Read, Links::DoNotFollow)->Facts();
    };
    EXPECT_EQ(facts(file).links, 1u);
    ASSERT_TRUE(CreateHardLinkW(ExtendedPath(link).c_str(), ExtendedPath(file).c_str(), nullptr));
    EXPECT_EQ(facts(file).links, 2u);
    // Size and write time belong to the file, not to the name, so either name must give an equal
    // identity.
    EXPECT_EQ(facts(link).identity, facts(file).identity);
}

// Tested as the attribute: as root under Wine, and as an administrator, the
// open for writing itself would succeed.
TEST_F(Win32Files, ReadOnlyIsTheAttribute) {
    const fs::path file = dir() / "a.dat";
    Put(file, "x");
    // Shows that the file can be opened for writing at first, so the refusal below comes from the
    // attribute alone.
    EXPECT_EQ(OpenError(file, Access::ReadWrite), std::nullopt);
    ASSERT_TRUE(SetFileAttributesW(ExtendedPath(file).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(OpenError(file, Access::ReadWrite), (FailureFacts{FailureKind::ReadOnly, file}));
    // The attribute bars writing only; the same file still opens for reading.
    EXPECT_EQ(OpenError(file), std::nullopt);
}

TEST(Win32Messages, SystemTextsAreOneLineWithTheirCode) {
    for (const DWORD code :
         std::initializer_list<DWORD>{ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
        const std::string text = SystemMessage(code);
        EXPECT_TRUE(text.ends_with(" (error " + std::to_string(code) + ")")) << text;
        // The suffix " (error 5)" has 10 characters, so for a one-digit code a longer result must
        // have words in front.
        EXPECT_GT(text.size(), std::string(" (error 5)").size()) << text;
        // Windows ends its own message texts with a line break, which has to be gone before the
        // code is appended.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
    // 0xDEAD is 57005, a code without a system text: the code then stands alone, with no space
    // before it.
    EXPECT_EQ(SystemMessage(0xDEADu), "(error 57005)");
}

TEST(Win32Messages, SharingAndLockViolationsAreInUse) {
    // Nothing is opened here; the path only has to come back unchanged in the failure.
    const fs::path file = L"C:\\d\\\u65e5\u672c.dat";
    for (const DWORD code : {DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_LOCK_VIOLATION}})
        EXPECT_EQ(FactsOf(FileError(Step::Write, file, code)),
                  (FailureFacts{FailureKind::InUse, file, code}));
    // Access denied on a file nobody holds is what it says; a full disk is no room.
    EXPECT_EQ(FactsOf(FileError(Step::Write, file, ERROR_ACCESS_DENIED)),
              (FailureFacts{FailureKind::SystemRefused, file, ERROR_ACCESS_DENIED}));
    EXPECT_EQ(FactsOf(FileError(Step::Write, file, ERROR_DISK_FULL)),
              (FailureFacts{FailureKind::NoRoom, file, ERROR_DISK_FULL}));
}

}  // namespace
