// How a data file's bytes become lines, and lines bytes again.
//
// Reading: CR LF, a lone CR or a lone LF ends a line (LF CR is two endings);
// the ending is not part of the line; a last line without an ending is still
// a line; a final ending does not start an empty line; an empty file has no
// lines. Every byte, NUL and bytes >= 0x80 included, is kept as it is.
//
// Writing: every line followed by CR LF, and nothing else.
//
// Loading goes through os::FileSystem, as saving does; what loads and saves
// promise is written once, in SafeSave.h.
#pragma once

#include "correction/Failure.h"
#include "correction/Lines.h"
#include "correction/os/FileSystem.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace correction {

namespace detail {
struct HeldFile;
}

std::vector<std::string> SplitDataText(std::string_view bytes);
std::string JoinDataText(const std::vector<std::string>& lines);

// What was read: enough for a save to write only over that same file.
struct FileOrigin {
    os::FileIdentity identity;
    bool viaSymlink = false;  // the path was a symlink when read
    // The digest of the bytes read, where known: it tells whether a file
    // whose change time moved (a chmod, say) still holds them.
    std::optional<std::uint64_t> digest;
    // The load left the digest to the save (DigestTaken::WhenSaveNeeds): the
    // caller, which holds the bytes read, gives `digestOfBytesRead` for the
    // save, which takes it from them only where it needs the bytes to tell.
    bool digestLeftToSave = false;
    std::function<std::uint64_t()> digestOfBytesRead{};
    // The times could not tell a later edit apart (the file was written
    // just before it was read, or its file system keeps whole seconds), so
    // a save compares the bytes too.
    bool timesMayNotTell = false;
    // When the read began, by the program's clock: a save judges again by
    // the file system's clock, where that runs behind.
    std::chrono::system_clock::time_point readAt{};
    // Recovery copies at this file's copy names that an earlier file of its
    // number left: they block nothing, and are the user's to delete.
    std::vector<std::filesystem::path> earlierCopies{};
    // Set by the save that wrote it: an overlay's copy-up split the file
    // from its other names, which keep the old content (see SafeSave.h).
    bool splitFromOtherNames = false;
    // Set by a caller that saves the file once and no more (fix): the save
    // gives back what it wrote without looking the name up after the
    // replace, so the change time it gives is from before the replace, and
    // a later save would see the file as changed.
    bool lastSave = false;
    // Set by the save that wrote it: the system cleared the file's setuid
    // or setgid bit as the save rewrote it in place (a user outside the
    // file's group, or not its owner, writing it), which no save can set
    // again for that user.
    bool lostSetIdBits = false;
    // The file still open and locked from the read (LoadDataFileToSave), for
    // the first save to go on with; nothing once that save has begun.
    std::shared_ptr<detail::HeldFile> held{};
};

struct LoadedDataFile {
    Lines lines;
    FileOrigin origin;
};

// When a load takes the digest of the bytes it reads: as it reads them, or,
// for a caller that keeps them and saves at once, only where the times
// cannot tell already, leaving it otherwise to a save that turns out to
// need it (FileOrigin::digestLeftToSave), so that the common save costs no
// trip through the bytes for it.
enum class DigestTaken { AsRead, WhenSaveNeeds };

// Reads the file once, in chunks, straight into Lines. Refuses an empty
// path, anything that is not a regular file, a file that changes while it is
// read and a file with a recovery copy left by an interrupted save. Running
// out of memory gives an error naming the file and its size. `observer`, if
// any, is told of each line as it is read, even when the load then fails.
// Throws Failure.
LoadedDataFile LoadDataFile(const std::filesystem::path& path,
                            os::FileSystem& system = os::NativeFileSystem(),
                            LineObserver* observer = nullptr,
                            DigestTaken digest = DigestTaken::AsRead);

// LoadDataFile for a caller that saves the file straight after: opened
// for writing and locked as a save locks it, where that can be had at once,
// it stays open and locked in the origin for SaveDataFile, which then opens
// it no second time and finds the recovery copy looked for already.
// Otherwise (a symlink, a read-only file, another save holding it) as
// LoadDataFile.
LoadedDataFile LoadDataFileToSave(const std::filesystem::path& path,
                                  os::FileSystem& system = os::NativeFileSystem(),
                                  LineObserver* observer = nullptr,
                                  DigestTaken digest = DigestTaken::AsRead);

// Reads the whole file as LoadDataFile does, as separate strings.
std::vector<std::string> ReadDataFile(const std::filesystem::path& path);

}  // namespace correction
