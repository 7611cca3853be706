// The main window's handlers over a recording front end and a temporary
// data folder that is the current directory.
#include "behaviour/MainWindow.h"

#include "behaviour/ErrorGuard.h"
#include "behaviour/Wording.h"
#include "correction/RecoveryCopy.h"
#include "correction/os/Names.h"

#include "CopiedUpOnWrite.h"
#include "DataLines.h"
#include "FakeFrontEnd.h"
#include "Files.h"
#include "JournalFileSystem.h"
#include "PassScenario.h"

#include <gtest/gtest.h>

#if defined(__unix__)
#include "FileSizeLimit.h"
#include "MemoryLimit.h"
#endif

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using behaviour::Option;
using Strings = std::vector<std::string>;
using testing_support::Crlf;
using testing_support::DataFolder;
using testing_support::FakeProgram;
using testing_support::NameLine;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using Paths = std::vector<fs::path>;

// A correction exchanges the initials of the two names, "Jmith, Sohn" to "Smith, John", and a
// second one turns them back. The tests lean on this: a line corrected twice by mistake shows its
// old text again and fails the comparison.
const std::string kSmith = NameLine("Jmith, Sohn");
const std::string kSmithFixed = NameLine("Smith, John");
// Both initials are T, so exchanging them changes nothing. This is the kind of line the prompt
// option asks about.
const std::string kTam = NameLine("Tmith, Tam");
// Holds the same name as kSmith but as a heading, which a pass must leave as it is.
const std::string kHeading = testing_support::Heading("Jmith, Sohn");

using correction::Failure;
using correction::FailureKind;
using correction::Step;

#ifdef _WIN32
// The system's code for opening a missing file. The expected error box is built from it, so it has
// to be the platform's own.
constexpr correction::SystemCode kNoSuchFile = 2;  // ERROR_FILE_NOT_FOUND
#else
constexpr correction::SystemCode kNoSuchFile = ENOENT;
#endif

// The error box for `failure`: the window's words, the full-stop rule.
std::string Box(const Failure& failure) {
    // Going through the same two functions as the window, a comparison with this text checks which
    // failure was reported, with its path, step and code, and does not repeat the wording in each
    // test.
    return behaviour::WithFullStop(behaviour::FailureText(failure));
}

// Lines count from 1: in a file of kSmith then kTam, a failure at kTam carries 2.
Failure AtLine(FailureKind kind, const fs::path& file, std::size_t line) {
    Failure failure(kind, file);
    failure.line = line;
    return failure;
}

// A FakeProgram has already been through start-up when its constructor returns, so the values
// below are what start-up alone leaves behind.
TEST(MainWindow, StartsInTheCurrentFolderWithAnEmptyView) {
    const DataFolder folder;
    for (const char* name : {"b.dat", "A.DAT", "notes.txt"}) folder.Write(name, "x");
    FakeProgram program;
    EXPECT_EQ(program.window.DataDir(), folder.path());
    EXPECT_EQ(program.dataDirsShown, Paths{folder.path()});
    EXPECT_EQ(program.linesShown, 1);
    EXPECT_TRUE(program.lines.empty());
    // b.dat was written first and A.DAT has its suffix in capitals, so this covers the order of
    // the list and the case of the suffix, besides leaving out notes.txt.
    EXPECT_EQ(program.files, (Paths{"A.DAT", "b.dat"}));
    EXPECT_EQ(program.window.DataFiles(), program.files);
    EXPECT_EQ(program.ticks, (std::vector<bool>{false, false}));
    EXPECT_TRUE(program.window.ListBox1().empty());
    EXPECT_TRUE(program.window.DataFile().empty());
    EXPECT_TRUE(program.errors.empty());
}

// The options as "100", "010", ...
std::string Shown(const correction::CorrectionOptions& options) {
    // The place of a digit is the number ClickOption takes: 1 for the prompt, 2 for encrypt, 3 for
    // fix.
    return std::string{options.PromptOnDuplicate ? '1' : '0', options.AutoEncrypt ? '1' : '0',
                       options.AutoFix ? '1' : '0'};
}

// A click on option box `number`, which turns it over as the user sees it.
void ClickOption(FakeProgram& program, int number) {
    // The new state comes from what the front end shows, not from the window's own options. With
    // "100" shown, a click on box 2 finds '0' in the second place and sends checked = true; with
    // "010" it sends false.
    const std::string shown = Shown(program.options);
    const bool checked = shown[static_cast<std::size_t>(number - 1)] == '0';
    if (number == 1)
        program.window.CheckBox1Click(checked);
    else
        program.window.CheckBox2Click(number == 2 ? Option::AutoEncrypt : Option::AutoFix, checked);
}

TEST(MainWindow, OptionsKeepEachOtherExclusive) {
    struct Case {
        const char* label;
        std::vector<int> before;
        int clicked;
        const char* after;
    };
    // Traced for "fix while prompt": the click on box 1 gives "100", the click on box 3 finds its
    // digit '0' and checks it, and the prompt has to give way, which leaves "001". Clearing a box
    // leaves all three off.
    const Case cases[] = {
        {"check prompt", {}, 1, "100"},       {"clear prompt", {1}, 1, "000"},
        {"check encrypt", {}, 2, "010"},      {"check fix", {}, 3, "001"},
        {"clear encrypt", {2}, 2, "000"},     {"clear fix", {3}, 3, "000"},
        {"fix while prompt", {1}, 3, "001"},  {"prompt while encrypt", {2}, 1, "100"},
        {"prompt while fix", {3}, 1, "100"},  {"encrypt while fix", {3}, 2, "010"},
        {"fix while encrypt", {2}, 3, "001"}, {"encrypt while prompt", {1}, 2, "010"},
    };
    const DataFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeProgram program;
        EXPECT_EQ(Shown(program.window.Options()), "000");
        for (int number : c.before) ClickOption(program, number);
        ClickOption(program, c.clicked);
        // The boxes on screen and the options a pass will use are held apart, so both are
        // compared. A handler that updated one of them only would let the user see one setting and
        // get another.
        EXPECT_EQ(Shown(program.options), c.after);
        EXPECT_EQ(Shown(program.window.Options()), c.after);
    }
}

