// The files and the yardstick of the whole-process benchmark
// (process_bench.py): "generate FILE" writes the realistic 100 MB data file,
// "safe-copy FILE" does what any safe save costs at least, as a process of
// its own so that it pays a process's start and end as the program does.
#include "BenchFiles.h"

#include <cstdio>
#include <exception>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: process_bench_tool generate|safe-copy FILE\n");
        return 2;
    }
    const std::string_view task = argv[1];
    try {
        if (task == "generate") {
            bench::GenerateDataFile(argv[2]);
        } else if (task == "safe-copy") {
            bench::SafeCopy(argv[2]);
        } else {
            std::fprintf(stderr, "process_bench_tool: unknown task %s\n", argv[1]);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "process_bench_tool: %s\n", error.what());
        return 1;
    }
    return 0;
}
