#include "cli/CommandLine.h"

#include "cli/Arguments.h"
#include "cli/Display.h"
#include "cli/Fix.h"
#include "tullor/Version.h"

#include <ostream>
#include <string_view>

namespace cli {
namespace {

// The window's forms come first on Linux; on Windows the window is a
// program of its own.
#ifdef _WIN32
constexpr const char* kWindowUsage = "";
constexpr const char* kWindowHelp =
    "The window is tullor-names.exe, started with a FILE or a FOLDER or neither.\n";
#else
constexpr const char* kWindowUsage = "Usage: tullor-names [FILE | FOLDER]\n  or:  ";
constexpr const char* kWindowHelp =
    "Without a command the window opens: on FILE as \"Open\" would open it, or on\n"
    "FOLDER as its data folder (the current directory when neither is given).\n";
#endif

void PrintHelp(std::ostream& out) {
    const std::string name = kProgramName;
    const std::string indent(name.size(), ' ');
    out << (*kWindowUsage ? kWindowUsage : "Usage: ") << name
        << " fix [--auto-encrypt | --auto-fix | --prompt] [--dry-run]\n"
        << "       " << indent << "     [--keep-going] PATH...\n"
        << "  or:  " << name << " --help | --version\n"
        << "Correct the names in Tullor data files (.dat) by exchanging their two initials.\n"
           "\n"
        << kWindowHelp
        << "\n"
           "fix corrects each data file PATH and writes it back; a folder stands for\n"
           "its .dat files, in the order the window lists them. When both initials of a\n"
           "name are the same character the name is left as it is, unless:\n"
           "      --auto-encrypt   moves both initials one character up\n"
           "      --auto-fix       moves both initials one character down\n"
           "      --prompt         asks on the terminal which character both become\n"
           "      --dry-run        writes nothing; shows each line that would change\n"
           "      --keep-going     goes on after a file that fails, instead of stopping\n"
           "      --help           display this help and exit\n"
           "      --version        output version information and exit\n"
           "\n"
           "Exit status: 0 when every file was fixed, 1 when a file failed,\n"
           "2 for a usage error.\n";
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

bool IsOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

Invocation ParseFix(const std::vector<std::string>& arguments) {
    Invocation invocation = Only(Invocation::Kind::Fix);
    FixRequest& fix = invocation.fix;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || !IsOption(argument)) {
            fix.paths.push_back(ArgumentPath(argument));
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--auto-encrypt") {
            fix.options.AutoEncrypt = true;
        } else if (argument == "--auto-fix") {
            fix.options.AutoFix = true;
        } else if (argument == "--prompt") {
            fix.options.PromptOnDuplicate = true;
        } else if (argument == "--dry-run") {
            fix.dryRun = true;
        } else if (argument == "--keep-going") {
            fix.keepGoing = true;
        } else if (argument == "--help") {
            return Only(Invocation::Kind::Help);
        } else {
            return Problem("unrecognized option '" + argument + "'");
        }
    }
    // Repeating one option is harmless; two different ones contradict.
    const int on = fix.options.AutoEncrypt + fix.options.AutoFix + fix.options.PromptOnDuplicate;
    if (on > 1) return Problem("--auto-encrypt, --auto-fix and --prompt exclude each other");
    if (fix.paths.empty()) return Problem("fix: no data file or folder given");
    return invocation;
}

}  // namespace

Invocation ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {};
    const std::string& first = arguments.front();
    if (first == "fix") return ParseFix(arguments);
    if (first == "--help" && arguments.size() == 1) return Only(Invocation::Kind::Help);
    if (first == "--version" && arguments.size() == 1) return Only(Invocation::Kind::Version);

    // The window: one FILE or FOLDER at most, "--" letting it start with "-".
    std::size_t at = first == "--" ? 1 : 0;
    if (at == 0 && IsOption(first)) return Problem("unrecognized option '" + first + "'");
    if (arguments.size() - at > 1) return Problem("the window opens one FILE or FOLDER at most");
    Invocation invocation;
    if (at < arguments.size()) invocation.start = ArgumentPath(arguments[at]);
    return invocation;
}

namespace {

int RunInvocation(const Invocation& invocation, Console& console) {
    switch (invocation.kind) {
        case Invocation::Kind::Help:
            PrintHelp(console.Out());
            return 0;
        case Invocation::Kind::Version:
            console.Out() << kProgramName << " (Tullor Names Utility) " << tullor::kShownVersion
                          << "\nCopyright (C) 2026 Tullor Names developers.\nLicense: MIT\n";
            return 0;
        case Invocation::Kind::Fix:
            return Fix(invocation.fix, console);
        case Invocation::Kind::UsageError:
            console.Err() << kProgramName << ": " << ShowName(invocation.problem) << '\n'
                          << "Try '" << kProgramName << " --help' for more information.\n";
            return kUsageError;
        case Invocation::Kind::Window:
            break;
    }
    return kUsageError;
}

}  // namespace

int RunCommand(const Invocation& invocation, Console& console) {
    const int status = RunInvocation(invocation, console);
    // A report lost to a full disk or a closed pipe is a failure, or a
    // script would take a missing report for a run with nothing to say.
    if (!(console.Out() << std::flush)) {
        console.Err() << kProgramName << ": write error on standard output\n" << std::flush;
        return status == 0 ? kFileFailed : status;
    }
    return status;
}

}  // namespace cli
