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

// The name in messages and help: on Windows the console program's, which
// is not the window's.
#ifdef _WIN32
inline constexpr const char* kProgramName = "tullor-names-cli";
#else
inline constexpr const char* kProgramName = "tullor-names";
#endif

// What "fix" was asked to do.
struct FixRequest {
    correction::CorrectionOptions options;  // at most one on
    bool dryRun = false;
    bool keepGoing = false;
    bool quiet = false;                        // errors only
    bool anyName = false;                      // a named file need not be called *.dat
    bool text = false;                         // such a file is fixed even if it looks binary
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

// Reads the arguments after the program's name. --help (-h; /? on Windows)
// or --version (-V) anywhere before "--" wins, the first one seen; short
// options may be grouped ("-nq"). Never throws for bad input: that is a
// UsageError.
Invocation ParseCommandLine(const std::vector<std::string>& arguments);

// Carries out everything but Kind::Window and returns the exit status: 0
// when all went well, 1 when a file failed or no data file was found, 2 for
// a usage error.
int RunCommand(const Invocation& invocation, Console& console);

}  // namespace cli