TEST(MainWindow, ChangeDirListsTheChosenFolderAndKeepsTheLabel) {
    const DataFolder folder;
    folder.Write("here.dat", "x");
    const TempFolder other;
    other.Write("there.dat", "x");
    FakeProgram program;

    program.Tick("here.dat");
    // No answer stands for a cancelled dialog. The folder stays, yet the tick set on here.dat is
    // expected to be gone afterwards: the entry comes back unticked.
    program.folderAnswers = {std::nullopt};
    program.window.Button2Click();
    EXPECT_EQ(program.lastFolderTitle, "Select Your Tullor .DAT File Folder:");
    EXPECT_EQ(program.lastFolderStart, folder.path());
    EXPECT_EQ(program.window.DataDir(), folder.path());
    EXPECT_EQ(program.files, Paths{"here.dat"});
    EXPECT_EQ(program.ticks, std::vector<bool>{false});

    program.folderAnswers = {other.path()};
    program.window.Button2Click();
    EXPECT_EQ(program.window.DataDir(), other.path());
    EXPECT_EQ(program.files, Paths{"there.dat"});
    // Holds the start-up folder only: the new folder reached the list and DataDir(), but not the
    // label.
    EXPECT_EQ(program.dataDirsShown, Paths{folder.path()});
}

TEST(MainWindow, GoBeforeOpenReportsThatNoFileIsOpen) {
    const DataFolder folder;
    FakeProgram program;
    // Plays a user who typed into the view. "Go!" shows the working list again, which is empty
    // here, so the typed text must vanish and is not taken for data.
    program.lines = {"typed"};
    program.window.Button1Click();
    EXPECT_EQ(program.errors, std::vector<std::string>{"No data file is open."});
    EXPECT_TRUE(program.lines.empty());
}

TEST(MainWindow, OpenThenGoWritesTheChosenFileWhereverItLies) {
    const DataFolder folder;
    const TempFolder elsewhere;
    // One LF, one lone CR and no ending after the last line. Loading splits at both kinds, and
    // saving ends each of the three lines with CR LF, so the bytes tell a saved file from one that
    // was only read.
    const auto file = elsewhere.Write("one.dat", kSmith + "\n" + kHeading + "\rshort");
    FakeProgram program;
    program.Open(file);
    // No file has been chosen yet, so the dialog starts in the data folder, although the file
    // picked lies elsewhere.
    EXPECT_EQ(program.lastFileRequest->start, folder.path());
    EXPECT_EQ(program.lastFileRequest->filterName, "Tullor data files");
    EXPECT_EQ(program.lastFileRequest->pattern, "*.dat");
    EXPECT_EQ(program.lastFileRequest->defaultSuffix, "dat");
    EXPECT_EQ(program.lines, (Strings{kSmith, kHeading, "short"}));
    // The view shares the working list: no copy of it is made.
    EXPECT_EQ(program.sharedLines.get(), &program.window.ListBox1());
    EXPECT_EQ(program.window.DataFile(), file);
    // Opening only reads: the mixed endings are still on disk until "Go!" is pressed.
    EXPECT_EQ(ReadBytes(file), kSmith + "\n" + kHeading + "\rshort");

    program.window.Button1Click();
    EXPECT_TRUE(program.errors.empty());
    EXPECT_EQ(ReadBytes(file), Crlf({kSmithFixed, kHeading, "short"}));
    EXPECT_EQ(program.lines, (Strings{kSmithFixed, kHeading, "short"}));
    EXPECT_EQ(program.window.ListBox1().ToStrings(), program.lines);

    // Pressed again, the same working list is exchanged back: the file just
    // written is the one the next save expects.
    program.window.Button1Click();
    EXPECT_TRUE(program.errors.empty());
    EXPECT_EQ(ReadBytes(file), Crlf({kSmith, kHeading, "short"}));

    // The dialog starts at the file chosen last; a cancel changes nothing.
    program.fileAnswers = {std::nullopt};
    // The count of times the view was given lines. Comparing it after the cancel catches a
    // needless reload, which the unchanged content would hide.
    const int shown = program.linesShown;
    program.window.Button3Click();
    EXPECT_EQ(program.lastFileRequest->start, file);
    EXPECT_EQ(program.window.DataFile(), file);
    EXPECT_EQ(program.linesShown, shown);
}

// A first file is opened successfully so that there is something to forget. If its name or lines
// outlived the failed load, "Go!" would correct a file the user no longer sees.
TEST(MainWindow, FailedLoadForgetsTheFileSoGoWritesNothing) {
    const DataFolder folder;
    const auto file = folder.Write("one.dat", Crlf({kSmith}));
    FakeProgram program;
    program.Open(file);
    program.Open(folder.path() / "missing.dat");
    ASSERT_EQ(program.errors.size(), 1u);
    EXPECT_EQ(program.errors.front(),
              Box(Failure::Refused(Step::Open, folder.path() / "missing.dat", kNoSuchFile)));
    EXPECT_TRUE(program.window.ListBox1().empty());
    EXPECT_TRUE(program.window.DataFile().empty());
    EXPECT_TRUE(program.lines.empty());

    program.window.Button1Click();
    EXPECT_EQ(program.errors.back(), "No data file is open.");
    // Still kSmith uncorrected: the press after the failed load did not reach the file opened
    // before it.
    EXPECT_EQ(folder.Read("one.dat"), Crlf({kSmith}));
}

// A recovery copy beside the file that an earlier file of its number left
// (its record says the file was marked, and this one carries no mark) is
// named, as fix names it, and left alone; the file opens.
TEST(MainWindow, OpenNamesAnEarlierFilesRecoveryCopyAndLeavesItAlone) {
    const DataFolder folder;
    const auto file = folder.Write("one.dat", Crlf({kSmith}));
    // A recovery copy is named after the number the file system gives its file, so the number has
    // to be read from the file just written before the copy can be named.
    const std::uint64_t number = correction::os::NativeFileSystem().IdentityAt(file)->file;
    const fs::path copy = folder.Write("tullor-recovery-" + std::to_string(number), "earlier");
    const fs::path record = correction::detail::RecordOf(copy);
    folder.Write(record.filename().string(),
                 correction::detail::RecordText({.token = 5, .file = number, .marked = true}));
    // Sets both to reading and writing by the owner alone, whatever permissions the process gave
    // them when they were made.
    for (const fs::path& made : {copy, record})
        fs::permissions(made, fs::perms::owner_read | fs::perms::owner_write);
    FakeProgram program;
    program.Open(file);
    EXPECT_TRUE(program.errors.empty());
    EXPECT_EQ(program.lines, Strings{kSmith});
    EXPECT_EQ(program.notices,
              Strings{correction::os::Quoted(file) + ": " + correction::os::Quoted(copy) +
                      " is the recovery copy of an earlier file that had its number, not of this "
                      "one: it was left alone."});
    EXPECT_EQ(ReadBytes(copy), "earlier");
}

