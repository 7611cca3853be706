// Reading the command line, and what the program shows on a terminal.
#include "cli/CommandLine.h"

#include "FakeConsole.h"
#include "cli/Arguments.h"
#include "cli/Display.h"
#include "correction/os/Names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cli::Invocation;
using Kind = cli::Invocation::Kind;

// The options as "p", "e", "f" or "" and the flags as "d", "k", "q", "a", "t".
std::string Flags(const cli::FixRequest& fix) {
    std::string flags;
    if (fix.options.PromptOnDuplicate) flags += 'p';
    if (fix.options.AutoEncrypt) flags += 'e';
    if (fix.options.AutoFix) flags += 'f';
    if (fix.dryRun) flags += 'd';
    if (fix.keepGoing) flags += 'k';
    if (fix.quiet) flags += 'q';
    if (fix.anyName) flags += 'a';
    if (fix.text) flags += 't';
    return flags;
}

TEST(CommandLine, ReadsEachForm) {
    struct Case {
        std::vector<std::string> arguments;
        Kind kind;
        std::string start;               // Window
        std::string flags;               // Fix
        std::vector<std::string> paths;  // Fix
        std::string problem;             // UsageError: part of it
    };
    const Case cases[] = {
        {{}, Kind::Window, "", "", {}, ""},
        {{"a.dat"}, Kind::Window, "a.dat", "", {}, ""},
        {{"--", "-odd.dat"}, Kind::Window, "-odd.dat", "", {}, ""},
        {{"--help"}, Kind::Help, "", "", {}, ""},
        {{"--version"}, Kind::Version, "", "", {}, ""},
        {{"fix", "a.dat", "data"}, Kind::Fix, "", "", {"a.dat", "data"}, ""},
        {{"fix", "--auto-fix", "--dry-run", "--keep-going", "a.dat"},
         Kind::Fix,
         "",
         "fdk",
         {"a.dat"},
         ""},
        {{"fix", "--prompt", "--prompt", "a.dat"}, Kind::Fix, "", "p", {"a.dat"}, ""},
        {{"fix", "--auto-encrypt", "--", "--auto-fix"}, Kind::Fix, "", "e", {"--auto-fix"}, ""},
        {{"fix", "-"}, Kind::Fix, "", "", {"-"}, ""},
        {{"fix", "--auto-fix", "--help"}, Kind::Help, "", "", {}, ""},
        {{"fix"}, Kind::UsageError, "", "", {}, "no data file"},
        {{"fix", "--auto-encrypt", "--auto-fix", "a.dat"},
         Kind::UsageError,
         "",
         "",
         {},
         "exclude each other"},
        {{"fix", "--prompt", "--auto-fix", "a.dat"},
         Kind::UsageError,
         "",
         "",
         {},
         "exclude each other"},
        {{"fix", "--force", "a.dat"}, Kind::UsageError, "", "", {}, "'--force'"},
        {{"a.dat", "b.dat"}, Kind::UsageError, "", "", {}, "one FILE or FOLDER"},
        {{"--fix"}, Kind::UsageError, "", "", {}, "'--fix'"},
        // --help or --version anywhere before "--" wins, the first one seen.
        {{"--help", "fix"}, Kind::Help, "", "", {}, ""},
        {{"a.dat", "-h"}, Kind::Help, "", "", {}, ""},
        {{"fix", "-V", "--frobnicate"}, Kind::Version, "", "", {}, ""},
        {{"-Vh"}, Kind::Version, "", "", {}, ""},
        {{"fix", "--", "--help", "-h"}, Kind::Fix, "", "", {"--help", "-h"}, ""},
        {{"--", "--version"}, Kind::Window, "--version", "", {}, ""},
        // Short options group; the long forms name them in errors.
        {{"fix", "-nq", "--any-name", "a"}, Kind::Fix, "", "dqa", {"a"}, ""},
        {{"fix", "--text", "--any-name", "a"}, Kind::Fix, "", "at", {"a"}, ""},
        {{"fix", "--quiet", "--dry-run", "a.dat"}, Kind::Fix, "", "dq", {"a.dat"}, ""},
        {{"fix", "-nx", "a.dat"}, Kind::UsageError, "", "", {}, "'-x'"},
        {{"-n", "fix", "a.dat"}, Kind::UsageError, "", "", {}, "'--dry-run'"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& argument : c.arguments) label += argument + ' ';
        SCOPED_TRACE(label);
        const Invocation invocation = cli::ParseCommandLine(c.arguments);
        EXPECT_EQ(invocation.kind, c.kind);
        EXPECT_EQ(invocation.start, c.start);
        EXPECT_EQ(Flags(invocation.fix), c.flags);
        EXPECT_EQ(invocation.fix.paths,
                  std::vector<std::filesystem::path>(c.paths.begin(), c.paths.end()));
        EXPECT_NE(invocation.problem.find(c.problem), std::string::npos) << invocation.problem;
    }
}

