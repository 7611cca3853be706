/*
 * Turns the program's arguments into an Invocation and carries out what it asks for, apart from
 * the window. ParseCommandLine first spells short options out in their long form, then looks for
 * help or version, and only then reads the fix form or the window's one path; the later steps
 * compare long names only, so they depend on that order. A usage error travels as an Invocation
 * with its message, to be printed when the run starts. RunCommand writes the texts or hands the
 * request to Fix, then checks that standard output took it all.
 */
#include "cli/CommandLine.h"

#include "cli/Arguments.h"
#include "cli/Display.h"
#include "cli/Fix.h"
#include "tullor/Version.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

namespace cli {
namespace {

// The window's forms come first on Linux; on Windows the window is a
// program of its own.
#ifdef _WIN32
constexpr const char* kWindowUsage = "";
constexpr const char* kWindowHelp =
    "The window is tullor-names.exe, started with a FILE or a FOLDER or neither.\n";
// Neither cmd nor PowerShell expands wildcards for a program: it does.
constexpr const char* kWildcardHelp =
    "  /?                   the same as --help\n"
    "\n"
    "A PATH with * or ? in its last part stands for the names in its folder that\n"
    "match it (long names only, in the window's order); one that matches nothing\n"
    "fails.\n";
constexpr bool kSlashQuestionIsHelp = true;
#else
// Ends in the middle of a line: HelpText puts the program's name and the fix form straight after
// "or:".
constexpr const char* kWindowUsage = "Usage: tullor-names [FILE | FOLDER]\n  or:  ";
constexpr const char* kWindowHelp =
    "Without a command the window opens: on FILE as \"Open\" would open it, in\n"
    "the folder that holds it, or on FOLDER as its data folder (the current\n"
    "directory when neither is given).\n";
constexpr const char* kWildcardHelp = "";
// Here "/?" can be a real path, so it is parsed like any other argument.
constexpr bool kSlashQuestionIsHelp = false;
#endif

std::string HelpText() {
    const std::string name = kProgramName;
    // As wide as the name, so the second line of the fix form starts its options under the
    // first's: 7 columns of "Usage: " or "  or:  ", the name, then 5 for " fix ".
    const std::string indent(name.size(), ' ');
    // An empty kWindowUsage starts with its ending NUL, so the test is false and the fix form gets
    // the "Usage: " heading itself.
    return (*kWindowUsage ? kWindowUsage : "Usage: ") + name +
           " fix [--auto-encrypt | --auto-fix | --prompt] [-n] [-q]\n"
           "       " + indent + "     [--keep-going] [--any-name [--text]] [--] PATH...\n"
           "  or:  " + name + " --help | --version\n"
           "Correct the names in Tullor data files (.dat) by exchanging their two initials.\n"
           "\n" + kWindowHelp +
           "\n"
           "fix corrects each data file PATH and writes it back with CR LF line endings;\n"
           "a folder stands for its .dat files, in the order the window lists them.\n"
           "When both initials of a name are the same character the name is left as it\n"
           "is, unless:\n"
           "      --auto-encrypt   moves both initials one character up\n"
           "      --auto-fix       moves both initials one character down\n"
           "      --prompt         asks on the terminal which character both become\n"
           "  -n, --dry-run        writes nothing; shows each line that would change and\n"
           "                       what the run would do: line endings, a refused save\n"
           "  -q, --quiet          prints errors only\n"
           "      --keep-going     goes on after a file that fails, instead of stopping\n"
           "      --any-name       fixes a named FILE whose name does not end in .dat,\n"
           "                       unless it looks binary (a NUL byte in its first 8 KiB)\n"
           "      --text           with --any-name, also fixes a FILE that looks binary\n"
           "      --               ends the options: every argument after it is a PATH\n"
           "  -h, --help           display this help and exit\n"
           "  -V, --version        output version information and exit\n" +
           kWildcardHelp +
           "\n"
           "Exit status: 0 when every file was fixed, 1 when a file failed or no data\n"
           "file was found, 2 for a usage error.\n";
}

Invocation Only(Invocation::Kind kind) {
    Invocation invocation;
    invocation.kind = kind;
    return invocation;
}

Invocation Problem(std::string problem) {
    Invocation invocation = Only(Invocation::Kind::UsageError);
    invocation.problem = std::move(problem);
    return invocation;
}

// A lone "-" is not an option and so ends up as a path. "--" does count as one, so callers must
// deal with it before they report an unknown option.
bool IsOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

// The short options, which may be grouped after one "-".
std::string LongFormOf(char letter) {
    switch (letter) {
        case 'h': return "--help";
        case 'V': return "--version";
        case 'n': return "--dry-run";
        case 'q': return "--quiet";
        // An unknown letter keeps its single "-", which matches no long name, so the parser
        // reports just that letter: "-nx" gives "--dry-run" and then "-x".
        default: return std::string("-") + letter;
    }
}

// The arguments with every short option in its long form, up to "--".
std::vector<std::string> LongForms(const std::vector<std::string>& arguments) {
    std::vector<std::string> result;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // The "--" itself is kept, since the later passes look for it too; what follows it is
        // copied untouched, so a file named "-n" stays "-n".
        if (optionsEnded || !IsOption(argument) || argument.starts_with("--")) {
            result.push_back(argument);
            optionsEnded = optionsEnded || argument == "--";
            continue;
        }
        // One argument may become several: "-nq" turns into "--dry-run" and "--quiet".
        for (const char letter : std::string_view(argument).substr(1))
            result.push_back(LongFormOf(letter));
    }
    return result;
}

bool IsHelp(std::string_view argument) {
    // "/?" cannot name a file on Windows, where it is the usual way to ask.
    return argument == "--help" || (kSlashQuestionIsHelp && argument == "/?");
}

// The first --help or --version before "--", if any: either ends the run
// whatever else is there, as GNU programs do.
std::optional<Invocation::Kind> HelpOrVersion(const std::vector<std::string>& arguments) {
    // Looks past unknown options and missing paths, so "fix --bogus -h" still gives the help.
    for (const std::string& argument : arguments) {
        if (argument == "--") break;
        if (IsHelp(argument)) return Invocation::Kind::Help;
        if (argument == "--version") return Invocation::Kind::Version;
    }
    return std::nullopt;
}

// Expects "fix" as the first argument, which the caller has checked, and long forms after it.
Invocation ParseFix(const std::vector<std::string>& arguments) {
    Invocation invocation = Only(Invocation::Kind::Fix);
    FixRequest& fix = invocation.fix;
    // The pointers lead into the local invocation, so setting a flag through the table fills in
    // the request that is returned.
    const std::pair<const char*, bool*> flags[] = {
        {"--auto-encrypt", &fix.options.AutoEncrypt},
        {"--auto-fix", &fix.options.AutoFix},
        {"--prompt", &fix.options.PromptOnDuplicate},
        {"--dry-run", &fix.dryRun},
        {"--quiet", &fix.quiet},
        {"--keep-going", &fix.keepGoing},
        {"--any-name", &fix.anyName},
        {"--text", &fix.text},
    };
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Tested before "--" is, so a second "--" is a path: "fix -- --" asks for a file named
        // "--".
        if (optionsEnded || !IsOption(argument)) {
            fix.paths.push_back(ArgumentPath(argument));
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const auto flag = std::find_if(std::begin(flags), std::end(flags),
                                       [&](const auto& known) { return argument == known.first; });
        // Names must match in full, with no abbreviations. The first unknown one ends the parse,
        // and the options and paths read so far are dropped with it.
        if (flag == std::end(flags)) return Problem("unrecognized option '" + argument + "'");
        *flag->second = true;
    }
    // Repeating one option is harmless; two different ones contradict.
    const int on = fix.options.AutoEncrypt + fix.options.AutoFix + fix.options.PromptOnDuplicate;
    // The sum counts flags, not arguments: "--auto-fix --auto-fix" gives 1 and passes, "--auto-fix
    // --prompt" gives 2 and is refused.
    if (on > 1) return Problem("--auto-encrypt, --auto-fix and --prompt exclude each other");
    if (fix.paths.empty()) return Problem("fix: no data file or folder given");
    return invocation;
}

}  // namespace

