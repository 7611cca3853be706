/*
 * Opens real files in a fresh folder and checks what OpenDataFile gives back or the message it
 * throws, then the wording of the message functions by themselves. The fixture turns an open into
 * a string, so refusals and successes are compared alike, and plays the other program by keeping a
 * handle with chosen access and sharing. Identities and link counts come from a new open at each
 * query, so a comparison sees the file as it stands at that moment. How long a handle lives
 * matters: a file stays held until its holder goes out of scope.
 */
#include "correction/os/win32/Files.h"

#include "correction/os/Names.h"
#include "correction/os/win32/Messages.h"

#include "Scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace {

using namespace std::string_literals;
using correction::os::Access;
using correction::os::Links;
using correction::os::Quoted;
using correction::win32::FileError;
using correction::win32::OpenDataFile;
using correction::win32::SystemMessage;
using correction::win32::Win32Error;
using scratch::ExtendedPath;
using scratch::Handle;
using scratch::Put;
namespace fs = std::filesystem;

class Win32Files : public scratch::Folder {
protected:
    // The message of the error that opening `file` throws.
    std::string OpenError(const fs::path& file, Access access = Access::Read) {
        // Only Win32Error becomes a string; an exception of another type leaves the function and
        // fails the test.
        try {
            OpenDataFile(file, access, Links::DoNotFollow);
        } catch (const Win32Error& error) {
            return error.what();
        }
        // Stands for success, in a form that cannot be taken for one of the messages expected
        // here.
        return "<opened>";
    }

    // Opens `file` as another program would. `share` is what others may still do meanwhile, and
    // the caller has to keep the returned handle for as long as the file is to be held.
    Handle Hold(const fs::path& file, DWORD access, DWORD share) {
        Handle handle(CreateFileW(ExtendedPath(file).c_str(), access, share, nullptr, OPEN_EXISTING,
                                  0, nullptr));
        // Not ASSERT_TRUE, which returns without a value and so does not compile in a function
        // that returns a handle.
        EXPECT_TRUE(handle) << "error " << GetLastError();
        return handle;
    }
};

TEST_F(Win32Files, ReadingGivesEveryByte) {
    // The s suffix keeps the zero byte and what follows it; a plain literal would end there. With
    // 11 bytes in front, 3 << 20 = 3,145,728 in the middle and 3 at the end, a read that stops
    // early or loses the tail shows.
    const std::string bytes = "a\r\nb\0c\rd\n\xE9\xFF"s + std::string(3 << 20, 'x') + "end";
    for (const fs::path& name : {fs::path(L"plain.dat"), fs::path(L"M\u00fcller.dat"),
                                 fs::path(L"\u65e5\u672c.dat"), fs::path(L"\U0001F600.dat")}) {
        SCOPED_TRACE(Quoted(name));
        Put(dir() / name, bytes);
        EXPECT_EQ(scratch::ReadAll(*OpenDataFile(dir() / name, Access::Read, Links::DoNotFollow)),
                  bytes);
    }
}

