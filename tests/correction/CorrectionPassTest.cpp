#include "correction/CorrectionPass.h"

#include "DataLines.h"
#include "FailureOf.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using correction::CorrectionOptions;
using correction::ERangeError;
using correction::Failure;
using correction::FailureKind;
using namespace std::string_literals;

using testing_support::FailureOf;
using testing_support::KindOf;
using testing_support::NameLine;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

std::string Heading() {
    return testing_support::Heading("Jmith, Sohn");
}

using Strings = std::vector<std::string>;

std::string Joined(const Strings& lines) {
    return correction::JoinDataText(lines);
}

TEST(RunCorrectionPass, FileOnDiskChangesOnlyInitialsAndLineEndings) {
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";

    const std::string before = Heading() + "\r\n" + NameLine("Jmith, Sohn") + "\r" + "short\n" +
                               NameLine("Tmith, Tam\0x"s) + "\n\r" + NameLine("Smith,John");
    const std::string after = Heading() + "\r\n" + NameLine("Smith, John") + "\r\n" + "short\r\n" +
                              NameLine("Tmith, Tam\0x"s) + "\r\n\r\n" + NameLine("Jmith,Sohn") +
                              "\r\n";
    WriteBytes(file, before);

    correction::WorkingFile working = correction::OpenWorkingFile(file);
    correction::RunCorrectionPass(working, {}, {});
    EXPECT_EQ(ReadBytes(file), after);
}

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
        EXPECT_EQ(working.origin.identity, correction::LoadDataFile(file).origin.identity);
    }
}

TEST(RunCorrectionPass, FailedPassChangesNothingSoARetryGivesTheFirstPassResult) {
    struct Case {
        const char* label;
        Strings lines;
        std::function<void(const fs::path&)> breakIt, mendIt;  // on disk, may be empty
        FailureKind kind;
        std::size_t line;  // the line to blame; 0: none
        int asked;         // how often the first pass asks the duplicate question
    };
    const Strings good = {NameLine("Jmith, Sohn"), NameLine("Tmith, Tam"), NameLine("Tmith, Tam")};
    // The owner write bit on POSIX, the read-only attribute on Windows.
    const auto ownerWrite = [](fs::perm_options how) {
        return [how](const fs::path& path) { fs::permissions(path, fs::perms::owner_write, how); };
    };
    const Case cases[] = {
        {"a bad line",
         {NameLine("Jmith, Sohn"), NameLine("Smith John"), NameLine("Tmith, Tam")},
         {},
         {},
         FailureKind::NoComma,
         2,
         0},
        {"an empty reply", good, {}, {}, FailureKind::EmptyReply, 2, 1},
        {"a read-only file", good, ownerWrite(fs::perm_options::remove),
         ownerWrite(fs::perm_options::add), FailureKind::ReadOnly, 0, 2},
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
            return replies++ == 0 && std::string(c.label) == "an empty reply" ? std::string()
                                                                              : std::string("P");
        };
        const CorrectionOptions options{.PromptOnDuplicate = true};
        // What one pass over the file gives, to compare the retry with.
        Strings once;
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
        if (c.breakIt) c.breakIt(file);
        const auto failure =
            FailureOf([&] { correction::RunCorrectionPass(working, options, resolver); });
        ASSERT_TRUE(failure) << "no failure";
        EXPECT_EQ(failure->kind, c.kind);
        EXPECT_EQ(failure->file, file);
        EXPECT_EQ(failure->line, c.line);
        EXPECT_EQ(replies, c.asked);
        EXPECT_EQ(working.lines->ToStrings(), c.lines);
        EXPECT_EQ(working.origin.identity, origin.identity);
        EXPECT_EQ(ReadBytes(file), Joined(c.lines));

        if (c.mendIt) c.mendIt(file);
        if (once.empty()) {
            EXPECT_THROW(correction::RunCorrectionPass(working, options, resolver), ERangeError);
            EXPECT_EQ(working.lines->ToStrings(), c.lines);
        } else {
            correction::RunCorrectionPass(working, options, resolver);
            EXPECT_EQ(ReadBytes(file), Joined(once));
            EXPECT_EQ(working.lines->ToStrings(), once);
        }
    }
}

TEST(RunCorrectionPass, NoOpenFileFailsWithNothingWritten) {
    correction::WorkingFile none;
    EXPECT_EQ(KindOf(FailureOf([&] { correction::RunCorrectionPass(none, {}, {}); })),
              FailureKind::NoFileOpen);
}

