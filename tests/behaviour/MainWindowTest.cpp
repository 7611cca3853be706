// The main window's handlers over a recording front end and a temporary
// data folder that is the current directory.
#include "behaviour/MainWindow.h"

#include "DataLines.h"
#include "FakeFrontEnd.h"
#include "Files.h"

#include <gtest/gtest.h>

#if defined(__unix__)
#include "FileSizeLimit.h"
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using behaviour::Option;
using correction::WorkingList;
using testing_support::Crlf;
using testing_support::DataFolder;
using testing_support::FakeProgram;
using testing_support::NameLine;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using Paths = std::vector<fs::path>;

const std::string kSmith = NameLine("Jmith, Sohn");
const std::string kSmithFixed = NameLine("Smith, John");
const std::string kTam = NameLine("Tmith, Tam");
const std::string kHeading = testing_support::Heading("Jmith, Sohn");

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(MainWindow, StartsInTheCurrentFolderWithAnEmptyView) {
    const DataFolder folder;
    for (const char* name : {"b.dat", "A.DAT", "notes.txt"}) folder.Write(name, "x");
    FakeProgram program;
    EXPECT_EQ(program.window.DataDir(), folder.path());
    EXPECT_EQ(program.dataDirsShown, Paths{folder.path()});
    EXPECT_EQ(program.linesShown, 1);
    EXPECT_TRUE(program.lines.empty());
    EXPECT_EQ(program.files, (Paths{"A.DAT", "b.dat"}));
    EXPECT_EQ(program.window.DataFiles(), program.files);
    EXPECT_EQ(program.ticks, (std::vector<bool>{false, false}));
    EXPECT_TRUE(program.window.ListBox1().empty());
    EXPECT_TRUE(program.window.DataFile().empty());
    EXPECT_TRUE(program.errors.empty());
}

// The options as "100", "010", ...
std::string Shown(const correction::CorrectionOptions& options) {
    return std::string{options.PromptOnDuplicate ? '1' : '0', options.AutoEncrypt ? '1' : '0',
                       options.AutoFix ? '1' : '0'};
}

// A click on option box `number`, which turns it over as the user sees it.
void ClickOption(FakeProgram& program, int number) {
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
    EXPECT_EQ(program.dataDirsShown, Paths{folder.path()});
}

TEST(MainWindow, GoBeforeOpenReportsThatNoFileIsOpen) {
    const DataFolder folder;
    FakeProgram program;
    program.lines = {"typed"};
    program.window.Button1Click();
    EXPECT_EQ(program.errors, std::vector<std::string>{"No data file is open."});
    EXPECT_TRUE(program.lines.empty());
}

TEST(MainWindow, OpenThenGoWritesTheChosenFileWhereverItLies) {
    const DataFolder folder;
    const TempFolder elsewhere;
    const auto file = elsewhere.Write("one.dat", kSmith + "\n" + kHeading + "\rshort");
    FakeProgram program;
    program.Open(file);
    EXPECT_EQ(program.lastFileRequest->start, folder.path());
    EXPECT_EQ(program.lastFileRequest->filterName, "Tullor data files");
    EXPECT_EQ(program.lastFileRequest->pattern, "*.dat");
    EXPECT_EQ(program.lastFileRequest->defaultSuffix, "dat");
    EXPECT_EQ(program.lines, (WorkingList{kSmith, kHeading, "short"}));
    EXPECT_EQ(program.window.ListBox1(), program.lines);
    EXPECT_EQ(program.window.DataFile(), file);
    EXPECT_EQ(ReadBytes(file), kSmith + "\n" + kHeading + "\rshort");

    program.window.Button1Click();
    EXPECT_TRUE(program.errors.empty());
    EXPECT_EQ(ReadBytes(file), Crlf({kSmithFixed, kHeading, "short"}));
    EXPECT_EQ(program.lines, (WorkingList{kSmithFixed, kHeading, "short"}));

    // Pressed again, the same working list is exchanged back.
    program.window.Button1Click();
    EXPECT_EQ(ReadBytes(file), Crlf({kSmith, kHeading, "short"}));

    // The dialog starts at the file chosen last; a cancel changes nothing.
    program.fileAnswers = {std::nullopt};
    const int shown = program.linesShown;
    program.window.Button3Click();
    EXPECT_EQ(program.lastFileRequest->start, file);
    EXPECT_EQ(program.window.DataFile(), file);
    EXPECT_EQ(program.linesShown, shown);
}

