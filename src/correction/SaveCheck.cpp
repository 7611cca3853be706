#include "correction/SaveCheck.h"

#include "correction/DataFileDetail.h"
#include "correction/os/Names.h"

namespace correction {
namespace {

namespace fs = std::filesystem;

fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Whether `folder` takes a new file from us: one is made and removed.
bool TakesNewFile(const fs::path& folder, const fs::path& target, os::FileSystem& system) {
    fs::path probe;
    auto file = system.CreateUnique(folder, ".tullor-save-", target, probe);
    if (file == nullptr) return false;
    file->Close();
    system.Remove(probe);
    return true;
}

// A save writes a new file beside the file, or else rewrites it in place
// behind a recovery copy in its folder or in the state folder.
void RequireRoomForSave(const fs::path& target, const os::FileIdentity& identity,
                        os::FileSystem& system) {
    const auto places = RecoveryCopyPlaces(target, identity, system);
    if (TakesNewFile(FolderOf(target), target, system)) return;
    for (std::size_t i = 1; i < places.size(); ++i) {
        const fs::path folder = FolderOf(places[i]);
        // The save creates the state folder when it needs it.
        if (system.Inspect(folder) == os::EntryKind::Missing) return;
        if (TakesNewFile(folder, target, system)) return;
    }
    throw DataFileError("Cannot save " + os::Quoted(target) +
                        ": there is no folder for the recovery copy a rewrite in place needs "
                        "(neither its own folder nor the user's state folder takes one)");
}

// The version read: a change time moved by a chmod alone still is.
bool IsVersionRead(os::FileIdentity now, const FileOrigin& origin) {
    now.changeSeconds = origin.identity.changeSeconds;
    now.changeNanoseconds = origin.identity.changeNanoseconds;
    return now == origin.identity;
}

}  // namespace

void CheckSave(const fs::path& path, const FileOrigin& origin, os::FileSystem& system) {
    detail::RequirePath(path);
    const fs::path target = origin.viaSymlink ? system.Resolve(path) : path;
    const os::EntryKind kind = system.Inspect(path);
    if (kind == os::EntryKind::Missing || system.Inspect(target) == os::EntryKind::Missing)
        throw DataFileError(os::Quoted(path) +
                            " no longer exists; nothing was written. Open it again if it is back.");
    if (kind == os::EntryKind::Symlink && !origin.viaSymlink)
        throw DataFileError(os::Quoted(path) +
                            " has been replaced by a symbolic link since it was opened; nothing "
                            "was written");
    const auto file = system.OpenRegular(target, os::Access::ReadWrite, os::Links::DoNotFollow);
    const auto lock = system.LockForSave(*file, target, origin.identity);
    if (!IsVersionRead(file->Identity(), origin))
        throw DataFileError(os::Quoted(path) +
                            " has been changed by another program since it was opened; nothing "
                            "was written. Open it again to see the changes.");
    detail::RequireNoInterruptedRewrite(path, target, *file, origin.identity, system);
    RequireRoomForSave(target, origin.identity, system);
}

}  // namespace correction
