// Timings of the real main window against the core alone, on the display
// it is given (window_bench.py gives it a virtual X display; with no
// display at all it runs offscreen, and says so):
//
//   window_bench batch [files=10000] [bytes=10240]
//       "Fix Selected" over every file of a folder, its progress window
//       included, vs the core pass over the same files (read, correct,
//       write; no window), in turns, the files put back before each run.
//   window_bench open [rounds=5]
//       "Open" of the realistic 100 MB data file: time from the click until
//       the end of its first screen's painting, memory gained from before
//       "Open" to the peak of "Open" and one "Go!" over the file size; then
//       "Go!" on it vs the core pass on a copy of it, in turns.
//   window_bench endings [megabytes=50]
//       The same first screen and memory for a file of only LF bytes, one
//       line per byte: the worst case for memory.
//   window_bench list [entries=100000] [data=300]
//       Listing a folder of many entries, a few hundred of them data files.
//
// Every comparison runs its two in turns, the order turned each round, each
// after a sync with its files read through once, and gives the median and
// range of the per-round ratios, with the load. TULLOR_BENCH_DIR picks the
// folder for the generated files (default: the system's temporary folder).
// The first screen and the memory are measured once a process.

#include "BenchFiles.h"
#include "correction/CorrectionPass.h"
#include "correction/DataFile.h"
#include "qt/Program.h"
#include "ui/LargeTextView.h"

#include <QApplication>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double BestOfThree(const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) best = std::min(best, Seconds(work));
    return best;
}

// The processor time this process has used, in user and system mode.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The most this process has held at once.
double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// What this process holds now.
double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

fs::path BenchFolder(const char* name) {
    const char* base = std::getenv("TULLOR_BENCH_DIR");
    const fs::path folder = fs::path(base ? base : fs::temp_directory_path().c_str()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

using testing_support::Program;

// The number of error boxes, each printed.
int Errors(const Program& program) {
    for (const QString& error : program.dialogs.errors)
        std::fprintf(stderr, "error: %s\n", qPrintable(error));
    return static_cast<int>(program.dialogs.errors.size());
}

void CorePass(const fs::path& file) {
    correction::WorkingFile working = correction::OpenWorkingFile(file);
    correction::RunCorrectionPass(working, {}, {});
}

void PrintRatio(const char* what, const bench::Turns& turns, std::size_t of, std::size_t to) {
    const bench::Spread ratio =
        bench::SpreadOf(bench::Ratios(turns.seconds[of], turns.seconds[to]));
    const bench::Spread loads = bench::SpreadOf(turns.loads);
    std::printf("%s, per round: median %.2fx (%.2f-%.2f), %zu rounds, load %.2f-%.2f\n", what,
                ratio.median, ratio.low, ratio.high, turns.loads.size(), loads.low, loads.high);
}

void PrintTimes(const char* what, const std::vector<double>& seconds) {
    const bench::Spread time = bench::SpreadOf(seconds);
    std::printf("  %s %.3f s (%.3f-%.3f)\n", what, time.median, time.low, time.high);
}

int Batch(std::size_t files, std::size_t bytes) {
    const fs::path folder = BenchFolder("tullor-bench-batch");
    const fs::path source = folder / "source", windowFiles = folder / "window",
                   coreFiles = folder / "core";
    fs::create_directory(source);
    bench::GenerateSmallFiles(source, files, bytes);
    bench::PutBack(source, windowFiles);
    fs::current_path(windowFiles);
    Program program;
    auto* list = program.form1.findChild<QListWidget*>("CheckListBox1");

    // Whether the progress window showed, as the batch lets events in.
    bool progressShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        progressShown = progressShown || program.form1.findChild<QProgressDialog*>() != nullptr;
    });
    watch.start(20);
    // The processor time beside, which the load on the disk does not blur.
    std::vector<double> coreCpu, windowCpu;
    // Listed once: each pass makes a temporary file beside its own.
    std::vector<fs::path> coreList;
    for (const auto& entry : fs::directory_iterator(source))
        coreList.push_back(coreFiles / entry.path().filename());
    const bench::Contender core{"core",
                                [&] {
                                    bench::PutBack(source, coreFiles);
                                    bench::Settle(coreFiles);
                                },
                                [&] {
                                    const double before = CpuSeconds();
                                    for (const auto& file : coreList) CorePass(file);
                                    coreCpu.push_back(CpuSeconds() - before);
                                }};
    // The window's files are put back in place, as the window lists them.
    const bench::Contender window{"Fix Selected",
                                  [&] {
                                      for (const auto& entry : fs::directory_iterator(source))
                                          fs::copy_file(entry.path(),
                                                        windowFiles / entry.path().filename(),
                                                        fs::copy_options::overwrite_existing);
                                      bench::Settle(windowFiles);
                                      for (int i = 0; i < list->count(); ++i)
                                          list->item(i)->setCheckState(Qt::Checked);
                                  },
                                  [&] {
                                      const double before = CpuSeconds();
                                      program.click("Button5");
                                      windowCpu.push_back(CpuSeconds() - before);
                                  }};
    const bench::Turns turns = bench::TakeTurns({window, core}, 3);
    std::printf("batch: %zu files of %zu bytes (progress %s)\n", files, bytes,
                progressShown ? "shown" : "NOT shown");
    PrintTimes("core pass", turns.seconds[1]);
    PrintTimes("Fix Selected", turns.seconds[0]);
    PrintRatio("Fix Selected / core pass", turns, 0, 1);
    const bench::Spread cpu = bench::SpreadOf(bench::Ratios(windowCpu, coreCpu));
    std::printf("  processor time, Fix Selected / core pass: median %.2fx (%.2f-%.2f)\n",
                cpu.median, cpu.low, cpu.high);
    fs::current_path(folder);
    fs::remove_all(folder);
    return Errors(program);
}

