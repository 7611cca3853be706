#include "correction/CorrectionPass.h"

#include "correction/JoinInChunks.h"
#include "correction/os/Names.h"

namespace correction {
namespace {

LineError AtLine(std::size_t index, const std::filesystem::path& file, const ERangeError& error) {
    return LineError(index + 1, file, error.what());
}

void Apply(const LineChange& change, char* line) {
    line[kLastNameColumn - 1] = change.lastNameInitial;
    line[change.firstNameColumn - 1] = change.firstNameInitial;
}

bool ChangesSomething(std::string_view line, const InitialExchange& exchange) {
    return line[kLastNameColumn - 1] != exchange.lastNameInitial ||
           line[exchange.firstNameColumn - 1] != exchange.firstNameInitial;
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

LineError::LineError(std::size_t line, const std::filesystem::path& file, const std::string& reason)
    : ERangeError("Line " + std::to_string(line) + " of " + os::Quoted(file) + ": " + reason),
      line_(line),
      reason_(reason) {}

WorkingFile OpenWorkingFile(const std::filesystem::path& path, os::FileSystem& system) {
    LoadedDataFile loaded = LoadDataFile(path, system);
    return {path, std::make_shared<Lines>(std::move(loaded.lines)), loaded.origin};
}

std::size_t CorrectAndSave(WorkingFile& file, const CorrectionOptions& options,
                           const DuplicateResolver& resolver, os::FileSystem& system) {
    Lines& lines = *file.lines;
    const std::vector<LineChange> changes = FindLineChanges(file, options, resolver);
    const FileOrigin written =
        SaveDataFile(file.path, file.origin, PatchedContent(lines, changes), system);
    // Only now that the file holds them do the lines take the changes.
    for (const LineChange& change : changes) {
        lines.SetByte(change.line, kLastNameColumn - 1, change.lastNameInitial);
        lines.SetByte(change.line, change.firstNameColumn - 1u, change.firstNameInitial);
    }
    file.origin = written;
    return changes.size();
}

std::vector<LineChange> FindLineChanges(const WorkingFile& file, const CorrectionOptions& options,
                                        const DuplicateResolver& resolver) {
    const Lines& lines = *file.lines;
    std::vector<LineChange> changes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        try {
            const auto exchange = FindInitialExchange(line, options, resolver);
            if (exchange && ChangesSomething(line, *exchange))
                changes.push_back({i, static_cast<std::uint8_t>(exchange->firstNameColumn),
                                   exchange->lastNameInitial, exchange->firstNameInitial});
        } catch (const ERangeError& error) {
            throw AtLine(i, file.path, error);
        }
    }
    return changes;
}

std::string ChangedLine(std::string_view line, const LineChange& change) {
    std::string changed(line);
    Apply(change, changed.data());
    return changed;
}

}  // namespace correction
