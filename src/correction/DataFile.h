// How a data file's bytes become lines and go back to disk.
//
// Reading: CR LF, a lone CR or a lone LF ends a line (LF CR is two endings);
// the ending is not part of the line; a last line without an ending is still
// a line; a final ending does not start an empty line; an empty file has no
// lines. Every byte, NUL and bytes >= 0x80 included, is kept as it is.
//
// Writing: every line followed by CR LF, and nothing else.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace correction {

// A data file that cannot be read or written. The message names the file
// and the system's reason.
class DataFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::string> SplitDataText(std::string_view bytes);
std::string JoinDataText(const std::vector<std::string>& lines);

// Reads the whole file. Refuses an empty path, a folder and anything that is
// not a regular file. Throws DataFileError; nothing is returned on failure.
std::vector<std::string> ReadDataFile(const std::filesystem::path& path);

// Replaces the file's content with JoinDataText(lines), creating it when it
// does not exist. The new content goes to a temporary file in the same
// folder that is synced and renamed over the original, so a failure at any
// point leaves the original byte for byte as it was; the file keeps its
// owner, group and permissions. A symlink's target is rewritten and the link
// stays. A file with several hard links, one in a folder that takes no new
// file from us, or one whose owner or group we could not keep, is rewritten
// in place (keeping its inode) after the room for the new content has been
// claimed, so that a full disk still changes nothing. Refuses an empty path,
// a folder and a read-only file (judged by its owner write bit too, so the
// refusal holds for root). Throws DataFileError.
void WriteDataFile(const std::filesystem::path& path, const std::vector<std::string>& lines);

}  // namespace correction
