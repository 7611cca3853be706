// Timings of the real main window, offscreen, against the core alone:
//
//   window_bench batch [files=10000] [bytes=10240]
//       "Fix Selected" over every file of a folder vs the core pass over the
//       same files (read, correct, write; no window).
//   window_bench open [megabytes=100]
//       "Open" of one large file: time until its first screen is painted and
//       peak memory over the file size; then "Go!" on it vs the core pass.
//   window_bench list [entries=100000] [data=300]
//       Listing a folder of many entries, a few hundred of them data files.
//
// TULLOR_BENCH_DIR picks the folder for the generated files (default: the
// system's temporary folder). Each figure is the best of three runs.

#include "DataLines.h"
#include "correction/CorrectionPass.h"
#include "correction/DataFile.h"
#include "qt/Program.h"
#include "ui/LargeTextView.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <sys/resource.h>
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

class NullView final : public correction::TextView {
public:
    void Clear() override {}
    void Fill(const correction::WorkingList&) override {}
};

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

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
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
    NullView view;
    correction::WorkingList lines = correction::ReadDataFile(file);
    correction::RunCorrectionPass(lines, view, file, [] { return correction::CorrectionOptions{}; },
                                  {});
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

    const double core = BestOfThree([&] {
        for (const auto& path : paths) CorePass(path);
    });
    const double window = BestOfThree([&] { program.click("Button5"); });
    std::printf("batch: %zu files of %zu bytes: core %.2f s, Fix Selected %.2f s, ratio %.2f\n",
                files, bytes, core, window, window / core);
    fs::remove_all(folder);
    return Errors(program);
}

int Open(std::size_t megabytes) {
    const fs::path folder = BenchFolder("tullor-bench-open");
    const fs::path file = folder / "big.dat";
    const double fileMegabytes = [&] {
        const std::string text = DataText(megabytes << 20);
        std::ofstream(file, std::ios::binary) << text;
        return static_cast<double>(text.size()) / (1 << 20);
    }();
    fs::current_path(folder);
    Program program;
    const double before = PeakMegabytes();
    auto* large = program.form1.findChild<ui::LargeTextView*>("LargeMemo1");

    const double firstScreen = Seconds([&] {
        program.dialogs.fileAnswers.push_back(file);
        program.click("Button3");
        large->repaint();
    });
    const double loaded = PeakMegabytes() - before;
    const double window = BestOfThree([&] { program.click("Button1"); });
    const double afterGo = PeakMegabytes() - before;
    const double core = BestOfThree([&] { CorePass(file); });
    std::printf(
        "open: %.0f MB file: first screen after %.2f s (large view %s), memory %.0f MB = %.2fx; "
        "after Go! %.0f MB = %.2fx\n",
        fileMegabytes, firstScreen, large->isVisible() ? "shown" : "NOT shown", loaded,
        loaded / fileMegabytes, afterGo, afterGo / fileMegabytes);
    std::printf("go: core %.2f s, Go! %.2f s, ratio %.2f\n", core, window, window / core);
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
    if (scenario == "list")
        return List(Argument(argc, argv, 2, 100000), Argument(argc, argv, 3, 300));
    std::fputs("usage: window_bench batch|open|list [sizes]\n", stderr);
    return 2;
}
