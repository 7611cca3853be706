#include "correction/SaveCheck.h"

#include "correction/DataFileDetail.h"
#include "correction/RecoveryCopy.h"
#include "correction/os/Names.h"

namespace correction {
namespace {

namespace fs = std::filesystem;

using detail::FolderOf;

// Whether `folder` takes a new file from us that can be taken back: one is
// made and removed, unless the folder would keep it.
bool TakesNewFile(const fs::path& folder, const fs::path& target, os::FileSystem& system) {
    if (system.KeepsItsNames(folder)) return false;
    fs::path probe;
    auto file = system.CreateUnique(folder, detail::kTemporaryPrefix, target, probe);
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
    detail::ThrowNoPlaceForRecoveryCopy(target);
}

}  // namespace

void CheckSave(const fs::path& path, const FileOrigin& origin, os::FileSystem& system) {
    const detail::SaveStart start =
        detail::BeginSave(path, origin, detail::Intent::Check, system, os::kSaveLockWait);
    detail::RequireStillNamed(path, start, system);
    RequireRoomForSave(start.target, start.expected, system);
}

}  // namespace correction
