/*
 * Builds the benchmarks' input files and performs the safe copy that they are timed against,
 * directly on POSIX descriptors. Both generators gather bytes in memory and pass them on in blocks
 * of about a megabyte, so a large file is never held whole, while the copy does hold its file
 * whole. Failed system calls end in an exception carrying errno's text.
 */
#include "BenchFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace fs = std::filesystem;

// Reads errno, so call it straight after the failed call, before anything else can change it.
void Die(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A write may take fewer bytes than asked, so the loop moves on by what was taken; a size of 0
// writes nothing.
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
    // The fixed seed gives the same file on every run. Unsigned overflow wraps, and the shift
    // drops the low bits, which repeat soonest in such a generator.
    std::uint32_t random = 12345;
    auto next = [&random] {
        random = random * 1103515245u + 12345u;
        return random >> 8;
    };
    char field[64];
    for (std::size_t i = 0; i < kDataFileLines; ++i) {
        std::string line;
        // Never meets the heading case below: these indices end in 4 or 9, multiples of 40 in 0.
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
                // Only ever pads: the longest name, "Roberts, William", ends at byte 25.
                line.resize(27, ' ');
                std::snprintf(field, sizeof field, "%03u", next() % 1000);
                line += field;
            }
            const std::size_t length = 90 + next() % 31;
            while (line.size() < length) {
                std::snprintf(field, sizeof field, " %07u", next() % 10'000'000);
                line += field;
            }
            // Groups of 8 bytes overshoot: from 30 bytes, eight of them reach 94, cut here to a
            // length of 90.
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
    // Writes what remained below the threshold.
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
    // The chunk must divide kSize evenly, or the size returned would be wrong.
    for (std::size_t done = 0; done < kSize; done += chunk.size())
        WriteAll(fd, chunk.data(), chunk.size());
    if (::close(fd) != 0) Die("close " + path.string());
    return kSize;
}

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
        // A read of 0 means the file ended before the size fstat gave.
        if (count <= 0) Die("read " + file.string());
        done += static_cast<std::size_t>(count);
    }
    ::close(in);

    // Beside the original, so that the rename stays within one file system; mkstemp fills in the
    // name in place.
    std::string temporary = file.string() + ".XXXXXX";
    const int out = ::mkstemp(temporary.data());
    if (out < 0) Die("mkstemp");
    WriteAll(out, bytes.data(), bytes.size());
    // Synced before the rename, so that the original's name never stands for bytes not yet on
    // disk.
    if (::fsync(out) != 0) Die("fsync");
    if (::close(out) != 0) Die("close");
    if (::rename(temporary.c_str(), file.c_str()) != 0) Die("rename");
}

}  // namespace bench
