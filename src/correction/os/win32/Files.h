// Opening, reading and describing data files through Win32.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace correction::win32 {

// Owns a kernel handle and closes it. Empty (false) for a failed open, so
// `Handle h(CreateFileW(...)); if (!h) ... GetLastError()` reads naturally.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Handle() {
        if (handle_) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_ = nullptr;
};

// Which file, and which state of it: equal identities mean the same file
// (volume and file index), still with the same size and last write time.
struct FileIdentity {
    DWORD volumeSerial = 0;
    std::uint64_t fileIndex = 0;
    std::uint64_t size = 0;
    std::uint64_t lastWriteTime = 0;  // FILETIME, 100 ns since 1601

    bool operator==(const FileIdentity&) const = default;
};

struct FileFacts {
    FileIdentity identity;
    DWORD links = 0;       // names of the file (hard links)
    DWORD attributes = 0;  // FILE_ATTRIBUTE_*
};

// GetFileInformationByHandle of an open file. Throws Win32Error naming `file`.
FileFacts InspectFile(HANDLE handle, const std::filesystem::path& file);

// Opens an existing data file for reading, sharing only reading with others,
// and makes sure it is a disk file before anyone reads from it: a device name
// (COM1.dat, NUL.dat, AUX.dat, CON.dat ...), a pipe or a console is refused,
// as is a folder, without a single read (a read on COM1 waits for ever).
// Throws Win32Error with a message naming `file`; a file that another
// program has open for writing, or without sharing reading, is "in use by
// another program".
Handle OpenDataFileForReading(const std::filesystem::path& file);

// Reads from the current position to the end. Throws Win32Error naming
// `file`.
std::string ReadToEnd(HANDLE handle, const std::filesystem::path& file);

// The read-only attribute, tested as an attribute: an administrator (or root
// under Wine) may open a read-only file for writing all the same, so a failed
// open cannot be the test. Throws Win32Error naming `file`.
bool HasReadOnlyAttribute(const std::filesystem::path& file);

}  // namespace correction::win32
