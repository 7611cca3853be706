// "fix" in memory: the failure lines, the duplicate question on the
// terminal, a stop asked for by a signal, and the progress line. What it
// prints and writes for each kind of file is checked against the built
// program too (run_program.py).
#include "cli/Fix.h"
#include "cli/Wording.h"

#include "correction/DataFile.h"
#include "correction/RecoveryCopy.h"
#include "correction/os/Names.h"

#include "CopiedUpOnWrite.h"
#include "DataLines.h"
#include "FakeConsole.h"
#include "Files.h"
#include "ForwardingFileSystem.h"
#include "JournalFileSystem.h"
#include "PassScenario.h"
#include "correction/Encoding.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::Crlf;
using testing_support::FakeConsole;
using testing_support::NameLine;
using testing_support::TempFolder;

// None of these lines carries a line ending, while a save ends every line with CR LF. A file that
// still reads as exactly one of them was therefore never saved.
const std::string kSmith = NameLine("Jmith, Sohn");
const std::string kSmithFixed = NameLine("Smith, John");
// The initials are equal, T and T, so a swap would change nothing. This is the line that raises
// the duplicate question when PromptOnDuplicate is on.
const std::string kTam = NameLine("Tmith, Tam");

cli::FixRequest Prompting(std::vector<std::filesystem::path> paths) {
    cli::FixRequest request;
    request.options.PromptOnDuplicate = true;
    request.paths = std::move(paths);
    return request;
}

