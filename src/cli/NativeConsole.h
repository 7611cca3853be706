// The process's own standard streams and terminal: NativeConsolePosix.cpp
// or, on Windows, NativeConsoleWin32.cpp (the console, UTF-16 to it).
#pragma once

#include "cli/Console.h"

#ifdef _WIN32
#include <memory>
#endif

namespace cli {

// While it lives, a stop only asks the run to end after the file being
// saved. On POSIX an interrupt (Ctrl-C) or a termination signal asks, and
// Stop() then ends the process by that same signal, so that the caller sees
// the usual status for it. On Windows Ctrl-C and Ctrl-Break ask, and Stop()
// returns 130; closing the console, logging off or shutting down ask, and
// Stop() returns 143.
class NativeConsole final : public Console {
public:
    NativeConsole();
    ~NativeConsole() override;
    NativeConsole(const NativeConsole&) = delete;
    NativeConsole& operator=(const NativeConsole&) = delete;

    std::ostream& Out() override;
    std::ostream& Err() override;
    bool ErrIsTerminal() const override;
    bool OutIsTerminal() const override;
    bool CanAsk() const override;
    std::optional<std::string> Ask(const std::string& question) override;
    bool StopRequested() const override;
    int Stop() override;
    std::chrono::steady_clock::time_point Now() const override;

#ifdef _WIN32
private:
    // The console's streams, written as UTF-16, and its input.
    struct Streams;
    std::unique_ptr<Streams> streams_;
#endif
};

}  // namespace cli
