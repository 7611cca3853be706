// What an overlay without index=on does at the first open for writing of a
// file of its lower layer: that name leads to a copy of its own (another
// number, the same bytes and write time), the file's other names stay
// below, with the old content.
#pragma once

#include "ForwardingFileSystem.h"

#include <filesystem>
#include <memory>
#include <set>

namespace testing_support {

class CopiedUpOnWrite final : public ForwardingFileSystem {
public:
    std::unique_ptr<File> OpenRegular(const Path& path, correction::os::Access access,
                                      correction::os::Links links) override {
        if (access == correction::os::Access::ReadWrite && copiedUp_.insert(path).second) {
            const auto written = std::filesystem::last_write_time(path);
            const Path copy = Path(path).concat(".up");
            std::filesystem::copy_file(path, copy);
            std::filesystem::last_write_time(copy, written);
            std::filesystem::rename(copy, path);
        }
        return ForwardingFileSystem::OpenRegular(path, access, links);
    }

    bool CopiesUpOnWrite(const Path&) override { return true; }

private:
    std::set<Path> copiedUp_;
};

}  // namespace testing_support
