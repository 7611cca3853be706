// A stand-in for the system behind the file system seam: every call goes on
// to the native file system, so that a test overrides only the calls it
// watches, changes or breaks.
#pragma once

#include "correction/os/FileSystem.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Arguments and results pass through unchanged, so a subclass that overrides one call keeps native
// behaviour for the others. Calls the native system makes on itself do not come back here: an
// override sees only what is called through this object.
class ForwardingFileSystem : public correction::os::FileSystem {
public:
    using EntryKind = correction::os::EntryKind;
    using File = correction::os::File;
    using FileIdentity = correction::os::FileIdentity;
    using Path = std::filesystem::path;

    std::vector<Path> ListFolder(const Path& folder) override {
        return native_->ListFolder(folder);
    }
    EntryKind Inspect(const Path& path) override { return native_->Inspect(path); }
    Path Resolve(const Path& path) override { return native_->Resolve(path); }
    // The native file is returned unwrapped. A subclass that wraps it must also override the calls
    // that take a File& (CarryAttributes, GiveDefaultPermissions and LockForSave), so that the
    // native system gets its own file back.
    std::unique_ptr<File> OpenRegular(const Path& path, correction::os::Access access,
                                      correction::os::Links links) override {
        return native_->OpenRegular(path, access, links);
    }
    // `created` is passed on by reference for the native call to fill in, so an override can use
    // the name only after that call returns.
    std::unique_ptr<File> CreateUnique(const Path& folder, std::string_view prefix,
                                       const Path& standIn, Path& created) override {
        return native_->CreateUnique(folder, prefix, standIn, created);
    }
    std::unique_ptr<File> CreateExclusive(const Path& path) override {
        return native_->CreateExclusive(path);
    }
    void CreateFolders(const Path& path) override { native_->CreateFolders(path); }
    bool KeepsItsNames(const Path& folder) override { return native_->KeepsItsNames(folder); }
    bool CarryAttributes(File& from, File& to) override {
        return native_->CarryAttributes(from, to);
    }
    std::optional<std::string> ForeignOwner(const Path& path) override {
        return native_->ForeignOwner(path);
    }
    void GiveDefaultPermissions(File& file) override { native_->GiveDefaultPermissions(file); }
    std::optional<FileIdentity> IdentityAt(const Path& path) override {
        return native_->IdentityAt(path);
    }
    void RequireWritable(const Path& path) override { native_->RequireWritable(path); }
    bool CopiesUpOnWrite(const Path& path) override { return native_->CopiesUpOnWrite(path); }
    // The outcome is returned as it is. An override may answer NotSupported without calling the
    // native system, which shows a caller a system that has no exchange.
    Exchanged Exchange(const Path& replacement, const Path& target) override {
        return native_->Exchange(replacement, target);
    }
    bool Replace(const Path& replacement, const Path& target) override {
        return native_->Replace(replacement, target);
    }
    bool RenameNoReplace(const Path& from, const Path& to) override {
        return native_->RenameNoReplace(from, to);
    }
    void Remove(const Path& path) override { native_->Remove(path); }
    bool RestoreInterruptedReplace(const Path& target) override {
        return native_->RestoreInterruptedReplace(target);
    }
    bool HasInterruptedReplace(const Path& target) override {
        return native_->HasInterruptedReplace(target);
    }
    std::optional<Path> BackupNotPutBack(const Path& target) override {
        return native_->BackupNotPutBack(target);
    }
    void RemoveStaleTemporaries(const Path& folder, std::string_view prefix) override {
        native_->RemoveStaleTemporaries(folder, prefix);
    }
    // Folder syncs arrive through two calls, this one and RequireFolderSynced; a subclass that
    // watches them has to override both.
    void SyncFolder(const Path& folder) override { native_->SyncFolder(folder); }
    void RequireFolderSynced(const Path& folder) override { native_->RequireFolderSynced(folder); }
    std::unique_ptr<correction::os::SaveLock> LockForSave(File& file, const Path& target,
                                                          const FileIdentity& identity,
                                                          std::chrono::milliseconds wait) override {
        return native_->LockForSave(file, target, identity, wait);
    }
    std::shared_ptr<HeldFolder> HoldFolder(const Path& folder, const Path& standIn) override {
        return native_->HoldFolder(folder, standIn);
    }
    std::optional<Mount> MountOf(const Path& path) override { return native_->MountOf(path); }
    Path StateFolder() override { return native_->StateFolder(); }
    void RequireListable(const Path& folder) override { native_->RequireListable(folder); }
    // The clock is behind the seam too, so a test can set the time by overriding this alone.
    std::chrono::system_clock::time_point Now() override { return native_->Now(); }

protected:
    // native_ is private, so an override reaches the real system through here, before or after its
    // own work.
    correction::os::FileSystem& Native() { return *native_; }

private:
    // Not owned and not deleted here. It is taken from a reference, so it is not null, and copies
    // of this object use the same native system.
    correction::os::FileSystem* native_ = &correction::os::NativeFileSystem();
};

}  // namespace testing_support
