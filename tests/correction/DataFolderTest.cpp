#include "correction/DataFolder.h"

#include "Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using correction::FindDataFiles;
using testing_support::TempFolder;

TEST(DataFolder, ListsDataFilesInAnyCaseFoldersIncludedInNameOrder) {
    const TempFolder folder;
    for (const char* name :
         {"b.dat", "A.DAT", "c.Dat", "notes.txt", "dat", ".dat.bak", "x.dat.old"})
        folder.Write(name, "x");
    fs::create_directory(folder.path() / "sub.dat");
    // Not UTF-8: kept as the bytes it is.
    const fs::path notUtf8 = "caf\xE9.dat";
    folder.Write(notUtf8, "x");

    EXPECT_EQ(FindDataFiles(folder.path()),
              (std::vector<fs::path>{"A.DAT", "b.dat", "c.Dat", notUtf8, "sub.dat"}));
}

TEST(DataFolder, EmptyOrMissingFolderGivesNoNames) {
    const TempFolder folder;
    folder.Write("readme.txt", "x");
    EXPECT_TRUE(FindDataFiles(folder.path()).empty());
    EXPECT_TRUE(FindDataFiles(folder.path() / "gone").empty());
}

}  // namespace
