// What both programs do first: the launcher (main.cpp) and the window
// program (WindowMain.cpp).
#pragma once

#include "cli/CommandLine.h"
#include "cli/NativeConsole.h"

#include <algorithm>
#include <csignal>

inline void IgnoreFileSizeSignal() {
#ifdef SIGXFSZ
    // A write past the file size limit then fails with an error the save
    // cleans up after and reports, instead of killing us in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// The arguments after the program's name.
inline cli::Invocation ParseArguments(int argc, char** argv) {
    return cli::ParseCommandLine({argv + std::min(argc, 1), argv + argc});
}

// Everything but the window, on the process's own terminal.
inline int RunCommand(const cli::Invocation& invocation) {
    cli::NativeConsole console;
    return cli::RunCommand(invocation, console);
}
