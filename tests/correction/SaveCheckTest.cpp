// The check a dry run makes: it refuses what the save would refuse, with
// the save's own failure, and changes nothing on disk.
#include "correction/SaveCheck.h"

#include "FailureOf.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using correction::Failure;
using correction::FailureKind;
using correction::FileOrigin;
using testing_support::FailureOf;
using testing_support::KindOf;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

// Mixes a bare LF with a CR LF. The test compares whole bytes, so even a change to the line ends
// alone would show.
constexpr const char* kContent = "keep\nme\r\n";

FileOrigin OriginOf(const fs::path& file) {
    return correction::LoadDataFile(file).origin;
}

std::optional<Failure> SaveError(const fs::path& file, const FileOrigin& origin) {
    return FailureOf([&] {
        correction::SaveDataFile(file, origin, correction::JoinedContent(correction::Lines()));
    });
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so two listings of an unchanged folder compare
    // equal only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CheckSave, RefusesWhatTheSaveRefusesWithItsMessageAndWritesNothing) {
    struct Case {
        const char* label;
        // Done after the file was read, before the check and the save.
        std::function<void(const fs::path& file, const FileOrigin& origin)> spoil;
        std::optional<FailureKind> kind;  // none when the save goes ahead
    };
    const Case cases[] = {
        {"a file in order", [](const fs::path&, const FileOrigin&) {}, std::nullopt},
        {"read-only",
         [](const fs::path& file, const FileOrigin&) {
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
         },
         FailureKind::ReadOnly},
        {"changed since it was read",
         [](const fs::path& file, const FileOrigin&) { WriteBytes(file, "other\r\n"); },
         FailureKind::ChangedSinceRead},
        {"gone", [](const fs::path& file, const FileOrigin&) { fs::remove(file); },
         FailureKind::Gone},
        {"a recovery copy in the way",
         [](const fs::path& file, const FileOrigin& origin) {
             const fs::path copy =
                 file.parent_path() / ("tullor-recovery-" + std::to_string(origin.identity.file));
             WriteBytes(copy, "old");
             // As a save leaves it: else it is not taken for one of ours.
             fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
         },
         FailureKind::RecoveryCopyPresent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder folder;
        const fs::path file = folder.Write("club.dat", kContent);
        const FileOrigin origin = OriginOf(file);
        c.spoil(file, origin);
        const std::string before = fs::exists(file) ? ReadBytes(file) : "";
        const std::vector<std::string> names = Names(folder.path());

        const auto checked = FailureOf([&] { correction::CheckSave(file, origin); });
        EXPECT_EQ(Names(folder.path()), names);
        if (fs::exists(file)) {
            EXPECT_EQ(ReadBytes(file), before);
        }
        EXPECT_EQ(KindOf(checked), c.kind);
        // The save itself, on the same file, fails the same way.
        const auto saved = SaveError(file, origin);
        ASSERT_EQ(saved.has_value(), checked.has_value());
        if (checked) {
            EXPECT_EQ(behaviour::FailureText(*saved), behaviour::FailureText(*checked));
        }
    }
}

}  // namespace
