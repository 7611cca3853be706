#include "correction/os/win32/Files.h"

#include "correction/os/Names.h"
#include "correction/os/win32/Messages.h"
#include "correction/os/win32/Paths.h"

#include <algorithm>
#include <utility>

namespace correction::win32 {

namespace {

using os::Quoted;

[[noreturn]] void Refuse(const std::filesystem::path& file, const char* why) {
    throw Win32Error(Quoted(file) + why, ERROR_INVALID_FUNCTION);
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

bool IsLink(DWORD attributes, DWORD tag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag);
}

// The attributes and reparse tag of an open file.
NameFacts FactsOf(HANDLE handle, const std::filesystem::path& file) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        throw FileError("Cannot examine", file, GetLastError());
    return {.attributes = info.FileAttributes,
            .link = IsLink(info.FileAttributes, info.ReparseTag)};
}

void RequireOpenable(const NameFacts& name, const std::filesystem::path& file, os::Access access,
                     os::Links links) {
    if (links == os::Links::DoNotFollow && name.link)
        Refuse(file, " has become a symbolic link since it was opened");
    if (name.attributes & FILE_ATTRIBUTE_DIRECTORY) Refuse(file, " is a folder, not a data file");
    if (access == os::Access::ReadWrite && (name.attributes & FILE_ATTRIBUTE_READONLY))
        Refuse(file, " is read-only");
}

// Wine checks a read's buffer page by page, reading each and then writing
// it: a page never used yet then faults twice, once for each, which costs
// about a tenth of the time of reading a large file. A page written first
// faults once, as on Windows, where this costs nothing more.
void TouchPages(char* buffer, std::size_t size) {
    constexpr std::size_t kPageSize = 4096;
    for (std::size_t at = 0; at < size; at += kPageSize) buffer[at] = 0;
    if (size > 0) buffer[size - 1] = 0;  // the last page, where the buffer starts within one
}

}  // namespace

FileFacts InspectFile(HANDLE handle, const std::filesystem::path& file) {
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
        throw FileError("Cannot examine", file, GetLastError());
    const std::uint64_t written =
        Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    const auto changed = static_cast<std::uint64_t>(times.ChangeTime.QuadPart);
    return {
        .identity = {.volume = info.dwVolumeSerialNumber,
                     .file = Join(info.nFileIndexHigh, info.nFileIndexLow),
                     .size = Join(info.nFileSizeHigh, info.nFileSizeLow),
                     .writeSeconds = static_cast<std::int64_t>(written / kTicksPerSecond),
                     .writeNanoseconds = static_cast<std::int64_t>(written % kTicksPerSecond * 100),
                     .changeSeconds = static_cast<std::int64_t>(changed / kTicksPerSecond),
                     .changeNanoseconds =
                         static_cast<std::int64_t>(changed % kTicksPerSecond * 100)},
        .links = info.nNumberOfLinks};
}

std::size_t OpenFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at = At(offset + done);
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 24));
        TouchPages(into + done, wanted);
        if (!ReadFile(handle_.get(), into + done, wanted, &got, &at)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) break;
            throw FileError("Cannot read", name_, code);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

void OpenFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        OVERLAPPED at = At(offset);
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 24));
        if (!WriteFile(handle_.get(), bytes.data(), chunk, &written, &at))
            throw FileError("Cannot write", name_, GetLastError());
        bytes.remove_prefix(written);
        offset += written;
    }
}

void OpenFile::Truncate(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(handle_.get(), FileEndOfFileInfo, &end, sizeof end))
        throw FileError("Cannot write", name_, GetLastError());
}

void OpenFile::Reserve(std::uint64_t size) {
    // The allocation size claims the room without moving the end of the file.
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (size <= Facts().identity.size ||
        SetFileInformationByHandle(handle_.get(), FileAllocationInfo, &room, sizeof room))
        return;
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_PARAMETER ||
        code == ERROR_INVALID_FUNCTION || code == ERROR_CALL_NOT_IMPLEMENTED)
        return;
    throw FileError("Cannot write", name_, code);
}

