/*
 * Converts paths between the form users write and the "\\?\" form handed to the system.
 * ExtendedPath checks the names, has FullPathName make the path absolute, then adds the prefix;
 * PlainPath takes it off again. The last two functions only test a path's text.
 */
#include "correction/os/win32/Paths.h"

#include "correction/os/win32/Messages.h"

#include <windows.h>

namespace correction::win32 {

namespace {

constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kSharePrefix = L"\\\\";

std::wstring FullPathName(const std::filesystem::path& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) throw FileError(Step::UsePath, path, GetLastError());
        // On success the length leaves out the terminator, so it is below the buffer's size. A
        // 300-character result first returns 301, the buffer grows to that, and the second call
        // returns 300.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size needed, its terminator included
    }
}

// Normalising drops a trailing dot or space from each part of a path, so
// "a.dat." would lead to "a.dat", another file: such a name is refused.
void RequireNameKeptByNormalising(const std::filesystem::path& path) {
    for (const std::filesystem::path& part : path.relative_path()) {
        const std::wstring& name = part.native();
        // These end in a dot too, but normalising resolves them instead of trimming them.
        if (name == L"." || name == L"..") continue;
        if (name.ends_with(L'.') || name.ends_with(L' '))
            throw Failure(FailureKind::NameEndsInDotOrSpace, path);
    }
}

}  // namespace

std::wstring ExtendedPath(const std::filesystem::path& path) {
    if (path.empty()) throw Failure(FailureKind::NoFileName);
    const std::wstring& given = path.native();
    // Not checked for trailing dots or spaces: the system does not normalise this form, so such a
    // name stays itself.
    if (given.starts_with(kExtendedPrefix)) return given;
    RequireNameKeptByNormalising(path);

    std::wstring full = FullPathName(path);
    // Tested before the share prefix, because both of these also start with "\\".
    if (full.starts_with(kExtendedPrefix) || full.starts_with(kDevicePrefix)) return full;
    if (full.starts_with(kSharePrefix))
        return std::wstring(kExtendedPrefix) + L"UNC\\" + full.substr(kSharePrefix.size());
    return std::wstring(kExtendedPrefix) + full;
}

std::filesystem::path PlainPath(std::wstring_view path) {
    if (!path.starts_with(kExtendedPrefix)) return path;
    path.remove_prefix(kExtendedPrefix.size());
    constexpr std::wstring_view kShare = L"UNC\\";
    if (path.starts_with(kShare))
        return std::wstring(kSharePrefix) + std::wstring(path.substr(kShare.size()));
    return path;
}

// Meant for what ExtendedPath returns: a plain "CON" does not match until it has become "\\.\CON".
bool IsDevicePath(std::wstring_view path) {
    return path.starts_with(kDevicePrefix);
}

bool HasUnmappableName(const std::filesystem::path& path) {
    // Looks through the whole path, so a folder's name counts as well as the file's.
    return path.native().find(L'\uFFFD') != std::wstring::npos;
}

}  // namespace correction::win32
