#include "correction/CorrectionPass.h"

#include "DataLines.h"
#include "ErrorMessage.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using correction::CorrectionOptions;
using correction::DataFileError;
using correction::DataFileWriter;
using correction::ERangeError;
using correction::RunCorrectionPass;
using correction::WorkingList;
using namespace std::string_literals;

using testing_support::ErrorMessage;
using testing_support::NameLine;
using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::WriteBytes;

std::string Heading() {
    return testing_support::Heading("Jmith, Sohn");
}

// Records, in order, everything the pass does to the view and the file.
struct Recorder {
    struct Fake : correction::TextView {
        explicit Fake(Recorder& recorder) : log(recorder) {}
        void Clear() override { log.events.push_back("clear"); }
        void Fill(const WorkingList& lines) override {
            log.events.push_back("fill");
            log.shown = lines;
        }
        Recorder& log;
    };

    DataFileWriter Writer(bool fail = false) {
        return [this, fail](const fs::path& path, const WorkingList& lines) {
            events.push_back("write");
            writtenTo = path;
            written = correction::JoinDataText(lines);
            if (fail) throw DataFileError("Cannot write \"" + path.string() + "\": disk full");
        };
    }

    std::vector<std::string> events;
    WorkingList shown;
    fs::path writtenTo;
    std::string written;
    Fake view{*this};
};

correction::OptionSource Fixed(CorrectionOptions options) {
    return [options] { return options; };
}

const fs::path kFile = "/data/club.dat";

TEST(CorrectionPass, CorrectsEveryLineThenRefillsTheViewAndWritesTheList) {
    WorkingList list = {NameLine("Jmith, Sohn"), Heading(), "short", "", NameLine("Tmith, Tam"),
                        NameLine("Smith, sam")};
    const WorkingList corrected = {
        NameLine("Smith, John"), Heading(), "short", "", NameLine("Smith, Sam"),
        NameLine("smith, Sam")};
    Recorder recorder;
    RunCorrectionPass(list, recorder.view, kFile, Fixed({.AutoFix = true}), {}, recorder.Writer());

    EXPECT_EQ(list, corrected);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"clear", "fill", "write"}));
    EXPECT_EQ(recorder.shown, corrected);
    EXPECT_EQ(recorder.writtenTo, kFile);
    EXPECT_EQ(recorder.written, correction::JoinDataText(corrected));
}

TEST(CorrectionPass, FailingLineStopsThePassWithNothingShownOrWritten) {
    const WorkingList original = {NameLine("Jmith, Sohn"), NameLine("Tmith, Tam"), "short",
                                  NameLine("Smith John"),  // no comma: line 4 fails
                                  NameLine("Jmith, Sohn")};
    WorkingList list = original;
    WorkingList expected = original;
    expected[0] = NameLine("Smith, John");
    expected[1] = NameLine("Smith, Sam");

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Recorder recorder;
        const auto message = ErrorMessage<ERangeError>([&] {
            RunCorrectionPass(list, recorder.view, kFile, Fixed({.AutoFix = true}), {},
                              recorder.Writer());
        });
        ASSERT_TRUE(message) << "no ERangeError";
        EXPECT_NE(message->find("Line 4 of \"" + kFile.string() + "\""), std::string::npos)
            << *message;
        EXPECT_NE(message->find("comma"), std::string::npos) << *message;
        EXPECT_EQ(list, expected);
        EXPECT_TRUE(recorder.events.empty());
        // A second pass runs over the partly corrected list and fails at the
        // same line. Exchanging moves the differing pair back; AutoFix moves
        // the equal pair one further.
        expected[0] = NameLine("Jmith, Sohn");
        expected[1] = NameLine("Rmith, Ram");
    }
}

TEST(CorrectionPass, EmptyReplyStopsThePassAtThatLine) {
    WorkingList list = {NameLine("Jmith, Sohn"), NameLine("Tmith, Tam"), NameLine("Jmith, Sohn")};
    int asked = 0;
    const correction::DuplicateResolver resolver = [&](const std::string&, char) {
        ++asked;
        return std::string();
    };
    Recorder recorder;
    const auto message = ErrorMessage<ERangeError>([&] {
        RunCorrectionPass(list, recorder.view, kFile, Fixed({.PromptOnDuplicate = true}), resolver,
                          recorder.Writer());
    });
    ASSERT_TRUE(message) << "no ERangeError";
    EXPECT_NE(message->find("Line 2 of"), std::string::npos) << *message;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(list, (WorkingList{NameLine("Smith, John"), NameLine("Tmith, Tam"),
                                 NameLine("Jmith, Sohn")}));
    EXPECT_TRUE(recorder.events.empty());
}

