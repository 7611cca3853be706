// The process's own standard streams and terminal.
#pragma once

#include "cli/Console.h"

namespace cli {

// While it lives, an interrupt (Ctrl-C) or a termination signal only asks
// for a stop; Stop() then ends the process by that same signal, so that the
// caller sees the usual status for it.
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
};

}  // namespace cli
