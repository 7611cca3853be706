/*
 * Runs the work in a forked child, so that the limit and a crash stay there, and brings its result
 * back as text through a pipe. An exception comes back as text too, after "uncaught: ".
 */
#include "MemoryLimit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <exception>
#include <fstream>

namespace testing_support {
namespace {

// The address space this process uses now, in bytes.
rlim_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

std::string RunWithMemoryLimit(std::size_t extraBytes, const std::function<std::string()>& work) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "";
    const pid_t child = ::fork();
    if (child < 0) return "";
    if (child == 0) {
        ::close(pipe[0]);
        const rlimit limit{AddressSpaceInUse() + extraBytes, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &limit);
        std::string result;
        try {
            result = work();
        } catch (const std::exception& error) {
            result = std::string("uncaught: ") + error.what();
        }
        [[maybe_unused]] const auto written = ::write(pipe[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string result;
    char buffer[512];
    // Reads until the child's end closes, and only then waits for the child: a result larger than
    // the pipe holds would block the child's write, and waiting first would hang both.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

}  // namespace testing_support