void OpenFile::Sync() {
    if (!FlushFileBuffers(handle_.get())) throw FileError("Cannot write", name_, GetLastError());
    // The write time is set to what it is, as a time set on a handle is not
    // moved again when the handle closes: the identity taken after a save
    // must be the one the file keeps, or the next save would see a change.
    FILETIME written;
    if (!GetFileTime(handle_.get(), nullptr, nullptr, &written) ||
        !SetFileTime(handle_.get(), nullptr, nullptr, &written))
        throw FileError("Cannot write", name_, GetLastError());
}

void OpenFile::SetWriteTime(const os::FileIdentity& identity) {
    const auto ticks = static_cast<std::uint64_t>(identity.writeSeconds) * kTicksPerSecond +
                       static_cast<std::uint64_t>(identity.writeNanoseconds) / 100;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    if (!SetFileTime(handle_.get(), nullptr, nullptr, &time))
        throw FileError("Cannot write", name_, GetLastError());
}

void OpenFile::Close() {
    if (!CloseHandle(handle_.release())) throw FileError("Cannot write", name_, GetLastError());
}

std::unique_ptr<OpenFile> OpenDataFile(const std::filesystem::path& file, os::Access access,
                                       os::Links links) {
    const std::wstring path = ExtendedPath(file);
    if (IsDevicePath(path)) Refuse(file, " is a device, not a data file");
    if (access == os::Access::ReadWrite) RequireWritableName(file);
    // Looked at by name first, so that a folder or a read-only file is told
    // as such rather than by a failed open.
    const std::optional<NameFacts> name = LookAt(file);
    if (!name) throw FileError("Cannot open", file, ERROR_FILE_NOT_FOUND);
    RequireOpenable(*name, file, access, links);
    const bool writing = access == os::Access::ReadWrite;
    const DWORD rights = writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD share =
        writing ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
    // Backup semantics let a folder open, so that one swapped in since the
    // look is told apart from a file we may not read.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (links == os::Links::DoNotFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    Handle handle(CreateFileW(path.c_str(), rights, share, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!handle) throw FileError(writing ? "Cannot write" : "Cannot open", file, GetLastError());
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) Refuse(file, " is not a file on a disk");
    // Checked again on the open file: the name may lead elsewhere by now.
    RequireOpenable(FactsOf(handle.get(), file), file, access, links);
    return std::make_unique<OpenFile>(std::move(handle), file);
}

std::optional<std::filesystem::path> FinalPath(const std::filesystem::path& path) {
    const Handle file(CreateFileW(ExtendedPath(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    std::wstring resolved(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file.get(), resolved.data(), static_cast<DWORD>(resolved.size()), VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < resolved.size()) {
            resolved.resize(length);
            return PlainPath(resolved);
        }
        resolved.resize(length);
    }
}

std::optional<os::FileIdentity> IdentityOfName(const std::filesystem::path& file) {
    const Handle handle(
        CreateFileW(ExtendedPath(file).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
        throw FileError("Cannot examine", file, code);
    }
    return InspectFile(handle.get(), file).identity;
}

std::optional<NameFacts> LookAt(const std::filesystem::path& file) {
    const std::wstring path = ExtendedPath(file);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
        throw FileError("Cannot examine", file, code);
    }
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return NameFacts{.attributes = data.dwFileAttributes};
    // Only the reparse tag tells a link from a file stored another way.
    const Handle handle(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle) throw FileError("Cannot examine", file, GetLastError());
    return FactsOf(handle.get(), file);
}

void RequireWritableName(const std::filesystem::path& file) {
    if (HasUnmappableName(file))
        Refuse(file,
               " cannot be saved: its name holds characters that Windows cannot spell (it was "
               "not valid text where it came from), so a save would write another file. Rename "
               "it, then open it again.");
}

}  // namespace correction::win32
