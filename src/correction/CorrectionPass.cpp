#include "correction/CorrectionPass.h"

#include "correction/JoinInChunks.h"
#include "correction/SafeSave.h"
#include "correction/os/Names.h"

#include <algorithm>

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

// Both columns of a change lie inside its line: the rule found them there.
void Put(Lines& lines, const LineChange& change) {
    lines.SetByteInLine(change.line, kLastNameColumn - 1, change.lastNameInitial);
    lines.SetByteInLine(change.line, change.firstNameColumn - 1u, change.firstNameInitial);
}

void TakeBack(Lines& lines, const LineChange& change) {
    lines.SetByteInLine(change.line, kLastNameColumn - 1, change.lastNameInitialWas);
    lines.SetByteInLine(change.line, change.firstNameColumn - 1u, change.firstNameInitialWas);
}

// The lines with the changes, joined. The lines take each change as the
// content is produced, while their bytes are at hand, rather than in a pass
// of their own; SaveChanges gives the changes back if the save fails. Taking
// a change again, as a save that falls back to another way does, is
// harmless. A file read with CR LF after every line is its own joined text,
// handed on as it is.
SaveContent PatchedContent(Lines& lines, const std::vector<LineChange>& changes) {
    return {lines.JoinedSize(), [&lines, &changes](const SaveContent::Sink& sink) {
                if (lines.EndingsToRewrite() != 0) {
                    for (const LineChange& change : changes) Put(lines, change);
                    JoinInChunks(
                        lines.size(), [&](std::size_t i) { return lines[i]; },
                        [](std::size_t, char*) {}, sink);
                    return;
                }
                const std::string_view text = lines.Text();
                auto next = changes.begin();
                for (std::uint64_t at = 0; at < text.size(); at += kChunkSize) {
                    const auto size = std::min<std::uint64_t>(kChunkSize, text.size() - at);
                    // The changes of the lines that start in this piece: any
                    // byte of theirs in the next piece is in place before
                    // that piece is handed on.
                    for (; next != changes.end() && lines.TextOffset(next->line) < at + size;
                         ++next)
                        Put(lines, *next);
                    sink(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size)));
                }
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

std::size_t RunCorrectionPass(WorkingFile& file, const CorrectionOptions& options,
                              const DuplicateResolver& resolver, os::FileSystem& system) {
    return SaveChanges(file, PlanPass(file, options, resolver).changes, system);
}

std::size_t SaveChanges(WorkingFile& file, const std::vector<LineChange>& changes,
                        os::FileSystem& system) {
    Lines& lines = *file.lines;
    try {
        file.origin = SaveDataFile(file.path, file.origin, PatchedContent(lines, changes), system);
    } catch (...) {
        for (const LineChange& change : changes) TakeBack(lines, change);
        throw;
    }
    return changes.size();
}

PassPlan PlanPass(const WorkingFile& file, const CorrectionOptions& options,
                  const DuplicateResolver& resolver) {
    const Lines& lines = *file.lines;
    const bool anyOption = options.PromptOnDuplicate || options.AutoEncrypt || options.AutoFix;
    PassPlan plan;
    // Most lines of a data file are names to change: one allocation.
    plan.changes.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        try {
            const auto exchange = FindInitialExchange(line, options, resolver);
            if (!exchange) continue;
            if (ChangesSomething(line, *exchange))
                plan.changes.push_back({i, static_cast<std::uint8_t>(exchange->firstNameColumn),
                                        exchange->lastNameInitial, exchange->firstNameInitial,
                                        line[kLastNameColumn - 1],
                                        line[exchange->firstNameColumn - 1]});
            else if (!anyOption)
                ++plan.leftWithEqualInitials;
        } catch (const ERangeError& error) {
            throw AtLine(i, file.path, error);
        }
    }
    return plan;
}

std::string ChangedLine(std::string_view line, const LineChange& change) {
    std::string changed(line);
    Apply(change, changed.data());
    return changed;
}

}  // namespace correction
