#include "correction/os/win32/Replace.h"

#include "correction/os/win32/Files.h"
#include "correction/os/win32/Messages.h"
#include "correction/os/win32/Paths.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace correction::win32 {

namespace {

// The new file, removed again unless it took the target's place.
class NewFile {
public:
    NewFile(std::wstring path, Handle handle)
        : path_(std::move(path)), handle_(std::move(handle)) {}
    NewFile(NewFile&& other) noexcept
        : path_(std::exchange(other.path_, {})), handle_(std::move(other.handle_)) {}
    NewFile& operator=(NewFile&&) = delete;
    ~NewFile() {
        handle_ = Handle();
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    const std::wstring& path() const { return path_; }
    HANDLE handle() const { return handle_.get(); }
    void Close() { handle_ = Handle(); }
    void Placed() { path_.clear(); }

private:
    std::wstring path_;
    Handle handle_;
};

std::wstring FolderOf(const std::wstring& extendedPath) {
    return extendedPath.substr(0, extendedPath.find_last_of(L'\\') + 1);
}

// A new file beside the target, or nullopt when the folder refuses new files.
std::optional<NewFile> CreateBeside(const std::wstring& target, const std::filesystem::path& name) {
    const std::wstring folder = FolderOf(target);
    const unsigned long process = GetCurrentProcessId();
    for (unsigned attempt = 0;; ++attempt) {
        const std::wstring path = folder + L".tullor-save-" + std::to_wstring(process) + L"-" +
                                  std::to_wstring(GetTickCount64()) + L"-" +
                                  std::to_wstring(attempt) + L".tmp";
        Handle handle(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        if (handle) return NewFile(path, std::move(handle));
        const DWORD code = GetLastError();
        if (code == ERROR_ACCESS_DENIED) return std::nullopt;
        if (code != ERROR_FILE_EXISTS || attempt == 100)
            throw FileError("Cannot create a file beside", name, code);
    }
}

void WriteAll(HANDLE handle, std::string_view bytes, const std::filesystem::path& name) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 24));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr))
            throw FileError("Cannot write the new content of", name, GetLastError());
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(handle))
        throw FileError("Cannot write the new content of", name, GetLastError());
}

// Codes with which the system declines the replace itself; the file is then
// as it was and can still be rewritten in place.
bool DeclinesReplace(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_PARAMETER:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
            return true;
        default:
            return false;
    }
}

}  // namespace

ReplaceResult ReplaceWithNewFile(const std::filesystem::path& target, std::string_view bytes) {
    const std::wstring targetPath = ExtendedPath(target);
    // Asked first, so that a held file costs no write, and because a failed
    // replace may leave files of its own behind (Wine does).
    if (IsHeldByAnotherProgram(target))
        throw FileError("Cannot replace", target, ERROR_SHARING_VIOLATION);
    std::optional<NewFile> file = CreateBeside(targetPath, target);
    if (!file) return {.replaced = false, .whyNot = "its folder takes no new file"};
    WriteAll(file->handle(), bytes, target);
    file->Close();

    if (ReplaceFileW(targetPath.c_str(), file->path().c_str(), nullptr, 0, nullptr, nullptr)) {
        file->Placed();
        return {.replaced = true, .whyNot = {}};
    }
    const DWORD code = GetLastError();
    if (!DeclinesReplace(code) || IsHeldByAnotherProgram(target))
        throw FileError("Cannot replace", target, code);
    return {.replaced = false, .whyNot = SystemMessage(code)};
}

}  // namespace correction::win32
