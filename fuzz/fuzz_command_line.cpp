// Fuzzes reading the command line, as Linux hands it over (bytes) and as
// Windows does (UTF-16 units, through their WTF-8 form). Whatever the
// arguments, the parser must not throw, and what it makes of them must be
// self-consistent: the same request written out plainly reads back the
// same; a usage error is reported on two lines of standard error, every
// control character made visible; help and version print and succeed.
//
// Input layout:
//   byte 0       bit 0: Windows: the rest is UTF-16LE units (an odd last
//                byte ignored), else Linux: the rest is bytes
//   the rest     the arguments after the program's name, each ended by a
//                NUL (a NUL unit on Windows); the last needs none

#include "FakeConsole.h"
#include "FuzzCheck.h"
#include "TerminalText.h"
#include "cli/Arguments.h"
#include "cli/CommandLine.h"
#include "correction/Encoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

using cli::Invocation;
using fuzz_check::Check;
using fuzz_check::Fail;
using fuzz_check::IsSafeForTerminal;
using fuzz_check::RunChecks;

template <typename Text>
std::vector<Text> SplitAtNul(const Text& all) {
    std::vector<Text> parts;
    if (all.empty()) return parts;
    std::size_t start = 0;
    for (std::size_t end; (end = all.find(typename Text::value_type{0}, start)) != Text::npos;
         start = end + 1)
        parts.push_back(all.substr(start, end - start));
    if (start < all.size()) parts.push_back(all.substr(start));
    return parts;
}

std::vector<std::string> LinuxArguments(std::string_view bytes) {
    return SplitAtNul(std::string(bytes));
}

// The units as Windows would give them to wmain, after the program's name;
// each must come back unchanged from its WTF-8 form.
std::vector<std::string> WindowsArguments(std::string_view bytes) {
    std::wstring units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
    std::vector<std::wstring> wide = SplitAtNul(units);
    wide.insert(wide.begin(), L"tullor-names-cli.exe");
    std::vector<wchar_t*> argv;
    for (std::wstring& argument : wide) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const std::vector<std::string> narrow =
        cli::NarrowArguments(static_cast<int>(wide.size()), argv.data());
    Check(narrow.size() + 1 == wide.size(), "an argument was lost or made up");
    for (std::size_t i = 0; i < narrow.size(); ++i)
        Check(correction::Utf16FromUtf8(narrow[i]) == wide[i + 1], "an argument's units changed");
    return narrow;
}

// The request written out plainly: each option once, then "--", so that no
// path can be taken for an option.
std::vector<std::string> Canonical(const Invocation& invocation) {
    switch (invocation.kind) {
        case Invocation::Kind::Help:
            return {"--help"};
        case Invocation::Kind::Version:
            return {"--version"};
        case Invocation::Kind::Window:
            if (invocation.start.empty()) return {};
            return {"--", invocation.start.string()};
        case Invocation::Kind::Fix: {
            const cli::FixRequest& fix = invocation.fix;
            std::vector<std::string> arguments{"fix"};
            if (fix.options.AutoEncrypt) arguments.emplace_back("--auto-encrypt");
            if (fix.options.AutoFix) arguments.emplace_back("--auto-fix");
            if (fix.options.PromptOnDuplicate) arguments.emplace_back("--prompt");
            if (fix.dryRun) arguments.emplace_back("--dry-run");
            if (fix.keepGoing) arguments.emplace_back("--keep-going");
            if (fix.quiet) arguments.emplace_back("--quiet");
            if (fix.anyName) arguments.emplace_back("--any-name");
            if (fix.text) arguments.emplace_back("--text");
            arguments.emplace_back("--");
            for (const auto& path : fix.paths) arguments.push_back(path.string());
            return arguments;
        }
        case Invocation::Kind::UsageError:
            break;
    }
    Fail("no plain form of a usage error");
}

bool SameRequest(const Invocation& a, const Invocation& b) {
    return a.kind == b.kind && a.start == b.start &&
           a.fix.options.AutoEncrypt == b.fix.options.AutoEncrypt &&
           a.fix.options.AutoFix == b.fix.options.AutoFix &&
           a.fix.options.PromptOnDuplicate == b.fix.options.PromptOnDuplicate &&
           a.fix.dryRun == b.fix.dryRun && a.fix.keepGoing == b.fix.keepGoing &&
           a.fix.quiet == b.fix.quiet && a.fix.anyName == b.fix.anyName &&
           a.fix.text == b.fix.text && a.fix.paths == b.fix.paths && a.problem == b.problem;
}

void CheckReport(const Invocation& invocation) {
    testing_support::FakeConsole console;
    const int status = cli::RunCommand(invocation, console);
    const std::string out = console.out.str();
    const std::string err = console.err.str();
    if (invocation.kind == Invocation::Kind::UsageError) {
        Check(status == 2, "a usage error does not exit with 2");
        Check(out.empty(), "a usage error wrote to standard output");
        Check(!err.empty() && err.back() == '\n', "a usage error's report is not whole lines");
        Check(std::count(err.begin(), err.end(), '\n') == 2,
              "a usage error is not reported on two lines");
        Check(IsSafeForTerminal(err, true),
              "a control character or a broken sequence reached the terminal");
    } else {
        Check(status == 0, "help or version did not succeed");
        Check(!out.empty() && err.empty(), "help or version printed in the wrong place");
    }
}

void CheckInvocation(const std::vector<std::string>& arguments) {
    const Invocation invocation = cli::ParseCommandLine(arguments);
    switch (invocation.kind) {
        case Invocation::Kind::UsageError:
            Check(!invocation.problem.empty(), "a usage error without a problem");
            CheckReport(invocation);
            return;
        case Invocation::Kind::Help:
        case Invocation::Kind::Version:
            CheckReport(invocation);
            break;
        case Invocation::Kind::Fix: {
            const auto& options = invocation.fix.options;
            Check(options.AutoEncrypt + options.AutoFix + options.PromptOnDuplicate <= 1,
                  "fix with options that exclude each other");
            Check(!invocation.fix.paths.empty(), "fix without a path");
            break;
        }
        case Invocation::Kind::Window:
            break;
    }
    Check(SameRequest(cli::ParseCommandLine(Canonical(invocation)), invocation),
          "the request written out plainly reads back differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool windows = (data[0] & 1u) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    RunChecks([&] { CheckInvocation(windows ? WindowsArguments(rest) : LinuxArguments(rest)); });
    return 0;
}
