// Files for the tests: a fresh folder, and bytes in and out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

std::string ReadBytes(const std::filesystem::path& path);
// Creates or replaces the file; throws when it cannot be written.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

// Gives this test process a mount table of its own (Linux, as root), so
// that what the test mounts goes with the process however it ends, killed
// too: a mount left behind would be read by every later save on the
// machine. Returns whether it could.
bool MountsGoWithThisProcess();

// A fresh folder in the system's temporary folder, removed with everything
// in it however the test ends.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) const;
    std::string Read(const std::filesystem::path& name) const;

private:
    std::filesystem::path path_;
};

// Makes `folder` the current directory while it lives.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& folder);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// A temporary folder that is also the current directory while it lives,
// as the program finds its first data folder.
class DataFolder : public TempFolder {
public:
    DataFolder() : current_(path()) {}

private:
    CurrentDirectory current_;
};

}  // namespace testing_support
