#include "correction/CorrectionPass.h"

#include "DataLines.h"
#include "FailureOf.h"
#include "Files.h"
#include "JournalFileSystem.h"
#include "MadeChangesModel.h"
#include "MemoryFileSystem.h"
#include "PassScenario.h"
#include "correction/Digest.h"
#include "correction/JoinInChunks.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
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

// `size` bytes: a record number and `lastInitial` in column 10, "042" in
// columns 28-30, a comma in column `firstName` - 1 and `firstInitial` after
// it, "m" everywhere else; then CR LF.
std::string LongNameLine(std::size_t size, char lastInitial, std::size_t firstName,
                         char firstInitial) {
    std::string line(size, 'm');
    line.replace(0, 10, "123456789" + std::string(1, lastInitial));
    line.replace(27, 3, "042");
    line[firstName - 2] = ',';
    line[firstName - 1] = firstInitial;
    return line + "\r\n";
}

// The smallest files that once went wrong, each way the window and the
// command line plan a pass and each way a save writes: a first name so far
// out that a narrow column wrapped, and an option that would write a line
// ending as an initial.
TEST(RunCorrectionPass, FarFirstNamesAndRefusedOptionsEveryWay) {
    struct Case {
        const char* label;
        std::string before;
        CorrectionOptions options;
        std::string after;  // the same as before when the pass is refused
        std::optional<std::size_t> failedLine;
    };
    const std::string encryptable = NameLine(
        "\x0Cmith, \x0C"
        "am");
    const Case cases[] = {
        {"first name in column 256",
         LongNameLine(257, 'S', 256, 'J'),
         {},
         LongNameLine(257, 'J', 256, 'S'),
         std::nullopt},
        {"first name in column 257",
         LongNameLine(258, 'S', 257, 'J'),
         {},
         LongNameLine(258, 'J', 257, 'S'),
         std::nullopt},
        {"first name in column 65 537",
         LongNameLine(65'538, 'S', 65'537, 'J'),
         {},
         LongNameLine(65'538, 'J', 65'537, 'S'),
         std::nullopt},
        {"Auto Encrypt would make both initials CR",
         Heading() + "\r\n" + encryptable + "\r\n",
         {.AutoEncrypt = true},
         Heading() + "\r\n" + encryptable + "\r\n",
         2},
        {"Auto Fix would make both initials LF",
         NameLine("\x0Bmith, \x0B"
                  "am") +
             "\n",
         {.AutoFix = true},
         NameLine("\x0Bmith, \x0B"
                  "am") +
             "\n",
         1},
    };
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    const fs::path otherName = folder.path() / "other-name.dat";
    for (const Case& c : cases) {
        for (const bool planWhileReading : {false, true}) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.label << (planWhileReading ? ", planned while read" : "")
                             << (inPlace ? ", in place" : ""));
                WriteBytes(file, c.before);
                if (inPlace) fs::create_hard_link(file, otherName);
                testing_support::PassScenario scenario;
                scenario.options = c.options;
                scenario.planWhileReading = planWhileReading;
                const testing_support::PassOutcome got = testing_support::RunCorePass(
                    scenario, file, correction::os::NativeFileSystem());
                EXPECT_EQ(got.failedLine, c.failedLine);
                EXPECT_TRUE(ReadBytes(file) == c.after);
                EXPECT_EQ(got.lines, testing_support::SplitPlainly(c.after));
                fs::remove(otherName);
            }
        }
    }
}

// A file is read and saved a piece at a time: a name line that starts in
// one piece and has an initial in the next, or both in the next, and a CR
// LF that the end of a piece cuts in two, are all read and corrected the
// same, whether the text is handed on as read (every line ending in CR LF)
// or joined anew, and whichever way the file is saved.
TEST(RunCorrectionPass, NamesAcrossTheEndOfAPieceAreCorrected) {
    const std::string far = LongNameLine(400, 'S', 300, 'J');
    const std::string farFixed = LongNameLine(400, 'J', 300, 'S');
    std::vector<std::size_t> fillers = {correction::kChunkSize + 1, correction::kChunkSize - 165,
                                        correction::kChunkSize - 310};
    for (std::size_t before = 0; before <= 20; ++before)
        fillers.push_back(correction::kChunkSize - before);
    for (const std::size_t size : fillers) {
        for (const char* ending : {"\r\n", "\n"}) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << size << " bytes before the name" << (ending[1] == 0 ? ", LF" : "")
                             << (inPlace ? ", in place" : ""));
                const std::string filler = testing_support::ShortLinesOf(size);
                const bool longLine = size < correction::kChunkSize - 20;
                const std::string name =
                    longLine ? far.substr(0, far.size() - 2) : NameLine("Jmith, Sohn");
                const std::string fixed = longLine ? farFixed : NameLine("Smith, John") + "\r\n";
                testing_support::MemoryFileSystem system;
                system.Put("club.dat", filler + name + ending);
                if (inPlace) system.Link("club.dat", "other.dat");
                correction::WorkingFile working = correction::OpenWorkingFile("club.dat", system);
                correction::RunCorrectionPass(working, {}, {}, system);
                EXPECT_TRUE(system.Bytes("club.dat") == filler + fixed);
            }
        }
    }
}

