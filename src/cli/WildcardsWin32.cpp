#include "cli/Wildcards.h"

#include "correction/DataFolder.h"
#include "correction/os/win32/Listing.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace cli {
namespace {

namespace fs = std::filesystem;

// As the listing matches names (kernel32's table, so the console program
// need not load user32).
bool SameIgnoringCase(wchar_t a, wchar_t b) {
    return a == b || correction::win32::SameIgnoringCase({&a, 1}, {&b, 1});
}

// "*" and "?" against a whole name.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0, n = 0;
    // Where the last "*" was and how much of the name it had taken, to try
    // one more character under it when what follows fails.
    std::size_t star = std::wstring_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || SameIgnoringCase(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            starName = n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

}  // namespace

bool HasWildcards(const fs::path& path) {
    return path.filename().native().find_first_of(L"*?") != std::wstring::npos;
}

std::vector<fs::path> MatchWildcards(const fs::path& pattern) {
    const fs::path folder = pattern.parent_path();
    const fs::path wanted = pattern.filename();
    // The folder's listing gives long names only (the search's own "*"
    // would also match short ones), and a data file a stopped save left
    // under its backup name as the data file, which a folder run would fix.
    std::vector<fs::path> names =
        correction::ListEntriesAsPutBack(folder.empty() ? fs::path(L".") : folder);
    std::erase_if(names,
                  [&](const fs::path& name) { return !Matches(wanted.native(), name.native()); });
    for (fs::path& name : names) name = folder / name;
    return names;
}

}  // namespace cli
