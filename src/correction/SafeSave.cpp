// Saving a data file so that nothing can break it: see DataFile.h for what
// is promised. Every system call goes through os::FileSystem.
#include "correction/DataFile.h"
#include "correction/DataFileDetail.h"
#include "correction/JoinInChunks.h"
#include "correction/os/Names.h"

#include <memory>
#include <optional>

namespace correction {
namespace detail {

using os::Quoted;

void RequirePath(const std::filesystem::path& path) {
    if (path.empty()) throw DataFileError("No data file is open");
}

void RequireNoRecoveryCopy(const std::filesystem::path& path, const std::filesystem::path& target,
                           const os::FileIdentity& identity, os::FileSystem& system) {
    for (const auto& place : RecoveryCopyPlaces(target, identity, system)) {
        const os::EntryKind kind = system.Inspect(place);
        if (kind == os::EntryKind::Missing) continue;
        // A save only ever leaves a regular file there; anything else was
        // put there by someone, and must not be copied over the file.
        if (kind != os::EntryKind::Regular)
            throw DataFileError(Quoted(place) + " is in the way of the recovery copy of " +
                                Quoted(path) +
                                ", but it is not a recovery copy: it is not a regular file. "
                                "Nothing was changed. Have it removed, then try again.");
        throw DataFileError("A recovery copy of " + Quoted(path) +
                            " from an interrupted save is at " + Quoted(place) +
                            ". Nothing was changed. Compare the two, keep the complete one as " +
                            Quoted(path) + ", then delete " + Quoted(place) + ".");
    }
}

}  // namespace detail

namespace {

namespace fs = std::filesystem;
using os::Quoted;

fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Writes the content from the start of `file` and checks that it was all.
void WriteContent(os::File& file, const SaveContent& content) {
    std::uint64_t offset = 0;
    content.produce([&](std::string_view bytes) {
        file.WriteAt(offset, bytes);
        offset += bytes.size();
    });
    if (offset != content.size) throw std::logic_error("save content of an unexpected size");
}

// Copies the first `size` bytes of `from` over the start of `to`.
void CopyBytes(os::File& from, os::File& to, std::uint64_t size) {
    std::string chunk(kChunkSize, '\0');
    for (std::uint64_t offset = 0; offset < size;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size - offset));
        const std::size_t got = from.ReadAt(offset, chunk.data(), wanted);
        if (got != wanted) throw DataFileError("The file being copied ended early");
        to.WriteAt(offset, std::string_view(chunk.data(), got));
        offset += got;
    }
}

[[noreturn]] void ThrowChanged(const fs::path& path) {
    throw DataFileError(Quoted(path) +
                        " has changed on disk since it was opened; nothing was written. Open it "
                        "again to see the changes.");
}

// Opens the file to save over and makes sure it is the one that was read,
// unchanged. Nothing is created, and no symlink that was not there at load
// is followed.
std::unique_ptr<os::File> OpenUnchanged(const fs::path& path, const fs::path& target,
                                        const FileOrigin& origin, os::FileSystem& system) {
    const os::EntryKind kind = system.Inspect(path);
    if (kind == os::EntryKind::Missing || system.Inspect(target) == os::EntryKind::Missing)
        throw DataFileError(Quoted(path) +
                            " no longer exists; nothing was written. Open it again if it is back.");
    if (kind == os::EntryKind::Symlink && !origin.viaSymlink)
        throw DataFileError(Quoted(path) +
                            " has been replaced by a symbolic link since it was opened; nothing "
                            "was written");
    auto file = system.OpenRegular(target, os::Access::ReadWrite, os::Links::DoNotFollow);
    if (file->Identity() != origin.identity) ThrowChanged(path);
    return file;
}

// Writes beside the original and puts the new file in its place. Returns
// nothing, having changed nothing, when that would lose what the file has
// (owner, group, permissions, ACLs, attributes) or cannot be done: the
// folder takes no new file, or the file cannot be replaced by name.
std::optional<os::FileIdentity> ReplaceByNewFile(os::File& original, const fs::path& path,
                                                 const fs::path& target,
                                                 const os::FileIdentity& expected,
                                                 const SaveContent& content,
                                                 os::FileSystem& system) {
    const fs::path folder = FolderOf(target);
    fs::path temporary;
    // A short name of our own, so that a long file name cannot make it too long.
    auto file = system.CreateUnique(folder, ".tullor-save-", target, temporary);
    if (file == nullptr) return std::nullopt;
    const auto discard = [&] {
        try {
            system.Remove(temporary);
        } catch (const DataFileError&) {  // a stray temporary never ends in .dat
        }
    };
    std::optional<os::FileIdentity> written;
    try {
        if (system.CarryAttributes(original, *file)) {
            WriteContent(*file, content);
            file->Sync();
            written = file->Identity();
            file->Close();
            // A program that takes no lock may have written meanwhile.
            if (original.Identity() != expected) ThrowChanged(path);
            if (!system.Replace(temporary, target)) written.reset();
        }
    } catch (...) {
        discard();
        throw;
    }
    if (!written) {
        discard();
        return std::nullopt;
    }
    system.SyncFolder(folder);
    return written;
}

struct RecoveryCopy {
    fs::path path;
    std::unique_ptr<os::File> file;
};