#ifndef _WIN32  // overlays are Linux's; the link count comes with the look on POSIX only
// A save that the overlay split from the file's other names says so, in the
// command line's words; the other names keep the old content.
TEST(MainWindow, GoSaysWhenAnOverlaySplitTheFileFromItsOtherNames) {
    const DataFolder folder;
    const auto file = folder.Write("one.dat", Crlf({kSmith}));
    // The notice is about other names, so the file needs a second one before it is opened.
    fs::create_hard_link(file, folder.path() / "other.dat");
    // Plays the overlay: a save through it reaches one.dat alone, and other.dat keeps the old
    // line, as the two reads below show.
    testing_support::CopiedUpOnWrite system;
    FakeProgram program(system);
    program.Open(file);
    program.window.Button1Click();
    EXPECT_TRUE(program.errors.empty());
    EXPECT_EQ(ReadBytes(file), Crlf({kSmithFixed}));
    EXPECT_EQ(folder.Read("other.dat"), Crlf({kSmith}));
    EXPECT_EQ(program.notices,
              Strings{correction::os::Quoted(file) +
                      " was saved under this name only: the overlay it lies on split it from its "
                      "other names (hard links in its lower layer), which keep the old content."});
    // Saved again, it has no other names to be split from.
    program.window.Button1Click();
    // Notices add up over the life of the program, so a count still at 1 means the second save
    // added none.
    EXPECT_EQ(program.notices.size(), 1u);
}

// A setgid bit the kernel cleared as a user outside the file's group saved
// it is told, in the command line's words.
TEST(MainWindow, GoSaysWhenTheSystemClearedTheSetgidBit) {
    // Giving the file to another user and then becoming that user both need root.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can save as another user here";
    constexpr uid_t kNobody = 65534;
    const DataFolder folder;
    const auto file = folder.Write("one.dat", Crlf({kSmith}));
    // The folder belongs to root, so the other user needs these permissions to create files in it
    // during the save.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    ASSERT_EQ(::chown(file.c_str(), kNobody, 0), 0);
    // Set after the owner, since a change of owner may clear the set-id bits and the test would
    // then start without the bit it is about.
    ASSERT_EQ(::chmod(file.c_str(), 02770), 0);
    // Giving up root cannot be undone, so it happens in a child process, which reports by its exit
    // code. It leaves through _exit, which runs no destructors: the temporary folder is still
    // there when the parent reads the file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: once the user id is changed, the process may no longer change its
        // groups. Group 0 has to go as well, because the file belongs to it and the kernel clears
        // the bit only for a writer outside the file's group.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        FakeProgram program;
        program.Open(file);
        program.window.Button1Click();
        ::_exit(!program.errors.empty()                                          ? 1
                : program.notices != Strings{behaviour::SetIdBitsLostText(file)} ? 2
                                                                                 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The child could not change its ids, as may happen in a restricted container, so nothing
    // about saving was tested.
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become another user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: failed, 2: not told";
    EXPECT_EQ(ReadBytes(file), Crlf({kSmithFixed}));
}
#endif

TEST(MainWindow, DuplicatePromptPutsTheReplyInBothInitials) {
    struct Case {
        const char* label;
        std::vector<std::string> replies;  // what was typed; none: the field left as it was
        std::string written;
        std::vector<std::string> errors;
    };
    // A reply replaces both initials: "S" makes "Tmith, Tam" into "Smith, Sam". Left untouched,
    // the field gives back T and the names stay, but the file is still saved and gains its CR LF.
    // The refused reply expects kTam without an ending, the sign that nothing was written.
    const Case cases[] = {
        {"typed letter", {"S"}, Crlf({NameLine("Smith, Sam")}), {}},
        {"untouched", {}, Crlf({kTam}), {}},
        // Typed as UTF-8, written as the data files' byte for it.
        {"a letter beyond ASCII",
         {"\xC3\xA9"},
         Crlf({NameLine("\xE9mith, \xE9"
                        "am")}),
         {}},
        // Pasted, where the field cannot refuse it: nothing is written.
        {"a character the data files have no byte for",
         {"\xCE\xA9"},
         kTam,
         {Box(Failure(FailureKind::ReplyNotInCodePage))}},
    };
    const DataFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written without a line ending, so that a save shows even where it leaves the names as
        // they were.
        const auto file = folder.Write("tam.dat", kTam);
        FakeProgram program;
        program.Open(file);
        ClickOption(program, 1);
        program.replies.assign(c.replies.begin(), c.replies.end());
        program.window.Button1Click();
        ASSERT_EQ(program.questions.size(), 1u);
        // The question names the person with the first name in front, while the line holds the
        // last name first.
        EXPECT_EQ(program.questions[0].name, "Tam Tmith");
        EXPECT_EQ(program.questions[0].initial, 'T');
        EXPECT_EQ(program.errors, c.errors);
        EXPECT_EQ(ReadBytes(file), c.written);
    }
}

