// tullor-names: the commands run here, without the toolkit; a window is
// the window program's (WindowMain.cpp), started in this process's place
// with the same arguments. Qt's libraries take longer to load than a small
// file takes to fix, so that the commands never load them.
#include "app/Start.h"
#include "behaviour/FrontEnd.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Where the window program may be, from the folder this program was started
// from: where the install puts it, then beside it, as in a build folder.
std::vector<std::filesystem::path> WindowProgramPlaces() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = self.parent_path();
    return {folder / TULLOR_WINDOW_PROGRAM, folder / "tullor-names-window"};
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreFileSizeSignal();
    const cli::Invocation invocation = ParseArguments(argc, argv);
    if (invocation.kind != cli::Invocation::Kind::Window) return RunCommand(invocation);
    int error = ENOENT;
    for (const std::filesystem::path& place : WindowProgramPlaces()) {
        ::execv(place.c_str(), argv);
        error = errno;
        if (error != ENOENT) break;
    }
    std::fprintf(stderr, "%s could not start: its window program cannot be run: %s\n",
                 behaviour::kApplicationTitle, std::strerror(error));
    return EXIT_FAILURE;
}
