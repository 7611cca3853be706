/*
 * Lists folders through Win32 searches and compares names ordinally. ListFolder and
 * RequireListable both have EverythingIn build the pattern and a Search run it; they part on
 * failure, which the first turns into an empty list and the second into an exception. ListFolder
 * sorts with ComesBefore, which shares CompareOrdinal with SameIgnoringCase.
 */
#include "correction/os/win32/Listing.h"

#include "correction/os/win32/Messages.h"
#include "correction/os/win32/Paths.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace correction::win32 {

namespace {

// CompareStringOrdinal answers 1, 2 or 3 for less, equal or greater; taking off CSTR_EQUAL (2)
// gives -1, 0 or 1.
int CompareOrdinal(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), ignoreCase) -
           CSTR_EQUAL;
}

// The wide FindFirstFile/FindNextFile, never the ANSI ones, which would
// change any name the code page cannot hold.
class Search {
public:
    explicit Search(const std::wstring& pattern)
        : handle_(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found_, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH)) {}
    ~Search() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // The entry found last, or nullptr once the search is over or failed.
    const WIN32_FIND_DATAW* Current() const {
        return handle_ != INVALID_HANDLE_VALUE && !over_ ? &found_ : nullptr;
    }
    void Next() { over_ = !FindNextFileW(handle_, &found_); }

private:
    // Must stay declared before handle_: the find call that initialises handle_ fills found_, and
    // a later {} would wipe the first entry.
    WIN32_FIND_DATAW found_{};
    HANDLE handle_;
    bool over_ = false;
};

std::wstring EverythingIn(const std::filesystem::path& folder) {
    std::wstring pattern = ExtendedPath(folder.empty() ? std::filesystem::path(L"\\") : folder);
    // A root such as "C:\" already ends in a separator, and behind the "\\?\" prefix the system
    // does not merge two.
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    return pattern + L'*';
}

}  // namespace

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareOrdinal(a, b, true) == 0;
}

bool ComesBefore(const std::filesystem::path& a, const std::filesystem::path& b) {
    const int folded = CompareOrdinal(a.native(), b.native(), true);
    // "A" and "a" fold to equal, so the exact comparison decides and puts "A" (65) before "a"
    // (97).
    return folded != 0 ? folded < 0 : CompareOrdinal(a.native(), b.native(), false) < 0;
}

void RequireListable(const std::filesystem::path& folder) {
    const Search search(EverythingIn(folder));
    if (!search.Current()) throw FileError(Step::List, folder, GetLastError());
}

std::vector<std::filesystem::path> ListFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    std::wstring pattern;
    try {
        pattern = EverythingIn(folder);
    } catch (const std::exception&) {
        return names;  // a folder name the system cannot use lists nothing
    }
    // The view points into the search's own buffer, which Next overwrites, so each name is copied
    // into the list first.
    for (Search search(pattern); const WIN32_FIND_DATAW* entry = search.Current(); search.Next())
        if (const std::wstring_view name = entry->cFileName; name != L"." && name != L"..")
            names.emplace_back(name);
    std::sort(names.begin(), names.end(), ComesBefore);
    return names;
}

}  // namespace correction::win32
