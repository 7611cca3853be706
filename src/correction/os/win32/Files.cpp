#include "correction/os/win32/Files.h"

#include "correction/os/win32/Messages.h"
#include "correction/os/win32/Paths.h"

#include <utility>

namespace correction::win32 {

namespace {

constexpr std::uint64_t Join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

[[noreturn]] void Refuse(const std::filesystem::path& file, const char* why) {
    throw Win32Error(Quoted(file) + why, ERROR_INVALID_FUNCTION);
}

}  // namespace

FileFacts InspectFile(HANDLE handle, const std::filesystem::path& file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info))
        throw FileError("Cannot examine", file, GetLastError());
    return {.identity = {.volumeSerial = info.dwVolumeSerialNumber,
                         .fileIndex = Join(info.nFileIndexHigh, info.nFileIndexLow),
                         .size = Join(info.nFileSizeHigh, info.nFileSizeLow),
                         .lastWriteTime = Join(info.ftLastWriteTime.dwHighDateTime,
                                               info.ftLastWriteTime.dwLowDateTime)},
            .links = info.nNumberOfLinks,
            .attributes = info.dwFileAttributes};
}

Handle OpenDataFileForReading(const std::filesystem::path& file) {
    const std::wstring path = ExtendedPath(file);
    if (IsDevicePath(path)) Refuse(file, " is a device, not a data file");
    // Backup semantics let a folder open, so that it is told apart from a
    // file we may not read.
    Handle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle) throw FileError("Cannot open", file, GetLastError());
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) Refuse(file, " is not a file on a disk");
    if (InspectFile(handle.get(), file).attributes & FILE_ATTRIBUTE_DIRECTORY)
        Refuse(file, " is a folder, not a data file");
    return handle;
}

std::string ReadToEnd(HANDLE handle, const std::filesystem::path& file) {
    std::string bytes;
    constexpr DWORD kChunk = 1 << 20;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + kChunk);
        DWORD got = 0;
        if (!ReadFile(handle, bytes.data() + used, kChunk, &got, nullptr))
            throw FileError("Cannot read", file, GetLastError());
        bytes.resize(used + got);
        if (got == 0) return bytes;
    }
}

bool HasReadOnlyAttribute(const std::filesystem::path& file) {
    const DWORD attributes = GetFileAttributesW(ExtendedPath(file).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw FileError("Cannot examine", file, GetLastError());
    return attributes & FILE_ATTRIBUTE_READONLY;
}

}  // namespace correction::win32