TEST(Fix, PromptAsksUntilTheReplyHasAByte) {
    struct Case {
        const char* label;
        std::deque<std::optional<std::string>> answers;
        std::size_t questions;
        int status;
        std::string written;
        std::string says;  // on standard error
    };
    const Case cases[] = {
        {"a letter", {"S"}, 1, 0, Crlf({NameLine("Smith, Sam")}), ""},
        {"a character with no byte, then one",
         {"\xCE\xA9", "ST", "\xC3\xA9"},
         3,
         0,
         Crlf({NameLine("\xE9mith, \xE9"
                        "am")}),
         "Windows-1252"},
        {"a line ending, then a letter",
         {"\r", "\n", "S"},
         3,
         0,
         Crlf({NameLine("Smith, Sam")}),
         "not a line ending"},
        {"an empty answer", {""}, 1, 1, kTam, "tam.dat:1: the reply for the duplicate initial"},
        {"the end of input", {}, 1, 1, kTam, "tam.dat:1: the reply for the duplicate initial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder folder;
        const auto file = folder.Write("tam.dat", kTam);
        FakeConsole console;
        console.terminal = true;
        console.answers = c.answers;
        EXPECT_EQ(cli::Fix(Prompting({file}), console), c.status);
        ASSERT_EQ(console.questions.size(), c.questions);
        EXPECT_EQ(console.questions.front(),
                  file.string() + ": Current Name: Tam Tmith; Duplicate Char: T; New: ");
        EXPECT_EQ(folder.Read("tam.dat"), c.written);
        EXPECT_NE(console.err.str().find(c.says), std::string::npos) << console.err.str();
    }
}

// Both streams sent to one file, standard output held until flushed and
// standard error written at once, as where the two are not tied together.
class OneFileConsole final : public cli::Console {
public:
    std::string file;

    std::ostream& Out() override { return out_; }
    std::ostream& Err() override { return err_; }
    bool ErrIsTerminal() const override { return false; }
    bool OutIsTerminal() const override { return false; }
    bool CanAsk() const override { return false; }
    std::optional<std::string> Ask(const std::string&) override { return std::nullopt; }
    bool StopRequested() const override { return false; }
    int Stop() override { return 130; }
    std::chrono::steady_clock::time_point Now() const override { return {}; }

private:
    class Into final : public std::streambuf {
    public:
        Into(std::string& file, bool held) : file_(file), held_(held) {}

    protected:
        int_type overflow(int_type c) override {
            const char byte = traits_type::to_char_type(c);
            xsputn(&byte, 1);
            return c;
        }
        std::streamsize xsputn(const char* text, std::streamsize size) override {
            (held_ ? pending_ : file_).append(text, static_cast<std::size_t>(size));
            return size;
        }
        int sync() override {
            file_ += std::exchange(pending_, {});
            return 0;
        }

    private:
        std::string& file_;
        bool held_;
        std::string pending_;
    };
    Into outBuffer_{file, true};
    Into errBuffer_{file, false};
    std::ostream out_{&outBuffer_};
    std::ostream err_{&errBuffer_};
};

// Each line lands where it happened, though report lines are written
// together: an error line follows the report lines before it.
TEST(Fix, ReportAndErrorLinesKeepTheirOrderInOneFile) {
    const TempFolder folder;
    cli::FixRequest request;
    request.keepGoing = true;
    request.paths = {folder.Write("a.dat", kSmith), folder.Write("b.dat", NameLine("Smith John")),
                     folder.Write("c.dat", kSmith)};
    OneFileConsole console;
    EXPECT_EQ(cli::Fix(request, console), cli::kFileFailed);
    console.Out() << std::flush;
    const std::size_t firstReport = console.file.find("a.dat: 1 line read");
    const std::size_t error = console.file.find("b.dat:1: no comma");
    const std::size_t secondReport = console.file.find("c.dat: 1 line read");
    EXPECT_LT(firstReport, error) << console.file;
    EXPECT_LT(error, secondReport) << console.file;
    EXPECT_NE(secondReport, std::string::npos) << console.file;
}

// Each failure on one line, the file named once, before the reason.
TEST(Fix, SaysEachFailureOnOneLineAboutTheFile) {
    namespace fs = std::filesystem;
    const auto copyOf = [](const fs::path& file) {
        const auto identity = correction::LoadDataFile(file).origin.identity;
        return correction::RecoveryCopyPlaces(file, identity, correction::os::NativeFileSystem())
            .front();
    };
    const auto ownerWrite = [](fs::perm_options how) {
        return [how](const fs::path& file) { fs::permissions(file, fs::perms::owner_write, how); };
    };
    struct Case {
        const char* label;
        const char* name;
        std::function<void(const fs::path& file)> spoil;
        std::function<std::string(const fs::path& file)> says;  // after "FILE"
    };
    const Case cases[] = {
        {"missing", "gone.dat", [](const fs::path& file) { fs::remove(file); },
         [](const fs::path&) {
#ifdef _WIN32
             return ": cannot open: " + correction::os::SystemReason(2);
#else
             return ": cannot open: " + correction::os::SystemReason(ENOENT);
#endif
         }},
        {"read-only", "locked.dat", ownerWrite(fs::perm_options::remove),
         [](const fs::path&) { return std::string(": is read-only"); }},
        {"a broken line", "broken.dat",
         [](const fs::path& file) { testing_support::WriteBytes(file, NameLine("Smith John")); },
         [](const fs::path&) { return std::string(":1: no comma after the last name"); }},
        {"no data file name", "notes.txt", [](const fs::path&) {},
         [](const fs::path&) {
             return std::string(
                 ": not a data file name (no .dat at the end), left as it is; --any-name fixes "
                 "it anyway");
         }},
        {"a missing name without .dat", "gone", [](const fs::path& file) { fs::remove(file); },
         [](const fs::path&) { return std::string(": no such file or folder"); }},
        {"a recovery copy left by a crash", "crashed.dat",
         [&](const fs::path& file) {
             const fs::path copy = copyOf(file);
             testing_support::WriteBytes(copy, kSmith);
             fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
         },
         [&](const fs::path& file) {
             const std::string copy = "\"" + copyOf(file).string() + "\"";
             return ": a recovery copy of it from an interrupted save is at " + copy +
                    ". Nothing was changed. Compare the two, keep the complete one as the data "
                    "file, then delete " +
                    copy + ".";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder folder;
        const auto file = folder.Write(c.name, kSmith);
        const std::string says = c.says(file);
        c.spoil(file);
        FakeConsole console;
        cli::FixRequest request;
        request.paths = {file};
        EXPECT_EQ(cli::Fix(request, console), cli::kFileFailed);
        EXPECT_EQ(console.err.str(),
                  std::string(cli::kProgramName) + ": " + file.string() + says + "\n");
        EXPECT_EQ(console.out.str(), "");
        if (fs::exists(file)) ownerWrite(fs::perm_options::add)(file);
    }
}

// A folder given that cannot be read is a failure of the run, asked of
// the file system the run is given.
TEST(Fix, AFolderThatCannotBeListedFailsTheRun) {
    struct Unlistable final : testing_support::ForwardingFileSystem {
        void RequireListable(const std::filesystem::path& folder) override {
            throw correction::Failure::Refused(correction::Step::List, folder, 13);
        }
    } system;
    const TempFolder folder;
    folder.Write("a.dat", kSmith);
    cli::FixRequest request;
    request.paths = {folder.path()};
    FakeConsole console;
    EXPECT_EQ(cli::Fix(request, console, system), cli::kFileFailed);
    EXPECT_EQ(console.err.str(),
              std::string(cli::kProgramName) + ": " + folder.path().string() +
                  ": cannot list the folder: " + correction::os::SystemReason(13) + "\n");
    EXPECT_EQ(folder.Read("a.dat"), kSmith);
}

#ifndef _WIN32  // folders are held by descriptor on POSIX only
// A folder given is held before it is listed, and its files are saved
// through that hold: swapped for a link to another folder just after, the
// run lists and corrects the folder it held, not the other one.
TEST(Fix, FolderSwappedOnceHeldIsTheOneListedAndCorrected) {
    struct Swapping final : testing_support::ForwardingFileSystem {
        std::filesystem::path given, aside, other;
        void RequireListable(const std::filesystem::path& folder) override {
            std::filesystem::rename(given, aside);
            std::filesystem::create_directory_symlink(other, given);
            ForwardingFileSystem::RequireListable(folder);
        }
    } system;
    const TempFolder root;
    system.given = root.path() / "given";
    system.aside = root.path() / "aside";
    system.other = root.path() / "other";
    std::filesystem::create_directory(system.given);
    std::filesystem::create_directory(system.other);
    root.Write("given/a.dat", kSmith);
    root.Write("other/b.dat", kSmith);
    cli::FixRequest request;
    request.paths = {system.given};
    FakeConsole console;
    EXPECT_EQ(cli::Fix(request, console, system), 0) << console.err.str();
    EXPECT_EQ(root.Read("aside/a.dat"), Crlf({kSmithFixed}));
    EXPECT_EQ(root.Read("other/b.dat"), kSmith);
    EXPECT_EQ(console.out.str().find("b.dat"), std::string::npos) << console.out.str();
}
#endif

#ifndef _WIN32  // overlays are Linux's
// A save that an overlay's copy-up split from the file's other names says
// so, as the window does; the other names keep the old content.
TEST(Fix, SaysWhenAnOverlaySplitTheFileFromItsOtherNames) {
    testing_support::CopiedUpOnWrite system;
    const TempFolder folder;
    const auto file = folder.Write("a.dat", kTam);
    std::filesystem::create_hard_link(file, folder.path() / "b.dat");
    cli::FixRequest request;
    request.paths = {file};
    FakeConsole console;
    EXPECT_EQ(cli::Fix(request, console, system), 0);
    EXPECT_NE(console.out.str().find(cli::SplitByOverlayLine(file) + "\n"), std::string::npos)
        << console.out.str();
    EXPECT_EQ(folder.Read("b.dat"), kTam);
}

// A file left as it is because it looks binary is never opened for writing,
// which on an overlay would have split it from its other names unsaid.
TEST(Fix, FileThatLooksBinaryIsNotCopiedUp) {
    testing_support::CopiedUpOnWrite system;
    const TempFolder folder;
    const auto file = folder.Write("photo.png", kTam + std::string(1, '\0'));
    std::filesystem::create_hard_link(file, folder.path() / "other.png");
    cli::FixRequest request;
    request.paths = {file};
    request.anyName = true;
    FakeConsole console;
    EXPECT_EQ(cli::Fix(request, console, system), 1);
    EXPECT_NE(console.err.str().find("looks binary"), std::string::npos) << console.err.str();
    EXPECT_TRUE(std::filesystem::equivalent(file, folder.path() / "other.png"));
}

// A user outside the file's group who saves it has the kernel clear its
// setgid bit as the file is rewritten in place (a new file could not be
// given that group): fix says so, rather than lose it unsaid.
constexpr uid_t kNobody = 65534;

// What `action` returns, run in a child process, or 3 where the child
// could not be made; 4 where it did not end of itself.
int InChildProcess(const std::function<int()>& action) {
    const pid_t child = ::fork();
    if (child < 0) return 3;
    if (child == 0) ::_exit(action());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 4;
    return WEXITSTATUS(status);
}

// The same as the user nobody, 3 where this process cannot become it.
int AsNobody(const std::function<int()>& action) {
    return InChildProcess([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            return 3;
        return action();
    });
}

TEST(Fix, SaysWhenTheSystemClearedTheSetgidBit) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can save as another user here";
    const TempFolder folder;
    const auto file = folder.Write("a.dat", kSmith);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    ASSERT_EQ(::chown(file.c_str(), kNobody, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 02770), 0);
    const int status = AsNobody([&] {
        cli::FixRequest request;
        request.paths = {file};
        FakeConsole console;
        const bool fixed = cli::Fix(request, console) == 0;
        const bool told =
            console.out.str().find(cli::SetIdBitsLostLine(file) + "\n") != std::string::npos;
        return !fixed ? 1 : !told ? 2 : 0;
    });
    if (status == 3) GTEST_SKIP() << "cannot become another user";
    EXPECT_EQ(status, 0) << "1: not fixed, 2: not told";
    EXPECT_EQ(folder.Read("a.dat"), Crlf({kSmithFixed}));
}

// More folders named than the process may have files open, each held from
// its listing, are all fixed.
TEST(Fix, MoreFoldersThanOpenFilesAreAllFixed) {
    const TempFolder root;
    constexpr int kFolders = 1100;
    cli::FixRequest request;
    for (int n = 0; n < kFolders; ++n) {
        const std::filesystem::path folder = root.path() / std::to_string(n);
        std::filesystem::create_directory(folder);
        testing_support::WriteBytes(folder / "a.dat", kSmith);
        request.paths.push_back(folder);
    }
    const int status = InChildProcess([&] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1024);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
        FakeConsole console;
        return cli::Fix(request, console) == 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    for (const int n : {0, 255, 256, kFolders - 1})
        EXPECT_EQ(root.Read(std::to_string(n) + "/a.dat"), Crlf({kSmithFixed})) << n;
}

// A user's own setuid or setgid file, saved as a new file, keeps the bits
// that the write of its bytes cleared.
TEST(Fix, OwnSetIdFileKeepsItsBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can save as another user here";
    for (const mode_t mode : {mode_t{04644}, mode_t{04755}, mode_t{02755}, mode_t{06755}}) {
        SCOPED_TRACE(mode);
        const TempFolder folder;
        const auto file = folder.Write("a.dat", kSmith);
        ASSERT_EQ(::chown(folder.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const int status = AsNobody([&] {
            cli::FixRequest request;
            request.paths = {file};
            FakeConsole console;
            return cli::Fix(request, console) == 0 ? 0 : 1;
        });
        if (status == 3) GTEST_SKIP() << "cannot become another user";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(folder.Read("a.dat"), Crlf({kSmithFixed}));
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
}

// Nor is any file of a dry run.
TEST(Fix, DryRunCopiesNothingUp) {
    testing_support::CopiedUpOnWrite system;
    const TempFolder folder;
    const auto file = folder.Write("a.dat", kSmith);
    std::filesystem::create_hard_link(file, folder.path() / "b.dat");
    cli::FixRequest request;
    request.paths = {file};
    request.dryRun = true;
    FakeConsole console;
    EXPECT_EQ(cli::Fix(request, console, system), 0) << console.err.str();
    EXPECT_TRUE(std::filesystem::equivalent(file, folder.path() / "b.dat"));
    EXPECT_EQ(folder.Read("a.dat"), kSmith);
}
#endif

// FakeConsole starts with terminal false, so CanAsk() says no. The refusal must come before
// anything is printed or saved.
TEST(Fix, PromptWithoutATerminalIsAUsageError) {
    const TempFolder folder;
    const auto file = folder.Write("tam.dat", kTam);
    FakeConsole console;
    EXPECT_EQ(cli::Fix(Prompting({file}), console), cli::kUsageError);
    EXPECT_NE(console.err.str().find("--prompt needs a terminal"), std::string::npos);
    EXPECT_EQ(console.out.str(), "");
    EXPECT_EQ(folder.Read("tam.dat"), kTam);
}

// In the first case the stop comes before a.dat is saved, so it keeps its bytes. In the second,
// check 1 of StopRequested() says no and a.dat is saved, its name unchanged but now ending in CR
// LF; check 2 says yes, so b.dat is never touched.
TEST(Fix, StopFinishesTheFileBeingSavedOrLeavesItUntouched) {
    struct Case {
        const char* label;
        bool prompt;
        int stopAtCheck;  // 0: stop while the question is asked
        std::string firstWritten;
    };
    const Case cases[] = {
        {"during the question", true, 0, kTam},
        // The stop arrives while a.dat is saved; it is seen before b.dat.
        {"between two files", false, 2, Crlf({kTam})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder folder;
        folder.Write("a.dat", kTam);
        folder.Write("b.dat", kSmith);
        FakeConsole console;
        console.terminal = true;
        console.answers = {"S"};
        // Ask() runs this before it hands out the answer, so Fix still receives "S" and must not
        // save it.
        console.whenAsked = [&] { console.stopRequested = true; };
        console.stopAtCheck = c.stopAtCheck;
        cli::FixRequest request = Prompting({folder.path()});
        request.options.PromptOnDuplicate = c.prompt;
        // 130 is what FakeConsole::Stop() returns, so this shows that Fix passes that result on.
        EXPECT_EQ(cli::Fix(request, console), 130);
        EXPECT_EQ(console.stops, 1);
        EXPECT_EQ(folder.Read("a.dat"), c.firstWritten);
        EXPECT_EQ(folder.Read("b.dat"), kSmith);
        EXPECT_NE(console.err.str().find("stopped after"), std::string::npos) << console.err.str();
    }
}

TEST(Fix, ProgressOnlyOnATerminalAndOnlyOnceTheRunIsLong) {
    struct Case {
        bool terminal;
        std::chrono::milliseconds step;
        bool shown;
    };
    const Case cases[] = {{true, std::chrono::milliseconds(400), true},
                          {true, std::chrono::milliseconds(0), false},
                          {false, std::chrono::milliseconds(400), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.terminal) + " " + std::to_string(c.step.count()));
        const TempFolder folder;
        for (const char* name : {"a.dat", "b.dat", "c.dat"}) folder.Write(name, kSmith);
        FakeConsole console;
        console.terminal = c.terminal;
        console.step = c.step;
        cli::FixRequest request;
        request.paths = {folder.path()};
        EXPECT_EQ(cli::Fix(request, console), 0);
        const std::string err = console.err.str();
        EXPECT_EQ(err.find(std::string(cli::kProgramName) + ": 3/3 ") != std::string::npos, c.shown)
            << err;
        // Whatever was drawn is wiped before the end, and never reaches
        // standard output.
        if (c.shown) {
            EXPECT_EQ(err.substr(err.size() - 4), "\r\x1b[K");
        }
        EXPECT_EQ(console.out.str().find('\r'), std::string::npos);
        EXPECT_EQ(folder.Read("c.dat"), Crlf({kSmithFixed}));
    }
}

// A save that fails once the corrected bytes were produced, at each such
// step of both ways of saving: the file is as it was, the failure is said,
// and the next run corrects the file exactly once.
TEST(Fix, LateSaveFailureChangesNothingAndTheNextRunCorrectsOnce) {
    for (const testing_support::LateFailure& failure : testing_support::kLateFailures) {
        SCOPED_TRACE(failure.label);
        const TempFolder folder;
        const auto file = folder.Write("club.dat", kSmith + "\n");
        if (failure.inPlace) std::filesystem::create_hard_link(file, folder.path() / "other-name");
        testing_support::JournalFileSystem system;
        testing_support::Arm(system, failure);
        cli::FixRequest request;
        request.paths = {file};
        FakeConsole console;
        EXPECT_EQ(cli::Fix(request, console, system), cli::kFileFailed);
        EXPECT_TRUE(console.err.str().ends_with(
            ": " + correction::os::SystemReason(testing_support::JournalFileSystem::kInjectedCode) +
            "\n"))
            << console.err.str();
        EXPECT_EQ(folder.Read("club.dat"), kSmith + "\n");

        system.failStep.clear();
        FakeConsole again;
        EXPECT_EQ(cli::Fix(request, again, system), 0) << again.err.str();
        EXPECT_EQ(folder.Read("club.dat"), Crlf({kSmithFixed}));
    }
}

// Generated files (long lines, far commas, every ending, raw bytes, every
// option and the prompt) through fix and its dry run, against the plain rule
// line by line: the dry run writes nothing and fails where the run fails.
TEST(Fix, GeneratedFilesGiveThePlainRulesBytes) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        testing_support::PassScenario scenario =
            testing_support::ReadPassScenario(testing_support::RandomPassInput(seed));
        // An answer is typed: a line ending cannot be, and is asked again.
        std::deque<std::optional<std::string>> typed;
        for (std::string& reply : scenario.replies) {
            if (reply == "\r" || reply == "\n") reply = "S";
            std::string text;
            if (!reply.empty())
                correction::AppendUtf8(text, correction::DecodeCodePageByte(reply[0]));
            typed.push_back(text);
        }
        const testing_support::PassOutcome expected = testing_support::ExpectedPass(scenario);
        SCOPED_TRACE(testing::Message() << "seed " << seed);

        const TempFolder folder;
        const auto file = folder.Write("club.dat", scenario.bytes);
        if (scenario.hardLinked)
            std::filesystem::create_hard_link(file, folder.path() / "other-name");
        cli::FixRequest request;
        request.paths = {file};
        request.options = scenario.options;
        for (const bool dryRun : {true, false}) {
            request.dryRun = dryRun;
            FakeConsole console;
            console.terminal = true;
            for (std::size_t i = 0; i < expected.questions; ++i)
                console.answers.push_back(typed[i % typed.size()]);
            EXPECT_EQ(cli::Fix(request, console), expected.failedLine ? cli::kFileFailed : 0)
                << console.err.str();
            EXPECT_EQ(console.questions.size(), expected.questions);
            if (expected.failedLine) {
                const std::string at = ":" + std::to_string(*expected.failedLine) + ": ";
                EXPECT_NE(console.err.str().find(at), std::string::npos) << console.err.str();
            }
            EXPECT_TRUE(folder.Read("club.dat") == (dryRun ? scenario.bytes : expected.bytes));
        }
    }
}

}  // namespace
