// What both sides of the file system seam share.
#include "correction/os/FileSystem.h"

namespace correction::os {

// Built but not thrown here: the caller throws it, and the wait travels along in it.
Failure SaveLockWaitRanOut(const std::filesystem::path& target, std::chrono::milliseconds wait) {
    Failure failure(FailureKind::LockWaitRanOut, target);
    failure.wait = wait;
    return failure;
}

void FileSystem::RequireWritable(const std::filesystem::path& path) {
    // Any refusal comes out of the open itself; a symlink in the last part is refused too, so pass
    // a resolved path.
    OpenRegular(path, Access::ReadWrite, Links::DoNotFollow)->Close();
}

void FileSystem::RequireFolderSynced(const std::filesystem::path& folder) {
    SyncFolder(folder);
}

bool FileSystem::CopiesUpOnWrite(const std::filesystem::path&) {
    return false;
}

std::shared_ptr<FileSystem::HeldFolder> FileSystem::HoldFolder(const std::filesystem::path&,
                                                               const std::filesystem::path&) {
    // An empty hold, never null, that pins nothing.
    return std::make_shared<HeldFolder>();
}

}  // namespace correction::os