TEST(PlanPass, SaysWhatAPassWouldChangeAndChangesNothing) {
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    const Strings lines = {Heading(), NameLine("Jmith, Sohn"), "short", NameLine("Tmith, Tam"),
                           NameLine("Smith John")};
    WriteBytes(file, Joined(lines));
    const correction::WorkingFile working = correction::OpenWorkingFile(file);

    // The line that no option would change is left out; the broken line
    // stops the search with its number, the file and the reason.
    try {
        correction::PlanPass(working, {}, {});
        ADD_FAILURE() << "no ERangeError";
    } catch (const ERangeError& error) {
        EXPECT_EQ(error.line, 5u);
        EXPECT_EQ(error.file, file);
        EXPECT_EQ(error.kind, FailureKind::NoComma);
    }

    const Strings firstFour(lines.begin(), lines.end() - 1);
    WriteBytes(file, Joined(firstFour));
    correction::WorkingFile fixable = correction::OpenWorkingFile(file);
    const auto changes = correction::PlanPass(fixable, {.AutoFix = true}, {}).changes;
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].line, 1u);
    EXPECT_EQ(correction::ChangedLine(lines[1], changes[0]), NameLine("Smith, John"));
    EXPECT_EQ(changes[1].line, 3u);
    EXPECT_EQ(correction::ChangedLine(lines[3], changes[1]), NameLine("Smith, Sam"));
    EXPECT_EQ(fixable.lines->ToStrings(), firstFour);
    EXPECT_EQ(ReadBytes(file), Joined(firstFour));

    // With no option on, the name with equal initials is counted as left.
    const correction::PassPlan plain = correction::PlanPass(fixable, {}, {});
    EXPECT_EQ(plain.changes.size(), 1u);
    EXPECT_EQ(plain.leftWithEqualInitials, 1u);
    EXPECT_EQ(correction::PlanPass(fixable, {.AutoFix = true}, {}).leftWithEqualInitials, 0u);

    // The pass itself makes exactly those changes and counts them.
    EXPECT_EQ(correction::RunCorrectionPass(fixable, {.AutoFix = true}, {}), 2u);
    EXPECT_EQ(ReadBytes(file),
              Joined({Heading(), NameLine("Smith, John"), "short", NameLine("Smith, Sam")}));
}

// A plan begun as the file is read and finished after is the plan PlanPass
// makes over the read file: the same changes and counts, the same questions
// in the same order (all after the load), the same line to blame.
TEST(FinishPlan, PlanBegunWhileReadingIsWhatPlanPassGives) {
    const struct {
        const char* what;
        Strings lines;
        CorrectionOptions options;
    } cases[] = {
        {"names, a heading and a short line",
         {Heading(), NameLine("Jmith, Sohn"), "short", NameLine("Tmith, Tam"), ""},
         {}},
        {"an option on", {NameLine("Tmith, Tam"), NameLine("Jmith, Sohn")}, {.AutoEncrypt = true}},
        {"a broken line after planned ones",
         {NameLine("Jmith, Sohn"), NameLine("Smith John"), NameLine("Tmith, Tam")},
         {}},
        {"a broken first line", {NameLine("Smith John")}, {}},
        {"questions",
         {NameLine("Tmith, Tam"), NameLine("Jmith, Sohn"), NameLine("Amith, Ann")},
         {.PromptOnDuplicate = true}},
    };
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    struct Outcome {
        Strings changed;
        std::size_t left = 0;
        std::string failure;
        Strings questions;
    };
    const auto run = [&](const CorrectionOptions& options, bool whileReading) {
        Outcome outcome;
        const auto ask = [&](const std::string& name, char initial) {
            outcome.questions.push_back(name + ' ' + initial);
            return "Q"s;
        };
        try {
            correction::BegunPlan begun;
            const correction::WorkingFile working =
                whileReading ? correction::OpenWorkingFile(file, options, begun)
                             : correction::OpenWorkingFile(file);
            if (whileReading) {
                EXPECT_TRUE(outcome.questions.empty());
            }
            const correction::PassPlan plan =
                whileReading ? correction::FinishPlan(working, options, ask, std::move(begun))
                             : correction::PlanPass(working, options, ask);
            for (const auto& change : plan.changes)
                outcome.changed.push_back(
                    std::to_string(change.line) + ": " +
                    correction::ChangedLine((*working.lines)[change.line], change));
            outcome.left = plan.leftWithEqualInitials;
        } catch (const ERangeError& error) {
            outcome.failure = behaviour::FailureText(error);
        }
        return outcome;
    };
    for (const auto& c : cases) {
        WriteBytes(file, Joined(c.lines));
        const Outcome expected = run(c.options, false);
        const Outcome begun = run(c.options, true);
        EXPECT_EQ(begun.changed, expected.changed) << c.what;
        EXPECT_EQ(begun.left, expected.left) << c.what;
        EXPECT_EQ(begun.failure, expected.failure) << c.what;
        EXPECT_EQ(begun.questions, expected.questions) << c.what;
    }
}

}  // namespace