Invocation ParseCommandLine(const std::vector<std::string>& given) {
    const std::vector<std::string> arguments = LongForms(given);
    if (const auto kind = HelpOrVersion(arguments)) return Only(*kind);
    // A default Invocation is the window with an empty start.
    if (arguments.empty()) return {};
    const std::string& first = arguments.front();
    // Only the first argument can be the command, so "-- fix" opens a file or folder named "fix"
    // in the window instead.
    if (first == "fix") return ParseFix(arguments);

    // The window: one FILE or FOLDER at most, "--" letting it start with "-".
    std::size_t at = first == "--" ? 1 : 0;
    if (at == 0 && IsOption(first)) return Problem("unrecognized option '" + first + "'");
    // Cannot wrap below zero: there is at least one argument here, and `at` is 1 only when the
    // first is "--".
    if (arguments.size() - at > 1) return Problem("the window opens one FILE or FOLDER at most");
    Invocation invocation;
    // With "--" alone nothing follows, and start stays empty as if no argument had been given.
    if (at < arguments.size()) invocation.start = ArgumentPath(arguments[at]);
    return invocation;
}

namespace {

int RunInvocation(const Invocation& invocation, Console& console) {
    switch (invocation.kind) {
        case Invocation::Kind::Help:
            console.Out() << HelpText();
            return 0;
        case Invocation::Kind::Version:
            console.Out() << kProgramName << " (Tullor Names Utility) " << tullor::kShownVersion
                          << "\nCopyright (C) 2026 Tullor Names developers.\nLicense: MIT\n";
            return 0;
        case Invocation::Kind::Fix:
            return Fix(invocation.fix, console);
        case Invocation::Kind::UsageError:
            // The problem may quote an argument as typed, so its control characters are made
            // visible first: an escape character prints as "^[".
            console.Err() << kProgramName << ": " << ShowName(invocation.problem) << '\n'
                          << "Try '" << kProgramName << " --help' for more information.\n";
            return kUsageError;
        case Invocation::Kind::Window:
            break;
    }
    // Reached for the window, which the caller has to start itself instead of passing it here.
    return kUsageError;
}

}  // namespace

// A stream stays failed after a bad write, so the one check at the end also catches output lost
// earlier in the run.
int RunCommand(const Invocation& invocation, Console& console) {
    const int status = RunInvocation(invocation, console);
    // A report lost to a full disk or a closed pipe is a failure, or a
    // script would take a missing report for a run with nothing to say.
    if (!(console.Out() << std::flush)) {
        console.Err() << kProgramName << ": write error on standard output\n" << std::flush;
        // A status that already tells of a failure is kept, so a usage error is still reported as
        // one; only a success is turned into a failure.
        return status == 0 ? kFileFailed : status;
    }
    return status;
}

}  // namespace cli