TEST(MainWindow, FailedLoadForgetsTheFileSoGoWritesNothing) {
    const DataFolder folder;
    const auto file = folder.Write("one.dat", Crlf({kSmith}));
    FakeProgram program;
    program.Open(file);
    program.Open(folder.path() / "missing.dat");
    ASSERT_EQ(program.errors.size(), 1u);
    EXPECT_TRUE(Contains(program.errors.front(), "missing.dat")) << program.errors.front();
    EXPECT_TRUE(program.window.ListBox1().empty());
    EXPECT_TRUE(program.window.DataFile().empty());
    EXPECT_TRUE(program.lines.empty());

    program.window.Button1Click();
    EXPECT_EQ(program.errors.back(), "No data file is open.");
    EXPECT_EQ(folder.Read("one.dat"), Crlf({kSmith}));
}

TEST(MainWindow, DuplicatePromptPutsTheReplyInBothInitials) {
    struct Case {
        const char* label;
        std::vector<std::string> replies;  // none: the field left as it was
        std::string written;
    };
    const Case cases[] = {
        {"typed letter", {"S"}, Crlf({NameLine("Smith, Sam")})},
        {"untouched", {}, Crlf({kTam})},
    };
    const DataFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file = folder.Write("tam.dat", kTam);
        FakeProgram program;
        program.Open(file);
        ClickOption(program, 1);
        program.replies.assign(c.replies.begin(), c.replies.end());
        program.window.Button1Click();
        ASSERT_EQ(program.questions.size(), 1u);
        EXPECT_EQ(program.questions[0].name, "Tam Tmith");
        EXPECT_EQ(program.questions[0].initial, 'T');
        EXPECT_TRUE(program.errors.empty());
        EXPECT_EQ(ReadBytes(file), c.written);
    }
}

TEST(MainWindow, EmptiedReplyStopsThePassAndWritesNothing) {
    const DataFolder folder;
    const auto file = folder.Write("tam.dat", kSmith + "\n" + kTam);
    FakeProgram program;
    program.Open(file);
    ClickOption(program, 1);
    program.replies = {""};
    program.window.Button1Click();
    ASSERT_EQ(program.errors.size(), 1u);
    EXPECT_TRUE(Contains(program.errors.front(), "Line 2 of")) << program.errors.front();
    EXPECT_TRUE(Contains(program.errors.front(), "empty")) << program.errors.front();
    EXPECT_EQ(ReadBytes(file), kSmith + "\n" + kTam);
    // The line before the failing one keeps its corrected form.
    EXPECT_EQ(program.window.ListBox1().front(), kSmithFixed);
}

TEST(MainWindow, FixSelectedTwiceRestoresEveryFile) {
    const DataFolder folder;
    const std::string first = kSmith + "\r\n" + kHeading + "\r\n";
    const std::string second = Crlf({kSmithFixed, "short", ""});
    folder.Write("a.dat", first);
    folder.Write("b.dat", second);
    folder.Write("c.dat", "untouched\n");
    FakeProgram program;
    program.Tick("a.dat");
    program.Tick("b.dat");
    program.window.Button5Click();
    EXPECT_EQ(folder.Read("a.dat"), Crlf({kSmithFixed, kHeading}));
    EXPECT_EQ(folder.Read("b.dat"), Crlf({kSmith, "short", ""}));
    EXPECT_TRUE(program.lines.empty());
    EXPECT_EQ(program.window.ListBox1(), (WorkingList{kSmith, "short", ""}));
    EXPECT_EQ(program.window.DataFile(), folder.path() / "b.dat");
    EXPECT_EQ(program.ticks, (std::vector<bool>{true, true, false}));

    program.window.Button5Click();
    EXPECT_TRUE(program.errors.empty());
    EXPECT_EQ(folder.Read("a.dat"), first);
    EXPECT_EQ(folder.Read("b.dat"), second);
    EXPECT_EQ(folder.Read("c.dat"), "untouched\n");
}

TEST(MainWindow, FixSelectedWithNothingTickedDoesNothing) {
    const DataFolder folder;
    const auto file = folder.Write("a.dat", kSmith);
    FakeProgram program;
    program.lines = {"kept"};
    const int shown = program.linesShown;
    program.window.Button5Click();
    EXPECT_EQ(program.linesShown, shown);
    EXPECT_EQ(program.lines, WorkingList{"kept"});
    EXPECT_EQ(ReadBytes(file), kSmith);
    EXPECT_TRUE(program.window.DataFile().empty());
}

