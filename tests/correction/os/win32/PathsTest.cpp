/*
 * Pins down how plain Windows paths turn into the `\\?\` form and back, which names are refused on
 * the way, and which count as unmappable. What ExtendedPath returns is passed on to IsDevicePath
 * and PlainPath, so the three are checked for agreeing with each other as well as with the
 * literals. The relative case depends on the process's current directory, so its expected value is
 * built at run time.
 */
#include "correction/os/win32/Paths.h"

#include "correction/os/win32/Messages.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using correction::Failure;
using correction::win32::ExtendedPath;
using correction::win32::HasUnmappableName;
using correction::win32::IsDevicePath;
using correction::win32::PlainPath;

std::wstring CurrentDirectory() {
    // Without a buffer the call returns the size needed, terminating null included; the second
    // call returns the length without it, so the resize drops the null. For `C:\d` that is 5, then
    // 4.
    std::wstring dir(GetCurrentDirectoryW(0, nullptr), L'\0');
    dir.resize(GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()));
    return dir;
}

TEST(ExtendedPath, NormalisesThenPrefixes) {
    struct Case {
        const char* label;
        std::wstring given;
        std::wstring expected;
    };
    const Case cases[] = {
        {"relative name", L"a.dat", L"\\\\?\\" + CurrentDirectory() + L"\\a.dat"},
        {"dots, slashes, repeats", L"C:/d//e/./f/../a.dat", L"\\\\?\\C:\\d\\e\\a.dat"},
        {"drive root", L"C:\\", L"\\\\?\\C:\\"},
        {"share", L"\\\\server\\share\\d\\a.dat", L"\\\\?\\UNC\\server\\share\\d\\a.dat"},
        {"already extended is kept as it is", L"\\\\?\\C:\\d\\..\\a.dat",
         L"\\\\?\\C:\\d\\..\\a.dat"},
        {"non-ASCII kept", L"C:\\M\u00fcller\\\u65e5\u672c.dat",
         L"\\\\?\\C:\\M\u00fcller\\\u65e5\u672c.dat"},
        {"console", L"CON", L"\\\\.\\CON"},
        {"device name with extension", L"C:\\d\\COM1.dat", L"\\\\.\\COM1"},
        {"device name in another case", L"C:\\d\\nul.DAT", L"\\\\.\\nul"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring path = ExtendedPath(c.given);
        EXPECT_EQ(path, c.expected);
        // The expected prefix decides the answer: true for the three device rows, false for the
        // `\\?\` ones.
        EXPECT_EQ(IsDevicePath(path), c.expected.starts_with(L"\\\\.\\"));
    }
}

TEST(PlainPath, TakesThePrefixOffAgain) {
    for (const wchar_t* plain : {L"C:\\d\\a.dat", L"\\\\server\\share\\a.dat", L"C:\\"})
        EXPECT_EQ(PlainPath(ExtendedPath(plain)).native(), plain);
    // Without a `\\?\` prefix the path comes back unchanged: a device path stays one, and a
    // relative name is not made absolute.
    EXPECT_EQ(PlainPath(L"\\\\.\\COM1").native(), L"\\\\.\\COM1");
    EXPECT_EQ(PlainPath(L"a.dat").native(), L"a.dat");
}

// Normalising would drop a trailing dot or space and lead to another file
// ("a.dat." to "a.dat"), so such names are refused, in any part of the path.
TEST(ExtendedPath, EmptyPathOrANameNormalisingWouldChangeIsAnError) {
    for (const wchar_t* path : {L"", L"C:\\d\\a.dat.", L"C:\\d\\a.dat. .", L"C:\\d\\a.dat ",
                                L"C:\\d.\\a.dat", L"x \\a.dat"})
        EXPECT_THROW(ExtendedPath(path), Failure) << testing::PrintToString(std::wstring(path));
    // Parts that are just `.` or `..` also end in a dot, yet are steps rather than names: `.`
    // stays in `d`, `..` goes up to `C:\`.
    EXPECT_EQ(ExtendedPath(L"C:\\d\\.\\..\\a.dat"), L"\\\\?\\C:\\a.dat");
}

TEST(UnmappableName, OnlyTheReplacementCharacterMarksOne) {
    struct Case {
        std::wstring name;
        bool unmappable;
    };
    // The emoji is stored as D83D DE00, neither of them FFFD, so a surrogate pair must not count
    // as unmappable.
    const Case cases[] = {
        {L"plain.dat", false},      {L"M\u00fcller.dat", false},  {L"\u65e5\u672c.dat", false},
        {L"\U0001F600.dat", false},  // outside the BMP: a surrogate pair
        {L"M\uFFFDller.dat", true}, {L"C:\\\uFFFD\\a.dat", true},  // in a folder's name too
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasUnmappableName(c.name), c.unmappable) << testing::PrintToString(c.name);
}

}  // namespace
