// Replacing a file's content by a whole new file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace correction::win32 {

struct ReplaceResult {
    // False when this way of saving cannot serve the file; the file is then
    // as it was, and the caller saves in place, under its own protection.
    bool replaced = false;
    std::string whyNot;  // for the record, when not replaced
};

// Writes `bytes` to a new file in the target's folder, flushes it to the
// disk and puts it in the place of the existing file `target` with
// ReplaceFileW, which keeps the target's attributes, security descriptor,
// creation time and named streams. Both paths reach ReplaceFileW absolute
// (it fails with error 267 on relative ones). Nothing is replaced when the
// folder takes no new file from us or the system will not replace this
// target (access denied, a file system without the call): that is
// `replaced == false`. A target held by another program, a full disk and
// every other failure throw Win32Error naming the target. Whatever the
// outcome, the target is either untouched or wholly the new content, and
// the new file is gone. The caller checks beforehand what this does not: that
// the target is still the file read, not read-only, and has one link only
// (a replace would cut the others off).
ReplaceResult ReplaceWithNewFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace correction::win32