// A save that fails once the new content was produced, at every such step
// of both ways of saving and with the line endings as they are or made CR
// LF: the file, the working list and what was read stay as before, nothing
// is left beside the file, and the retry corrects the file exactly once.
TEST(RunCorrectionPass, LateFailureTakesEverythingBack) {
    // The last first name far enough out that no narrow column could take
    // its old byte back.
    const std::string far = LongNameLine(70'002, 'S', 70'000, 'J');
    const Strings lines = {Heading(), NameLine("Jmith, Sohn"), NameLine("Tmith, Tam"),
                           far.substr(0, far.size() - 2)};
    const std::string farFixed = LongNameLine(70'002, 'J', 70'000, 'S');
    const Strings corrected = {Heading(), NameLine("Smith, John"), NameLine("Smith, Sam"),
                               farFixed.substr(0, farFixed.size() - 2)};
    for (const testing_support::LateFailure& failure : testing_support::kLateFailures) {
        for (const char* ending : {"\r\n", "\n"}) {
            SCOPED_TRACE(testing::Message() << failure.label << (ending[0] == '\n' ? ", LF" : ""));
            const TempFolder folder;
            const fs::path file = folder.path() / "club.dat";
            std::string before;
            for (const std::string& line : lines) before += line + ending;
            WriteBytes(file, before);
            if (failure.inPlace) fs::create_hard_link(file, folder.path() / "other.dat");

            testing_support::JournalFileSystem system;
            testing_support::Arm(system, failure);
            correction::WorkingFile working = correction::OpenWorkingFile(file, system);
            const correction::FileOrigin origin = working.origin;
            EXPECT_THROW(correction::RunCorrectionPass(working, {.AutoFix = true}, {}, system),
                         Failure);
            EXPECT_TRUE(ReadBytes(file) == before);
            EXPECT_EQ(working.lines->ToStrings(), lines);
            EXPECT_EQ(working.origin.identity, origin.identity);
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}),
                      failure.inPlace ? 2 : 1);

            system.failStep.clear();
            correction::RunCorrectionPass(working, {.AutoFix = true}, {}, system);
            EXPECT_EQ(ReadBytes(file), Joined(corrected));
        }
    }
}

// The new content is on disk before it takes the old one's place: the new
// file is synced after its last write and before the exchange or rename;
// in place, the recovery copy is synced before the file's first byte
// changes, and the file is synced before the copy goes.
TEST(RunCorrectionPass, NewContentIsSyncedBeforeItReplacesTheOld) {
    for (const char* way : {"exchange", "rename", "in place"}) {
        SCOPED_TRACE(way);
        const TempFolder folder;
        const fs::path file = folder.path() / "club.dat";
        WriteBytes(file, NameLine("Jmith, Sohn") + "\n");
        const bool inPlace = std::string(way) == "in place";
        if (inPlace) fs::create_hard_link(file, folder.path() / "other.dat");
        testing_support::JournalFileSystem system;
        system.noExchange = std::string(way) == "rename";
        correction::WorkingFile working = correction::OpenWorkingFile(file, system);
        correction::RunCorrectionPass(working, {}, {}, system);
        const auto& journal = system.journal;
        std::string all;
        for (const std::string& step : journal) all += step + "; ";
        SCOPED_TRACE(all);
        if (!inPlace) {
            const std::size_t lastWrite = system.Last("WriteAt .tullor-save-");
            const std::size_t sync = system.Last("Sync .tullor-save-");
            const std::size_t replace = std::min(system.First("Exchange"), system.First("Replace"));
            ASSERT_LT(lastWrite, journal.size());
            EXPECT_LT(lastWrite, sync);
            EXPECT_LT(sync, replace);
            EXPECT_LT(replace, journal.size());
            // The new name itself made durable once it stands.
            EXPECT_LT(replace, system.Last("SyncFolder"));
            EXPECT_LT(system.Last("SyncFolder"), journal.size());
            continue;
        }
        // The copy's record, beside it, is written the same way.
        const std::size_t copyWritten = system.Last("WriteAt tullor-recovery-");
        const std::size_t copySynced = system.Last("Sync tullor-recovery-");
        const std::size_t firstChange = system.First("WriteAt club.dat");
        const std::size_t truncated = system.Last("Truncate club.dat");
        std::size_t copyRemoved = truncated;
        while (copyRemoved < journal.size() &&
               !journal[copyRemoved].starts_with("Remove tullor-recovery-"))
            ++copyRemoved;
        ASSERT_LT(copyWritten, journal.size());
        EXPECT_LT(copyWritten, copySynced);
        EXPECT_LT(copySynced, firstChange);
        // The copy's name is durable too, and so is the mark naming it.
        EXPECT_LT(copySynced, system.First("SyncFolder"));
        EXPECT_LT(system.First("SyncFolder"), firstChange);
        if (const std::size_t marked = system.First("WriteMark"); marked < journal.size()) {
            const std::size_t synced = system.First("Sync club.dat");
            EXPECT_LT(marked, synced);
            EXPECT_LT(synced, firstChange);
        }
        ASSERT_LT(copyRemoved, journal.size());
        bool syncedBeforeTheCopyWent = false;
        for (std::size_t i = truncated; i < copyRemoved; ++i)
            syncedBeforeTheCopyWent |= journal[i] == "Sync club.dat";
        EXPECT_TRUE(syncedBeforeTheCopyWent);
    }
}