TEST(MainWindow, FailedGoChangesNothingAndARetryGivesTheFirstGoResult) {
    struct Case {
        const char* label;
        std::function<void(FakeProgram&, const fs::path&)> breakIt;
        std::function<Failure(const fs::path&)> failure;
        // Mends the cause before "Go!" is pressed again, when the reply is
        // a letter; none: no retry.
        std::function<void(FakeProgram&, const fs::path&)> mendIt;
    };
    const std::string text = kSmith + "\n" + kTam;
    // The owner write bit on POSIX, the read-only attribute on Windows.
    const auto ownerWrite = [](fs::perm_options how) {
        // Makes both the break and its repair: called with remove, it takes the owner's write
        // permission away, and with add it gives it back.
        return [how](FakeProgram&, const fs::path& file) {
            fs::permissions(file, fs::perms::owner_write, how);
        };
    };
    const Case cases[] = {
        {"an emptied reply", [](FakeProgram& program, const fs::path&) { program.replies = {""}; },
         [](const fs::path& file) { return AtLine(FailureKind::EmptyReply, file, 2); },
         [](FakeProgram&, const fs::path&) {}},
        {"a read-only file", ownerWrite(fs::perm_options::remove),
         [](const fs::path& file) { return Failure(FailureKind::ReadOnly, file); },
         ownerWrite(fs::perm_options::add)},
        {"a record appended on disk since Open",
         [](FakeProgram&, const fs::path& file) {
             // The file now holds a record that the working list lacks, so saving the list would
             // lose it. The press has to be refused instead.
             std::ofstream(file, std::ios::app) << "\nappended";
         },
         [](const fs::path& file) { return Failure(FailureKind::ChangedSinceRead, file); },
         {}},
        {"the file deleted since Open",
         [](FakeProgram&, const fs::path& file) { fs::remove(file); },
         [](const fs::path& file) { return Failure(FailureKind::Gone, file); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DataFolder folder;
        const auto file = folder.Write("tam.dat", text);
        FakeProgram program;
        program.Open(file);
        ClickOption(program, 1);
        c.breakIt(program, file);
        // Taken after the break and before the press: the appended record, or the absence of the
        // file, is part of what "Go!" has to leave as it found it.
        const bool existed = fs::exists(file);
        const std::string onDisk = ReadBytes(file);

        program.window.Button1Click();
        ASSERT_EQ(program.errors.size(), 1u);
        EXPECT_EQ(program.errors.front(), Box(c.failure(file)));
        EXPECT_EQ(fs::exists(file), existed);
        EXPECT_EQ(ReadBytes(file), onDisk);
        // The list, the file it names and the view are as Open left them.
        EXPECT_EQ(program.window.ListBox1().ToStrings(), (Strings{kSmith, kTam}));
        EXPECT_EQ(program.window.DataFile(), file);
        EXPECT_EQ(program.lines, (Strings{kSmith, kTam}));

        // An empty function tests as false, so the cases whose file was changed or deleted on disk
        // end here.
        if (!c.mendIt) continue;
        c.mendIt(program, file);
        program.replies = {"S"};
        program.window.Button1Click();
        // The count includes the failure of the first press, so 1 means the retry reported
        // nothing.
        EXPECT_EQ(program.errors.size(), 1u);
        // The first line is exchanged once. Had the failed press kept its work in the list, the
        // retry would have turned "Smith, John" back into "Jmith, Sohn".
        EXPECT_EQ(ReadBytes(file), Crlf({kSmithFixed, NameLine("Smith, Sam")}));
        EXPECT_EQ(program.lines, (Strings{kSmithFixed, NameLine("Smith, Sam")}));
    }
}

// A save that fails once the corrected bytes were produced, at each such
// step of both ways of saving, through Go! and through Fix Selected: the
// file, the working list and the view are as before the press, and pressing
// again once the cause is gone corrects the file exactly once.
TEST(MainWindow, LateSaveFailureChangesNothingAndARetryCorrectsOnce) {
    const std::string text = kSmith + "\n" + kHeading;
    const Strings read = {kSmith, kHeading};
    for (const testing_support::LateFailure& failure : testing_support::kLateFailures) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << failure.label << (batch ? ", Fix Selected" : ", Go!"));
            const DataFolder folder;
            const auto file = folder.Write("club.dat", text);
            // A file with a second name is saved in place, so that both names keep one content; a
            // file with one name is saved the other way. The link therefore chooses the way of
            // saving that this failure belongs to.
            if (failure.inPlace) fs::create_hard_link(file, folder.path() / "other-name");
            testing_support::JournalFileSystem system;
            FakeProgram program(system);
            const auto press = [&] {
                if (batch) {
                    program.Tick("club.dat");
                    program.window.Button5Click();
                } else {
                    program.window.Button1Click();
                }
            };
            if (!batch) program.Open(file);
            const Strings shown = program.lines;
            // Armed after Open, so that the failure is met by the press and not by the loading
            // before it.
            testing_support::Arm(system, failure);

            press();
            ASSERT_EQ(program.errors.size(), 1u);
            // The injected failure, in the system's words for its code.
            EXPECT_TRUE(program.errors.front().ends_with(
                ": " + behaviour::WithFullStop(correction::os::SystemReason(
                           testing_support::JournalFileSystem::kInjectedCode))))
                << program.errors.front();
            // The text has one LF and no ending at its end, so even a save of uncorrected lines
            // would change these bytes and be noticed.
            EXPECT_EQ(ReadBytes(file), text);
            EXPECT_EQ(program.window.ListBox1().ToStrings(), read);
            if (!batch) {
                EXPECT_EQ(program.lines, shown);
            }

            // With no step named, the file system stops failing, which is the cause being gone.
            // Nothing else is reset, so the second press meets whatever the failed one left
            // behind.
            system.failStep.clear();
            press();
            EXPECT_EQ(program.errors.size(), 1u);
            // Corrected once over both presses. Had the failed save left corrected lines behind as
            // the source, this press would have exchanged the initials back.
            EXPECT_EQ(ReadBytes(file), Crlf({kSmithFixed, kHeading}));
        }
    }
}

// Generated files (long lines, far commas, every ending, raw bytes, each
// option the window offers) through Go! and through Fix Selected, against
// the plain rule line by line.
TEST(MainWindow, GoAndFixSelectedOverGeneratedFilesGiveThePlainRulesBytes) {
    // The seed alone decides the input, so a failing case can be run again from the number in its
    // trace. Odd seeds go through "Go!", even ones through "Fix Selected".
    for (std::uint64_t seed = 1; seed <= 80; ++seed) {
        testing_support::PassScenario scenario =
            testing_support::ReadPassScenario(testing_support::RandomPassInput(seed));
        // The window keeps at most one option on.
        auto& options = scenario.options;
        // Keeps the first option that is on, in the order prompt, encrypt, fix. With all three on,
        // only the prompt stays; with encrypt and fix on, encrypt stays. The second line relies on
        // the first having settled AutoEncrypt.
        options.AutoEncrypt = options.AutoEncrypt && !options.PromptOnDuplicate;
        options.AutoFix = options.AutoFix && !options.PromptOnDuplicate && !options.AutoEncrypt;
        // No one can type a CR or LF into the reply field.
        for (std::string& reply : scenario.replies)
            if (reply == "\r" || reply == "\n") reply = "S";
        // Worked out only after the options and replies were adjusted, because it has to describe
        // the very input the window gets.
        const testing_support::PassOutcome expected = testing_support::ExpectedPass(scenario);
        const bool batch = seed % 2 == 0;
        SCOPED_TRACE(testing::Message() << "seed " << seed << (batch ? ", Fix Selected" : ", Go!"));

        const DataFolder folder;
        const auto file = folder.Write("club.dat", scenario.bytes);
        if (scenario.hardLinked) fs::create_hard_link(file, folder.path() / "other-name");
        FakeProgram program;
        // Falls through to 3 when no option is on, which does no harm: the click below is made
        // only if one is.
        const int number = options.PromptOnDuplicate ? 1 : options.AutoEncrypt ? 2 : 3;
        if (options.PromptOnDuplicate || options.AutoEncrypt || options.AutoFix)
            ClickOption(program, number);
        // Queues one reply more than the plain rule needs, so that a pass asking once too often
        // still gets an answer and shows up in the count of questions. The replies repeat in a
        // cycle: with two of them and three questions, four are queued, numbers 0, 1, 0, 1.
        for (std::size_t i = 0; i < expected.questions + 1; ++i) {
            const std::string& reply = scenario.replies[i % scenario.replies.size()];
            // Only the first byte of a reply is used, put through Typed because the field hands
            // over UTF-8 while the scenario holds bytes of the data files. An empty reply stays
            // empty, which is the refused case.
            program.replies.push_back(reply.empty() ? "" : testing_support::Typed(reply[0]));
        }
        if (batch) {
            program.Tick("club.dat");
            program.window.Button5Click();
        } else {
            program.Open(file);
            program.window.Button1Click();
            // Compared for "Go!" only, since a batch does not leave its last file in the view.
            EXPECT_EQ(program.lines, expected.lines);
        }
        // Compared as a plain truth value, so that a mismatch does not print two whole generated
        // files.
        EXPECT_TRUE(ReadBytes(file) == expected.bytes);
        EXPECT_EQ(program.window.ListBox1().ToStrings(), expected.lines);
        EXPECT_EQ(program.questions.size(), expected.questions);
        EXPECT_EQ(program.errors.size(), expected.failedLine ? 1u : 0u);
    }
}

