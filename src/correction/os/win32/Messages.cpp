/*
 * Turns Win32 error codes into text and into Failures. FileError asks MeansHeld whether the code
 * means the file is in use; where the code alone cannot tell, that probes the file with
 * IsHeldByAnotherProgram.
 */
#include "correction/os/win32/Messages.h"

#include "correction/Encoding.h"
#include "correction/os/win32/Files.h"
#include "correction/os/win32/Paths.h"

namespace correction::win32 {

std::string SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // For a code the system has no text for, length is 0 and the result is the number alone, such
    // as "(error 5)".
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    const std::string number = "(error " + std::to_string(code) + ")";
    return text.empty() ? number : Utf8FromUtf16(text, UnpairedSurrogate::Replaced) + " " + number;
}

bool IsHeldByAnotherProgram(const std::filesystem::path& file) {
    if (file.empty()) return false;
    // The probe shares everything itself, so a sharing violation can only come from another open
    // handle that does not share deletion. Backup semantics let it open a folder too.
    const Handle probe(CreateFileW(ExtendedPath(file).c_str(), DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return !probe && GetLastError() == ERROR_SHARING_VIOLATION;
}

namespace {

bool MeansHeld(DWORD code, const std::filesystem::path& file) {
    switch (code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return true;
        // The probe looks at the file as it is now: if the holder has closed it since the error,
        // the failure becomes Refused.
        case ERROR_ACCESS_DENIED:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
            return IsHeldByAnotherProgram(file);
        default:
            return false;
    }
}

}  // namespace

Failure FileError(Step step, const std::filesystem::path& file, DWORD code) {
    if (!MeansHeld(code, file)) return Failure::Refused(step, file, code);
    Failure held(FailureKind::InUse, file);
    held.step = step;
    held.code = code;
    return held;
}

}  // namespace correction::win32
