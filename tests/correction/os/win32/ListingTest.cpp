/*
 * Fills a real folder and compares the lists that come back. FindDataFiles picks and sorts by
 * name, while ListFolder gives the plain entries of a folder.
 */
#include "correction/os/win32/Listing.h"

#include "correction/DataFolder.h"

#include "Scratch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using correction::FindDataFiles;
using correction::win32::ListFolder;
using scratch::Put;
namespace fs = std::filesystem;
using Names = std::vector<fs::path>;

class Win32Listing : public scratch::Folder {};

TEST_F(Win32Listing, LongNamesEndingInDatInAnyCaseSortedIgnoringCase) {
    for (const wchar_t* name : {L"c.Dat", L"x.data", L"B.DAT", L"\u65e5\u672c.dat", L"note.txt",
                                L"a.dat", L"M\u00fcller.dat", L"dat", L"a.dat.txt", L"zz.dat"})
        Put(dir() / name, "x");
    fs::create_directory(dir() / "sub.dat");
    fs::create_directory(dir() / "subfolder");
    // The folder sub.dat is listed because the name alone decides. Case is ignored in sorting too:
    // by character code, B (66) would come before a (97).
    EXPECT_EQ(FindDataFiles(dir()), (Names{L"a.dat", L"B.DAT", L"c.Dat", L"M\u00fcller.dat",
                                           L"sub.dat", L"zz.dat", L"\u65e5\u672c.dat"}));
}

// A missing folder gives an empty list, not an error.
TEST_F(Win32Listing, NothingToListIsAnEmptyList) {
    Put(dir() / "a.txt", "x");
    EXPECT_EQ(FindDataFiles(dir()), Names{});
    EXPECT_EQ(ListFolder(dir()), Names{L"a.txt"});  // no "." or ".."
    EXPECT_EQ(ListFolder(dir() / "missing"), Names{});
    EXPECT_EQ(ListFolder(dir() / "a.txt"), Names{});  // a file, not a folder
}

}  // namespace
