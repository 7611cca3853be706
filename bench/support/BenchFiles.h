// The files the benchmarks work on, and the plain safe copy they are
// measured against (POSIX).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

inline constexpr std::size_t kDataFileLines = 1'000'000;

// Throws std::runtime_error with `what` and errno's text.
[[noreturn]] void Die(const std::string& what);

void WriteAll(int fd, const char* data, std::size_t size);

// Mostly name lines of 90-120 bytes with the name at column 10 and a number
// in columns 28-30; every 40th line a heading, every 25th a short line.
// About 100 MB with CR LF endings, as the program itself writes them.
// Returns its size.
std::uint64_t GenerateDataFile(const std::filesystem::path& path);

// 50 MB of LF bytes: 50 million empty lines. Returns its size.
std::uint64_t GenerateLineEndings(const std::filesystem::path& path);

// What any safe save costs at least: read it whole, write a temporary file
// beside it, sync it and rename it over the original.
void SafeCopy(const std::filesystem::path& file);

}  // namespace bench