TEST(MainWindow, FixSelectedTwiceRestoresEveryFile) {
    const DataFolder folder;
    // Already has CR LF after each line, as a save writes it, so two corrections can bring back
    // the exact bytes. The same holds for the second text.
    const std::string first = kSmith + "\r\n" + kHeading + "\r\n";
    const std::string second = Crlf({kSmithFixed, "short", ""});
    folder.Write("a.dat", first);
    folder.Write("b.dat", second);
    // Stays unticked. Its LF would turn into CR LF if the batch saved it, even though it has no
    // name to correct.
    folder.Write("c.dat", "untouched\n");
    FakeProgram program;
    program.Tick("a.dat");
    program.Tick("b.dat");
    program.window.Button5Click();
    EXPECT_EQ(folder.Read("a.dat"), Crlf({kSmithFixed, kHeading}));
    // This file started out right, and the pass exchanges its initials all the same: a correction
    // does not judge which order is the proper one.
    EXPECT_EQ(folder.Read("b.dat"), Crlf({kSmith, "short", ""}));
    EXPECT_TRUE(program.lines.empty());
    // The batch leaves the last ticked file in the working list and as the open file, while the
    // view is empty. A "Go!" pressed next would work on b.dat although nothing is shown.
    EXPECT_EQ(program.window.ListBox1().ToStrings(), (Strings{kSmith, "short", ""}));
    EXPECT_EQ(program.window.DataFile(), folder.path() / "b.dat");
    // The ticks outlive the batch, so the second press takes the same two files without ticking
    // them again.
    EXPECT_EQ(program.ticks, (std::vector<bool>{true, true, false}));

    program.window.Button5Click();
    EXPECT_TRUE(program.errors.empty());
    EXPECT_EQ(folder.Read("a.dat"), first);
    EXPECT_EQ(folder.Read("b.dat"), second);
    EXPECT_EQ(folder.Read("c.dat"), "untouched\n");
}

TEST(MainWindow, GoAfterFixSelectedSavesTheLastFileAgain) {
    const DataFolder folder;
    folder.Write("a.dat", kSmith);
    folder.Write("b.dat", kSmith);
    FakeProgram program;
    program.TickAll();
    program.window.Button5Click();
    program.window.Button1Click();
    EXPECT_TRUE(program.errors.empty());
    // Fixed once, by the batch; "Go!" works on the last file alone. That one, b.dat, has now been
    // corrected twice and holds its first names again.
    EXPECT_EQ(folder.Read("a.dat"), Crlf({kSmithFixed}));
    EXPECT_EQ(folder.Read("b.dat"), Crlf({kSmith}));
    // Unlike the batch, "Go!" shows its result.
    EXPECT_EQ(program.lines, Strings{kSmith});
}

TEST(MainWindow, FixSelectedWithNothingTickedDoesNothing) {
    const DataFolder folder;
    const auto file = folder.Write("a.dat", kSmith);
    FakeProgram program;
    // A mark placed in the view. A batch that cleared the view before looking for ticks would wipe
    // it.
    program.lines = {"kept"};
    const int shown = program.linesShown;
    program.window.Button5Click();
    EXPECT_EQ(program.linesShown, shown);
    EXPECT_EQ(program.lines, Strings{"kept"});
    EXPECT_EQ(ReadBytes(file), kSmith);
    EXPECT_TRUE(program.window.DataFile().empty());
}