TEST_F(Win32Files, RefusesWhatIsNoDiskFileBeforeReadingIt) {
    // The only entry made here. The device names below have no file behind them and must still be
    // refused as devices, not reported as missing.
    fs::create_directory(dir() / "folder.dat");
    struct Case {
        fs::path name;
        std::string reason;
    };
    const Case cases[] = {
        {"folder.dat", " is a folder, not a data file"},
        // Devices whatever the folder and extension; a read on COM1 would
        // never return.
        {"COM1.dat", " is a device, not a data file"},
        {"NUL.dat", " is a device, not a data file"},
        {"AUX.dat", " is a device, not a data file"},
        {"CON.dat", " is a device, not a data file"},
        {"lpt1.DAT", " is a device, not a data file"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir() / c.name;
        // The whole message is compared, so it must name the path as it was given, not the device
        // that path leads to.
        EXPECT_EQ(OpenError(file), Quoted(file) + c.reason);
    }
}

TEST_F(Win32Files, OpenErrorsNameTheFileInUtf8) {
    // Never created, so the open fails with ERROR_FILE_NOT_FOUND, the 2 expected at the end of the
    // message.
    const fs::path missing = dir() / L"M\u00fcller.dat";
    const std::string message = OpenError(missing);
    EXPECT_TRUE(message.starts_with("Cannot open \"")) << message;
    // C3 BC is the UTF-8 form of U+00FC. The message is checked in pieces because the system's own
    // text between them depends on the language of Windows.
    EXPECT_NE(message.find("M\xC3\xBCller.dat\": "), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with("(error 2)")) << message;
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
    const Case cases[] = {
        {"read, sharing reading", GENERIC_READ, FILE_SHARE_READ, true},
        {"read, sharing nothing", GENERIC_READ, 0, false},
        // We share reading only, so a writer keeps us out whatever it shares.
        {"write, sharing everything", GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Lives for one pass of the loop, so the next case finds the file free again.
        const Handle holder = Hold(file, c.access, c.share);
        EXPECT_EQ(OpenError(file),
                  c.readable ? "<opened>" : Quoted(file) + " is in use by another program");
    }
}

TEST_F(Win32Files, IdentityTellsTheFileAndItsStateApart) {
    const fs::path file = dir() / "a.dat";
    const auto identity = [](const fs::path& name) {
        return OpenDataFile(name, Access::Read, Links::DoNotFollow)->Identity();
    };
    const auto setWriteTime = [&](std::uint64_t time) {
        const Handle handle = Hold(file, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ);
        // FILETIME takes the 64-bit time in halves, low one first: 0x01D0000012345678 becomes
        // 0x12345678 and 0x01D00000.
        const FILETIME stamp{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
        // The null pointers leave the creation and access times as they are.
        ASSERT_TRUE(SetFileTime(handle.get(), nullptr, nullptr, &stamp));
    };
    struct Case {
        const char* label;
        std::function<void()> change;
        bool same;
    };
    // The changes run later, one for each pass, on the file as the loop has just written it. A
    // tick is 100 ns, so 10'000'000 of them move the write time by one second while the size stays
    // at 7 bytes.
    const Case cases[] = {
        {"untouched", [] {}, true},
        {"other size", [&] { Put(file, "longer content"); }, false},
        {"same size, other write time",
         [&] { setWriteTime(scratch::WriteTicks(identity(file)) + 10'000'000); }, false},
        {"another file of the same size and time in its place",
         [&] {
             // The old file's time is read before it is replaced and then given to the new one.
             // Since b.dat is made while a.dat still exists, the two are different files, and
             // after the move only that difference is left to tell them apart.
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
        // Rewrites the file, so the identity to compare with must be taken after this and before
        // the change.
        Put(file, "content");
        const auto before = identity(file);
        c.change();
        EXPECT_EQ(identity(file) == before, c.same);
        // Measured after the change, so the size must be the present one: 14 for "longer content",
        // 7 for "content".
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
    // The file's own name counts as a link, so one without further names has 1, not 0.
    EXPECT_EQ(facts(file).links, 1u);
    ASSERT_TRUE(CreateHardLinkW(ExtendedPath(link).c_str(), ExtendedPath(file).c_str(), nullptr));
    EXPECT_EQ(facts(file).links, 2u);
    // The names lead to one file, so its size and write time agree as well as its number.
    EXPECT_EQ(facts(link).identity, facts(file).identity);
}

// Tested as the attribute: as root under Wine, and as an administrator, the
// open for writing itself would succeed.
TEST_F(Win32Files, ReadOnlyIsTheAttribute) {
    const fs::path file = dir() / "a.dat";
    Put(file, "x");
    // Shows that the file can be opened for writing at first, so the refusal below comes from the
    // attribute alone.
    EXPECT_EQ(OpenError(file, Access::ReadWrite), "<opened>");
    ASSERT_TRUE(SetFileAttributesW(ExtendedPath(file).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(OpenError(file, Access::ReadWrite), Quoted(file) + " is read-only");
    EXPECT_EQ(OpenError(file), "<opened>");
}

TEST(Win32Messages, SystemTextsAreOneLineWithTheirCode) {
    for (const DWORD code :
         std::initializer_list<DWORD>{ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL}) {
        const std::string text = SystemMessage(code);
        EXPECT_TRUE(text.ends_with(" (error " + std::to_string(code) + ")")) << text;
        EXPECT_GT(text.size(), std::string(" (error 5)").size()) << text;
        // System texts commonly end in a line break, which would split a message that puts the
        // code after them.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
    // 0xDEAD is 57005, a code with no system text: the code then stands alone, without the space
    // that otherwise parts it from the text.
    EXPECT_EQ(SystemMessage(0xDEADu), "(error 57005)");
}

TEST(Win32Messages, SharingAndLockViolationsAreInUse) {
    const fs::path file = L"C:\\d\\\u65e5\u672c.dat";
    // The same path in UTF-8: E6 97 A5 is U+65E5 and E6 9C AC is U+672C.
    const std::string name = "\"C:\\d\\\xE6\x97\xA5\xE6\x9C\xAC.dat\"";
    EXPECT_EQ(FileError("Cannot save", file, ERROR_SHARING_VIOLATION).what(),
              name + " is in use by another program");
    EXPECT_EQ(FileError("Cannot save", file, ERROR_LOCK_VIOLATION).what(),
              name + " is in use by another program");
    // Access denied on a file nobody holds is what it says.
    EXPECT_EQ(FileError("Cannot save", file, ERROR_ACCESS_DENIED).what(),
              "Cannot save " + name + ": " + SystemMessage(ERROR_ACCESS_DENIED));
}

}  // namespace
