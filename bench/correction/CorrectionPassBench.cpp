// The whole correction pass (read, correct every line, write back safely)
// over a large generated data file, against a plain safe copy of the same
// bytes. Peak memory of each is measured once in a child process of its own
// and shown beside the times.
//
// The file is generated once into a fresh folder under the system's
// temporary folder and removed at the end. Build in Release or
// RelWithDebInfo with -DTULLOR_BUILD_BENCH=ON and run
// bench/correction/correction_bench from the build folder.

#include "correction/CorrectionPass.h"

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

constexpr std::size_t kLines = 1'000'000;

[[noreturn]] void Die(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            Die("write");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Mostly name lines of 90-120 bytes with the name at column 10 and a number
// in columns 28-30; every 40th line a heading, every 25th a short line.
// About 100 MB with CR LF endings, as the program itself writes them.
std::uint64_t GenerateDataFile(const fs::path& path) {
    static const char* const lastNames[] = {"Smith", "Jones",  "Taylor",  "Brown",  "Wilson",
                                            "Evans", "Thomas", "Roberts", "Walker", "Tmith"};
    static const char* const firstNames[] = {"John", "Mary", "Sam",    "Anne",  "Peter",
                                             "Tam",  "Joan", "Robert", "Ellen", "William"};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("create " + path.string());
    std::string chunk;
    std::uint64_t total = 0;
    std::uint32_t random = 12345;
    auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 8;
    };
    char field[64];
    for (std::size_t i = 0; i < kLines; ++i) {
        std::string line;
        if (i % 25 == 24) {
            line = "000000000 short line " + std::to_string(i);
        } else {
            std::snprintf(field, sizeof field, "%09zu", i);
            line = field;
            if (i % 40 == 0) {
                line += "Name, First       ";
                line.resize(27, ' ');
                line += (i % 80 == 0) ? " AB" : "Inn";
            } else {
                line += lastNames[next() % 10];
                line += ", ";
                line += firstNames[next() % 10];
                line.resize(27, ' ');
                std::snprintf(field, sizeof field, "%03u", next() % 1000);
                line += field;
            }
            const std::size_t length = 90 + next() % 31;
            while (line.size() < length) {
                std::snprintf(field, sizeof field, " %07u", next() % 10'000'000);
                line += field;
            }
            line.resize(length);
        }
        chunk += line;
        chunk += "\r\n";
        if (chunk.size() >= (1u << 20)) {
            WriteAll(fd, chunk.data(), chunk.size());
            total += chunk.size();
            chunk.clear();
        }
    }
    WriteAll(fd, chunk.data(), chunk.size());
    total += chunk.size();
    if (::close(fd) != 0) Die("close " + path.string());
    return total;
}

void CopyFile(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

class NullView : public correction::TextView {
public:
    void Clear() override {}
    void Fill(const correction::WorkingList&) override {}
};

void Pass(const fs::path& file) {
    correction::WorkingList list = correction::ReadDataFile(file);
    NullView view;
    correction::RunCorrectionPass(list, view, file, [] { return correction::CorrectionOptions{}; },
                                  {});
    benchmark::DoNotOptimize(list.data());
}

// What any safe save costs at least: read it whole, write a temporary file
// beside it, sync it and rename it over the original.
void SafeCopy(const fs::path& file) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Die("open " + file.string());
    struct stat info {};
    if (::fstat(in, &info) != 0) Die("stat " + file.string());
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(in, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) Die("read " + file.string());
        done += static_cast<std::size_t>(count);
    }
    ::close(in);

    std::string temporary = file.string() + ".XXXXXX";
    const int out = ::mkstemp(temporary.data());
    if (out < 0) Die("mkstemp");
    WriteAll(out, bytes.data(), bytes.size());
    if (::fsync(out) != 0) Die("fsync");
    if (::close(out) != 0) Die("close");
    if (::rename(temporary.c_str(), file.c_str()) != 0) Die("rename");
}

struct Setup {
    fs::path folder;
    fs::path source;
    std::uint64_t size = 0;
    std::map<std::string, double> peakBytes;  // by benchmark name
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Peak resident memory of `work` run once in a child of its own, so that
// nothing the benchmark process did before or after counts.
double PeakBytes(void (*work)(const fs::path&), const fs::path& file) {
    const pid_t child = ::fork();
    if (child < 0) Die("fork");
    if (child == 0) {
        try {
            work(file);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) Die("wait4");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("memory measurement failed");
    return static_cast<double>(usage.ru_maxrss) * 1024.0;  // ru_maxrss is in KiB
}

void Report(benchmark::State& state, const std::string& name) {
    const Setup& setup = TheSetup();
    const double size = static_cast<double>(setup.size);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(setup.size));
    state.counters["file_MB"] = size / 1e6;
    state.counters["peak_MB"] = setup.peakBytes.at(name) / 1e6;
    state.counters["peak_x_file"] = setup.peakBytes.at(name) / size;
}

void BM_CorrectionPass(benchmark::State& state) {
    const fs::path file = TheSetup().folder / "pass.dat";
    for (auto _ : state) Pass(file);
    Report(state, "pass");
}

void BM_PlainSafeCopy(benchmark::State& state) {
    const fs::path file = TheSetup().folder / "copy.dat";
    for (auto _ : state) SafeCopy(file);
    Report(state, "copy");
}

BENCHMARK(BM_CorrectionPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PlainSafeCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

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
        const Setup& setup = TheSetup();
        if (pass != times_.end() && copy != times_.end())
            std::printf("pass / plain copy time: %.2fx (target <= 1.5x)\n",
                        pass->second / copy->second);
        std::printf("pass peak memory: %.2fx the file (target <= 2.5x); plain copy: %.2fx\n",
                    setup.peakBytes.at("pass") / static_cast<double>(setup.size),
                    setup.peakBytes.at("copy") / static_cast<double>(setup.size));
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
        setup.source = setup.folder / "source.dat";
        setup.size = GenerateDataFile(setup.source);
        std::printf("generated %s: %.1f MB, %zu lines\n", setup.source.c_str(),
                    static_cast<double>(setup.size) / 1e6, kLines);
        CopyFile(setup.source, setup.folder / "pass.dat");
        CopyFile(setup.source, setup.folder / "copy.dat");
        fs::remove(setup.source);

        // Measured before any run, while this process is still small.
        setup.peakBytes["pass"] = PeakBytes(Pass, setup.folder / "pass.dat");
        setup.peakBytes["copy"] = PeakBytes(SafeCopy, setup.folder / "copy.dat");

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
