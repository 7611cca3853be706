// Timings of the real main window, offscreen, against the core alone:
//
//   window_bench batch [files=10000] [bytes=10240]
//       "Fix Selected" over every file of a folder, its progress window
//       included, vs the core pass over the same files (read, correct,
//       write; no window).
//   window_bench open [megabytes=100]
//       "Open" of one large data file: time until its first screen is
//       painted, memory gained from before "Open" to the peak of "Open" and
//       "Go!" over the file size; "Go!" on it vs the core pass.
//   window_bench endings [megabytes=50]
//       The same first screen and memory for a file of only LF bytes, one
//       line per byte: the worst case for memory.
//   window_bench list [entries=100000] [data=300]
//       Listing a folder of many entries, a few hundred of them data files.
//
// TULLOR_BENCH_DIR picks the folder for the generated files (default: the
// system's temporary folder). Each time is the best of three runs, but for
// the first screen, measured once like the memory.

#include "DataLines.h"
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
#include <string>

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

std::string NameLine(int i) {
    static const char* const names[] = {"Jmith, Sohn", "Smith, John", "Brown, Anne", "Tmith, Tam"};
    std::string line = testing_support::NameLine(names[i % 4], 100);
    const std::string number = std::to_string(10000 + i % 90000);
    line.replace(0, 9, number + std::string(9 - number.size(), ' '));
    line.replace(27, 3, std::to_string(100 + i % 900));
    return line;
}

std::string DataText(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 128);
    for (int i = 0; text.size() < bytes; ++i) text.append(NameLine(i)).append("\r\n");
    return text;
}

// The same text written piece by piece, never held whole, so that it does
// not count in the memory figures. Returns its size in megabytes.
double WriteDataText(const fs::path& file, std::size_t bytes) {
    std::ofstream out(file, std::ios::binary);
    std::string piece;
    std::size_t written = 0;
    for (int i = 0; written < bytes; ++i) {
        piece.append(NameLine(i)).append("\r\n");
        if (piece.size() >= (std::size_t{1} << 20) || written + piece.size() >= bytes) {
            out << piece;
            written += piece.size();
            piece.clear();
        }
    }
    return static_cast<double>(written) / (1 << 20);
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

int Batch(std::size_t files, std::size_t bytes) {
    const fs::path folder = BenchFolder("tullor-bench-batch");
    const std::string text = DataText(bytes);
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < files; ++i) {
        paths.push_back(folder / ("file" + std::to_string(i) + ".dat"));
        std::ofstream(paths.back(), std::ios::binary) << text;
    }
    fs::current_path(folder);
    Program program;
    auto* list = program.form1.findChild<QListWidget*>("CheckListBox1");
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Checked);

    // Whether the progress window showed, as the batch lets events in.
    bool progressShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        progressShown = progressShown || program.form1.findChild<QProgressDialog*>() != nullptr;
    });
    watch.start(20);
    // Taken in turns, so that both see the same load on the disk; the
    // processor time beside, which that load does not blur.
    double core = 1e300, window = 1e300, coreCpu = 1e300, windowCpu = 1e300;
    for (int i = 0; i < 3; ++i) {
        const double cpuBefore = CpuSeconds();
        core = std::min(core, Seconds([&] {
                            for (const auto& path : paths) CorePass(path);
                        }));
        const double cpuBetween = CpuSeconds();
        window = std::min(window, Seconds([&] { program.click("Button5"); }));
        coreCpu = std::min(coreCpu, cpuBetween - cpuBefore);
        windowCpu = std::min(windowCpu, CpuSeconds() - cpuBetween);
    }
    std::printf(
        "batch: %zu files of %zu bytes: core %.2f s, Fix Selected %.2f s (progress %s), "
        "ratio %.2f; processor time %.2f s vs %.2f s, ratio %.2f\n",
        files, bytes, core, window, progressShown ? "shown" : "NOT shown", window / core, coreCpu,
        windowCpu, windowCpu / coreCpu);
    fs::remove_all(folder);
    return Errors(program);
}

// What the window gains from before "Open" to the peak of "Open" and the
// "Go!"s, and how long the first screen takes; the file is `fileBytes`
// long. Run once per process: the peak is the process's own.
struct OpenFigures {
    double firstScreen = 0;
    double gainedMegabytes = 0;
    double window = 0;  // the best "Go!"
};

OpenFigures OpenAndGo(Program& program, const fs::path& file, int goes) {
    auto* large = program.form1.findChild<qtui::LargeTextView*>("LargeMemo1");
    const double before = ResidentMegabytes();
    OpenFigures figures;
    figures.firstScreen = Seconds([&] {
        program.dialogs.fileAnswers.push_back(file);
        program.click("Button3");
        large->repaint();
    });
    if (!large->isVisible()) std::fprintf(stderr, "error: the large view is not shown\n");
    figures.window = 1e300;
    for (int i = 0; i < goes; ++i)
        figures.window = std::min(figures.window, Seconds([&] { program.click("Button1"); }));
    figures.gainedMegabytes = PeakMegabytes() - before;
    return figures;
}

void PrintOpen(const char* what, double fileMegabytes, const OpenFigures& figures) {
    std::printf(
        "open: %.0f MB %s: first screen after %.2f s; memory gained to the peak of Open + Go! "
        "%.0f MB = %.2fx the file\n",
        fileMegabytes, what, figures.firstScreen, figures.gainedMegabytes,
        figures.gainedMegabytes / fileMegabytes);
}

int Open(std::size_t megabytes) {
    const fs::path folder = BenchFolder("tullor-bench-open");
    const fs::path file = folder / "big.dat";
    const double fileMegabytes = WriteDataText(file, megabytes << 20);
    fs::current_path(folder);
    Program program;
    const OpenFigures figures = OpenAndGo(program, file, 3);
    // After the window's figures, so that its peak is its own.
    const double core = BestOfThree([&] { CorePass(file); });
    PrintOpen("data file", fileMegabytes, figures);
    std::printf("go: core %.2f s, Go! %.2f s, ratio %.2f\n", core, figures.window,
                figures.window / core);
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
    PrintOpen("of only LF bytes", static_cast<double>(megabytes), OpenAndGo(program, file, 1));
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "batch")
        return Batch(Argument(argc, argv, 2, 10000), Argument(argc, argv, 3, 10240));
    if (scenario == "open") return Open(Argument(argc, argv, 2, 100));
    if (scenario == "endings") return Endings(Argument(argc, argv, 2, 50));
    if (scenario == "list")
        return List(Argument(argc, argv, 2, 100000), Argument(argc, argv, 3, 300));
    std::fputs("usage: window_bench batch|open|endings|list [sizes]\n", stderr);
    return 2;
}
