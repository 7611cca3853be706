/*
 * Checks the rule that exchanges the initials of a "Last, First" name starting in column 10 of a
 * fixed-column line, through the copying call, the in-place call and the search that only reports
 * the exchange. Tables of labelled cases pair an input line with the expected whole line, so a
 * stray change elsewhere in the line fails too. Differing initials are swapped, while equal ones
 * go through the options and, when prompting, through a resolver callback. The resolver is either
 * a recorder with a fixed reply or one that fails the test when called, which proves when the rule
 * must not ask.
 */
#include "correction/NameLine.h"

#include "DataLines.h"
#include "FailureOf.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using correction::CorrectionOptions;
using correction::CorrectNameLine;
using correction::CorrectNameLineInPlace;
using correction::DuplicateResolver;
using correction::ERangeError;
using correction::FailureKind;
using testing_support::NameLine;
using namespace std::string_view_literals;

// Overwrites `line` from 1-based `column` on with `text`, padding with
// spaces when the line is too short.
std::string Put(std::string line, std::size_t column, std::string_view text) {
    // One past the last byte written, counted from 0. Putting ", J" at column 254 gives 253 + 3 =
    // 256, so the comma is in column 254 and J in column 256.
    const std::size_t end = column - 1 + text.size();
    // A line already long enough keeps its length, which the 75-byte cases depend on. Without the
    // padding, a column beyond the end would make replace throw std::out_of_range.
    if (line.size() < end) line.resize(end, ' ');
    // As many bytes go out as come in, so the columns after the text do not shift.
    line.replace(column - 1, text.size(), text);
    return line;
}

CorrectionOptions None() {
    return {};
}
CorrectionOptions Prompt() {
    return {.PromptOnDuplicate = true};
}
CorrectionOptions Encrypt() {
    return {.AutoEncrypt = true};
}
CorrectionOptions Fix() {
    return {.AutoFix = true};
}

// Each option alone, and none. Combinations matter only for equal initials and have their own
// cases there.
std::vector<CorrectionOptions> EveryOption() {
    return {None(), Prompt(), Encrypt(), Fix()};
}

// A resolver that records what it was asked and gives a fixed reply.
struct Resolver {
    struct Call {
        std::string name;
        char initial;
    };
    // Returned unchanged on every call; an empty one stands for a prompt answered with nothing.
    std::string reply;
    std::vector<Call> calls;

    // The callback holds a pointer to this object, so the Resolver must outlive it and stay where
    // it is. Calls add up over its whole life, which is why the tests make a new Resolver for each
    // case.
    DuplicateResolver Get() {
        return [this](const std::string& name, char initial) {
            calls.push_back({name, initial});
            return reply;
        };
    }
};

// Fails the test if the rule asks for a reply.
DuplicateResolver MustNotAsk() {
    // ADD_FAILURE does not stop the test, so a reply must still be returned for the rule to go on
    // with.
    return [](const std::string& name, char) -> std::string {
        ADD_FAILURE() << "resolver called for \"" << name << "\"";
        return "?";
    };
}

