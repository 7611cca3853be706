// What both sides of the file system seam share.
#include "correction/os/FileSystem.h"

#include "correction/os/Names.h"

#include <string>

namespace correction::os {

DataFileError SaveLockWaitRanOut(const std::filesystem::path& target) {
    return DataFileError("Cannot save " + Quoted(target) +
                         ": another program has held the lock on it for " +
                         std::to_string(kSaveLockWait.count()) +
                         " seconds; nothing was written. Try again when it is done.");
}

}  // namespace correction::os
