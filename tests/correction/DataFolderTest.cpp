#include "correction/DataFolder.h"

#include "Files.h"
#include "ForwardingFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;
using correction::FindDataFiles;
using correction::ListDataFiles;
using testing_support::TempFolder;

TEST(DataFolder, ListsDataFilesInAnyCaseFoldersIncludedInNameOrder) {
    const TempFolder folder;
    for (const char* name :
         {"b.dat", "A.DAT", "c.Dat", "notes.txt", "dat", ".dat.bak", "x.dat.old",
          ".tullor-save-2026.dat"})  // named like a save's temporary file, but a data file
        folder.Write(name, "x");
    fs::create_directory(folder.path() / "sub.dat");
    // Not UTF-8: kept as the bytes it is.
    const fs::path notUtf8 = "caf\xE9.dat";
    folder.Write(notUtf8, "x");

    EXPECT_EQ(FindDataFiles(folder.path()),
              (std::vector<fs::path>{".tullor-save-2026.dat", "A.DAT", "b.dat", "c.Dat", notUtf8,
                                     "sub.dat"}));
}

TEST(DataFolder, EmptyOrMissingFolderGivesNoNames) {
    const TempFolder folder;
    folder.Write("readme.txt", "x");
    EXPECT_TRUE(FindDataFiles(folder.path()).empty());
    EXPECT_TRUE(FindDataFiles(folder.path() / "gone").empty());
}

// A folder that exists only in the stand-in: whatever the listing finds, it
// found through the seam. Putting back a stopped replace's file adds its name
// to the folder, where the system puts it.
class StandInFolder final : public testing_support::ForwardingFileSystem {
public:
    std::vector<Path> entries;   // in the system's order
    std::set<Path> putBackable;  // the targets whose backup the system would put back
    std::vector<Path> askedToRestore;

    std::vector<Path> ListFolder(const Path& folder) override {
        EXPECT_EQ(folder, kFolder);
        return entries;
    }
    bool RestoreInterruptedReplace(const Path& target) override {
        askedToRestore.push_back(target);
        if (putBackable.erase(target) == 0) return false;
        entries.insert(entries.begin(), target.filename());
        return true;
    }
    bool HasInterruptedReplace(const Path& target) override { return putBackable.contains(target); }
    std::optional<Path> BackupNotPutBack(const Path& target) override {
        const auto backup = notPutBack.find(target);
        if (backup == notPutBack.end()) return std::nullopt;
        return backup->second;
    }
    // The targets whose backup the system leaves where it is, and where.
    std::map<Path, Path> notPutBack;

    static inline const Path kFolder = "nowhere/club";
};

TEST(DataFolder, ListsThroughTheSeamInTheSystemsOrder) {
    StandInFolder system;
    system.entries = {"z.dat", "notes.txt", "A.Dat", "b.DAT", "x.data"};
    EXPECT_EQ(FindDataFiles(StandInFolder::kFolder, system),
              (std::vector<fs::path>{"z.dat", "A.Dat", "b.DAT"}));
    EXPECT_TRUE(system.askedToRestore.empty());
}

// Every system takes this one path: the suffix matched ignoring case, the
// system deciding which backup it puts back and which it leaves.
TEST(DataFolder, PutsBackThroughTheSeamWhatAStoppedReplaceLeftUnderItsBackupName) {
    struct Case {
        const char* label;
        std::vector<fs::path> entries;
        std::set<fs::path> putBackable;
        std::vector<fs::path> asked;  // the targets asked for, in the folder
        std::vector<fs::path> listed;
        // By ListDataFiles, which leaves the backups where they are.
        std::vector<fs::path> lookedAt;
        std::map<fs::path, fs::path> notPutBack{};
    };
    const fs::path in = StandInFolder::kFolder;
    const Case cases[] = {
        {"put back",
         {"a.dat.tullor-backup", "b.dat"},
         {in / "a.dat"},
         {in / "a.dat"},
         {"a.dat", "b.dat"},
         {"a.dat", "b.dat"}},
        // The system puts a file back in its name's place; the listing
        // that leaves it keeps the backup's.
        {"put back after another file",
         {"b.dat", "a.dat.tullor-backup"},
         {in / "a.dat"},
         {in / "a.dat"},
         {"a.dat", "b.dat"},
         {"b.dat", "a.dat"}},
        {"backup suffix in another case",
         {"Club.DAT.Tullor-Backup"},
         {in / "Club.DAT"},
         {in / "Club.DAT"},
         {"Club.DAT"},
         {"Club.DAT"}},
        {"nothing to put back",
         {"a.dat", "a.dat.tullor-backup"},
         {},
         {in / "a.dat"},
         {"a.dat"},
         {"a.dat"}},
        {"backup of a file that is no data file",
         {"notes.txt.tullor-backup", "x.tullor-backup"},
         {},
         {},
         {},
         {}},
        // Never hidden: listed under the data file's name, whose open says
        // where the content is.
        {"not put back: another case, another user's",
         {"a.dat.TULLOR-BACKUP", "b.dat", "c.dat.tullor-backup"},
         {},
         {in / "a.dat", in / "c.dat"},
         {"a.dat", "b.dat", "c.dat"},
         {"a.dat", "b.dat", "c.dat"},
         {{in / "a.dat", in / "a.dat.TULLOR-BACKUP"}, {in / "c.dat", in / "c.dat.tullor-backup"}}},
        {"suffix not at the end",
         {"a.dat.tullor-backup.old", "b.dat"},
         {},
         {},
         {"b.dat"},
         {"b.dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StandInFolder system;
        system.entries = c.entries;
        system.putBackable = c.putBackable;
        system.notPutBack = c.notPutBack;
        EXPECT_EQ(ListDataFiles(in, system), c.lookedAt);
        EXPECT_TRUE(system.askedToRestore.empty());
        EXPECT_EQ(system.putBackable, c.putBackable);

        EXPECT_EQ(FindDataFiles(in, system), c.listed);
        EXPECT_EQ(system.askedToRestore, c.asked);
        EXPECT_TRUE(system.putBackable.empty());
    }
}

}  // namespace
