// The whole correction pass (read, correct every line, write back safely)
// over a large generated data file, against a plain safe copy of the same
// bytes, taken in turns; and the pass over a file of only line endings, the
// worst case for memory (one line per byte). Before every run the file is
// put back as generated, everything is synced and the file read through
// once, the same for each. What each run gains in memory from its start to
// its peak is measured once in a child process of its own, relative to the
// file's size.
//
// The file is generated into a fresh folder under TULLOR_BENCH_DIR (default
// the system's temporary folder) and removed at the end. Build in Release
// or RelWithDebInfo with -DTULLOR_BUILD_BENCH=ON and run
// bench/correction/correction_bench [rounds=9] from the build folder.

#include "correction/CorrectionPass.h"
#include "correction/SafeSave.h"

#include "BenchFiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Die;
using bench::GenerateDataFile;
using bench::GenerateLineEndings;
using bench::SafeCopy;
using bench::WriteAll;

// Open, then "Go!", as the window does it.
void Pass(const fs::path& file) {
    correction::WorkingFile working = correction::OpenWorkingFile(file);
    correction::RunCorrectionPass(working, correction::CorrectionOptions{}, {});
}

// The older way, over a list of strings, for comparison.
void ListPass(const fs::path& file) {
    std::vector<std::string> list = correction::ReadDataFile(file);
    for (std::string& line : list) correction::CorrectNameLineInPlace(line, {}, {});
    correction::WriteDataFile(file, list);
}

// SafeCopy opening the folder itself, as one function to point at.
void PlainSafeCopy(const fs::path& file) {
    SafeCopy(file);
}

std::uint64_t ResidentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0, resident = 0;
    if (statm == nullptr || std::fscanf(statm, "%llu %llu", &pages, &resident) != 2) Die("statm");
    std::fclose(statm);
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// What `work`, run once in a child of its own, gains in resident memory from
// its start to its peak, so that nothing the benchmark process did before or
// after counts.
double PeakBytes(void (*work)(const fs::path&), const fs::path& file) {
    int pipe[2];
    if (::pipe(pipe) != 0) Die("pipe");
    const pid_t child = ::fork();
    if (child < 0) Die("fork");
    if (child == 0) {
        try {
            const std::uint64_t start = ResidentBytes();
            work(file);
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            const double gained =
                static_cast<double>(usage.ru_maxrss) * 1024.0 - static_cast<double>(start);
            WriteAll(pipe[1], reinterpret_cast<const char*>(&gained), sizeof gained);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    double gained = 0;
    const ssize_t got = ::read(pipe[0], &gained, sizeof gained);
    ::close(pipe[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) Die("waitpid");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != sizeof gained)
        throw std::runtime_error("memory measurement failed");
    return gained;
}

// One thing measured: what it does to its own copy of a source file.
struct Work {
    const char* name;
    void (*work)(const fs::path&);
    fs::path source;
    fs::path file;
};

bench::Contender ContenderFor(const Work& work) {
    return {work.name,
            [&work] {
                bench::PutBack(work.source, work.file);
                bench::Settle(work.file);
            },
            [&work] { work.work(work.file); }};
}

void PrintRatio(const char* what, const std::vector<double>& ratios, const char* target) {
    const bench::Spread ratio = bench::SpreadOf(ratios);
    std::printf("%s, per round: median %.2fx (%.2f-%.2f)%s\n", what, ratio.median, ratio.low,
                ratio.high, target);
}

int Run(const fs::path& folder, int rounds) {
    const fs::path source = folder / "source.dat";
    const fs::path endings = folder / "endings-source.dat";
    GenerateDataFile(source);
    GenerateLineEndings(endings);
    const std::vector<Work> works = {
        {"correction pass", Pass, source, folder / "pass.dat"},
        {"older list pass", ListPass, source, folder / "list.dat"},
        {"plain safe copy", PlainSafeCopy, source, folder / "copy.dat"},
        {"pass, line endings", Pass, endings, folder / "endings.dat"}};
    // Memory first, while this process is still small.
    std::vector<double> peaks;
    for (const Work& work : works) {
        ContenderFor(work).prepare();
        peaks.push_back(PeakBytes(work.work, work.file));
    }
    std::vector<bench::Contender> contenders;
    for (const Work& work : works) contenders.push_back(ContenderFor(work));
    const bench::Turns turns = bench::TakeTurns(contenders, rounds);

    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::printf(
        "%s, %u processors, %d rounds in turns, the order turned each round; load %.2f-%.2f\n",
        date, std::thread::hardware_concurrency(), rounds, bench::SpreadOf(turns.loads).low,
        bench::SpreadOf(turns.loads).high);
    for (std::size_t i = 0; i < works.size(); ++i) {
        const bench::Spread time = bench::SpreadOf(turns.seconds[i]);
        const auto size = static_cast<double>(fs::file_size(works[i].source));
        std::printf(
            "%-20s %6.1f MB: %.3f s (%.3f-%.3f); memory gained at the peak %4.0f MB = %.2fx\n",
            works[i].name, size / 1e6, time.median, time.low, time.high, peaks[i] / 1e6,
            peaks[i] / size);
    }
    PrintRatio("pass / plain safe copy", bench::Ratios(turns.seconds[0], turns.seconds[2]),
               " (target <= 1.2x; memory target <= 2x)");
    PrintRatio("older list pass / plain safe copy",
               bench::Ratios(turns.seconds[1], turns.seconds[2]), "");
    std::printf("memory target for the line endings: <= 6x\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    if (argc > 2 || rounds < 1) {
        std::fputs("usage: correction_bench [rounds]\n", stderr);
        return 2;
    }
    const char* base = std::getenv("TULLOR_BENCH_DIR");
    std::string pattern =
        (fs::path(base ? base : fs::temp_directory_path().c_str()) / "tullor-bench-XXXXXX")
            .string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    int result = 1;
    try {
        result = Run(pattern, rounds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return result;
}
