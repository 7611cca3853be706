// The check a dry run makes: it refuses what the save would refuse, with
// the save's own message, and changes nothing on disk.
#include "correction/SaveCheck.h"

#include "ErrorMessage.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using correction::DataFileError;
using correction::FileOrigin;
using testing_support::ErrorMessage;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

constexpr const char* kContent = "keep\nme\r\n";

FileOrigin OriginOf(const fs::path& file) {
    return correction::LoadDataFile(file).origin;
}

std::optional<std::string> SaveError(const fs::path& file, const FileOrigin& origin) {
    return ErrorMessage<DataFileError>([&] {
        correction::SaveDataFile(file, origin, correction::JoinedContent(correction::Lines()));
    });
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CheckSave, RefusesWhatTheSaveRefusesWithItsMessageAndWritesNothing) {
    struct Case {
        const char* label;
        // Done after the file was read, before the check and the save.
        std::function<void(const fs::path& file, const FileOrigin& origin)> spoil;
        const char* says;  // part of the message; empty when the save goes ahead
    };
    const Case cases[] = {
        {"a file in order", [](const fs::path&, const FileOrigin&) {}, ""},
        {"read-only",
         [](const fs::path& file, const FileOrigin&) {
             fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
         },
         "read-only"},
        {"changed since it was read",
         [](const fs::path& file, const FileOrigin&) { WriteBytes(file, "other\r\n"); },
         "has been changed by another program"},
        {"gone", [](const fs::path& file, const FileOrigin&) { fs::remove(file); },
         "no longer exists"},
        {"a recovery copy in the way",
         [](const fs::path& file, const FileOrigin& origin) {
             WriteBytes(
                 file.parent_path() / ("tullor-recovery-" + std::to_string(origin.identity.volume) +
                                       "-" + std::to_string(origin.identity.file)),
                 "old");
         },
         "recovery copy of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder folder;
        const fs::path file = folder.Write("club.dat", kContent);
        const FileOrigin origin = OriginOf(file);
        c.spoil(file, origin);
        const std::string before = fs::exists(file) ? ReadBytes(file) : "";
        const std::vector<std::string> names = Names(folder.path());

        const auto checked =
            ErrorMessage<DataFileError>([&] { correction::CheckSave(file, origin); });
        EXPECT_EQ(Names(folder.path()), names);
        if (fs::exists(file)) {
            EXPECT_EQ(ReadBytes(file), before);
        }
        EXPECT_EQ(checked.has_value(), *c.says != '\0');
        if (checked) {
            EXPECT_NE(checked->find(c.says), std::string::npos) << *checked;
        }
        // The save itself, on the same file, says the same.
        EXPECT_EQ(checked, SaveError(file, origin));
    }
}

}  // namespace
