// The whole correction pass (read, correct every line, write back safely)
// over a large generated data file, against a plain safe copy of the same
// bytes; and the pass over a file of only line endings, the worst case for
// memory (one line per byte). What each run gains in memory from its start
// to its peak is measured once in a child process of its own and shown
// beside the times, relative to the file's size.
//
// The file is generated once into a fresh folder under the system's
// temporary folder and removed at the end. Build in Release or
// RelWithDebInfo with -DTULLOR_BUILD_BENCH=ON and run
// bench/correction/correction_bench from the build folder.

#include "correction/CorrectionPass.h"
#include "correction/SafeSave.h"

#include "BenchFiles.h"

#include <benchmark/benchmark.h>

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
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Die;
using bench::GenerateDataFile;
using bench::GenerateLineEndings;
using bench::SafeCopy;
using bench::WriteAll;

void CopyFile(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Open, then "Go!", as the window does it.
void Pass(const fs::path& file) {
    correction::WorkingFile working = correction::OpenWorkingFile(file);
    correction::RunCorrectionPass(working, correction::CorrectionOptions{}, {});
    benchmark::DoNotOptimize(working.lines->size());
}

// The older way, over a list of strings, for comparison.
void ListPass(const fs::path& file) {
    std::vector<std::string> list = correction::ReadDataFile(file);
    for (std::string& line : list) correction::CorrectNameLineInPlace(line, {}, {});
    correction::WriteDataFile(file, list);
    benchmark::DoNotOptimize(list.data());
}

struct Setup {
    fs::path folder;
    std::map<std::string, std::uint64_t> size;  // of the file each run works on
    std::map<std::string, double> peakBytes;    // gained by each run
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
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

void Report(benchmark::State& state, const std::string& name) {
    const Setup& setup = TheSetup();
    const auto size = setup.size.at(name);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    state.counters["peak_MB"] = setup.peakBytes.at(name) / 1e6;
    state.counters["peak_x_file"] = setup.peakBytes.at(name) / static_cast<double>(size);
}

// Runs `work` over the setup's `fileName` and reports it under `name`.
void Measure(benchmark::State& state, const char* fileName, void (*work)(const fs::path&),
             const std::string& name) {
    const fs::path file = TheSetup().folder / fileName;
    for (auto _ : state) work(file);
    Report(state, name);
}

void BM_CorrectionPass(benchmark::State& state) {
    Measure(state, "pass.dat", Pass, "pass");
}
void BM_ListCorrectionPass(benchmark::State& state) {
    Measure(state, "list.dat", ListPass, "list pass");
}
void BM_PlainSafeCopy(benchmark::State& state) {
    Measure(state, "copy.dat", SafeCopy, "copy");
}
void BM_CorrectionPassOverLineEndings(benchmark::State& state) {
    Measure(state, "endings.dat", Pass, "line endings");
}

BENCHMARK(BM_CorrectionPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ListCorrectionPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PlainSafeCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CorrectionPassOverLineEndings)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// Prints the two figures the targets are about once the runs are done.
class Reporter : public benchmark::ConsoleReporter {
public:
    Reporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Summarise() const {
        const auto pass = times_.find("BM_CorrectionPass");
        const auto copy = times_.find("BM_PlainSafeCopy");
        if (pass != times_.end() && copy != times_.end())
            std::printf("pass / plain copy time: %.2fx (target <= 1.2x)\n",
                        pass->second / copy->second);
        const auto ratio = [](const char* name) {
            const Setup& setup = TheSetup();
            return setup.peakBytes.at(name) / static_cast<double>(setup.size.at(name));
        };
        std::printf("memory gained at the peak of open + pass + save, x the file:\n");
        std::printf(
            "  realistic file: %.2fx (target <= 2x); older list pass: %.2fx; "
            "plain copy: %.2fx\n",
            ratio("pass"), ratio("list pass"), ratio("copy"));
        std::printf("  file of only line endings: %.2fx (target <= 6x)\n", ratio("line endings"));
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    Setup& setup = TheSetup();
    std::string pattern = (fs::temp_directory_path() / "tullor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setup.folder = pattern;
    int result = 0;
    try {
        const fs::path source = setup.folder / "source.dat";
        const std::uint64_t size = GenerateDataFile(source);
        std::printf("generated %s: %.1f MB, %zu lines\n", source.c_str(),
                    static_cast<double>(size) / 1e6, bench::kDataFileLines);
        for (const char* name : {"pass", "list", "copy"})
            CopyFile(source, setup.folder / (std::string(name) + ".dat"));
        fs::remove(source);
        setup.size = {{"pass", size}, {"list pass", size}, {"copy", size}};
        setup.size["line endings"] = GenerateLineEndings(setup.folder / "endings.dat");

        // Measured before any run, while this process is still small.
        setup.peakBytes["pass"] = PeakBytes(Pass, setup.folder / "pass.dat");
        setup.peakBytes["list pass"] = PeakBytes(ListPass, setup.folder / "list.dat");
        setup.peakBytes["copy"] = PeakBytes(SafeCopy, setup.folder / "copy.dat");
        setup.peakBytes["line endings"] = PeakBytes(Pass, setup.folder / "endings.dat");

        Reporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.Summarise();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        result = 1;
    }
    std::error_code ignored;
    fs::remove_all(setup.folder, ignored);
    benchmark::Shutdown();
    return result;
}
