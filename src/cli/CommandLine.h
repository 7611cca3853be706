// The program's command line: with no argument, or with one FILE or
// FOLDER, it starts the window; "fix" corrects files without one; --help and
// --version print and end. Everything but the window runs here, before any
// toolkit is touched, so none of it needs a display.
#pragma once

#include "cli/Console.h"
#include "correction/NameLine.h"

#include <filesystem>
#include <string>
#include <vector>

namespace cli {

inline constexpr const char* kProgramName = "tullor-names";

// What "fix" was asked to do.
struct FixRequest {
    correction::CorrectionOptions options;  // at most one on
    bool dryRun = false;
    bool keepGoing = false;
    std::vector<std::filesystem::path> paths;  // files and folders, as given
};

struct Invocation {
    enum class Kind { Window, Help, Version, Fix, UsageError };
    Kind kind = Kind::Window;
    // Window: the FILE or FOLDER to start with; empty for neither.
    std::filesystem::path start;
    FixRequest fix;
    std::string problem;  // UsageError: what is wrong, one line
};

// Reads the arguments after the program's name. Never throws for bad input:
// that is a UsageError.
Invocation ParseCommandLine(const std::vector<std::string>& arguments);

// Carries out everything but Kind::Window and returns the exit status: 0
// when all went well, 1 when a file failed, 2 for a usage error.
int RunCommand(const Invocation& invocation, Console& console);

}  // namespace cli
