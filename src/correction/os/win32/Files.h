// Opening, reading, writing and describing data files through Win32.
#pragma once

#include "correction/os/FileSystem.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace correction::win32 {

// A 64-bit number the system gives as two halves.
constexpr std::uint64_t Join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

inline constexpr std::uint64_t kTicksPerSecond = 10'000'000;  // FILETIME counts 100 ns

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
    HANDLE release() { return std::exchange(handle_, nullptr); }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_ = nullptr;
};

struct FileFacts {
    // Volume serial number, file index, size, last write and change time
    // (FILETIME, 100 ns since 1601, given as seconds and nanoseconds).
    os::FileIdentity identity;
    DWORD links = 0;  // names of the file (hard links)
};

// GetFileInformationByHandle of an open file. Throws a Failure naming `file`.
FileFacts InspectFile(HANDLE handle, const std::filesystem::path& file);

// An open disk file; its errors name the file it was opened as.
class OpenFile final : public os::File {
public:
    OpenFile(Handle handle, std::filesystem::path name)
        : handle_(std::move(handle)), name_(std::move(name)) {}

    HANDLE handle() const { return handle_.get(); }
    FileFacts Facts() { return InspectFile(handle_.get(), name_); }

    os::FileIdentity Identity() override { return Facts().identity; }
    std::uint64_t LinkCount() override { return Facts().links; }
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size) override;
    void WriteAt(std::uint64_t offset, std::string_view bytes) override;
    void Truncate(std::uint64_t size) override;
    void Reserve(std::uint64_t size) override;
    void Sync() override;
    void SetWriteTime(const os::FileIdentity& identity) override;
    void Close() override;
    // No mark is kept: it would need an alternate data stream, which Wine
    // does not have, so the recovery copy beside the file is the guard.
    bool WriteMark(std::string_view) override { return false; }
    std::optional<std::string> ReadMark() override { return std::nullopt; }
    void RemoveMark() override {}

private:
    Handle handle_;
    std::filesystem::path name_;
};

// A name as it is itself, its last part not followed: its attributes, and
// whether it is a link (a symbolic link or a junction). Other reparse
// points, such as deduplicated or cloud files, are the file itself. Empty
// when nothing has that name. Throws a Failure naming `file` when the
// system cannot tell.
struct NameFacts {
    DWORD attributes = 0;
    bool link = false;
};
std::optional<NameFacts> LookAt(const std::filesystem::path& file);

// Where `path` really leads, every link on the way followed, as the system
// resolves it, in PlainPath's form; empty when it cannot be opened or told.
// Under Wine the only way to tell a Linux symbolic link, which Windows
// programs are shown as a plain file.
std::optional<std::filesystem::path> FinalPath(const std::filesystem::path& path);

// The identity of the file a name leads to, its last part not followed;
// empty when nothing has that name.
std::optional<os::FileIdentity> IdentityOfName(const std::filesystem::path& file);

// Opens an existing data file and makes sure it is a disk file before anyone
// reads from it: a device name (COM1.dat, NUL.dat, AUX.dat, CON.dat ...), a
// pipe or a console is refused, as is a folder, without a single read (a
// read on COM1 waits for ever). With DoNotFollow a symbolic link is refused.
//
// Read shares only reading with others, so a file another program has open
// for writing is "in use by another program". ReadWrite refuses the
// read-only attribute, tested as an attribute (an administrator, or root
// under Wine, may open a read-only file for writing all the same), and a
// name holding U+FFFD (see HasUnmappableName), whose save would write another
// file; it shares reading, writing and deletion, as the replace of the file
// by name needs, so a holder that shares less keeps it out ("in use").
// Throws a Failure naming `file`.
std::unique_ptr<OpenFile> OpenDataFile(const std::filesystem::path& file, os::Access access,
                                       os::Links links);

// Refuses a name holding U+FFFD with a clear error: see HasUnmappableName.
void RequireWritableName(const std::filesystem::path& file);

}  // namespace correction::win32
