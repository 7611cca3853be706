// The file system seam on Windows, built from the Win32 primitives in
// win32/. Names are wide (UTF-16) throughout and reach the system as "\\?\"
// paths, so that no name goes through the ANSI code page and paths beyond
// MAX_PATH work.
//
// OpenRegular is CreateFileW with GetFileType checked before any read
// (reserved device names open as devices); Identity the volume serial
// number, file index, size, last write and change time; Exchange is never
// possible, and Replace is ReplaceFileW, returning false where it cannot
// serve so that the protected rewrite in place takes over; CarryAttributes
// is true, since ReplaceFileW keeps them; LockForSave a named mutex (not
// LockFileEx on the data file, which would block the replace); the mark is
// not kept (Wine has no alternate data streams); StateFolder is under
// %LOCALAPPDATA%.
#include "correction/os/FileSystem.h"

#include "correction/os/win32/Files.h"
#include "correction/os/win32/Listing.h"
#include "correction/os/win32/Messages.h"
#include "correction/os/win32/Paths.h"
#include "correction/os/win32/Replace.h"
#include "correction/os/win32/SaveLock.h"

#include <windows.h>

#include <set>
#include <string>

namespace correction::os {
namespace {

namespace fs = std::filesystem;
using win32::ExtendedPath;
using win32::FileError;
using win32::Handle;
using win32::kExtendedPrefix;

class MutexLock final : public SaveLock {
public:
    explicit MutexLock(win32::SaveLock lock) : lock_(std::move(lock)) {}

private:
    win32::SaveLock lock_;
};

class Win32FileSystem final : public FileSystem {
public:
    std::vector<fs::path> ListFolder(const fs::path& folder) override {
        return win32::ListFolder(folder);
    }

    void RequireListable(const fs::path& folder) override { win32::RequireListable(folder); }

    EntryKind Inspect(const fs::path& path) override {
        if (win32::IsDevicePath(ExtendedPath(path))) return EntryKind::Other;
        const std::optional<win32::NameFacts> name = win32::LookAt(path);
        if (!name) return EntryKind::Missing;
        if (name->link) return EntryKind::Symlink;
        if (name->attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
        return EntryKind::Regular;
    }

    fs::path Resolve(const fs::path& path) override {
        return win32::FinalPath(path).value_or(path);
    }

    std::unique_ptr<File> OpenRegular(const fs::path& path, Access access, Links links) override {
        return win32::OpenDataFile(path, access, links);
    }

    std::unique_ptr<File> CreateUnique(const fs::path& folder, std::string_view prefix,
                                       const fs::path& standIn, fs::path& created) override {
        auto file = win32::CreateUniqueFile(folder, prefix, standIn, created);
        created = win32::PlainPath(created.native());
        return file;
    }

    std::unique_ptr<File> CreateExclusive(const fs::path& path) override {
        return win32::CreateNewFile(path);
    }

    void CreateFolders(const fs::path& path) override {
        const std::wstring full = ExtendedPath(path);
        // Past "\\?\C:\" or "\\?\UNC\server\share\": those are not created.
        std::size_t at = full.find(L'\\', kExtendedPrefix.size());
        if (full.compare(kExtendedPrefix.size(), 4, L"UNC\\") == 0)
            at = full.find(L'\\', full.find(L'\\', at + 1) + 1);
        while (at != std::wstring::npos) {
            at = full.find(L'\\', at + 1);
            const std::wstring partial = full.substr(0, at);
            if (!CreateDirectoryW(partial.c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS)
                throw FileError(Step::CreateFolder, win32::PlainPath(partial), GetLastError());
        }
    }

    // A folder that refuses renames refuses new files too (its security).
    bool KeepsItsNames(const fs::path&) override { return false; }

    // ReplaceFileW keeps the replaced file's attributes, security descriptor,
    // creation time and named streams itself, so there is nothing to carry
    // over to the new file; where it cannot serve, the file is rewritten in
    // place and keeps them anyway.
    bool CarryAttributes(File&, File&) override { return true; }

    // Every user's state folder is their own, and a file beside the data
    // file is judged by the data folder's security.
    std::optional<std::string> ForeignOwner(const fs::path&) override { return std::nullopt; }

    // A new file already has what a new file of the user's gets there: the
    // folder's inherited security.
    void GiveDefaultPermissions(File&) override {}

    std::optional<FileIdentity> IdentityAt(const fs::path& path) override {
        return win32::IdentityOfName(path);
    }

    // Neither FileRenameInfoEx (Wine refuses it) nor a plain rename over a
    // file another handle has open can serve; the save checks by name just
    // before ReplaceFileW instead.
    Exchanged Exchange(const fs::path&, const fs::path&) override {
        return Exchanged::NotSupported;
    }

    bool Replace(const fs::path& replacement, const fs::path& target) override {
        return win32::PutInPlace(replacement, target);
    }

    bool RestoreInterruptedReplace(const fs::path& target) override {
        return win32::RestoreFromBackup(target);
    }

    bool HasInterruptedReplace(const fs::path& target) override {
        return win32::HasBackupToRestore(target);
    }

    // Names match ignoring case here, and every backup that is a file is
    // put back.
    std::optional<fs::path> BackupNotPutBack(const fs::path&) override { return std::nullopt; }

    void RemoveStaleTemporaries(const fs::path& folder, std::string_view prefix) override {
        if (!swept_.insert(folder).second) return;
        win32::RemoveStaleFiles(folder, std::wstring(prefix.begin(), prefix.end()));
    }

    // Without MOVEFILE_REPLACE_EXISTING a file at `to` is never replaced.
    bool RenameNoReplace(const fs::path& from, const fs::path& to) override {
        if (MoveFileExW(ExtendedPath(from).c_str(), ExtendedPath(to).c_str(),
                        MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
        throw FileError(Step::Replace, to, code);
    }

    void Remove(const fs::path& path) override {
        if (!DeleteFileW(ExtendedPath(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            throw FileError(Step::Remove, path, GetLastError());
    }

    // NTFS journals its names; a folder cannot be flushed without
    // administrator rights.
    void SyncFolder(const fs::path&) override {}

    // The mutex is named by volume and file index: the file's, whatever
    // name the save knows it by.
    std::unique_ptr<SaveLock> LockForSave(File&, const fs::path& target,
                                          const FileIdentity& identity,
                                          std::chrono::milliseconds wait) override {
        auto lock = win32::SaveLock::Acquire(identity, wait);
        if (!lock) throw SaveLockWaitRanOut(target, wait);
        return std::make_unique<MutexLock>(std::move(*lock));
    }

    // No mark is kept here (see WriteMark): a copy is found by its places.
    std::optional<Mount> MountOf(const fs::path&) override { return std::nullopt; }

    fs::path StateFolder() override {
        std::wstring folder(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(),
                                                         static_cast<DWORD>(folder.size()));
            if (length == 0) return {};
            if (length < folder.size()) {
                folder.resize(length);
                break;
            }
            folder.resize(length);
        }
        const fs::path local(folder);
        if (!local.is_absolute()) return {};
        return local / L"tullor-names";
    }

    std::chrono::system_clock::time_point Now() override {
        return std::chrono::system_clock::now();
    }

private:
    std::set<fs::path> swept_;
};

}  // namespace

FileSystem& NativeFileSystem() {
    static Win32FileSystem system;
    return system;
}

}  // namespace correction::os
