// The one form in which paths reach the system, and names it cannot keep.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace correction::win32 {

// What makes a path one the system takes as it is, beyond MAX_PATH too.
inline constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";

// `path` as every primitive hands it to the system: made absolute against the
// current directory and normalised the way the system reads a plain path
// ("." and ".." resolved, "/" and repeated separators turned into one "\"),
// then prefixed with "\\?\"
// ("\\?\UNC\" for a share) so that paths beyond MAX_PATH work. The prefix
// switches the system's normalisation off, which is why it comes last.
// A path already in "\\?\" form is returned as it is. A name the system
// reserves for a device ("CON", and before Windows 11 also "COM1.dat",
// "NUL.dat" in any folder) normalises to the device namespace ("\\.\COM1")
// and is returned that way, unprefixed: see IsDevicePath. Throws a Failure for an
// empty path, one the system cannot normalise, and one with a name ending
// in a dot or a space, which normalising would turn into another name.
std::wstring ExtendedPath(const std::filesystem::path& path);

// A "\\?\" path back in the form a user knows ("C:\d\a.dat",
// "\\server\share\a.dat"), for names in messages; ExtendedPath puts the
// prefix on again whenever it reaches the system. Any other path is returned
// as it is.
std::filesystem::path PlainPath(std::wstring_view path);

// True for a path in the device namespace ("\\.\..."), which is never a
// data file.
bool IsDevicePath(std::wstring_view path);

// True when the name holds U+FFFD, the mark a name gets on its way here when
// it was not valid text where it came from (a Linux name that is not UTF-8,
// seen through Wine or a share). Such a file can be read, but the name no
// longer leads back to it: a save under it would write another file.
bool HasUnmappableName(const std::filesystem::path& path);

}  // namespace correction::win32