TEST(MainWindow, BatchStopsAtAnEntryThatCannotBeLoaded) {
    struct Case {
        const char* label;
        void (*breakEntry)(const fs::path&);  // done after the listing
        std::string reason;
    };
    const Case cases[] = {
        {"a folder named .dat",
         [](const fs::path& entry) {
             fs::remove(entry);
             fs::create_directory(entry);
         },
         "folder"},
        {"deleted since the listing", [](const fs::path& entry) { fs::remove(entry); },
#ifdef _WIN32
         "(error 2)"},  // ERROR_FILE_NOT_FOUND, in the system's own words before it
#else
         std::strerror(ENOENT)},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DataFolder folder;
        for (const char* name : {"a.dat", "b.dat", "c.dat"}) folder.Write(name, kSmith);
        FakeProgram program;
        program.TickAll();
        c.breakEntry(folder.path() / "b.dat");
        program.window.Button5Click();
        ASSERT_EQ(program.errors.size(), 1u);
        EXPECT_TRUE(Contains(program.errors.front(), "b.dat")) << program.errors.front();
        EXPECT_TRUE(Contains(program.errors.front(), c.reason)) << program.errors.front();
        EXPECT_EQ(folder.Read("a.dat"), Crlf({kSmithFixed}));
        EXPECT_EQ(folder.Read("c.dat"), kSmith);
        EXPECT_TRUE(program.lines.empty());
        EXPECT_TRUE(program.window.ListBox1().empty());
    }
}

TEST(MainWindow, BatchTakesItsFilesFromTheFolderChosenLast) {
    const DataFolder folder;
    folder.Write("a.dat", kSmith);
    const TempFolder other;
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
    EXPECT_EQ(asked, (std::vector<std::string>{"Tam Tmith", "Al Aaron", "Zoe Zed"}));
    EXPECT_EQ(folder.Read("a.dat"),
              Crlf({NameLine("Smith, Sam"), kSmithFixed, NameLine("Baron, Bl")}));
    EXPECT_EQ(folder.Read("b.dat"), Crlf({NameLine("Yed, Yoe")}));
    // While asking, the view shows the file being fixed.
    EXPECT_EQ(program.questions.back().shown, WorkingList{NameLine("Zed, Zoe")});
}

TEST(MainWindow, StartsOnAGivenFolderOrFile) {
    struct Case {
        const char* label;
        fs::path start;  // relative to the data folder
        fs::path dataDir;
        std::string dataFile;  // relative to the data folder, "" for none
        WorkingList lines;
        std::size_t errors;
    };
    const Case cases[] = {
        {"nothing", "", "", "", {}, 0},
        {"a folder, relative, with a trailing separator", "sub/./", "sub", "", {}, 0},
        {"a file", "sub/one.dat", "", "sub/one.dat", {kSmith}, 0},
        {"a missing file", "gone.dat", "", "", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const DataFolder folder;
        folder.Write("here.dat", "x");
        fs::create_directory(folder.path() / "sub");
        folder.Write("sub/one.dat", kSmith);
        testing_support::FakeFrontEnd front;
        behaviour::MainWindow window(front, front);
        window.FormCreate(c.start);
        const fs::path dataDir = c.dataDir.empty() ? folder.path() : folder.path() / c.dataDir;
        EXPECT_EQ(window.DataDir(), dataDir);
        EXPECT_EQ(front.dataDirsShown, Paths{dataDir});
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
        EXPECT_FALSE(program.window.FormDragOver(refused));
        program.window.FormDragDrop(refused);
    }
    EXPECT_TRUE(program.window.DataFile().empty());
    EXPECT_EQ(program.window.DataDir(), folder.path());

    EXPECT_TRUE(program.window.FormDragOver({file}));
    program.window.FormDragDrop({file});
    EXPECT_EQ(program.window.DataFile(), file);
    EXPECT_EQ(program.lines, WorkingList{kSmith});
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

#if defined(__unix__)
TEST(MainWindow, FullDiskStopsTheBatchAndLosesNothing) {
    const DataFolder folder;
    const std::string smallText = kSmith + "\r\n";
    std::string bigText;
    while (bigText.size() < 16384) bigText += kSmith + "\r\n";
    folder.Write("a.dat", smallText);
    folder.Write("b.dat", bigText);
    folder.Write("c.dat", smallText);
    FakeProgram program;
    program.TickAll();
    {
        const testing_support::FileSizeLimit limit(4096);
        program.window.Button5Click();
    }
    ASSERT_EQ(program.errors.size(), 1u);
    EXPECT_TRUE(Contains(program.errors.front(), "b.dat")) << program.errors.front();
    EXPECT_EQ(folder.Read("a.dat"), Crlf({kSmithFixed}));
    EXPECT_EQ(folder.Read("b.dat"), bigText);
    EXPECT_EQ(folder.Read("c.dat"), smallText);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3);
}
#endif

}  // namespace