// A complete, synced copy of the file's content, made before the file is
// touched: in the file's folder when it takes a new file, else in the
// user's state folder.
RecoveryCopy WriteRecoveryCopy(os::File& original, const fs::path& target,
                               const os::FileIdentity& identity, os::FileSystem& system) {
    const auto places = RecoveryCopyPlaces(target, identity, system);
    RecoveryCopy copy;
    for (const fs::path& place : places) {
        if (place != places.front()) system.CreateFolders(FolderOf(place));
        copy.file = system.CreateExclusive(place);
        if (copy.file == nullptr) continue;
        copy.path = place;
        break;
    }
    if (copy.file == nullptr)
        throw DataFileError("Cannot save " + Quoted(target) +
                            ": there is no folder for the recovery copy a rewrite in place needs "
                            "(neither its own folder nor the user's state folder takes one)");
    try {
        CopyBytes(original, *copy.file, identity.size);
        copy.file->Sync();
    } catch (...) {
        try {
            system.Remove(copy.path);
        } catch (const DataFileError&) {  // then the next open reports it
        }
        throw;
    }
    system.SyncFolder(FolderOf(copy.path));
    return copy;
}

void RemoveRecoveryCopy(const RecoveryCopy& copy, os::FileSystem& system) {
    try {
        system.Remove(copy.path);
        system.SyncFolder(FolderOf(copy.path));
    } catch (const DataFileError&) {
        // The file itself is in order; the copy left behind is reported
        // when the file is next opened or saved.
    }
}

// Puts the old content and write time back after a failed rewrite.
void Restore(os::File& file, RecoveryCopy& copy, const os::FileIdentity& identity) {
    CopyBytes(*copy.file, file, identity.size);
    file.Truncate(identity.size);
    file.SetWriteTime(identity);
    file.Sync();
}

// Overwrites the file itself, where a new file cannot stand in for it,
// with a recovery copy on disk for as long as the file is incomplete.
os::FileIdentity RewriteInPlace(os::File& file, const fs::path& path, const fs::path& target,
                                const FileOrigin& origin, const SaveContent& content,
                                os::FileSystem& system) {
    RecoveryCopy copy = WriteRecoveryCopy(file, target, origin.identity, system);
    try {
        // Room first, so that a full disk usually fails before a byte changes.
        file.Reserve(content.size);
        WriteContent(file, content);
        file.Truncate(content.size);
        file.Sync();
    } catch (...) {
        try {
            Restore(file, copy, origin.identity);
        } catch (const DataFileError& error) {
            throw DataFileError(std::string(error.what()) + ". " + Quoted(path) +
                                " could not be written or put back as it was: its complete old "
                                "content is in " +
                                Quoted(copy.path) + ".");
        }
        RemoveRecoveryCopy(copy, system);
        throw;
    }
    const os::FileIdentity written = file.Identity();
    RemoveRecoveryCopy(copy, system);
    return written;
}

// A save to a file that does not exist yet: a new file in its place.
void CreateDataFile(const fs::path& target, const SaveContent& content, os::FileSystem& system) {
    const fs::path folder = FolderOf(target);
    fs::path temporary;
    auto file = system.CreateUnique(folder, ".tullor-save-", target, temporary);
    if (file == nullptr)
        throw DataFileError("Cannot create " + Quoted(target) + ": the folder takes no new file");
    try {
        system.GiveDefaultPermissions(*file);
        WriteContent(*file, content);
        file->Sync();
        file->Close();
        if (!system.Replace(temporary, target))
            throw DataFileError("Cannot create " + Quoted(target));
    } catch (...) {
        try {
            system.Remove(temporary);
        } catch (const DataFileError&) {
        }
        throw;
    }
    system.SyncFolder(folder);
}

}  // namespace

std::vector<fs::path> RecoveryCopyPlaces(const fs::path& target, const os::FileIdentity& identity,
                                         os::FileSystem& system) {
    // Named by device and inode: unique to the file, short whatever its name.
    const std::string name =
        "tullor-recovery-" + std::to_string(identity.volume) + "-" + std::to_string(identity.file);
    std::vector<fs::path> places{FolderOf(target) / name};
    if (const fs::path own = system.StateFolder(); !own.empty()) places.push_back(own / name);
    return places;
}

os::FileIdentity SaveDataFile(const fs::path& path, const FileOrigin& origin,
                              const SaveContent& content, os::FileSystem& system) {
    detail::RequirePath(path);
    const fs::path target = origin.viaSymlink ? system.Resolve(path) : path;
    const auto lock = system.LockForSave(target, origin.identity);
    const auto file = OpenUnchanged(path, target, origin, system);
    detail::RequireNoRecoveryCopy(path, target, origin.identity, system);
    // A new file would split a hard-linked file from its other names.
    if (file->LinkCount() == 1) {
        if (const auto written =
                ReplaceByNewFile(*file, path, target, origin.identity, content, system))
            return *written;
    }
    return RewriteInPlace(*file, path, target, origin, content, system);
}

void WriteDataFile(const fs::path& path, const std::vector<std::string>& lines) {
    detail::RequirePath(path);
    os::FileSystem& system = os::NativeFileSystem();
    std::uint64_t size = 0;
    for (const std::string& line : lines) size += line.size() + kLineEnd.size();
    const SaveContent content{size, [&lines](const SaveContent::Sink& sink) {
                                  JoinInChunks(
                                      lines.size(),
                                      [&](std::size_t i) { return std::string_view(lines[i]); },
                                      [](std::size_t, char*) {}, sink);
                              }};
    FileOrigin origin;
    origin.viaSymlink = system.Inspect(path) == os::EntryKind::Symlink;
    const fs::path target = origin.viaSymlink ? system.Resolve(path) : path;
    if (system.Inspect(target) == os::EntryKind::Missing) {
        CreateDataFile(target, content, system);
        return;
    }
    origin.identity =
        system.OpenRegular(target, os::Access::Read, os::Links::DoNotFollow)->Identity();
    SaveDataFile(path, origin, content, system);
}

}  // namespace correction
