// Texts for the user from Win32 failures and wide names.
//
// Every message is UTF-8 and names the file as the system gave its name,
// converted from UTF-16 (os::Quoted), never through the ANSI code page.
#pragma once

#include "correction/DataFileError.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace correction::win32 {

// A failed system call, a DataFileError as every failure of the file code
// is. what() is the whole message for the user; code() is the GetLastError
// value behind it.
class Win32Error : public DataFileError {
public:
    Win32Error(const std::string& message, DWORD code) : DataFileError(message), code_(code) {}
    DWORD code() const { return code_; }

private:
    DWORD code_;
};

// The system's own text for a GetLastError code, without its final line
// break, followed by the code: "Access is denied. (error 5)".
std::string SystemMessage(DWORD code);

// True when `file` is open in some process in a way that keeps it from being
// replaced: a sharing violation on a harmless open for DELETE access. This is
// what tells the access-denied of a held file from a missing permission.
bool IsHeldByAnotherProgram(const std::filesystem::path& file);

// The error for `code` from an action on `file`. A sharing or lock violation,
// and an access-denied or failed replace while the file is held, read
// "<"file"> is in use by another program"; every other code reads
// "<what> <"file">: <SystemMessage(code)>", e.g. `Cannot read "C:\d\a.dat": ...`.
Win32Error FileError(std::string_view what, const std::filesystem::path& file, DWORD code);

}  // namespace correction::win32
