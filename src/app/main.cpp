// tullor-names: the commands run here, without the toolkit; a window is
// the window program's (WindowMain.cpp), run as a child with the same
// arguments while this process waits for it and ends as it ends. Qt's
// libraries take longer to load than a small file takes to fix, so that the
// commands never load them; the program a user started stays the one that
// runs, so what watches it (a desktop, a service manager, a script that
// waits for it or stops it) keeps seeing it.
#include "app/Start.h"
#include "behaviour/FrontEnd.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

// Where the window program may be, from the folder this program was started
// from: where the install puts it, then beside it, as in a build folder.
std::vector<std::filesystem::path> WindowProgramPlaces() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = self.parent_path();
    return {(folder / TULLOR_WINDOW_PROGRAM).lexically_normal(), folder / "tullor-names-window"};
}

// A window program is run only when it and the two folders above it are
// root's or this user's: a copy of this program in a shared folder such as
// /tmp would otherwise run what another user put at ../libexec beside it.
// Why a place is refused; nothing when it may be run.
std::optional<std::string> RefusalOf(const std::filesystem::path& place) {
    std::filesystem::path part = place;
    for (int level = 0; level < 3 && !part.empty(); ++level, part = part.parent_path()) {
        struct stat facts {};
        if (::lstat(part.c_str(), &facts) != 0) return std::string(std::strerror(errno));
        if (facts.st_uid != 0 && facts.st_uid != ::geteuid())
            return (level == 0 ? std::string("it") : part.string()) + " belongs to another user";
        if (part == part.parent_path()) break;
    }
    return std::nullopt;
}

volatile sig_atomic_t windowProcess = 0;

// A signal meant for the program (a stop from a desktop or a script) is the
// window's to act on; a terminal's Ctrl-C reaches both, and the window's
// reply decides.
void PassOn(int signal) {
    if (windowProcess > 0) ::kill(static_cast<pid_t>(windowProcess), signal);
}

constexpr int kPassedOnSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

sigset_t PassedOnSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kPassedOnSignals) sigaddset(&set, signal);
    return set;
}

void PassSignalsOn() {
    struct sigaction action {};
    action.sa_handler = PassOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kPassedOnSignals) ::sigaction(signal, &action, nullptr);
}

// Ends this process as the window ended: with its exit status, or killed by
// the same signal.
[[noreturn]] void EndAs(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_FAILURE);
}

// Starts the window program at `place` with the passed-on signals at their
// defaults and the mask this process had; 0 or the reason it could not.
int Spawn(const std::filesystem::path& place, char** argv, const sigset_t& mask, pid_t& child) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const sigset_t defaults = PassedOnSignals();
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int error = ::posix_spawn(&child, place.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    return error;
}

int RunWindow(char** argv) {
    // Held back until the child is known, so that none sent meanwhile is lost.
    const sigset_t passed = PassedOnSignals();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &passed, &before);
    PassSignalsOn();
    // Why the first place failed, unless a later one was there and failed.
    std::string failure;
    for (const std::filesystem::path& place : WindowProgramPlaces()) {
        const bool there = ::access(place.c_str(), F_OK) == 0;
        std::optional<std::string> refusal =
            there ? RefusalOf(place) : std::optional<std::string>(std::strerror(ENOENT));
        pid_t child = 0;
        if (!refusal) {
            if (const int error = Spawn(place, argv, before, child); error != 0)
                refusal = std::strerror(error);
        }
        if (!refusal) {
            windowProcess = child;
            ::sigprocmask(SIG_SETMASK, &before, nullptr);
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            EndAs(status);
        }
        if (failure.empty() || there) failure = place.string() + ": " + *refusal;
        if (there) break;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    std::fprintf(stderr, "%s could not start: its window program cannot be run: %s\n",
                 behaviour::kApplicationTitle, failure.empty() ? "none found" : failure.c_str());
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    const cli::Invocation invocation = ParseArguments(argc, argv);
    if (invocation.kind != cli::Invocation::Kind::Window) return RunCommand(invocation);
    return RunWindow(argv);
}
