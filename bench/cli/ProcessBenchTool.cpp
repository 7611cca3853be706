// The files and the yardsticks of the whole-process benchmark
// (process_bench.py), each task a process of its own so that it pays a
// process's start and end as the program does:
//   generate FILE                      the realistic 100 MB data file
//   generate-small FOLDER COUNT BYTES  COUNT different data files of BYTES
//   safe-copy FILE                     what any safe save of FILE costs at least
//   safe-copy-folder FOLDER            the same for each data file of FOLDER,
//                                      the folder opened once
#include "BenchFiles.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

void SafeCopyFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) bench::Die("open " + folder.string());
    // Listed first, as the program lists a folder, so that the temporary
    // files come and go outside the listing.
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".dat") files.push_back(entry.path());
    for (const fs::path& file : files) bench::SafeCopy(file, fd);
    ::close(fd);
}

int Usage() {
    std::fputs(
        "usage: process_bench_tool generate FILE | generate-small FOLDER COUNT BYTES |\n"
        "       safe-copy FILE | safe-copy-folder FOLDER\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string_view task = argv[1];
    try {
        if (task == "generate" && argc == 3) {
            bench::GenerateDataFile(argv[2]);
        } else if (task == "generate-small" && argc == 5) {
            bench::GenerateSmallFiles(argv[2], std::stoul(argv[3]), std::stoul(argv[4]));
        } else if (task == "safe-copy" && argc == 3) {
            bench::SafeCopy(argv[2]);
        } else if (task == "safe-copy-folder" && argc == 3) {
            SafeCopyFolder(argv[2]);
        } else {
            return Usage();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "process_bench_tool: %s\n", error.what());
        return 1;
    }
    return 0;
}