// In place, the copy is written and synced under a temporary name, its
// record written and synced beside where it goes, and only then is the copy
// given its name, without replacing anything; the mark comes after, and the
// names are durable before the file's first byte changes.
TEST(RunCorrectionPass, RecoveryCopyIsNamedOnlyOnceCompleteAndRecorded) {
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    WriteBytes(file, NameLine("Jmith, Sohn") + "\n");
    fs::create_hard_link(file, folder.path() / "other.dat");
    testing_support::JournalFileSystem system;
    correction::WorkingFile working = correction::OpenWorkingFile(file, system);
    correction::RunCorrectionPass(working, {}, {}, system);
    const auto& journal = system.journal;
    std::string all;
    for (const std::string& step : journal) all += step + "; ";
    SCOPED_TRACE(all);
    const std::size_t created = system.First("CreateUnique .tullor-save-");
    ASSERT_LT(created, journal.size());
    const std::string temporary = journal[created].substr(std::string("CreateUnique ").size());
    const std::size_t written = system.Last("WriteAt " + temporary);
    const std::size_t synced = system.Last("Sync " + temporary);
    const std::size_t recorded = system.First("Sync tullor-recovery-");
    const std::size_t named = system.First("RenameNoReplace tullor-recovery-");
    const std::size_t firstChange = system.First("WriteAt club.dat");
    ASSERT_LT(firstChange, journal.size());
    EXPECT_LT(created, written);
    EXPECT_LT(written, synced);
    EXPECT_LT(synced, named);
    EXPECT_TRUE(journal[recorded].ends_with(".record"));
    EXPECT_LT(recorded, named);
    EXPECT_EQ(system.First("CreateExclusive tullor-recovery-"), system.First("CreateExclusive"))
        << "the copy is never created under its own name";
    EXPECT_TRUE(journal[system.First("CreateExclusive")].ends_with(".record"));
    if (const std::size_t marked = system.First("WriteMark"); marked < journal.size()) {
        EXPECT_LT(named, marked);
    }
    bool namesDurable = false;
    for (std::size_t i = named; i < firstChange; ++i) namesDurable |= journal[i] == "SyncFolder";
    EXPECT_TRUE(namesDurable);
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
    // Answered with the initial itself, the name is as the user wants it,
    // not left for want of an option.
    const correction::PassPlan answered = correction::PlanPass(
        fixable, {.PromptOnDuplicate = true},
        [](const std::string&, char initial) { return std::string(1, initial); });
    EXPECT_EQ(answered.changes.size(), 1u);
    EXPECT_EQ(answered.leftWithEqualInitials, 0u);

    // The pass itself makes exactly those changes and counts them.
    EXPECT_EQ(correction::RunCorrectionPass(fixable, {.AutoFix = true}, {}), 2u);
    EXPECT_EQ(ReadBytes(file),
              Joined({Heading(), NameLine("Smith, John"), "short", NameLine("Smith, Sam")}));
}