TEST(CorrectionPass, FailedWriteLeavesViewAndListCorrected) {
    WorkingList list = {NameLine("Jmith, Sohn")};
    Recorder recorder;
    EXPECT_THROW(RunCorrectionPass(list, recorder.view, kFile, Fixed({}), {},
                                   recorder.Writer(/*fail=*/true)),
                 DataFileError);
    EXPECT_EQ(list, WorkingList{NameLine("Smith, John")});
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"clear", "fill", "write"}));
    EXPECT_EQ(recorder.shown, list);
}

TEST(CorrectionPass, ReadsTheOptionsForEveryLine) {
    // The source answers differently on each call, so a pass that read the
    // options once would treat every line alike.
    WorkingList list(4, NameLine("Tmith, Tam"));
    int calls = 0;
    const correction::OptionSource options = [&] {
        return CorrectionOptions{.AutoFix = calls++ % 2 == 1};
    };
    Recorder recorder;
    RunCorrectionPass(list, recorder.view, kFile, options, {}, recorder.Writer());
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(list, (WorkingList{NameLine("Tmith, Tam"), NameLine("Smith, Sam"),
                                 NameLine("Tmith, Tam"), NameLine("Smith, Sam")}));
}

TEST(CorrectionPass, NoOpenFileClearsTheViewThenFailsToWrite) {
    WorkingList list;
    Recorder recorder;
    EXPECT_EQ(ErrorMessage<DataFileError>(
                  [&] { RunCorrectionPass(list, recorder.view, fs::path(), Fixed({}), {}); }),
              "No data file is open");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"clear", "fill"}));
    EXPECT_TRUE(recorder.shown.empty());
}

TEST(CorrectionPass, FileOnDiskChangesOnlyInitialsAndLineEndings) {
    const testing_support::TempFolder folder;
    const fs::path file = folder.path() / "club.dat";

    const std::string before = Heading() + "\r\n" + NameLine("Jmith, Sohn") + "\r" + "short\n" +
                               NameLine("Tmith, Tam\0x"s) + "\n\r" + NameLine("Smith,John");
    const std::string after = Heading() + "\r\n" + NameLine("Smith, John") + "\r\n" + "short\r\n" +
                              NameLine("Tmith, Tam\0x"s) + "\r\n\r\n" + NameLine("Jmith,Sohn") +
                              "\r\n";
    testing_support::WriteBytes(file, before);

    WorkingList list = correction::ReadDataFile(file);
    Recorder recorder;
    RunCorrectionPass(list, recorder.view, file, Fixed({}), {});
    EXPECT_EQ(testing_support::ReadBytes(file), after);
}

// ---- the transactional pass over a working file ----------------------------

std::string Joined(const WorkingList& lines) {
    return correction::JoinDataText(lines);
}

TEST(CorrectAndSave, EachPassSavesAndTheNextOneBuildsOnIt) {
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    const WorkingList original = {Heading(), NameLine("Jmith, Sohn"), "short",
                                  NameLine("Tmith, Tam")};
    const WorkingList corrected = {Heading(), NameLine("Smith, John"), "short",
                                   NameLine("Smith, Sam")};
    WriteBytes(file, Joined(original));

    // Fix Selected, then Go! twice on the same working file: each pass
    // starts from what the one before saved.
    correction::WorkingFile working = correction::OpenWorkingFile(file);
    const std::shared_ptr<const correction::Lines> view = working.lines;
    const WorkingList expected[] = {
        corrected,
        {Heading(), NameLine("Jmith, Sohn"), "short", NameLine("Rmith, Ram")},
        {Heading(), NameLine("Smith, John"), "short", NameLine("Qmith, Qam")}};
    for (const WorkingList& after : expected) {
        correction::CorrectAndSave(working, {.AutoFix = true}, {});
        EXPECT_EQ(ReadBytes(file), Joined(after));
        EXPECT_EQ(view->ToStrings(), after);  // the view's lines, not a copy
        EXPECT_EQ(working.origin.identity, correction::LoadDataFile(file).origin.identity);
    }
}

