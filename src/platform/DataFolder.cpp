/*
 * Collects a folder's matching names in one pass and sorts them afterwards, so the result never
 * depends on the file system's own order.
 */
#include "platform/DataFolder.h"

#include <algorithm>
#include <string_view>

namespace platform {
namespace {

bool HasDataSuffix(std::string_view name) {
    constexpr std::string_view kSuffix = ".dat";
    // Keeps the subtraction below from wrapping, which would make substr throw.
    if (name.size() < kSuffix.size()) return false;
    const auto tail = name.substr(name.size() - kSuffix.size());
    // Folds ASCII letters only, whatever the locale: "A.DAT" matches.
    return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace

std::vector<std::string> FindDataFiles(const std::filesystem::path& folder) {
    // std::filesystem hands names over as raw bytes; Qt's listing would drop
    // names that are not valid UTF-8.
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().native();
        if (HasDataSuffix(name)) names.push_back(std::move(name));
    }
    // An error midway also drops the names found so far.
    if (error) return {};
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform
