/*
 * Reads and writes whole files for tests as raw bytes, and ties folders, the current directory and
 * mounts to the life of an object or the process. TempFolder joins a name to its own path and goes
 * through ReadBytes and WriteBytes. Constructors throw when setup fails; destructors drop errors,
 * so cleanup cannot end a test.
 */
#include "Files.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

namespace testing_support {

std::string ReadBytes(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) throw std::runtime_error("cannot write " + path.string());
}

// The order matters: if unshare fails, && keeps mount from changing the shared table.
bool MountsGoWithThisProcess() {
#ifdef __linux__
    // Private, so that our mounts are not passed back to the table we came
    // from.
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
#else
    return false;
#endif
}

TempFolder::TempFolder() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // create_directory says false when the name is taken: try another one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = base / ("tullor-test-" + std::to_string(random()));
        // A refusal such as a missing permission throws here at once, without further attempts.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// std::filesystem removes names that are not UTF-8 too.
TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::Write(const std::filesystem::path& name,
                                        std::string_view bytes) const {
    const auto file = path_ / name;
    WriteBytes(file, bytes);
    return file;
}

std::string TempFolder::Read(const std::filesystem::path& name) const {
    return ReadBytes(path_ / name);
}

// previous_ is set before the change; if the change throws, there is nothing to put back.
CurrentDirectory::CurrentDirectory(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

// In DataFolder this member goes before the TempFolder base, so the folder is no longer current
// when it is removed.
CurrentDirectory::~CurrentDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace testing_support