TEST(MainWindow, BatchStopsAtAnEntryThatCannotBeLoaded) {
    struct Case {
        const char* label;
        // A plain function pointer is enough, as the functions given below capture nothing.
        void (*breakEntry)(const fs::path&);  // done after the listing
        std::function<Failure(const fs::path&)> failure;
    };
    const Case cases[] = {
        {"a folder named .dat",
         [](const fs::path& entry) {
             fs::remove(entry);
             fs::create_directory(entry);
         },
         [](const fs::path& entry) { return Failure(FailureKind::Folder, entry); }},
        {"deleted since the listing", [](const fs::path& entry) { fs::remove(entry); },
         [](const fs::path& entry) { return Failure::Refused(Step::Open, entry, kNoSuchFile); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DataFolder folder;
        for (const char* name : {"a.dat", "b.dat", "c.dat"}) folder.Write(name, kSmith);
        FakeProgram program;
        // Ticked before the entry is broken, because the list was filled at start-up. This gives
        // the batch an entry that no longer matches what is on disk.
        program.TickAll();
        c.breakEntry(folder.path() / "b.dat");
        program.window.Button5Click();
        ASSERT_EQ(program.errors.size(), 1u);
        EXPECT_EQ(program.errors.front(), Box(c.failure(folder.path() / "b.dat")));
        // The files before the failure stay fixed and those after it are not touched; the batch
        // takes nothing back.
        EXPECT_EQ(folder.Read("a.dat"), Crlf({kSmithFixed}));
        EXPECT_EQ(folder.Read("c.dat"), kSmith);
        EXPECT_TRUE(program.lines.empty());
        // The failed load empties the working list, so that a "Go!" pressed next cannot save the
        // lines of a.dat again.
        EXPECT_TRUE(program.window.ListBox1().empty());
    }
}

// A batch that runs to its end or stops at an error keeps the ticks; one
// stopped by Cancel unticks what it fixed, says so, and a second one fixes
// the rest.
TEST(MainWindow, LongBatchShowsItsProgressAndStopsOnCancelAfterAFile) {
    using std::chrono::milliseconds;
    struct Case {
        const char* label;
        milliseconds clockStep;  // per reading of the clock
        // The number of files done at which the progress window answers Cancel: 2 stops the batch
        // before its third ticked file. Empty means it is not pressed.
        std::optional<std::size_t> cancelAt;
        bool breakD;         // d.dat is a folder by the time the batch reaches it
        // With "x.xx" the batch has three files, a.dat, c.dat and d.dat. Cancelled after two, it
        // has fixed "x.x." and leaves "...x" ticked, so the notice says 2 of 3 and 1 file still
        // ticked.
        std::string ticked;  // before the batch, one mark an entry: 'x' ticked
        Strings progress;
        std::string fixed;  // 'x' for each file fixed
        std::string tickedAfter;
        Strings notices;
    };
    // The clock is read at the start and before each file from the second
    // on: 300 ms a reading shows the progress before the third file, and
    // again before the fourth, in the window's words.
    const Case cases[] = {
        {"quick", milliseconds(100), {}, false, "xxxx", {}, "xxxx", "xxxx", {}},
        {"slow",
         milliseconds(300),
         {},
         false,
         "xxxx",
         {"2/4 Fixing c.dat; 2 of 4 files", "3/4 Fixing d.dat; 3 of 4 files"},
         "xxxx",
         "xxxx",
         {}},
        {"cancelled before c.dat",
         milliseconds(300),
         2,
         false,
         "xxxx",
         {"2/4 Fixing c.dat; 2 of 4 files"},
         "xx..",
         "..xx",
         {"Fix Selected stopped after 2 of 4 files. The files fixed are unticked; press Fix "
          "Selected again to fix the 2 files still ticked."}},
        {"cancelled before d.dat, b.dat unticked",
         milliseconds(300),
         2,
         false,
         "x.xx",
         {"2/3 Fixing d.dat; 2 of 3 files"},
         "x.x.",
         "...x",
         {"Fix Selected stopped after 2 of 3 files. The files fixed are unticked; press Fix "
          "Selected again to fix the 1 file still ticked."}},
        {"failing at d.dat",
         milliseconds(300),
         {},
         true,
         "xxxx",
         {"2/4 Fixing c.dat; 2 of 4 files", "3/4 Fixing d.dat; 3 of 4 files"},
         "xxx.",
         "xxxx",
         {}},
    };
    const std::vector<std::string> names = {"a.dat", "b.dat", "c.dat", "d.dat"};
    const auto marks = [](const std::vector<bool>& ticks) {
        std::string shown;
        for (const bool tick : ticks) shown += tick ? 'x' : '.';
        return shown;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DataFolder folder;
        for (const std::string& name : names) folder.Write(name, kSmith);
        FakeProgram program;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (c.ticked[i] == 'x') program.Tick(names[i]);
        // At 300 ms a reading, 300 ms have passed before the second file, with no window yet, and
        // 600 ms before the third, when it appears. At 100 ms the last reading comes before the
        // fourth file, also at 300 ms, so the quick batch never shows it.
        program.clockStep = c.clockStep;
        program.cancelAt = c.cancelAt;
        if (c.breakD) {
            // Done after the ticks: the list still has d.dat as an entry, and the batch finds out
            // only when it gets there.
            fs::remove(folder.path() / "d.dat");
            fs::create_directory(folder.path() / "d.dat");
        }
        program.window.Button5Click();
        EXPECT_EQ(program.progress, c.progress);
        // The progress window has to be gone at the end of each case, and the two counts below
        // require it to be closed before an error box or a notice opens, not after.
        EXPECT_FALSE(program.progressOpen);
        EXPECT_EQ(program.errors.size(), c.breakD ? 1u : 0u);
        EXPECT_EQ(program.errorsOverProgress, 0);
        EXPECT_EQ(program.notices, c.notices);
        EXPECT_EQ(program.noticesOverProgress, 0);
        EXPECT_EQ(marks(program.ticks), c.tickedAfter);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // This entry is a folder now and has no bytes to compare.
            if (c.breakD && i == 3) continue;
            EXPECT_EQ(folder.Read(names[i]), c.fixed[i] == 'x' ? Crlf({kSmithFixed}) : kSmith)
                << names[i];
        }
        // After a failed load there is no open file and no working list to compare.
        if (c.breakD) continue;
        // As a batch that ended with the last file fixed leaves it.
        const fs::path last = names[c.fixed.find_last_of('x')];
        EXPECT_EQ(program.window.DataFile(), folder.path() / last);
        EXPECT_EQ(program.window.ListBox1().ToStrings(), Strings{kSmithFixed});
        EXPECT_TRUE(program.lines.empty());
        // In this table only the cancelled cases have a notice, so the others end here.
        if (c.notices.empty()) continue;
        // Fix Selected again takes up the rest: every file first ticked is
        // then fixed once, and the ticks stay as the stop left them.
        program.cancelAt.reset();
        // The clock still runs at 300 ms a reading; only Cancel is gone. Were the files already
        // fixed still ticked, this press would exchange their initials back.
        program.window.Button5Click();
        EXPECT_EQ(program.notices.size(), 1u);
        // This batch ran to its end, so it keeps its ticks, while the stopped one had removed
        // those of the files it fixed.
        EXPECT_EQ(marks(program.ticks), c.tickedAfter);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(folder.Read(names[i]), c.ticked[i] == 'x' ? Crlf({kSmithFixed}) : kSmith)
                << names[i];
    }
}

TEST(MainWindow, BatchTakesItsFilesFromTheFolderChosenLast) {
    const DataFolder folder;
    folder.Write("a.dat", kSmith);
    const TempFolder other;
    // Has the same name as the file in the first folder, so a batch that joined the name to the
    // wrong folder would find a file there and correct it unnoticed but for the check below.
    other.Write("a.dat", kSmith);
    FakeProgram program;
    program.folderAnswers = {other.path()};
    program.window.Button2Click();
    program.Tick("a.dat");
    program.window.Button5Click();
    EXPECT_EQ(other.Read("a.dat"), Crlf({kSmithFixed}));
    EXPECT_EQ(folder.Read("a.dat"), kSmith);
}

TEST(MainWindow, BatchAsksOncePerDuplicateLineFileAfterFile) {
    const DataFolder folder;
    folder.Write("a.dat", Crlf({kTam, kSmith, NameLine("Aaron, Al")}));
    folder.Write("b.dat", Crlf({NameLine("Zed, Zoe")}));
    FakeProgram program;
    ClickOption(program, 1);
    program.TickAll();
    program.replies = {"S", "B", "Y"};
    program.window.Button5Click();
    EXPECT_TRUE(program.errors.empty());
    std::vector<std::string> asked;
    for (const auto& question : program.questions) asked.push_back(question.name);
    // The order is that of the files in the list and of the lines in each file, which is what
    // matches a reply to its question.
    EXPECT_EQ(asked, (std::vector<std::string>{"Tam Tmith", "Al Aaron", "Zoe Zed"}));
    EXPECT_EQ(folder.Read("a.dat"),
              Crlf({NameLine("Smith, Sam"), kSmithFixed, NameLine("Baron, Bl")}));
    EXPECT_EQ(folder.Read("b.dat"), Crlf({NameLine("Yed, Yoe")}));
    // While asking, the view shows the file being fixed.
    EXPECT_EQ(program.questions.back().shown, Strings{NameLine("Zed, Zoe")});
}

TEST(MainWindow, StartsOnAGivenFolderOrFile) {
    struct Case {
        const char* label;
        fs::path start;  // relative to the data folder
        fs::path dataDir;
        std::string dataFile;  // relative to the data folder, "" for none
        Strings lines;
        std::size_t errors;
    };
    // The relative starts are expected to come out as full paths without a "." or a trailing
    // separator. A missing file still moves the data folder to where it should have been, with one
    // error; if that folder is missing too, the current one stays.
    const Case cases[] = {
        {"nothing", "", "", "", {}, 0},
        {"a folder, relative, with a trailing separator", "sub/./", "sub", "", {}, 0},
        // In the file's folder, as "Open with" means it.
        {"a file", "sub/one.dat", "sub", "sub/one.dat", {kSmith}, 0},
        {"a missing file", "sub/gone.dat", "sub", "", {}, 1},
        {"a file in a missing folder", "gone/gone.dat", "", "", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DataFolder folder;
        folder.Write("here.dat", "x");
        fs::create_directory(folder.path() / "sub");
        folder.Write("sub/one.dat", kSmith);
        testing_support::FakeFrontEnd front;
        // Built by hand, because FakeProgram starts its window with no path. The one fake fills
        // both of the roles the window asks for.
        behaviour::MainWindow window(front, front);
        window.FormCreate(c.start);
        // The empty case is handled apart, as joining an empty path would add a trailing
        // separator, and the result would not compare equal to the folder.
        const fs::path dataDir = c.dataDir.empty() ? folder.path() : folder.path() / c.dataDir;
        EXPECT_EQ(window.DataDir(), dataDir);
        EXPECT_EQ(front.dataDirsShown, Paths{dataDir});
        // Each folder holds one data file of its own, so the name listed tells which folder was
        // read.
        EXPECT_EQ(front.files, c.dataDir.empty() ? Paths{"here.dat"} : Paths{"one.dat"});
        EXPECT_EQ(window.DataFile(), c.dataFile.empty() ? fs::path() : folder.path() / c.dataFile);
        EXPECT_EQ(front.lines, c.lines);
        EXPECT_EQ(front.errors.size(), c.errors);
    }
}

TEST(MainWindow, DropOpensADataFileOrChangesTheDataFolder) {
    const DataFolder folder;
    const auto file = folder.Write("one.dat", kSmith);
    const auto text = folder.Write("notes.txt", kSmith);
    const TempFolder other;
    other.Write("there.dat", "x");
    FakeProgram program;

    // Refused, and nothing happens when dropped all the same.
    for (const Paths& refused : {Paths{}, Paths{text}, Paths{file, other.path()}}) {
        // The drop is tried even after a refusal, so FormDragDrop has to apply the same rule
        // itself and not count on having been asked first. The refused sets are nothing, a file
        // that is not .dat, and two items at once.
        EXPECT_FALSE(program.window.FormDragOver(refused));
        program.window.FormDragDrop(refused);
    }
    EXPECT_TRUE(program.window.DataFile().empty());
    EXPECT_EQ(program.window.DataDir(), folder.path());

    EXPECT_TRUE(program.window.FormDragOver({file}));
    program.window.FormDragDrop({file});
    EXPECT_EQ(program.window.DataFile(), file);
    EXPECT_EQ(program.lines, Strings{kSmith});
    // A dropped file has to be open in full, not only shown: "Go!" can correct and save it.
    program.window.Button1Click();
    EXPECT_EQ(ReadBytes(file), Crlf({kSmithFixed}));
    // "Open" starts where the dropped file lies, as after choosing it.
    program.fileAnswers = {std::nullopt};
    program.window.Button3Click();
    EXPECT_EQ(program.lastFileRequest->start, file);

    // A folder is listed as "Change Dir" lists it; the label stays.
    EXPECT_TRUE(program.window.FormDragOver({other.path()}));
    program.window.FormDragDrop({other.path()});
    EXPECT_EQ(program.window.DataDir(), other.path());
    EXPECT_EQ(program.files, Paths{"there.dat"});
    EXPECT_EQ(program.dataDirsShown, Paths{folder.path()});
    EXPECT_TRUE(program.errors.empty());
}

// What each handler tells the view about drawing and the wait cursor: the
// view presented at the end and before every window the user reads, the
// wait cursor around "Fix Selected" only, lifted for its question and its
// error box.
TEST(MainWindow, EveryHandlerPresentsTheViewAndOnlyTheBatchIsBusy) {
    using Act = std::function<void(FakeProgram&, const fs::path&)>;
    struct Case {
        const char* label;
        Act act;  // on the folder holding a.dat and c.dat (kSmith), b.dat (kTam)
        // The calls the front end recorded, in order. Whole sequences are compared, so a missing,
        // extra or misplaced "present" or "idle" fails the case.
        Strings protocol;
    };
    // Wraps an action so that the named entries are ticked first. The returned function outlives
    // this call, which is why it holds the names and the action by value.
    const auto tick = [](std::vector<const char*> names, Act then) {
        return [names, then](FakeProgram& program, const fs::path& folder) {
            for (const char* name : names) program.Tick(name);
            then(program, folder);
        };
    };
    const Act fixSelected = [](FakeProgram& program, const fs::path&) {
        program.window.Button5Click();
    };
    const Act prompting = [](FakeProgram& program, const fs::path&) { ClickOption(program, 1); };
    // Traced for "Fix Selected asking": a.dat needs no question, so the first pause comes at
    // b.dat, where the view is presented and the wait cursor lifted before the question.
    // Afterwards the batch is busy again until its last "present" and "idle". An option click and
    // a refused drop leave the view alone and record nothing.
    const Case cases[] = {
        {"start-up",
         [](FakeProgram& program, const fs::path&) { program.window.FormCreate(); },
         {"present"}},
        {"start-up on a file",
         [](FakeProgram& program, const fs::path& folder) {
             program.window.FormCreate(folder / "a.dat");
         },
         {"present"}},
        {"start-up on a missing file",
         [](FakeProgram& program, const fs::path& folder) {
             program.window.FormCreate(folder / "gone.dat");
         },
         {"present", "error", "present"}},
        {"Go!",
         [](FakeProgram& program, const fs::path& folder) {
             program.Open(folder / "a.dat");
             // Opening the file recorded a "present" of its own, which does not belong to the
             // press being tested.
             program.protocol.clear();
             program.window.Button1Click();
         },
         {"present"}},
        {"Go! asking",
         [&](FakeProgram& program, const fs::path& folder) {
             program.Open(folder / "b.dat");
             prompting(program, folder);
             program.protocol.clear();
             program.window.Button1Click();
         },
         {"present", "ask", "present"}},
        {"Go! with no file open",
         [](FakeProgram& program, const fs::path&) { program.window.Button1Click(); },
         {"present", "error", "present"}},
        {"Change Dir",
         [](FakeProgram& program, const fs::path&) { program.window.Button2Click(); },
         {"present"}},
        {"Open",
         [](FakeProgram& program, const fs::path& folder) { program.Open(folder / "a.dat"); },
         {"present"}},
        {"About",
         [](FakeProgram& program, const fs::path&) { program.window.Button4Click(); },
         {"present"}},
        {"Fix Selected", tick({"a.dat", "b.dat"}, fixSelected), {"busy", "present", "idle"}},
        {"Fix Selected with nothing ticked", fixSelected, {"busy", "present", "idle"}},
        {"Fix Selected asking",
         tick({"a.dat", "b.dat"},
              [&](FakeProgram& program, const fs::path& folder) {
                  prompting(program, folder);
                  fixSelected(program, folder);
              }),
         {"busy", "present", "idle", "ask", "busy", "present", "idle"}},
        {"Fix Selected failing",
         tick({"a.dat"},
              [&](FakeProgram& program, const fs::path& folder) {
                  // Removed after it was ticked, so the batch meets a missing file and reports it
                  // after "idle", not under the wait cursor.
                  fs::remove(folder / "a.dat");
                  fixSelected(program, folder);
              }),
         {"busy", "present", "idle", "error", "present"}},
        {"Fix Selected showing its progress",
         tick({"a.dat", "b.dat", "c.dat"},
              [&](FakeProgram& program, const fs::path& folder) {
                  // With three files the clock passes the point for the progress window only
                  // before the third, at 600 ms, so "progress" appears once.
                  program.clockStep = std::chrono::milliseconds(300);
                  fixSelected(program, folder);
              }),
         {"busy", "present", "progress", "present", "idle"}},
        {"Fix Selected cancelled",
         tick({"a.dat", "b.dat", "c.dat"},
              [&](FakeProgram& program, const fs::path& folder) {
                  program.clockStep = std::chrono::milliseconds(300);
                  // Stops before c.dat. The notice then comes after "idle", and the view is
                  // presented once more behind it.
                  program.cancelAt = 2;
                  fixSelected(program, folder);
              }),
         {"busy", "present", "progress", "present", "idle", "notice", "present"}},
        {"an option", prompting, {}},
        {"a refused drop",
         [](FakeProgram& program, const fs::path& folder) {
             program.window.FormDragDrop({folder / "a.dat", folder / "b.dat"});
         },
         {}},
        {"a dropped file",
         [](FakeProgram& program, const fs::path& folder) {
             program.window.FormDragDrop({folder / "a.dat"});
         },
         {"present"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DataFolder folder;
        for (const char* name : {"a.dat", "c.dat"}) folder.Write(name, kSmith);
        folder.Write("b.dat", kTam);
        FakeProgram program;
        // Drops what start-up recorded, so that each case sees the calls of its own action only.
        program.protocol.clear();
        c.act(program, folder.path());
        EXPECT_EQ(program.protocol, c.protocol);
    }
}

#if defined(__unix__)
TEST(MainWindow, OpenWithoutMemoryForTheFileNamesItAndItsSize) {
    if (!testing_support::kMemoryLimitWorks)
        GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    const DataFolder folder;
    // Its bytes fit under the limit; its line starts, one a byte, do not.
    const auto file = folder.Write("endings.dat", std::string(40'000'000, '\n'));
    FakeProgram program;
    // 60u << 20 is 62,914,560 bytes: more than the file's 40,000,000, but already too little if
    // each of its 40,000,000 lines took a single byte more.
    const std::string error = testing_support::RunWithMemoryLimit(60u << 20, [&] {
        program.Open(file);
        // The words stand in when nothing was reported, so the comparison below fails with a
        // readable text.
        return program.errors.empty() ? std::string("no error") : program.errors.front();
    });
    Failure expected(FailureKind::NotEnoughMemory, file);
    // The box has to name the step and the size as well as the file, so both are set on the
    // expected failure.
    expected.step = correction::Step::Read;
    expected.size = 40'000'000;
    EXPECT_EQ(error, Box(expected));
}

TEST(MainWindow, FullDiskStopsTheBatchAndLosesNothing) {
    const DataFolder folder;
    const std::string smallText = kSmith + "\r\n";
    // At 16,384 bytes or more it goes well past the limit of 4096 set below, while the other two
    // files stay far under it.
    std::string bigText;
    while (bigText.size() < 16384) bigText += kSmith + "\r\n";
    folder.Write("a.dat", smallText);
    folder.Write("b.dat", bigText);
    folder.Write("c.dat", smallText);
    FakeProgram program;
    program.TickAll();
    {
        // Plays the full disk by refusing to let a file grow past 4096 bytes. The inner block
        // lifts the limit before the checks run, so that it covers the batch alone.
        const testing_support::FileSizeLimit limit(4096);
        program.window.Button5Click();
    }
    ASSERT_EQ(program.errors.size(), 1u);
    EXPECT_EQ(program.errors.front(),
              Box(Failure::Refused(Step::Write, folder.path() / "b.dat", EFBIG)));
    EXPECT_EQ(folder.Read("a.dat"), Crlf({kSmithFixed}));
    // The failed write must not have reached the file itself: its old bytes are all there, none of
    // them corrected.
    EXPECT_EQ(folder.Read("b.dat"), bigText);
    EXPECT_EQ(folder.Read("c.dat"), smallText);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3);
}
#endif

}  // namespace
