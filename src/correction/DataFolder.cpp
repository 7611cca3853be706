#include "correction/DataFolder.h"

#include <algorithm>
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

// Puts back every data file listed only under its backup name; true when
// one came back.
bool RestoreInterruptedReplaces(const std::filesystem::path& folder,
                                const std::vector<std::filesystem::path>& names,
                                os::FileSystem& system) {
    bool restored = false;
    for (const std::filesystem::path& name : names) {
        const Native& native = name.native();
        if (!EndsWithIgnoringCase(native, os::kReplaceBackupSuffix)) continue;
        const std::filesystem::path target =
            folder / Native(native, 0, native.size() - os::kReplaceBackupSuffix.size());
        if (HasDataFileName(target) && system.RestoreInterruptedReplace(target)) restored = true;
    }
    return restored;
}

}  // namespace

std::vector<std::filesystem::path> FindDataFiles(const std::filesystem::path& folder,
                                                 os::FileSystem& system) {
    std::vector<std::filesystem::path> names = system.ListFolder(folder);
    // Listed again, so that a file put back takes its place in the order.
    if (RestoreInterruptedReplaces(folder, names, system)) names = system.ListFolder(folder);
    std::erase_if(names, [](const std::filesystem::path& name) { return !HasDataFileName(name); });
    return names;
}

bool HasDataFileName(const std::filesystem::path& path) {
    return EndsWithIgnoringCase(path.filename().native(), ".dat");
}

}  // namespace correction