// Initials count as different when their bytes differ, so "S" and "s" are swapped rather than
// treated as duplicates. The resolver that must not be called shows that no option, not even
// prompting, plays a part here.
TEST(NameLine, DifferingInitialsAreExchangedUnderEveryOption) {
    struct Case {
        const char* label;
        std::string line;
        std::string expected;
    };
    // With no comma in the name, the search runs on through the rest of the line, so a comma put
    // further out is the first one found.
    const std::string noComma = NameLine("Smith John");
    // In "Smith,  John" the comma is in column 15 and one space is skipped, so column 17, itself a
    // space, is swapped with the S: " mith, SJohn". First names in columns 256 and 65 537 would
    // wrap to 0 and 1 in 8-bit and 16-bit counters. The "m" put further out in those two keeps J
    // from being the last byte, which is refused as a first name running off the line.
    const Case cases[] = {
        {"worked example", NameLine("Jmith, Sohn"), NameLine("Smith, John")},
        {"and back", NameLine("Smith, John"), NameLine("Jmith, Sohn")},
        {"75 bytes is long enough", NameLine("Jmith, Sohn", 75), NameLine("Smith, John", 75)},
        {"initials differing in case", NameLine("Smith, sam"), NameLine("smith, Sam")},
        {"no space after the comma", NameLine("Smith,John"), NameLine("Jmith,Sohn")},
        {"two spaces: only one is skipped", NameLine("Smith,  John"), NameLine(" mith, SJohn")},
        {"comma in column 10 belongs to the last name", NameLine(",mith, John"),
         NameLine("Jmith, ,ohn")},
        {"comma found past column 27", Put(noComma, 40, ", Xavier"),
         Put(Put(noComma, 10, "X"), 40, ", Savier")},
        {"first name in the last two columns", Put(NameLine("Smith John", 75), 73, ",XY"),
         Put(Put(NameLine("Smith John", 75), 10, "X"), 73, ",SY")},
        {"high bytes", NameLine("\xE9mile, \xC5sa"), NameLine("\xC5mile, \xE9sa")},
        // The comma search runs on to the end of a line of any length.
        {"first name in column 256", Put(Put(noComma, 254, ", J"), 300, "m"),
         Put(Put(Put(noComma, 10, "J"), 254, ", S"), 300, "m")},
        {"first name in column 65 537", Put(Put(noComma, 65'535, ", J"), 65'600, "m"),
         Put(Put(Put(noComma, 10, "J"), 65'535, ", S"), 65'600, "m")},
    };
    for (const Case& c : cases) {
        for (const CorrectionOptions& options : EveryOption()) {
            SCOPED_TRACE(testing::Message()
                         << c.label << " / prompt " << options.PromptOnDuplicate << " encrypt "
                         << options.AutoEncrypt << " fix " << options.AutoFix);
            EXPECT_EQ(CorrectNameLine(c.line, options, MustNotAsk()), c.expected);
        }
    }
}

// The options act in a fixed order: the reply replaces the initial, then AutoEncrypt adds one,
// then AutoFix takes one away. Reply K with AutoEncrypt gives L, and T with both automatic options
// goes to U and back to T.
TEST(NameLine, EqualInitialsFollowTheOptions) {
    struct Case {
        const char* label;
        // A view with its own length, since some names hold a NUL byte; the sv suffix on those
        // literals keeps the bytes after it.
        std::string_view name;
        CorrectionOptions options;
        std::string reply;
        std::string_view expected;
    };
    // Literals such as "\xFF" "am" are split because "a" is a hex digit and would be read as part
    // of the escape. 0x0B and 0x0C lie between LF (0x0A) and CR (0x0D), so stepping from one to
    // the other makes no line ending and is accepted.
    const Case cases[] = {
        {"no option: byte for byte unchanged", "Tmith, Tam", None(), "", "Tmith, Tam"},
        {"AutoFix moves down", "Tmith, Tam", Fix(), "", "Smith, Sam"},
        {"AutoEncrypt moves up", "Smith, Sam", Encrypt(), "", "Tmith, Tam"},
        {"prompt reply", "Tmith, Tam", Prompt(), "S", "Smith, Sam"},
        {"only the reply's first byte", "Tmith, Tam", Prompt(), "Qxyz", "Qmith, Qam"},
        {"reply equal to the initial", "Tmith, Tam", Prompt(), "T", "Tmith, Tam"},
        {"high-byte reply", "Tmith, Tam", Prompt(), "\xD8",
         "\xD8mith, \xD8"
         "am"},
        {"A becomes @", "Adams, Amy", Fix(), "", "@dams, @my"},
        {"Z becomes [", "Zane, Zoe", Encrypt(), "", "[ane, [oe"},
        {"0xFF wraps to 0x00",
         "\xFFmith, \xFF"
         "am",
         Encrypt(), "", "\0mith, \0am"sv},
        {"0x00 wraps to 0xFF", "\0mith, \0am"sv, Fix(), "",
         "\xFFmith, \xFF"
         "am"},
        {"a line ending's neighbours are kept",
         "\x0Bmith, \x0B"
         "am",
         Encrypt(), "",
         "\x0Cmith, \x0C"
         "am"},
        {"and from the other side",
         "\x0Cmith, \x0C"
         "am",
         Fix(), "",
         "\x0Bmith, \x0B"
         "am"},
        {"AutoEncrypt sees the reply",
         "Tmith, Tam",
         {.PromptOnDuplicate = true, .AutoEncrypt = true},
         "K",
         "Lmith, Lam"},
        {"AutoFix sees what AutoEncrypt left",
         "Tmith, Tam",
         {.AutoEncrypt = true, .AutoFix = true},
         "",
         "Tmith, Tam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Resolver resolver{c.reply, {}};
        const std::string line = NameLine(c.name);
        EXPECT_EQ(CorrectNameLine(line, c.options, resolver.Get()), NameLine(c.expected));
        // Asked exactly once, and only when prompting.
        ASSERT_EQ(resolver.calls.size(), c.options.PromptOnDuplicate ? 1u : 0u);
        if (!resolver.calls.empty()) {
            // The resolver is shown the initial as it stood in the line, before any change.
            EXPECT_EQ(resolver.calls[0].initial, c.name[0]);
        }
    }
}

// The prompt text is the first name, a space, then the last name. The first name ends at two
// spaces in a row or at column 27. In "Mong, Maximilianus" it starts in column 16, and its 12
// letters fill the columns exactly up to 27, just before the digits.
TEST(NameLine, PromptShowsFirstNameUpToColumn27ThenLastName) {
    struct Case {
        const char* label;
        std::string line;
        std::string prompt;
        std::string expected;  // with the reply "N"
    };
    const std::string noComma = NameLine("Smith John");
    const Case cases[] = {
        {"plain", NameLine("Tmith, Tam"), "Tam Tmith", NameLine("Nmith, Nam")},
        {"no space after the comma", NameLine("Tmith,Tam"), "Tam Tmith", NameLine("Nmith,Nam")},
        {"one space does not end the first name", NameLine("Tmith, Tam Lee  x"), "Tam Lee Tmith",
         NameLine("Nmith, Nam Lee  x")},
        // Columns 28-30 hold digits right after the name; they are not shown.
        {"first name running past column 27", NameLine("Mong, Maximilianus"), "Maximilianus Mong",
         NameLine("Nong, Naximilianus")},
        // The first name starts past column 27: only its first byte is shown,
        // and the last name runs on to the comma.
        {"comma past column 27", Put(noComma, 40, ", Sam"), "S Smith John        123         ",
         Put(Put(noComma, 10, "N"), 40, ", Nam")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Resolver resolver{"N", {}};
        EXPECT_EQ(CorrectNameLine(c.line, Prompt(), resolver.Get()), c.expected);
        ASSERT_EQ(resolver.calls.size(), 1u);
        EXPECT_EQ(resolver.calls[0].name, c.prompt);
        // Index 9 is column 10, where the last name starts.
        EXPECT_EQ(resolver.calls[0].initial, c.line[9]);
    }
}

// The comma is searched for a word at a time: the first comma from column
// 11 on is the one taken wherever it falls (in either word, just past them,
// far out), whatever bytes the last name holds, and a second comma after it
// is never taken for it.
TEST(NameLine, TheFirstCommaEndsTheLastNameWhereverItFalls) {
    for (std::size_t comma = 11; comma <= 40; ++comma) {
        for (int byte = 0; byte < 256; ++byte) {
            // A comma as filler would itself be the first comma, and the expected column would be
            // wrong.
            if (byte == ',') continue;
            std::string line = "000000000A" + std::string(comma - 11, static_cast<char>(byte)) +
                               ", J, " + std::string(90, 'x');
            const auto exchange = correction::FindInitialExchange(line, {}, MustNotAsk());
            ASSERT_TRUE(exchange) << comma << ' ' << byte;
            // One space is skipped after the comma, so J is two columns on; the second comma comes
            // right after J.
            EXPECT_EQ(exchange->firstNameColumn, comma + 2) << comma << ' ' << byte;
            // This is the byte the first name is to receive, the last name's old A, not the J
            // found there.
            EXPECT_EQ(exchange->firstNameInitial, 'A');
        }
    }
}

// A line needs 75 bytes to be touched, and " AB" or "Inn" in columns 28 to 30 marks a heading.
// Both checks come before the others: a short line or heading without a comma is no error, and a
// heading with equal initials brings no prompt even when prompting is on.
TEST(NameLine, ShortLinesAndHeadingsAreLeftAlone) {
    struct Case {
        const char* label;
        std::string line;
    };
    const Case cases[] = {
        {"74 bytes", NameLine("Jmith, Sohn", 74)},
        {"74 bytes without a comma", NameLine("Smith John", 74)},
        {"empty", ""},
        {"heading AB", Put(NameLine("Jmith, Sohn"), 28, " AB")},
        {"heading Inn", Put(NameLine("Jmith, Sohn"), 28, "Inn")},
        {"heading without a comma", Put(NameLine("Tmith Tam"), 28, " AB")},
        {"heading with equal initials", Put(NameLine("Tmith, Tam"), 28, "Inn")},
    };
    for (const Case& c : cases) {
        for (const CorrectionOptions& options : EveryOption()) {
            SCOPED_TRACE(c.label);
            EXPECT_EQ(CorrectNameLine(c.line, options, MustNotAsk()), c.line);
        }
    }
}

TEST(NameLine, HeadingTagsInAnotherCaseOrColumnDoNotProtect) {
    struct Case {
        const char* label;
        std::size_t column;
        std::string_view text;
    };
    const Case cases[] = {
        {" ab", 28, " ab"},
        {" Ab", 28, " Ab"},
        {"AB without the space", 28, "AB "},
        {"inn", 28, "inn"},
        {"INN", 28, "INN"},
        {" AB one column left", 27, " AB"},
        {" AB one column right", 29, " AB"},
        {"Inn one column left", 27, "Inn"},
        {"Inn one column right", 29, "Inn"},
    };
    // Clears columns 28 to 30 so that only the tag under test is there. " AB" put at column 27
    // then leaves "AB " in the three columns, and at column 29 it leaves "  A"; neither is a
    // heading.
    const std::string blank = Put(NameLine("Jmith, Sohn"), 28, "   ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string line = Put(blank, c.column, c.text);
        EXPECT_EQ(CorrectNameLine(line, None(), {}), Put(line, 10, "Smith, John"));
    }
}

// The comma, the first name and the byte after it must all lie within the line. With ",X " in
// columns 73 to 75, the space in column 75 might begin a pair, so the test for two spaces needs
// column 76. An option's result is refused when it is LF or CR: a tab (0x09) plus one is 0x0A, and
// 0x0E minus one is 0x0D.
TEST(NameLine, ReadingPastTheEndIsAnERangeErrorAndChangesNothing) {
    struct Case {
        const char* label;
        std::string line;
        CorrectionOptions options;
        std::string reply;
        FailureKind kind;
        // Stays None for failures that no automatic option caused, so those cases leave it out.
        correction::ByOption option = correction::ByOption::None;  // whose result is refused
    };
    const std::string tail = NameLine("Smith John", 75);  // no comma, 75 bytes
    const Case cases[] = {
        {"no comma", NameLine("Smith John"), None(), "", FailureKind::NoComma},
        {"only comma in column 10", NameLine(",mith John"), None(), "", FailureKind::NoComma},
        {"comma is the last byte", Put(tail, 75, ","), None(), "", FailureKind::NoFirstName},
        {"space after the comma is the last byte", Put(tail, 74, ", "), None(), "",
         FailureKind::NoFirstName},
        {"first name is the last byte", Put(tail, 74, ",X"), None(), "",
         FailureKind::FirstNameRunsOff},
        {"first name is the last byte after a space", Put(tail, 73, ", X"), None(), "",
         FailureKind::FirstNameRunsOff},
        // A space in the last column makes the two-space test read one beyond.
        {"first name followed by a final space", Put(tail, 73, ",X "), None(), "",
         FailureKind::FirstNameRunsOff},
        {"empty reply", NameLine("Tmith, Tam"), Prompt(), "", FailureKind::EmptyReply},
        // An initial made a line ending would split the line when read again.
        {"Auto Encrypt makes both LF", NameLine("\tmith, \tam"), Encrypt(), "",
         FailureKind::RefusedOptionResult, correction::ByOption::AutoEncrypt},
        {"Auto Encrypt makes both CR",
         NameLine("\x0Cmith, \x0C"
                  "am"),
         Encrypt(), "", FailureKind::RefusedOptionResult, correction::ByOption::AutoEncrypt},
        {"Auto Fix makes both LF",
         NameLine("\x0Bmith, \x0B"
                  "am"),
         Fix(), "", FailureKind::RefusedOptionResult, correction::ByOption::AutoFix},
        {"Auto Fix makes both CR",
         NameLine("\x0Emith, \x0E"
                  "am"),
         Fix(), "", FailureKind::RefusedOptionResult, correction::ByOption::AutoFix},
        {"Auto Encrypt makes a reply's byte CR",
         NameLine("Tmith, Tam"),
         {.PromptOnDuplicate = true, .AutoEncrypt = true},
         "\x0C",
         FailureKind::RefusedOptionResult,
         correction::ByOption::AutoEncrypt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Resolver resolver{c.reply, {}};
        const auto failure =
            testing_support::FailureOf([&] { CorrectNameLine(c.line, c.options, resolver.Get()); });
        EXPECT_EQ(testing_support::KindOf(failure), c.kind);
        EXPECT_EQ(failure ? failure->option : correction::ByOption::None, c.option);
        // The in-place call gets its own copy, to show that every check that can throw comes
        // before the first byte is written.
        std::string inPlace = c.line;
        EXPECT_THROW(CorrectNameLineInPlace(inPlace, c.options, resolver.Get()), ERangeError);
        EXPECT_EQ(inPlace, c.line);
    }
}

// Only the two initials change places, so the first comma from column 11 on stays where it was and
// the second pass finds the same two columns. Even ",mith, John" comes back: its leading comma
// moves behind the real one, to column 17, where the search does not reach it.
TEST(NameLine, TwiceWithNoOptionGivesTheLineBack) {
    const std::string lines[] = {
        NameLine("Jmith, Sohn"),
        NameLine("Smith, sam"),
        NameLine("Smith,  John"),
        NameLine(",mith, John"),
        Put(NameLine("Smith John"), 40, ", Xavier"),
        NameLine("Wong, Maximilianus"),
        NameLine("\xE9mile, \xC5sa", 200),
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::string once = CorrectNameLine(line, None(), {});
        // Without this, a rule that did nothing would pass the round trip.
        EXPECT_NE(once, line);
        EXPECT_EQ(CorrectNameLine(once, None(), {}), line);
    }
}

}  // namespace
