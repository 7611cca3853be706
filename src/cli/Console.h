// What the command line needs of its surroundings: the two output streams,
// whether they are terminals, a question typed on the terminal, a stop
// asked for by a signal, and the time. Tests stand in for all of it.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace cli {

class Console {
public:
    virtual ~Console() = default;

    virtual std::ostream& Out() = 0;
    virtual std::ostream& Err() = 0;
    // Whether standard error is a terminal: only then is progress shown.
    virtual bool ErrIsTerminal() const = 0;
    // Whether standard output is a terminal, which the progress line would
    // then share.
    virtual bool OutIsTerminal() const = 0;
    // Whether a question can be typed in: standard input is a terminal.
    virtual bool CanAsk() const = 0;
    // Shows `question` on the terminal and returns the line typed, without
    // its ending; nothing at the end of input or once a stop was asked for.
    virtual std::optional<std::string> Ask(const std::string& question) = 0;
    // Whether an interrupt or a termination signal asked the program to stop.
    virtual bool StopRequested() const = 0;
    // Ends the program the way the stop request would have ended it; the
    // status to exit with when the console cannot.
    virtual int Stop() = 0;
    virtual std::chrono::steady_clock::time_point Now() const = 0;
};

}  // namespace cli
