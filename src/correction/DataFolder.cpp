#include "correction/DataFolder.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace correction {
namespace {

using Native = std::filesystem::path::string_type;

// ASCII letters only are folded: the suffixes are ASCII, and no other
// character folds to one of their letters.
bool EndsWithIgnoringCase(const Native& name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(
        name.end() - static_cast<std::ptrdiff_t>(suffix.size()), name.end(), suffix.begin(),
        [](auto a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// The data file that `name`, listed in `folder`, is the replace backup of,
// if it is one.
std::optional<std::filesystem::path> BackedUpDataFile(const std::filesystem::path& folder,
                                                      const std::filesystem::path& name) {
    const Native& native = name.native();
    if (!EndsWithIgnoringCase(native, os::kReplaceBackupSuffix)) return std::nullopt;
    std::filesystem::path target =
        folder / Native(native, 0, native.size() - os::kReplaceBackupSuffix.size());
    if (!HasDataFileName(target)) return std::nullopt;
    return target;
}

// Whether the entry `name` of `folder` is the backup of `target` that the
// system does not put back: listed under the data file's name all the same,
// so that it is never hidden, and opening it says where the content is.
bool IsBackupNotPutBack(const std::filesystem::path& folder, const std::filesystem::path& name,
                        const std::filesystem::path& target, os::FileSystem& system) {
    return system.BackupNotPutBack(target) == folder / name;
}

void ShowBackupsNotPutBack(const std::filesystem::path& folder,
                           std::vector<std::filesystem::path>& names, os::FileSystem& system) {
    for (std::filesystem::path& name : names) {
        const auto target = BackedUpDataFile(folder, name);
        if (target && IsBackupNotPutBack(folder, name, *target, system)) name = target->filename();
    }
}

void KeepDataFiles(std::vector<std::filesystem::path>& names) {
    std::erase_if(names, [](const std::filesystem::path& name) { return !HasDataFileName(name); });
}

}  // namespace

std::vector<std::filesystem::path> FindDataFiles(const std::filesystem::path& folder,
                                                 os::FileSystem& system) {
    std::vector<std::filesystem::path> names = system.ListFolder(folder);
    bool restored = false;
    for (const std::filesystem::path& name : names) {
        const auto target = BackedUpDataFile(folder, name);
        if (target && system.RestoreInterruptedReplace(*target)) restored = true;
    }
    // Listed again, so that a file put back takes its place in the order.
    if (restored) names = system.ListFolder(folder);
    ShowBackupsNotPutBack(folder, names, system);
    KeepDataFiles(names);
    return names;
}

std::vector<std::filesystem::path> ListEntriesAsPutBack(
    const std::filesystem::path& folder, os::FileSystem& system,
    std::vector<std::filesystem::path>* fromBackups) {
    std::vector<std::filesystem::path> names = system.ListFolder(folder);
    for (std::filesystem::path& name : names) {
        const auto target = BackedUpDataFile(folder, name);
        if (!target || (!system.HasInterruptedReplace(*target) &&
                        !IsBackupNotPutBack(folder, name, *target, system)))
            continue;
        name = target->filename();
        if (fromBackups != nullptr) fromBackups->push_back(name);
    }
    return names;
}

std::vector<std::filesystem::path> ListDataFiles(const std::filesystem::path& folder,
                                                 os::FileSystem& system,
                                                 std::vector<std::filesystem::path>* fromBackups) {
    std::vector<std::filesystem::path> names = ListEntriesAsPutBack(folder, system, fromBackups);
    KeepDataFiles(names);
    return names;
}

bool HasDataFileName(const std::filesystem::path& path) {
    return EndsWithIgnoringCase(path.filename().native(), ".dat");
}

std::shared_ptr<os::FileSystem::HeldFolder> HoldFolderForBatch(
    const std::filesystem::path& folder, os::FileSystem& system) {
    try {
        return system.HoldFolder(folder.empty() ? std::filesystem::path(".") : folder, folder);
    } catch (const Failure&) {
        return nullptr;
    }
}

}  // namespace correction
