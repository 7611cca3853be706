// A file read to be saved straight after (LoadDataFileToSave): held open and
// locked from the read to the save, it is checked as a reopened one is, and
// keeps other saves out meanwhile.
#include "correction/SafeSave.h"

#include "CopiedUpOnWrite.h"
#include "FailureOf.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using correction::FailureKind;
using correction::FileOrigin;
using correction::Lines;
using correction::LoadDataFile;
using correction::LoadDataFileToSave;
using testing_support::FailureOf;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

const std::string kOld = "old first\r\nold second\r\nold third\r\n";
const std::string kNew = "new first\r\nnew second, longer than before\r\n";

class HeldSaveTest : public testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // A new folder holding only the data file, as it was before the test.
    void Fresh() {
        scratch_.emplace();
        folder_ = scratch_->path();
        file_ = folder_ / "club.dat";
        WriteBytes(file_, kOld);
    }

    FileOrigin Save(const FileOrigin& origin, std::chrono::milliseconds wait = 100ms) {
        content_ = Lines::FromText(kNew);
        return correction::SaveDataFile(file_, origin, correction::JoinedContent(content_),
                                        correction::os::NativeFileSystem(), wait);
    }

    std::optional<testing_support::TempFolder> scratch_;

public:  // for the tables' steps
    fs::path folder_;
    fs::path file_;
    Lines content_;
};

// On Windows no other program can rename over, or delete, a file held
// open, and the lock, a mutex, is one a thread that holds it takes again:
// these are for POSIX, where both can happen.
#ifndef _WIN32
TEST_F(HeldSaveTest, HeldFileChangedOrSwappedSinceItsReadIsNeverWritten) {
    struct Case {
        const char* label;
        std::function<void(HeldSaveTest&)> before;  // before the read
        std::function<void(HeldSaveTest&)> after;   // between the read and the save
        FailureKind kind;
    };
    const auto alias = [](HeldSaveTest& t) { return t.folder_ / "alias.dat"; };
    const auto none = [](HeldSaveTest&) {};
    const Case cases[] = {
        {"another program appended a record", none,
         [](HeldSaveTest& t) { std::ofstream(t.file_, std::ios::app) << "appended\r\n"; },
         FailureKind::ChangedSinceRead},
        {"replaced by another file", none,
         [](HeldSaveTest& t) {
             WriteBytes(t.folder_ / "other", "theirs\r\n");
             fs::rename(t.folder_ / "other", t.file_);
         },
         FailureKind::ChangedSinceRead},
        {"deleted", none, [](HeldSaveTest& t) { fs::remove(t.file_); }, FailureKind::Gone},
        // Rewritten in place, through the open file: its name must still
        // lead to it, though only its change time moved.
        {"a hard-linked file's name given to another file",
         [&](HeldSaveTest& t) { fs::create_hard_link(t.file_, alias(t)); },
         [](HeldSaveTest& t) {
             WriteBytes(t.folder_ / "other", "theirs\r\n");
             fs::rename(t.folder_ / "other", t.file_);
         },
         FailureKind::ChangedSinceRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        c.before(*this);
        const FileOrigin origin = LoadDataFileToSave(file_).origin;
        ASSERT_NE(origin.held, nullptr);
        c.after(*this);
        const std::string onDisk = fs::exists(file_) ? ReadBytes(file_) : "";

        const auto failure = FailureOf([&] { Save(origin); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind, c.kind);
        EXPECT_EQ(fs::exists(file_) ? ReadBytes(file_) : "", onDisk);
        if (fs::exists(alias(*this))) {
            EXPECT_EQ(ReadBytes(alias(*this)), kOld);
        }
    }
}

TEST_F(HeldSaveTest, HeldFileKeepsOtherSavesOutUntilItsOwnSave) {
    const FileOrigin held = LoadDataFileToSave(file_).origin;
    ASSERT_NE(held.held, nullptr);
    // Read while it is held: not held again, and its save waits in vain.
    const FileOrigin other = LoadDataFileToSave(file_).origin;
    EXPECT_EQ(other.held, nullptr);
    const auto waited = FailureOf([&] { Save(other); });
    ASSERT_TRUE(waited.has_value());
    EXPECT_EQ(waited->kind, FailureKind::LockWaitRanOut);
    EXPECT_EQ(ReadBytes(file_), kOld);

    const FileOrigin written = Save(held);
    EXPECT_EQ(written.held, nullptr);
    EXPECT_EQ(ReadBytes(file_), kNew);
    // The lock went with the save; the other read is of a file since changed.
    const auto changed = FailureOf([&] { Save(other); });
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->kind, FailureKind::ChangedSinceRead);
    EXPECT_EQ(LoadDataFileToSave(file_).origin.identity, written.identity);
}

// Where an open for writing copies the file up (an overlay), the file is
// held for reading only: one left unsaved (its plan failed, the user
// declined) keeps its other names; a save still keeps other saves out until
// it opens the file for writing, and tells the split.
TEST_F(HeldSaveTest, FileThatWritingCopiesUpIsHeldForReadingOnly) {
    testing_support::CopiedUpOnWrite system;
    const fs::path other = folder_ / "other.dat";
    fs::create_hard_link(file_, other);
    {
        const FileOrigin held = LoadDataFileToSave(file_, system).origin;
        ASSERT_NE(held.held, nullptr);
        const auto waited = FailureOf([&] { Save(LoadDataFile(file_).origin); });
        ASSERT_TRUE(waited.has_value());
        EXPECT_EQ(waited->kind, FailureKind::LockWaitRanOut);
    }
    EXPECT_TRUE(fs::equivalent(file_, other));

    const FileOrigin held = LoadDataFileToSave(file_, system).origin;
    content_ = Lines::FromText(kNew);
    const FileOrigin written =
        correction::SaveDataFile(file_, held, correction::JoinedContent(content_), system);
    EXPECT_TRUE(written.splitFromOtherNames);
    EXPECT_EQ(ReadBytes(file_), kNew);
    EXPECT_EQ(ReadBytes(other), kOld);
}
#endif

TEST_F(HeldSaveTest, FileThatCannotBeHeldIsReadAndSavedAsBefore) {
    struct Case {
        const char* label;
        std::function<fs::path(HeldSaveTest&)> prepare;  // gives the path to read
        bool saves;
    };
    const Case cases[] = {
        {"read-only",
         [](HeldSaveTest& t) {
             fs::permissions(t.file_, fs::perms::owner_write, fs::perm_options::remove);
             return t.file_;
         },
         false},
#ifndef _WIN32  // symbolic links ask for a privilege there
        {"a symlink",
         [](HeldSaveTest& t) {
             fs::create_symlink("club.dat", t.folder_ / "link.dat");
             return t.folder_ / "link.dat";
         },
         true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        const fs::path path = c.prepare(*this);
        const correction::LoadedDataFile loaded = LoadDataFileToSave(path);
        EXPECT_EQ(loaded.origin.held, nullptr);
        EXPECT_EQ(loaded.lines.Text(), LoadDataFile(path).lines.Text());
        content_ = Lines::FromText(kNew);
        const auto failure = FailureOf([&] {
            correction::SaveDataFile(path, loaded.origin, correction::JoinedContent(content_));
        });
        EXPECT_EQ(!failure.has_value(), c.saves);
        EXPECT_EQ(ReadBytes(file_), c.saves ? kNew : kOld);
        fs::permissions(file_, fs::perms::owner_write, fs::perm_options::add);
    }
}

}  // namespace
