#include "correction/DataFolder.h"

#ifdef _WIN32
#include "correction/os/win32/Listing.h"
#endif

#include <algorithm>

namespace correction {
namespace {

using Native = std::filesystem::path::string_type;

bool HasDataSuffix(const Native& name) {
    constexpr std::string_view kSuffix = ".dat";
    if (name.size() < kSuffix.size()) return false;
    return std::equal(
        name.end() - static_cast<std::ptrdiff_t>(kSuffix.size()), name.end(), kSuffix.begin(),
        [](auto a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

}  // namespace

std::vector<std::filesystem::path> FindDataFiles(const std::filesystem::path& folder) {
#ifdef _WIN32
    return win32::FindDataFileNames(folder);
#else
    // Names stay paths end to end, so none goes through a code page.
    std::vector<std::filesystem::path> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::filesystem::path name = entry->path().filename();
        if (HasDataFileName(name)) names.push_back(std::move(name));
    }
    if (error) return {};
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return names;
#endif
}

bool HasDataFileName(const std::filesystem::path& path) {
    return HasDataSuffix(path.filename().native());
}

}  // namespace correction