TEST(CorrectAndSave, FailedPassChangesNothingSoARetryGivesTheFirstPassResult) {
    struct Case {
        const char* label;
        WorkingList lines;
        std::function<void(const fs::path&)> breakIt, mendIt;  // on disk, may be empty
        const char* says;
    };
    const WorkingList good = {NameLine("Jmith, Sohn"), NameLine("Tmith, Tam"),
                              NameLine("Jmith, Sohn")};
    // The owner write bit on POSIX, the read-only attribute on Windows.
    const auto ownerWrite = [](fs::perm_options how) {
        return [how](const fs::path& path) { fs::permissions(path, fs::perms::owner_write, how); };
    };
    const Case cases[] = {
        {"a bad line",
         {NameLine("Jmith, Sohn"), NameLine("Smith John"), NameLine("Tmith, Tam")},
         {},
         {},
         "Line 2 of"},
        {"an empty reply", good, {}, {}, "Line 2 of"},
        {"a read-only file", good, ownerWrite(fs::perm_options::remove),
         ownerWrite(fs::perm_options::add), "read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempFolder folder;
        const fs::path file = folder.path() / "club.dat";
        WriteBytes(file, Joined(c.lines));
        // Asks only for line 2 (equal initials); the first reply is empty.
        int replies = 0;
        const correction::DuplicateResolver resolver = [&](const std::string&, char) {
            return replies++ == 0 && std::string(c.label) == "an empty reply" ? std::string()
                                                                              : std::string("P");
        };
        const CorrectionOptions options{.PromptOnDuplicate = true};
        // What one pass over the file gives, to compare the retry with.
        WorkingList once;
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
        try {
            correction::CorrectAndSave(working, options, resolver);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(working.lines->ToStrings(), c.lines);
        EXPECT_EQ(working.origin.identity, origin.identity);
        EXPECT_EQ(ReadBytes(file), Joined(c.lines));

        if (c.mendIt) c.mendIt(file);
        if (once.empty()) {
            EXPECT_THROW(correction::CorrectAndSave(working, options, resolver), ERangeError);
            EXPECT_EQ(working.lines->ToStrings(), c.lines);
        } else {
            correction::CorrectAndSave(working, options, resolver);
            EXPECT_EQ(ReadBytes(file), Joined(once));
            EXPECT_EQ(working.lines->ToStrings(), once);
        }
    }
}

TEST(CorrectAndSave, NoOpenFileFailsWithNothingWritten) {
    correction::WorkingFile none;
    try {
        correction::CorrectAndSave(none, {}, {});
        ADD_FAILURE() << "no DataFileError";
    } catch (const DataFileError& error) {
        EXPECT_EQ(std::string(error.what()), "No data file is open");
    }
}

TEST(FindLineChanges, SaysWhatAPassWouldChangeAndChangesNothing) {
    const TempFolder folder;
    const fs::path file = folder.path() / "club.dat";
    const WorkingList lines = {Heading(), NameLine("Jmith, Sohn"), "short", NameLine("Tmith, Tam"),
                               NameLine("Smith John")};
    WriteBytes(file, Joined(lines));
    const correction::WorkingFile working = correction::OpenWorkingFile(file);

    // The line that no option would change is left out; the broken line
    // stops the search with its number and reason apart.
    try {
        correction::FindLineChanges(working, {}, {});
        ADD_FAILURE() << "no LineError";
    } catch (const correction::LineError& error) {
        EXPECT_EQ(error.Line(), 5u);
        EXPECT_EQ(error.Reason(), "no comma after the last name");
        EXPECT_EQ(std::string(error.what()),
                  "Line 5 of \"" + file.string() + "\": no comma after the last name");
    }

    const WorkingList firstFour(lines.begin(), lines.end() - 1);
    WriteBytes(file, Joined(firstFour));
    correction::WorkingFile fixable = correction::OpenWorkingFile(file);
    const auto changes = correction::FindLineChanges(fixable, {.AutoFix = true}, {});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].line, 1u);
    EXPECT_EQ(correction::ChangedLine(lines[1], changes[0]), NameLine("Smith, John"));
    EXPECT_EQ(changes[1].line, 3u);
    EXPECT_EQ(correction::ChangedLine(lines[3], changes[1]), NameLine("Smith, Sam"));
    EXPECT_EQ(fixable.lines->ToStrings(), firstFour);
    EXPECT_EQ(ReadBytes(file), Joined(firstFour));

    // The pass itself makes exactly those changes and counts them.
    EXPECT_EQ(correction::CorrectAndSave(fixable, {.AutoFix = true}, {}), 2u);
    EXPECT_EQ(ReadBytes(file),
              Joined({Heading(), NameLine("Smith, John"), "short", NameLine("Smith, Sam")}));
}

}  // namespace