TEST(CommandLine, UsageErrorSaysWhatAndWhereHelpIs) {
    testing_support::FakeConsole console;
    // The option holds an escape byte, 0x1B, that would start a terminal sequence if echoed raw.
    // It must come out as "^[", since 0x1B + 0x40 is '['.
    EXPECT_EQ(cli::RunCommand(cli::ParseCommandLine({"fix", "--bad\x1b[2J"}), console), 2);
    const std::string name = cli::kProgramName;
    EXPECT_EQ(console.err.str(), name + ": unrecognized option '--bad^[[2J'\n" + "Try '" + name +
                                     " --help' for more information.\n");
    // The message goes to the error stream alone, so redirected output stays free of it.
    EXPECT_EQ(console.out.str(), "");
}

// The same bytes are read in two ways, and both results are UTF-8. Data is taken byte by byte as
// Windows-1252, so C3 A9 becomes two characters; a name that is valid UTF-8 is decoded first, so
// the same pair stays one. Hence C2 9B is two printable characters as data, but one control, shown
// as <9B>, as a name.
TEST(Display, MakesControlsVisibleAndKeepsTheRest) {
    const struct {
        // A std::string with an explicit length keeps the NUL inside a row. Literals are split
        // where a hex digit follows an escape, because "\x9B2" would be read as a single escape.
        std::string bytes;
        std::string data;  // ShowData
        std::string name;  // ShowName
    } cases[] = {
        {"Smith, John", "Smith, John", "Smith, John"},
        {"a\tb\x1b[0m\x7f", "a^Ib^[[0m^?", "a^Ib^[[0m^?"},
        {std::string("nul\0end", 7), "nul^@end", "nul^@end"},
        // Windows-1252 bytes; as a name not UTF-8, so read the same way.
        {"caf\xE9 \x80 \x81", "caf\xC3\xA9 \xE2\x82\xAC <81>", "caf\xC3\xA9 \xE2\x82\xAC <81>"},
        // Valid UTF-8: a name keeps it, data reads its bytes; U+009B is a
        // C1 control either way.
        {"caf\xC3\xA9", "caf\xC3\x83\xC2\xA9", "caf\xC3\xA9"},
        {"\xC2\x9B"
         "2J",
         "\xC3\x82\xE2\x80\xBA"
         "2J",
         "<9B>2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(cli::ShowData(c.bytes), c.data);
        EXPECT_EQ(cli::ShowName(c.bytes), c.name);
    }
}

TEST(Display, ReplyIsOneCharacterThatHasAByte) {
    const struct {
        std::string typed;
        std::optional<char> byte;
    } cases[] = {
        {"S", 'S'},
        {"\xC3\xA9", '\xE9'},
        {"\xE2\x82\xAC", '\x80'},
        {"", std::nullopt},
        {"ST", std::nullopt},
        {"\xCE\xA9", std::nullopt},  // Greek capital omega
        {"\xE9", std::nullopt},      // not UTF-8
        {"\xC0\x80", std::nullopt},  // an overlong NUL
        // A line ending would split the name's line; other control bytes
        // are initials like any other.
        {"\r", std::nullopt},
        {"\n", std::nullopt},
        {"\t", '\t'},
    };
    for (const auto& c : cases) EXPECT_EQ(cli::ReplyByte(c.typed), c.byte) << c.typed;
}

#ifdef _WIN32
// The arguments come as UTF-16 and name the files exactly, whatever the ANSI
// code page has: unpaired surrogates too, which a name may hold.
TEST(Arguments, NameFilesExactly) {
    const std::wstring names[] = {L"M\u00FCller.dat", L"\u65E5\u672C.dat", L"\U0001F600.dat",
                                  L"lone\xD800.dat", L"\xDC00\xD800.dat"};
    for (const std::wstring& name : names) {
        std::wstring program = L"tullor-names-cli", command = L"fix", path = name;
        wchar_t* argv[] = {program.data(), command.data(), path.data()};
        const Invocation invocation = cli::ParseCommandLine(cli::NarrowArguments(3, argv));
        ASSERT_EQ(invocation.fix.paths.size(), 1u);
        EXPECT_TRUE(invocation.fix.paths.front().native() == name)
            << correction::os::NameText(name);
    }
}
#endif

}  // namespace
