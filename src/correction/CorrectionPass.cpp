#include "correction/CorrectionPass.h"

#include "correction/JoinInChunks.h"
#include "correction/os/Names.h"

#include <algorithm>

namespace correction {
namespace {

// One corrected line: the bytes its two initial columns get, packed small
// since a large file has a million of them. Kept apart from the lines until
// the save has succeeded.
struct LineChange {
    std::size_t line = 0;
    std::uint8_t firstNameColumn = 0;  // at most 29: the name field ends there
    char lastNameInitial = 0;
    char firstNameInitial = 0;
};

ERangeError AtLine(std::size_t index, const std::filesystem::path& file, const ERangeError& error) {
    return ERangeError("Line " + std::to_string(index + 1) + " of " + os::Quoted(file) + ": " +
                       error.what());
}

void Apply(const LineChange& change, char* line) {
    line[kLastNameColumn - 1] = change.lastNameInitial;
    line[change.firstNameColumn - 1] = change.firstNameInitial;
}

bool ChangesSomething(std::string_view line, const InitialExchange& exchange) {
    return line[kLastNameColumn - 1] != exchange.lastNameInitial ||
           line[exchange.firstNameColumn - 1] != exchange.firstNameInitial;
}

std::vector<LineChange> FindChanges(const Lines& lines, const std::filesystem::path& path,
                                    const CorrectionOptions& options,
                                    const DuplicateResolver& resolver) {
    std::vector<LineChange> changes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        try {
            const auto exchange = FindInitialExchange(line, options, resolver);
            if (exchange && ChangesSomething(line, *exchange))
                changes.push_back({i, static_cast<std::uint8_t>(exchange->firstNameColumn),
                                   exchange->lastNameInitial, exchange->firstNameInitial});
        } catch (const ERangeError& error) {
            throw AtLine(i, path, error);
        }
    }
    return changes;
}

// The lines as they will be once the changes are applied, joined.
SaveContent PatchedContent(const Lines& lines, const std::vector<LineChange>& changes) {
    return {lines.JoinedSize(), [&lines, &changes](const SaveContent::Sink& sink) {
                auto next = changes.begin();
                JoinInChunks(
                    lines.size(), [&](std::size_t i) { return lines[i]; },
                    [&](std::size_t i, char* bytes) {
                        if (next != changes.end() && next->line == i) Apply(*next++, bytes);
                    },
                    sink);
            }};
}

}  // namespace

void RunCorrectionPass(WorkingList& list, TextView& view, const std::filesystem::path& dataFile,
                       const OptionSource& options, const DuplicateResolver& resolver,
                       const DataFileWriter& write) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            CorrectNameLineInPlace(list[i], options(), resolver);
        } catch (const ERangeError& error) {
            throw AtLine(i, dataFile, error);
        }
    }
    view.Clear();
    view.Fill(list);
    write(dataFile, list);
}

WorkingFile OpenWorkingFile(const std::filesystem::path& path, os::FileSystem& system) {
    LoadedDataFile loaded = LoadDataFile(path, system);
    return {path, std::make_shared<Lines>(std::move(loaded.lines)), loaded.origin};
}

void CorrectAndSave(WorkingFile& file, const CorrectionOptions& options,
                    const DuplicateResolver& resolver, os::FileSystem& system) {
    Lines& lines = *file.lines;
    const std::vector<LineChange> changes = FindChanges(lines, file.path, options, resolver);
    const os::FileIdentity written =
        SaveDataFile(file.path, file.origin, PatchedContent(lines, changes), system);
    // Only now that the file holds them do the lines take the changes.
    for (const LineChange& change : changes) {
        lines.SetByte(change.line, kLastNameColumn - 1, change.lastNameInitial);
        lines.SetByte(change.line, change.firstNameColumn - 1u, change.firstNameInitial);
    }
    file.origin.identity = written;
}

}  // namespace correction
