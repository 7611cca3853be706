// The files the benchmarks work on, the plain safe copy they are measured
// against, and the way every comparison is taken: in turns (POSIX).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::size_t kDataFileLines = 1'000'000;

// Throws std::runtime_error with `what` and errno's text.
[[noreturn]] void Die(const std::string& what);

void WriteAll(int fd, const char* data, std::size_t size);

// Mostly name lines of 90-120 bytes with the name at column 10 and a number
// in columns 28-30, from ten last and ten first names; every 40th line a
// heading, every 25th a short line. About 100 MB with CR LF endings, as the
// program itself writes them. Returns its size.
std::uint64_t GenerateDataFile(const std::filesystem::path& path);

// `count` files of about `bytes` each in `folder`, "0.dat" on, cut in turn
// from such a file at line ends (over again from its start when it runs
// out, after about 100 MB).
void GenerateSmallFiles(const std::filesystem::path& folder, std::size_t count, std::size_t bytes);

// 50 MB of LF bytes: 50 million empty lines. Returns its size.
std::uint64_t GenerateLineEndings(const std::filesystem::path& path);

// What any safe save costs at least, and nothing more: read the file whole
// into a buffer that is not cleared first, write a temporary file beside it,
// sync it, rename it over the original and sync the folder, given open as
// `folder` (an O_RDONLY descriptor of the file's folder).
void SafeCopy(const std::filesystem::path& file, int folder);
// The same, opening and closing the folder itself.
void SafeCopy(const std::filesystem::path& file);

// Makes `target` what `source` is: a copy of the file, or a folder holding
// copies of the folder's files and nothing else.
void PutBack(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes everything to the disk, then reads `target` (a file, or each file
// of a folder) through once, so that each contender starts with it cached
// and nothing waiting to be written.
void Settle(const std::filesystem::path& target);

// The 1-minute load average.
double LoadAverage();

struct Contender {
    std::string name;
    std::function<void()> prepare;  // untimed, before each run (e.g. restore and Settle)
    std::function<void()> run;      // timed
};

// Seconds of each run of each contender, in the contenders' order.
struct Turns {
    std::vector<std::vector<double>> seconds;
    std::vector<double> loads;  // the load average before each round
};

// Runs every contender once a round for `rounds` rounds, the order turned by
// one each round so that none always follows the same one.
Turns TakeTurns(const std::vector<Contender>& contenders, int rounds);

struct Spread {
    double median = 0, low = 0, high = 0;
};
Spread SpreadOf(std::vector<double> values);

// a[i] / b[i], round by round.
std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace bench
