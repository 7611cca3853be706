// A fresh folder per test, and plain Win32 helpers to set files up in it.
#pragma once

#include "correction/os/FileSystem.h"
#include "correction/os/win32/Files.h"
#include "correction/os/win32/Paths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scratch {

namespace fs = std::filesystem;
using correction::win32::ExtendedPath;
using correction::win32::Handle;

// Creates `file` or replaces its content. Sharing nothing, it fails while another handle is open
// on the file; the failure ends only this function, and the calling test runs on.
inline void Put(const fs::path& file, std::string_view bytes) {
    const Handle handle(CreateFileW(ExtendedPath(file).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(handle) << "error " << GetLastError();
    DWORD written = 0;
    // The length goes into a DWORD, so `bytes` has to stay below 4 GiB.
    ASSERT_TRUE(
        WriteFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// A file that cannot be opened gives a text in place of its bytes, so the comparison in the test
// fails and prints the error code.
inline std::string Get(const fs::path& file) {
    const Handle handle(CreateFileW(ExtendedPath(file).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle) return "<cannot open: error " + std::to_string(GetLastError()) + ">";
    std::string bytes;
    char chunk[1 << 16];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which is what ends the loop.
    while (ReadFile(handle.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    return bytes;
}

// Every byte of an open file, read through the seam.
inline std::string ReadAll(correction::os::File& file) {
    // Asks for one byte more than the stated size, so a file longer than its identity says would
    // show. For 5 bytes the buffer has 6, ReadAt returns 5 and the string is cut to that.
    std::string bytes(file.Identity().size + 1, '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// The last write time as FILETIME counts it, 100 ns since 1601.
inline std::uint64_t WriteTicks(const correction::os::FileIdentity& identity) {
    // A second has 10,000,000 ticks and a tick 100 ns: 3 s and 500 ns give 30,000,005.
    return static_cast<std::uint64_t>(identity.writeSeconds) * 10'000'000 +
           static_cast<std::uint64_t>(identity.writeNanoseconds) / 100;
}

// The names in a folder, to see that nothing was left behind.
inline std::vector<std::wstring> Entries(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

// Removes a tree by its "\\?\" path, as a path beyond MAX_PATH needs, read-only
// files included.
inline void RemoveTree(const std::wstring& path) {
    // A missing folder is no error: the search fails, the loop is skipped and the last call has
    // nothing to remove. SetUp relies on this.
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following these would lead back into the same folder or its parent. The continue
            // still runs the loop's condition, so the search moves on.
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attribute goes first. `found` keeps the
            // attributes from before, which still tell a folder from a file.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        // Closed before the folder is removed, as an open search would keep it in place.
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// Gives each test its own empty folder and removes it afterwards, whether or not the test passed.
class Folder : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id keep tests running side by side apart. The path is
        // made absolute so that it still holds when a test changes the current directory.
        dir_ = fs::absolute(fs::temp_directory_path() /
                            (std::string("tullor-") + test->test_suite_name() + "-" + test->name() +
                             "-" + std::to_string(GetCurrentProcessId())));
        // An earlier run with the same process id may have left its folder behind.
        RemoveTree(ExtendedPath(dir_));
        fs::create_directories(dir_);
    }
    void TearDown() override { RemoveTree(ExtendedPath(dir_)); }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

}  // namespace scratch
