/*
 * Runs correction passes on real files in temporary folders and compares the bytes on disk with
 * the lines held in memory. OpenWorkingFile loads the lines and the file's origin;
 * RunCorrectionPass then corrects them, saves, and brings the lines and the origin up to date, so
 * that the next pass can start from them. PlanPass works out the same changes without making them.
 * A pass that fails must leave the file, the lines and the origin's identity as they were, because
 * a swap applied twice undoes itself and a half-applied pass would spoil a retry.
 */
#include "correction/CorrectionPass.h"

#include "DataLines.h"
#include "ErrorMessage.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using correction::CorrectionOptions;
using correction::DataFileError;
using correction::ERangeError;
using namespace std::string_literals;

using testing_support::ErrorMessage;
using testing_support::NameLine;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

std::string Heading() {
    return testing_support::Heading("Jmith, Sohn");
}

using Strings = std::vector<std::string>;

// Gives the bytes a save would write, with CR LF after every line, so a test file made with it
// differs after a pass only where a name was corrected.
std::string Joined(const Strings& lines) {
    return correction::JoinDataText(lines);
}

TEST(RunCorrectionPass, FileOnDiskChangesOnlyInitialsAndLineEndings) {
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";

    // The line endings are mixed on purpose. LF CR counts as two endings, so an empty line appears
    // between the last two names, and the last line gains the ending it lacked. The s suffix keeps
    // the NUL inside the string; a plain literal would be cut off there.
    const std::string before = Heading() + "\r\n" + NameLine("Jmith, Sohn") + "\r" + "short\n" +
                               NameLine("Tmith, Tam\0x"s) + "\n\r" + NameLine("Smith,John");
    const std::string after = Heading() + "\r\n" + NameLine("Smith, John") + "\r\n" + "short\r\n" +
                              NameLine("Tmith, Tam\0x"s) + "\r\n\r\n" + NameLine("Jmith,Sohn") +
                              "\r\n";
    WriteBytes(file, before);

    correction::WorkingFile working = correction::OpenWorkingFile(file);
    // With no option on, equal initials stay as they are. Different ones are swapped whether or
    // not the name already looked right, so "Smith,John" becomes "Jmith,Sohn".
    correction::RunCorrectionPass(working, {}, {});
    EXPECT_EQ(ReadBytes(file), after);
}

// Each pass swaps different initials again, so "Jmith, Sohn" goes to "Smith, John", back, and
// forth once more. AutoFix moves equal initials one letter back each time: T, S, R, Q. The letters
// S and s count as different, so "Smith, sam" is swapped, not moved back.
TEST(RunCorrectionPass, EachPassSavesAndTheNextOneBuildsOnIt) {
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    const Strings original = {Heading(), NameLine("Jmith, Sohn"), "short",
                              "",        NameLine("Tmith, Tam"),  NameLine("Smith, sam")};
    const Strings corrected = {Heading(), NameLine("Smith, John"), "short",
                               "",        NameLine("Smith, Sam"),  NameLine("smith, Sam")};
    WriteBytes(file, Joined(original));

    // Fix Selected, then Go! twice on the same working file: each pass
    // starts from what the one before saved.
    correction::WorkingFile working = correction::OpenWorkingFile(file);
    // Taken before the first pass and never fetched again, so the passes must update this same
    // object for whoever shares it.
    const std::shared_ptr<const correction::Lines> view = working.lines;
    const Strings expected[] = {corrected,
                                {Heading(), NameLine("Jmith, Sohn"), "short", "",
                                 NameLine("Rmith, Ram"), NameLine("Smith, sam")},
                                {Heading(), NameLine("Smith, John"), "short", "",
                                 NameLine("Qmith, Qam"), NameLine("smith, Sam")}};
    for (const Strings& after : expected) {
        correction::RunCorrectionPass(working, {.AutoFix = true}, {});
        EXPECT_EQ(ReadBytes(file), Joined(after));
        EXPECT_EQ(view->ToStrings(), after);  // the view's lines, not a copy
        // A save may put a new file in place of the old one, so the origin kept in memory must
        // match what a fresh load finds.
        EXPECT_EQ(working.origin.identity, correction::LoadDataFile(file).origin.identity);
    }
}

