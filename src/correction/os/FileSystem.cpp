// What both sides of the file system seam share.
#include "correction/os/FileSystem.h"

namespace correction::os {

Failure SaveLockWaitRanOut(const std::filesystem::path& target, std::chrono::milliseconds wait) {
    Failure failure(FailureKind::LockWaitRanOut, target);
    failure.wait = wait;
    return failure;
}

}  // namespace correction::os
