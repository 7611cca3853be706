#include "correction/os/win32/Replace.h"

#include "correction/Encoding.h"
#include "correction/os/FileSystem.h"
#include "correction/os/win32/Messages.h"
#include "correction/os/win32/Paths.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace correction::win32 {

namespace {

// A new file, or null when the folder refuses new files from us.
std::unique_ptr<OpenFile> CreateNew(const std::wstring& path, const std::filesystem::path& name,
                                    DWORD share, DWORD& code) {
    Handle handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    code = handle ? ERROR_SUCCESS : GetLastError();
    if (!handle) return nullptr;
    return std::make_unique<OpenFile>(std::move(handle), name);
}

// Codes with which the system declines the replace itself; the target is
// then as it was and can still be rewritten in place.
bool DeclinesReplace(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_PARAMETER:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
            return true;
        default:
            return false;
    }
}

// A replace that stopped halfway, its old file at `backup` and not put back.
Failure OldContentLeftIn(const std::filesystem::path& target, const std::wstring& backup) {
    Failure failure(FailureKind::OldContentInBackup, target);
    failure.other = PlainPath(backup);
    failure.code = GetLastError();
    return failure;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
           (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND);
}

std::wstring BackupOf(const std::wstring& target) {
    return os::ReplaceBackupOf(target).native();
}

// Ends the backup's name where the usual one would be too long.
constexpr std::wstring_view kLongNameBackupSuffix = L".old";

// The backup's name, unless it would be longer than a name may be; then a
// name of the replacement's, which a later open cannot find, but which the
// replace needs all the same. Counted in UTF-8 bytes, which is how a Linux
// folder under Wine counts its 255, and never fewer than the UTF-16 units
// NTFS counts.
std::wstring BackupFor(const std::wstring& target, const std::wstring& replacement) {
    constexpr std::size_t kLongestName = 255;
    const std::wstring_view name = std::wstring_view(target).substr(target.rfind(L'\\') + 1);
    const std::size_t bytes = Utf8FromUtf16(name, UnpairedSurrogate::Kept).size();
    return bytes + os::kReplaceBackupSuffix.size() <= kLongestName
               ? BackupOf(target)
               : replacement + std::wstring(kLongNameBackupSuffix);
}

// A file of ours written this recently may belong to a save still going on.
constexpr std::uint64_t kStaleAfterTicks = 60 * kTicksPerSecond;

bool WrittenLongAgo(const FILETIME& written) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return Join(time.dwHighDateTime, time.dwLowDateTime);
    };
    return ticks(now) > ticks(written) + kStaleAfterTicks;
}

// Whether `name` is exactly what CreateUniqueFile makes with `prefix`: the
// process number, the tick count and the attempt, in digits, between dashes.
// Never a data file that starts alike (".tullor-save-2026.dat"), nor a long
// name's backup (".old").
bool IsUniqueName(std::wstring_view name, std::wstring_view prefix) {
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (!name.starts_with(L'-')) return false;
            name.remove_prefix(1);
        }
        const std::size_t digits = std::min(name.find_first_not_of(L"0123456789"), name.size());
        if (digits == 0) return false;
        name.remove_prefix(digits);
    }
    return name.empty();
}

// The SIDs a file this program creates may be owned by: the user's own, and
// the token's default owner (the Administrators group for an elevated one).
std::vector<std::vector<BYTE>> OwnSids() {
    std::vector<std::vector<BYTE>> sids;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return sids;
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        GetTokenInformation(token, kind, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) continue;
        // Both start with the SID's pointer.
        const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
        const auto* bytes = static_cast<const BYTE*>(sid);
        sids.emplace_back(bytes, bytes + GetLengthSid(sid));
    }
    CloseHandle(token);
    return sids;
}

// Whether the file at `path` is owned by this user, as the POSIX sweep asks:
// in a shared folder anyone may put a file at such a name.
bool IsOwnFile(const std::wstring& path, const std::vector<std::vector<BYTE>>& own) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool ours = false;
    for (const auto& sid : own)
        ours = ours || (owner != nullptr && EqualSid(owner, const_cast<BYTE*>(sid.data())));
    LocalFree(descriptor);
    return ours;
}

