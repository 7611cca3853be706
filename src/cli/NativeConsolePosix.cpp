#include "cli/NativeConsole.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>

namespace cli {
namespace {

// A hangup is a stop too: a remote shell that drops must not kill a save
// half-way.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_stopSignal = 0;
struct sigaction g_previous[std::size(kStopSignals)];

extern "C" void OnStopSignal(int signal) {
    g_stopSignal = signal;
}

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kStopSignals) sigaddset(&set, signal);
    return set;
}

// Blocks the stop signals while it lives, so that a check of the flag and
// the wait after it cannot miss one; Unblocked() is the mask to wait with.
class StopSignalsBlocked {
public:
    StopSignalsBlocked() {
        const sigset_t set = StopSignalSet();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~StopSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;
    const sigset_t* Unblocked() const { return &previous_; }

private:
    sigset_t previous_;
};

}  // namespace

NativeConsole::NativeConsole() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes of the saves go on; only the terminal question,
    // which waits with ppoll, is woken.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], nullptr, &g_previous[i]);
        // Ignored when we were started (nohup, a background job) stays so.
        if (g_previous[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
    }
}

NativeConsole::~NativeConsole() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &g_previous[i], nullptr);
}

std::ostream& NativeConsole::Out() {
    return std::cout;
}

std::ostream& NativeConsole::Err() {
    return std::cerr;
}

// Asked once a run: the streams a run was started with stay what they are.
bool NativeConsole::ErrIsTerminal() const {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

bool NativeConsole::OutIsTerminal() const {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

bool NativeConsole::CanAsk() const {
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> NativeConsole::Ask(const std::string& question) {
    std::cout << std::flush;
    std::cerr << question << std::flush;
    std::string typed;
    const StopSignalsBlocked blocked;
    for (;;) {
        if (g_stopSignal != 0) {
            std::cerr << '\n';
            return std::nullopt;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::ppoll(&input, 1, nullptr, blocked.Unblocked()) < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        if (byte == '\n') return typed;
        typed += byte;
    }
}

bool NativeConsole::StopRequested() const {
    return g_stopSignal != 0;
}

int NativeConsole::Stop() {
    const int signal = g_stopSignal;
    std::cout << std::flush;
    std::cerr << std::flush;
    std::signal(signal, SIG_DFL);
    const sigset_t set = StopSignalSet();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    return 128 + signal;  // only if the default action did not end the process
}

std::chrono::steady_clock::time_point NativeConsole::Now() const {
    return std::chrono::steady_clock::now();
}

}  // namespace cli