// When the view has finished its first painting of a file since Start():
// the end of the event that painted it, the screen flushed.
class FirstPaint final : public QObject {
public:
    explicit FirstPaint(qtui::LargeTextView& view) : view_(view) {
        view.viewport()->installEventFilter(this);
    }
    void Start() { painted_.reset(); }
    // Seconds from `start` to the end of the painting, waiting for it.
    double After(Clock::time_point start) {
        if (!QTest::qWaitFor([this] { return painted_.has_value(); }, 10'000))
            std::fprintf(stderr, "error: the view never painted the file\n");
        return std::chrono::duration<double>(painted_.value_or(start) - start).count();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && view_.Lines() && !painted_ && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                painted_ = Clock::now();
                pending_ = false;
            });
        }
        return false;
    }

private:
    qtui::LargeTextView& view_;
    std::optional<Clock::time_point> painted_;
    bool pending_ = false;
};

// What the window gains from before "Open" to the peak of "Open" and one
// "Go!", and how long the first screen takes. Run once per process: the
// peak is the process's own.
struct OpenFigures {
    double firstScreen = 0;
    double gainedMegabytes = 0;
};

OpenFigures OpenAndGo(Program& program, const fs::path& file) {
    auto* large = program.form1.findChild<qtui::LargeTextView*>("LargeMemo1");
    FirstPaint paint(*large);
    bench::Settle(file);
    const double before = ResidentMegabytes();
    OpenFigures figures;
    paint.Start();
    const auto start = Clock::now();
    program.dialogs.fileAnswers.push_back(file);
    program.click("Button3");
    figures.firstScreen = paint.After(start);
    if (!large->isVisible()) std::fprintf(stderr, "error: the large view is not shown\n");
    program.click("Button1");
    figures.gainedMegabytes = PeakMegabytes() - before;
    return figures;
}

void PrintOpen(const char* what, double fileMegabytes, const OpenFigures& figures) {
    std::printf(
        "open: %.0f MB %s: first screen painted after %.3f s (load %.2f); memory gained to the "
        "peak of Open + Go! %.0f MB = %.2fx the file\n",
        fileMegabytes, what, figures.firstScreen, bench::LoadAverage(), figures.gainedMegabytes,
        figures.gainedMegabytes / fileMegabytes);
}

double Megabytes(const fs::path& file) {
    return static_cast<double>(fs::file_size(file)) / (1 << 20);
}

int Open(int rounds) {
    const fs::path folder = BenchFolder("tullor-bench-open");
    const fs::path file = folder / "big.dat", coreFile = folder / "core.dat";
    bench::GenerateDataFile(file);
    bench::PutBack(file, coreFile);
    fs::current_path(folder);
    Program program;
    PrintOpen("realistic data file", Megabytes(file), OpenAndGo(program, file));
    // After the window's figures, so that its peak is its own. A "Go!"
    // toggles the names it swaps, so each run has as much to do; the core
    // works on its own copy, which toggles the same.
    const bench::Contender go{"Go!", [&] { bench::Settle(file); },
                              [&] { program.click("Button1"); }};
    const bench::Contender core{"core", [&] { bench::Settle(coreFile); },
                                [&] { CorePass(coreFile); }};
    const bench::Turns turns = bench::TakeTurns({go, core}, rounds);
    std::printf("go:\n");
    PrintTimes("core pass", turns.seconds[1]);
    PrintTimes("Go!", turns.seconds[0]);
    PrintRatio("Go! / core pass", turns, 0, 1);
    fs::remove_all(folder);
    return Errors(program);
}

int Endings(std::size_t megabytes) {
    const fs::path folder = BenchFolder("tullor-bench-endings");
    const fs::path file = folder / "endings.dat";
    {
        std::ofstream out(file, std::ios::binary);
        const std::string chunk(std::size_t{1} << 20, '\n');
        for (std::size_t i = 0; i < megabytes; ++i) out << chunk;
    }
    fs::current_path(folder);
    Program program;
    PrintOpen("of only LF bytes", static_cast<double>(megabytes), OpenAndGo(program, file));
    fs::remove_all(folder);
    return Errors(program);
}

int List(std::size_t entries, std::size_t dataFiles) {
    const fs::path folder = BenchFolder("tullor-bench-list");
    for (std::size_t i = 0; i < entries; ++i) {
        const bool data = i % (entries / dataFiles) == 0;
        std::ofstream(folder / ("entry" + std::to_string(i) + (data ? ".dat" : ".txt")));
    }
    Program program;
    const double listing = BestOfThree([&] {
        program.dialogs.folderAnswers.push_back(folder);
        program.click("Button2");
    });
    const int listed = program.form1.findChild<QListWidget*>("CheckListBox1")->count();
    std::printf("list: %zu entries, %d listed: Change Dir %.3f s\n", entries, listed, listing);
    fs::remove_all(folder);
    return Errors(program);
}

std::size_t Argument(int argc, char** argv, int index, std::size_t fallback) {
    return argc > index ? std::stoul(argv[index]) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::printf("on the %s platform\n", qPrintable(QApplication::platformName()));
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "batch")
        return Batch(Argument(argc, argv, 2, 10000), Argument(argc, argv, 3, 10240));
    if (scenario == "open") return Open(static_cast<int>(Argument(argc, argv, 2, 5)));
    if (scenario == "endings") return Endings(Argument(argc, argv, 2, 50));
    if (scenario == "list")
        return List(Argument(argc, argv, 2, 100000), Argument(argc, argv, 3, 300));
    std::fputs("usage: window_bench batch|open|endings|list [sizes]\n", stderr);
    return 2;
}