// The name `path` has in its folder, spelled as the folder holds it.
std::optional<std::wstring> EntryName(const std::filesystem::path& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(ExtendedPath(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(search);
    return std::wstring(found.cFileName);
}

// The path within its volume that a name leads to, every link followed.
std::optional<std::wstring> PathInVolume(const std::filesystem::path& path) {
    const Handle file(CreateFileW(ExtendedPath(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    std::vector<char> buffer(sizeof(FILE_NAME_INFO) + 65536);
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(file.get(), FileNameInfo, name,
                                      static_cast<DWORD>(buffer.size())))
        return std::nullopt;
    return std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t));
}

// Whether `file` lies in `folder` under the name `entry`, as the system
// resolves both: by GetFinalPathNameByHandleW, or where Wine's fails (on a
// path longer than about 260 characters) by the paths within the volume.
bool LeadsTo(const std::filesystem::path& file, const std::filesystem::path& folder,
             const std::wstring& entry) {
    std::optional<std::wstring> there, in;
    if (const auto final = FinalPath(file), place = FinalPath(folder); final && place) {
        there = final->native();
        in = place->native();
    } else {
        there = PathInVolume(file);
        in = PathInVolume(folder);
    }
    if (!there || !in) return false;
    if (!in->ends_with(L'\\')) *in += L'\\';
    return *there == *in + entry;
}

// Whether the last part of `path` is what it names, not a link to another
// name: under Wine a Linux symbolic link shows as a plain file, and only
// where it leads tells it. Both places come from the system, so they must
// match exactly: a Linux folder may hold names that differ only in case.
bool IsWhereItSays(const std::filesystem::path& path) {
    const std::optional<std::wstring> entry = EntryName(path);
    return entry &&
           LeadsTo(path, path.has_parent_path() ? path.parent_path() : std::filesystem::path(L"."),
                   *entry);
}

}  // namespace

std::unique_ptr<OpenFile> CreateUniqueFile(const std::filesystem::path& folder,
                                           std::string_view prefix,
                                           const std::filesystem::path& standIn,
                                           std::filesystem::path& created) {
    RequireWritableName(standIn);
    std::wstring start = ExtendedPath(folder);
    if (!start.ends_with(L'\\')) start += L'\\';
    start.append(prefix.begin(), prefix.end());  // ASCII
    start += std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    for (unsigned attempt = 0;; ++attempt) {
        const std::wstring path = start + L"-" + std::to_wstring(attempt);
        DWORD code = ERROR_SUCCESS;
        // Deletion not shared: while it is open, no sweep of stale files
        // can take it.
        if (auto file = CreateNew(path, standIn, FILE_SHARE_READ, code)) {
            created = path;
            return file;
        }
        if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) return nullptr;
        if (code != ERROR_FILE_EXISTS || attempt == 100)
            throw FileError(Step::CreateBeside, standIn, code);
    }
}

std::unique_ptr<OpenFile> CreateNewFile(const std::filesystem::path& file) {
    DWORD code = ERROR_SUCCESS;
    auto created = CreateNew(ExtendedPath(file), file, FILE_SHARE_READ | FILE_SHARE_DELETE, code);
    if (!created && code != ERROR_ACCESS_DENIED && code != ERROR_WRITE_PROTECT)
        throw FileError(Step::Create, file, code);
    return created;
}

bool PutInPlace(const std::filesystem::path& replacement, const std::filesystem::path& target) {
    const std::wstring from = ExtendedPath(replacement);
    const std::wstring to = ExtendedPath(target);
    if (!Exists(to)) {
        if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
            throw FileError(Step::Create, target, GetLastError());
        return true;
    }
    // Asked first, because a failed replace may leave files of its own
    // behind (Wine does).
    if (IsHeldByAnotherProgram(target))
        throw FileError(Step::Replace, target, ERROR_SHARING_VIOLATION);
    // The old file is kept under a name of ours until the new one has its
    // place: without it, a replace that fails halfway (the replacement
    // cannot be renamed) leaves neither file under the target's name. Named
    // after the target, so that the next open of the target finds it.
    const std::wstring backup = BackupFor(to, from);
    if (ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(), 0, nullptr, nullptr)) {
        DeleteFileW(backup.c_str());  // left behind, it is never a data file
        return true;
    }
    const DWORD code = GetLastError();
    // The old file went to the backup name, the new one kept its own: the
    // old one goes back.
    if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
        !MoveFileExW(backup.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        throw OldContentLeftIn(target, backup);
    if (!DeclinesReplace(code) || IsHeldByAnotherProgram(target))
        throw FileError(Step::Replace, target, code);
    return false;
}

bool HasBackupToRestore(const std::filesystem::path& target) {
    try {
        // A file of its own only: a link would put back whatever it leads
        // to, from anywhere.
        const std::filesystem::path backup = os::ReplaceBackupOf(target);
        const std::optional<NameFacts> facts = LookAt(backup);
        return facts && !facts->link && !(facts->attributes & FILE_ATTRIBUTE_DIRECTORY) &&
               IsWhereItSays(backup) && !Exists(ExtendedPath(target));
    } catch (const Failure&) {
        return false;
    }
}

bool RestoreFromBackup(const std::filesystem::path& target) {
    if (!HasBackupToRestore(target)) return false;
    const std::filesystem::path backup = os::ReplaceBackupOf(target);
    // Under the backup's own spelling of the name, which the target's, as
    // given, may write in another case.
    const std::optional<std::wstring> name = EntryName(backup);
    if (!name) return false;
    const std::wstring to = ExtendedPath(
        target.parent_path() / name->substr(0, name->size() - os::kReplaceBackupSuffix.size()));
    // Never over a file that has appeared meanwhile: no replace flag.
    return MoveFileExW(ExtendedPath(backup).c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
}

void RemoveStaleFiles(const std::filesystem::path& folder, std::wstring_view prefix) {
    std::wstring start;
    try {
        start = ExtendedPath(folder);
    } catch (const Failure&) {
        return;
    }
    if (!start.ends_with(L'\\')) start += L'\\';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((start + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::optional<std::vector<std::vector<BYTE>>> own;  // asked for once, when needed
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::wstring path = start + found.cFileName;
        // Only a while after its last write: a save may be about to put it
        // in place, closed. One still open refuses to go. Never a long-named
        // data file's backup (its name is longer): a save stopped within its
        // replace left the file's only copy there.
        if (!IsUniqueName(found.cFileName, prefix) || !WrittenLongAgo(found.ftLastWriteTime))
            continue;
        if (!own) own = OwnSids();
        if (IsOwnFile(path, *own)) DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace correction::win32
