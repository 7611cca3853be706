// Win32 failures as the core's Failure, and the system's words for a code.
#pragma once

#include "correction/Failure.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace correction::win32 {

// The system's own text for a GetLastError code, without its final line
// break, followed by the code: "Access is denied. (error 5)".
std::string SystemMessage(DWORD code);

// True when `file` is open in some process in a way that keeps it from being
// replaced: a sharing violation on a harmless open for DELETE access. This is
// what tells the access-denied of a held file from a missing permission.
bool IsHeldByAnotherProgram(const std::filesystem::path& file);

// The failure for `code` from `step` on `file`: a sharing or lock violation,
// and an access-denied or failed replace while the file is held, are InUse;
// every other code is Failure::Refused.
Failure FileError(Step step, const std::filesystem::path& file, DWORD code);

}  // namespace correction::win32
