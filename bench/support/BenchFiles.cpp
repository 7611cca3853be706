/*
 * Generates repeatable test files, copies them safely as a yardstick, and times competing pieces
 * of work against each other. The generators write through a shared full-write loop, and the small
 * files are cut from one big generated file. The timing loop calls each contender's untimed
 * preparation, then its timed run, and stores the seconds by contender and round; the statistics
 * reduce those lists to a median with its range, or to ratios paired by round. Failed system calls
 * become exceptions carrying errno's text.
 */
#include "BenchFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace bench {

namespace fs = std::filesystem;

void Die(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A write may take only part of the data, so the loop moves on by what was taken; an interrupted
// call is repeated. A size of zero writes nothing.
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

std::uint64_t GenerateDataFile(const fs::path& path) {
    static const char* const lastNames[] = {"Smith", "Jones",  "Taylor",  "Brown",  "Wilson",
                                            "Evans", "Thomas", "Roberts", "Walker", "Tmith"};
    static const char* const firstNames[] = {"John", "Mary", "Sam",    "Anne",  "Peter",
                                             "Tam",  "Joan", "Robert", "Ellen", "William"};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("create " + path.string());
    std::string chunk;
    std::uint64_t total = 0;
    // The fixed seed gives the same bytes on every run, which keeps runs comparable. The
    // arithmetic wraps at 32 bits, and the shift drops the low bits, which repeat soonest in such
    // a generator.
    std::uint32_t random = 12345;
    auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 8;
    };
    char field[64];
    for (std::size_t i = 0; i < kDataFileLines; ++i) {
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
                // Nine digits and the longest name, "Roberts, William", make 25 characters, so
                // padding to 27 cuts nothing and puts the number in columns 28-30.
                line.resize(27, ' ');
                std::snprintf(field, sizeof field, "%03u", next() % 1000);
                line += field;
            }
            // Between 90 and 120. For 100, nine fields of 8 take the line from 30 to 102
            // characters, and the resize below cuts it to 100.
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
    // The rest that never filled a whole chunk.
    WriteAll(fd, chunk.data(), chunk.size());
    total += chunk.size();
    if (::close(fd) != 0) Die("close " + path.string());
    return total;
}

std::uint64_t GenerateLineEndings(const fs::path& path) {
    constexpr std::size_t kSize = 50'000'000;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Die("create " + path.string());
    const std::string chunk(1'000'000, '\n');
    // The size must stay a multiple of the chunk, here 50 chunks, or the file would be longer than
    // the size returned.
    for (std::size_t done = 0; done < kSize; done += chunk.size())
        WriteAll(fd, chunk.data(), chunk.size());
    if (::close(fd) != 0) Die("close " + path.string());
    return kSize;
}

void GenerateSmallFiles(const fs::path& folder, std::size_t count, std::size_t bytes) {
    const fs::path source = folder / "source.tmp";
    GenerateDataFile(source);
    std::string text;
    {
        std::ifstream in(source, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(source);
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Searching from `bytes` onwards makes each piece end with a whole line and be slightly
        // longer than asked: for 10240, at least 10241 bytes.
        std::size_t end = text.find('\n', from + bytes);
        // Too little text is left, so the tail is dropped and cutting restarts at the beginning.
        // If even the whole text has no line end that far in, no file of this size can be cut.
        if (end == std::string::npos) {
            from = 0;
            end = text.find('\n', bytes);
            if (end == std::string::npos) throw std::runtime_error("small files asked too big");
        }
        std::ofstream(folder / (std::to_string(i) + ".dat"), std::ios::binary)
            .write(text.data() + from, static_cast<std::streamsize>(end + 1 - from));
        from = end + 1;
    }
}

// The caller keeps ownership of `folder`, so one descriptor can serve many files.
void SafeCopy(const fs::path& file, int folder) {
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Die("open " + file.string());
    struct stat info {};
    if (::fstat(in, &info) != 0) Die("stat " + file.string());
    const auto size = static_cast<std::size_t>(info.st_size);
    const auto bytes = std::make_unique_for_overwrite<char[]>(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t count = ::read(in, bytes.get() + done, size - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) Die("read " + file.string());
        done += static_cast<std::size_t>(count);
    }
    ::close(in);

    // The temporary file lies in the same folder because a rename cannot cross file systems.
    // mkostemp writes the name it chose into this string, which the rename then uses.
    std::string temporary = file.string() + ".XXXXXX";
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) Die("mkostemp");
    WriteAll(out, bytes.get(), size);
    // Synced before the rename, so that after a crash the file's name cannot lead to data that
    // never reached the disk.
    if (::fsync(out) != 0) Die("fsync");
    if (::close(out) != 0) Die("close");
    if (::rename(temporary.c_str(), file.c_str()) != 0) Die("rename");
    if (::fsync(folder) != 0) Die("fsync folder");
}

void SafeCopy(const fs::path& file) {
    // A bare file name has an empty parent path, which cannot be opened.
    const fs::path parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) Die("open " + parent.string());
    SafeCopy(file, folder);
    ::close(folder);
}

void PutBack(const fs::path& source, const fs::path& target) {
    if (!fs::is_directory(source)) {
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        return;
    }
    // Removed whole, so that files a previous run added do not survive.
    fs::remove_all(target);
    fs::create_directory(target);
    for (const fs::directory_entry& entry : fs::directory_iterator(source))
        fs::copy_file(entry.path(), target / entry.path().filename());
}

namespace {

// `scratch` must not be empty: a read of zero bytes returns 0 and would end the loop at once.
void ReadThrough(const fs::path& file, std::vector<char>& scratch) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Die("open " + file.string());
    while (::read(fd, scratch.data(), scratch.size()) > 0) {
    }
    ::close(fd);
}

}  // namespace

void Settle(const fs::path& target) {
    ::sync();
    std::vector<char> scratch(std::size_t{1} << 20);
    if (!fs::is_directory(target)) {
        ReadThrough(target, scratch);
        return;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(target))
        ReadThrough(entry.path(), scratch);
}

double LoadAverage() {
    double load = 0;
    if (::getloadavg(&load, 1) != 1) Die("getloadavg");
    return load;
}

Turns TakeTurns(const std::vector<Contender>& contenders, int rounds) {
    Turns turns;
    turns.seconds.resize(contenders.size());
    for (int round = 0; round < rounds; ++round) {
        turns.loads.push_back(LoadAverage());
        for (std::size_t k = 0; k < contenders.size(); ++k) {
            // With three contenders, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Results are
            // filed under i, not k, so each list stays with its contender.
            const std::size_t i = (static_cast<std::size_t>(round) + k) % contenders.size();
            contenders[i].prepare();
            const auto start = std::chrono::steady_clock::now();
            contenders[i].run();
            turns.seconds[i].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    return turns;
}

// Taken by value because sorting reorders it. An even count averages the middle two: 1, 2, 4, 9
// gives 3. No values give all zeros.
Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
    return ratios;
}

}  // namespace bench