// Changes made as they are planned while the file is read: the lines hold
// them before the save; a failed save keeps them and leaves the file as it
// was, and a retry of the same plan saves what the first would have; a line
// that stops the plan after them takes them back.
TEST(FinishPlan, ChangesAppliedAsReadAreSavedOnceAndSurviveAFailedSave) {
    const Strings lines = {NameLine("Jmith, Sohn"), "short", NameLine("Tmith, Tam"),
                           NameLine("Amith, Bnn")};
    Strings corrected;
    for (const std::string& line : lines)
        corrected.push_back(correction::CorrectNameLine(line, {}, nullptr));
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    WriteBytes(file, Joined(lines));
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
    correction::BegunPlan begun;
    correction::WorkingFile working = correction::OpenWorkingFile(
        file, {}, begun, correction::os::NativeFileSystem(), correction::BegunChanges::Applied);
    EXPECT_EQ(working.lines->ToStrings(), corrected);
    const correction::PassPlan plan =
        correction::FinishPlan(working, {}, nullptr, std::move(begun));
    EXPECT_EQ(plan.madeAsRead.size(), 2u);
    EXPECT_EQ(KindOf(FailureOf([&] { correction::SaveChanges(working, plan); })),
              FailureKind::ReadOnly);
    EXPECT_EQ(working.lines->ToStrings(), corrected);
    EXPECT_EQ(ReadBytes(file), Joined(lines));
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(correction::SaveChanges(working, plan), 2u);
    EXPECT_EQ(ReadBytes(file), Joined(corrected));

    // A broken line after the applied ones, found once the file is read.
    WriteBytes(file,
               Joined({NameLine("Jmith, Sohn"), NameLine("Tmith, Tam"), NameLine("Smith John")}));
    working = correction::OpenWorkingFile(file, {}, begun, correction::os::NativeFileSystem(),
                                          correction::BegunChanges::Applied);
    EXPECT_THROW(correction::FinishPlan(working, {}, nullptr, std::move(begun)), ERangeError);
    EXPECT_EQ(working.lines->ToStrings(),
              (Strings{NameLine("Jmith, Sohn"), NameLine("Tmith, Tam"), NameLine("Smith John")}));
}

// The changes made as read, kept packed, read back as they were added:
// random runs of them whose gaps and first-name columns lie on either side
// of the packed fields' limits (32 bits, 16 bits), with room reserved,
// too little or none.
TEST(MadeChanges, ReadBackAsAddedWhateverTheGapsAndColumns) {
    std::mt19937_64 random(2027010307);
    for (int round = 0; round < 300; ++round) {
        std::string input(1 + 4 * (random() % 200), '\0');
        for (char& byte : input) byte = static_cast<char>(random());
        const std::string mismatch = testing_support::MadeChangesMismatch(input);
        ASSERT_EQ(mismatch, "") << "round " << round;
    }
}

// The digest a save takes from lines changed as read is that of the bytes
// read, wherever the changes fall among the pieces it is taken in: pieces
// with nothing to put back between two changes, a first name in the piece
// after its line's start, bytes running on for pieces after the last
// change, changes planned only after the load (the questions).
TEST(DigestAsRead, IsTheDigestOfTheBytesReadWhereverTheChangesFall) {
    const std::string farName = "J" + std::string(70'000, 'm') + ", Sohn";
    const std::string longHeading = Heading() + std::string(200'000, ' ');
    const struct {
        const char* what;
        Strings lines;
        CorrectionOptions options;
    } cases[] = {
        {"pieces without a change between two",
         {NameLine("Jmith, Sohn"), longHeading, NameLine("Tmith, Tam")},
         {}},
        {"a first name a piece after its line's start",
         {NameLine("Amith, Bob"), NameLine(farName, 70'100), NameLine("Tmith, Tam")},
         {}},
        {"bytes for pieces after the last change", {NameLine("Jmith, Sohn"), longHeading}, {}},
        {"changes planned after the load",
         {NameLine("Jmith, Sohn"), longHeading, NameLine("Amith, Ann"), NameLine(farName, 70'100)},
         {.PromptOnDuplicate = true}},
        {"nothing", {}, {}},
    };
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string read = Joined(c.lines);
        WriteBytes(file, read);
        correction::BegunPlan begun;
        const correction::WorkingFile working =
            correction::OpenWorkingFile(file, c.options, begun, correction::os::NativeFileSystem(),
                                        correction::BegunChanges::Applied);
        const correction::PassPlan plan = correction::FinishPlan(
            working, c.options, [](const std::string&, char) { return "Q"s; }, std::move(begun));
        correction::detail::Digest expected;
        expected.Add(read);
        EXPECT_EQ(correction::detail::DigestAsRead(*working.lines, plan.madeAsRead, plan.changes),
                  expected.Value());
    }
}

// A plan begun as the file is read and finished after is the plan PlanPass
// makes over the read file: the same changes and counts, the same questions
// in the same order (all after the load), the same line to blame.
TEST(FinishPlan, PlanBegunWhileReadingIsWhatPlanPassGives) {
    // More changes in one piece read than the planning gathers before it
    // adds them to the plan, some lines among them left.
    Strings many;
    for (int i = 0; i < 700; ++i)
        many.push_back(NameLine(i % 3 == 0 ? "Smith, Sam" : "Jmith, Sohn"));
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
        {"many names in one piece", many, {}},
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