TEST(RunCorrectionPass, FailedPassChangesNothingSoARetryGivesTheFirstPassResult) {
    struct Case {
        const char* label;
        Strings lines;
        std::function<void(const fs::path&)> breakIt, mendIt;  // on disk, may be empty
        const char* says;
        int line;   // the line the message names; 0: none
        int asked;  // how often the first pass asks the duplicate question
    };
    const Strings good = {NameLine("Jmith, Sohn"), NameLine("Tmith, Tam"), NameLine("Tmith, Tam")};
    // The owner write bit on POSIX, the read-only attribute on Windows.
    const auto ownerWrite = [](fs::perm_options how) {
        // Captures how by value, because the returned function runs after this call has ended.
        return [how](const fs::path& path) { fs::permissions(path, fs::perms::owner_write, how); };
    };
    const Case cases[] = {
        {"a bad line",
         {NameLine("Jmith, Sohn"), NameLine("Smith John"), NameLine("Tmith, Tam")},
         {},
         {},
         "comma",
         2,
         0},
        {"an empty reply", good, {}, {}, "empty", 2, 1},
        {"a read-only file", good, ownerWrite(fs::perm_options::remove),
         ownerWrite(fs::perm_options::add), "read-only", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder folder;
        const fs::path file = folder.path() / "club.dat";
        WriteBytes(file, Joined(c.lines));
        // Asks for the lines of equal initials; in one case the first reply
        // is empty.
        int replies = 0;
        const correction::DuplicateResolver resolver = [&](const std::string&, char) {
            // The count goes up on every call, in every case, and runs on into the retry, so only
            // the very first reply can be empty.
            return replies++ == 0 && std::string(c.label) == "an empty reply" ? std::string()
                                                                              : std::string("P");
        };
        const CorrectionOptions options{.PromptOnDuplicate = true};
        // What one pass over the file gives, to compare the retry with.
        Strings once;
        // Corrects each original line exactly once, apart from any working file: "Jmith, Sohn"
        // gives "Smith, John" and "Tmith, Tam" gives "Pmith, Pam". An empty result marks the case
        // whose lines can't be corrected, where the retry must fail as well.
        for (const std::string& line : c.lines) {
            try {
                once.push_back(correction::CorrectNameLine(
                    line, options, [](const std::string&, char) { return "P"; }));
            } catch (const ERangeError&) {
                once.clear();
                break;
            }
        }

        correction::WorkingFile working = correction::OpenWorkingFile(file);
        const correction::FileOrigin origin = working.origin;
        // Comes after the open, so that it is the pass that meets the changed file.
        if (c.breakIt) c.breakIt(file);
        try {
            correction::RunCorrectionPass(working, options, resolver);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos)
                << error.what();
            if (c.line != 0) {
                const std::string at =
                    "Line " + std::to_string(c.line) + " of \"" + file.string() + "\"";
                EXPECT_NE(std::string(error.what()).find(at), std::string::npos) << error.what();
            }
        }
        EXPECT_EQ(replies, c.asked);
        // The first line could be corrected in every case, so a pass that changed lines before it
        // was sure to succeed would show "Smith, John" here.
        EXPECT_EQ(working.lines->ToStrings(), c.lines);
        EXPECT_EQ(working.origin.identity, origin.identity);
        EXPECT_EQ(ReadBytes(file), Joined(c.lines));

        if (c.mendIt) c.mendIt(file);
        if (once.empty()) {
            EXPECT_THROW(correction::RunCorrectionPass(working, options, resolver), ERangeError);
            EXPECT_EQ(working.lines->ToStrings(), c.lines);
        } else {
            // Had the failed pass kept its swap, this one would turn "Smith, John" back into
            // "Jmith, Sohn".
            correction::RunCorrectionPass(working, options, resolver);
            EXPECT_EQ(ReadBytes(file), Joined(once));
            EXPECT_EQ(working.lines->ToStrings(), once);
        }
    }
}

TEST(RunCorrectionPass, NoOpenFileFailsWithNothingWritten) {
    // Never filled by OpenWorkingFile, so it names no file to save to.
    correction::WorkingFile none;
    EXPECT_EQ(ErrorMessage<DataFileError>([&] { correction::RunCorrectionPass(none, {}, {}); }),
              "No data file is open");
}

TEST(PlanPass, SaysWhatAPassWouldChangeAndChangesNothing) {
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    const Strings lines = {Heading(), NameLine("Jmith, Sohn"), "short", NameLine("Tmith, Tam"),
                           NameLine("Smith John")};
    WriteBytes(file, Joined(lines));
    const correction::WorkingFile working = correction::OpenWorkingFile(file);

    // The line that no option would change is left out; the broken line
    // stops the search with its number and reason apart.
    try {
        correction::PlanPass(working, {}, {});
        ADD_FAILURE() << "no LineError";
    } catch (const correction::LineError& error) {
        // LineError counts lines from 1, as the message does, while the changes further down count
        // from 0: the broken line is lines[4] here, and changes[0].line of 1 means lines[1].
        EXPECT_EQ(error.Line(), 5u);
        EXPECT_EQ(error.Reason(), "no comma after the last name");
        EXPECT_EQ(std::string(error.what()),
                  "Line 5 of \"" + file.string() + "\": no comma after the last name");
    }

    const Strings firstFour(lines.begin(), lines.end() - 1);
    WriteBytes(file, Joined(firstFour));
    // Opened afresh because working still holds the five lines read before the file was rewritten.
    correction::WorkingFile fixable = correction::OpenWorkingFile(file);
    const auto changes = correction::PlanPass(fixable, {.AutoFix = true}, {}).changes;
    // Stops the test on a wrong count, since both elements are indexed below. The heading and
    // "short" need no change, which leaves the lines at index 1 and 3.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].line, 1u);
    EXPECT_EQ(correction::ChangedLine(lines[1], changes[0]), NameLine("Smith, John"));
    EXPECT_EQ(changes[1].line, 3u);
    EXPECT_EQ(correction::ChangedLine(lines[3], changes[1]), NameLine("Smith, Sam"));
    // Planning leaves the lines and the file alone, which lets the same working file be planned
    // again and then corrected below.
    EXPECT_EQ(fixable.lines->ToStrings(), firstFour);
    EXPECT_EQ(ReadBytes(file), Joined(firstFour));

    // With no option on, the name with equal initials is counted as left.
    const correction::PassPlan plain = correction::PlanPass(fixable, {}, {});
    // Only the swap is planned now, and "Tmith, Tam" moves from the changes to the count of names
    // left; with AutoFix on, none is left.
    EXPECT_EQ(plain.changes.size(), 1u);
    EXPECT_EQ(plain.leftWithEqualInitials, 1u);
    EXPECT_EQ(correction::PlanPass(fixable, {.AutoFix = true}, {}).leftWithEqualInitials, 0u);

    // The pass itself makes exactly those changes and counts them.
    EXPECT_EQ(correction::RunCorrectionPass(fixable, {.AutoFix = true}, {}), 2u);
    EXPECT_EQ(ReadBytes(file),
              Joined({Heading(), NameLine("Smith, John"), "short", NameLine("Smith, Sam")}));
}

}  // namespace
