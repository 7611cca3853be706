#include "correction/CorrectionPass.h"

#include "correction/Digest.h"
#include "correction/JoinInChunks.h"
#include "correction/SafeSave.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

namespace correction {
namespace {

ERangeError AtLine(std::size_t index, const std::filesystem::path& file, ERangeError error) {
    error.line = index + 1;
    error.file = file;
    return error;
}

void Apply(const LineChange& change, char* line) {
    line[kLastNameColumn - 1] = change.lastNameInitial;
    line[change.firstNameColumn - 1] = change.firstNameInitial;
}

// The rule found both columns inside the line.
bool ChangesSomething(const char* line, const InitialExchange& exchange) {
    return line[kLastNameColumn - 1] != exchange.lastNameInitial ||
           line[exchange.firstNameColumn - 1] != exchange.firstNameInitial;
}

// Both columns of a change lie inside its line: the rule found them there.
// `start` is where the line starts in the text as read.
void PutAt(Lines& lines, std::uint64_t start, const LineChange& change) {
    lines.SetTextByte(start + kLastNameColumn - 1, change.lastNameInitial);
    lines.SetTextByte(start + change.firstNameColumn - 1u, change.firstNameInitial);
}

void Put(Lines& lines, const LineChange& change) {
    PutAt(lines, lines.TextOffset(change.line), change);
}

void TakeBack(Lines& lines, const MadeChanges::Change& change) {
    lines.SetTextByte(change.lineStart + kLastNameColumn - 1, change.lastNameInitialWas);
    lines.SetTextByte(change.lineStart + change.firstNameColumn - 1u, change.firstNameInitialWas);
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
                        lines.size(), [&](std::size_t i) { return lines[i]; }, sink);
                    return;
                }
                const std::string_view text = lines.Text();
                auto next = changes.begin();
                for (std::uint64_t at = 0; at < text.size(); at += kChunkSize) {
                    const auto size = std::min<std::uint64_t>(kChunkSize, text.size() - at);
                    // The changes of the lines that start in this piece: any
                    // byte of theirs in the next piece is in place before
                    // that piece is handed on.
                    for (; next != changes.end(); ++next) {
                        const std::uint64_t start = lines.TextOffset(next->line);
                        if (start >= at + size) break;
                        PutAt(lines, start, *next);
                    }
                    sink(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size)));
                }
            }};
}

// What the pass does to line `index`: the change it makes, if any; a line
// it leaves with equal initials is counted in `plan`. Throws ERangeError.
// Inlined in both loops that call it: it runs for every line.
[[gnu::always_inline]] inline std::optional<LineChange> PlanLine(std::size_t index,
                                                                 std::string_view line,
                                                                 const CorrectionOptions& options,
                                                                 const DuplicateResolver& resolver,
                                                                 PassPlan& plan) {
    const auto exchange = FindInitialExchange(line, options, resolver);
    if (!exchange) return std::nullopt;
    const char* const bytes = line.data();
    if (ChangesSomething(bytes, *exchange))
        return LineChange{index,
                          exchange->firstNameColumn,
                          exchange->lastNameInitial,
                          exchange->firstNameInitial,
                          bytes[kLastNameColumn - 1],
                          bytes[exchange->firstNameColumn - 1]};
    if (!options.PromptOnDuplicate && !options.AutoEncrypt && !options.AutoFix)
        ++plan.leftWithEqualInitials;
    return std::nullopt;
}

// Changes gathered a few at a time and added to the list in one append
// each: the vector's own append, too big for the compiler to inline, costs
// a call a change.
class ChangeBatch {
public:
    explicit ChangeBatch(std::vector<LineChange>& changes) : changes_(changes) {}

    [[gnu::always_inline]] void Add(const LineChange& change) {
        if (count_ == kSize) Flush();
        held_[count_++] = change;
    }
    void Flush() {
        changes_.insert(changes_.end(), held_.begin(), held_.begin() + count_);
        count_ = 0;
    }

private:
    static constexpr std::size_t kSize = 256;  // well inside the first level cache
    std::vector<LineChange>& changes_;
    std::array<LineChange, kSize> held_;
    std::size_t count_ = 0;
};

// Plans each line as it is read, up to the first that needs the resolver's
// question (asked only once the file is read, in line order) or fails (its
// error is raised by FinishPlan, after any the load itself raises).
class PlanWhileRead final : public LineObserver {
public:
    PlanWhileRead(const CorrectionOptions& options, BegunPlan& begun, BegunChanges changes)
        : options_(options),
          begun_(begun),
          apply_(changes == BegunChanges::Applied),
          stopped_(options.PromptOnDuplicate) {}

    void OnLines(std::size_t first, char* bytes, std::span<const LineSpan> spans) override {
        if (stopped_) return;
        begun_.next =
            apply_ ? MakeChanges(first, bytes, spans) : GatherChanges(first, bytes, spans);
    }

    void Expect(std::uint64_t bytes) override {
        // A name line takes its bytes and at least one for its ending (but
        // the last): room for as many changes as there can be, of which
        // only what is used is ever touched.
        const auto most = static_cast<std::size_t>(bytes / (kShortestNameLine + 1) + 1);
        if (apply_)
            begun_.plan.madeAsRead.Reserve(most);
        else
            begun_.plan.changes.reserve(most);
    }

    // A caller that has the changes made as read looks no line up, but
    // where the plan stops before the last line or the save rewrites line
    // endings, which index the lines for themselves; a plan that asks
    // questions (asked only after the load) plans every line after it.
    bool LooksUpLines() const override { return !apply_ || stopped_; }

private:
    // A loop each for the changes made as planned and those only gathered,
    // so that neither asks which on each line. Both return the line after
    // the last planned, or the one that stopped the plan. What the loop reads is copied first: a
    // write through a char may change any member, which the compiler would then read again after
    // each change.
    std::size_t MakeChanges(std::size_t first, char* bytes, std::span<const LineSpan> spans) {
        const CorrectionOptions options = options_;
        MadeChanges::Appender made(begun_.plan.madeAsRead);
        std::size_t line = first;
        try {
            for (const LineSpan& span : spans) {
                char* const start = bytes + span.start;
                const auto change =
                    PlanLine(line, {start, static_cast<std::size_t>(span.end - span.start)},
                             options, noResolver_, begun_.plan);
                if (change) {
                    made.Add({span.start, change->firstNameColumn, change->lastNameInitialWas,
                              change->firstNameInitialWas});
                    Apply(*change, start);
                }
                ++line;
            }
        } catch (const ERangeError&) {
            stopped_ = true;
        }
        made.Done();
        return line;
    }

    std::size_t GatherChanges(std::size_t first, char* bytes, std::span<const LineSpan> spans) {
        const CorrectionOptions options = options_;
        ChangeBatch batch(begun_.plan.changes);
        std::size_t line = first;
        try {
            for (const LineSpan& span : spans) {
                const auto change = PlanLine(
                    line, {bytes + span.start, static_cast<std::size_t>(span.end - span.start)},
                    options, noResolver_, begun_.plan);
                if (change) batch.Add(*change);
                ++line;
            }
        } catch (const ERangeError&) {
            stopped_ = true;
        }
        batch.Flush();
        return line;
    }

    const CorrectionOptions& options_;
    BegunPlan& begun_;
    const bool apply_;
    bool stopped_;
    const DuplicateResolver noResolver_;  // never asked without PromptOnDuplicate
};

// SaveChanges, of which the lines hold `made` already.
std::size_t SaveChangesOf(WorkingFile& file, const std::vector<LineChange>& changes,
                          const MadeChanges& made, os::FileSystem& system) {
    Lines& lines = *file.lines;
    if (lines.EndingsToRewrite() != 0) lines.Index();
    FileOrigin origin = file.origin;
    if (origin.digestLeftToSave)
        origin.digestOfBytesRead = [&lines, &made, &changes] {
            return detail::DigestAsRead(lines, made, changes);
        };
    try {
        file.origin = SaveDataFile(file.path, origin, PatchedContent(lines, changes), system);
    } catch (...) {
        for (const LineChange& change : changes) TakeBack(lines, change);
        throw;
    }
    return made.size() + changes.size();
}

// The digest of a text taken a piece at a time, each piece a copy in which
// bytes may be put back as they were, so that the digest takes whole pieces.
class DigestWithBytesPutBack {
public:
    explicit DigestWithBytesPutBack(std::string_view text) : text_(text) { NextPiece(); }

    // `offset` is after that of any byte put back before.
    void PutBack(std::uint64_t offset, char was) {
        // Changes of another text would otherwise look for their pieces
        // beyond its end for ever.
        if (offset >= text_.size()) throw std::logic_error("a change beyond the text read");
        while (offset >= at_ + piece_.size()) NextPiece();
        piece_[static_cast<std::size_t>(offset - at_)] = was;
    }
    std::uint64_t Value() {
        while (at_ + piece_.size() < text_.size()) NextPiece();
        digest_.Add(piece_);
        return digest_.Value();
    }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 16;

    void NextPiece() {
        digest_.Add(piece_);
        at_ += piece_.size();
        piece_.assign(text_.substr(static_cast<std::size_t>(at_), kPiece));
    }

    std::string_view text_;
    detail::Digest digest_;
    std::string piece_;
    std::uint64_t at_ = 0;
};

}  // namespace

void MadeChanges::Reserve(std::size_t count) {
    if (count <= capacity_) return;
    auto records = std::make_unique_for_overwrite<Record[]>(count);
    std::copy(records_.get(), records_.get() + count_, records.get());
    records_ = std::move(records);
    capacity_ = count;
}

void MadeChanges::AddFar(Record& record, const Change& change) {
    record.sinceLast = 0;
    record.firstFromLast = kFar;
    far_.push_back(change);
}

namespace detail {

// Each change's two bytes put back, in the order of the text: the changes
// made as read lie before the others.
std::uint64_t DigestAsRead(const Lines& lines, const MadeChanges& made,
                           const std::vector<LineChange>& changes) {
    DigestWithBytesPutBack digest(lines.Text());
    made.ForEach([&](const MadeChanges::Change& change) {
        digest.PutBack(change.lineStart + kLastNameColumn - 1, change.lastNameInitialWas);
        digest.PutBack(change.lineStart + change.firstNameColumn - 1, change.firstNameInitialWas);
    });
    for (const LineChange& change : changes) {
        const std::uint64_t start = lines.TextOffset(change.line);
        digest.PutBack(start + kLastNameColumn - 1, change.lastNameInitialWas);
        digest.PutBack(start + change.firstNameColumn - 1, change.firstNameInitialWas);
    }
    return digest.Value();
}

}  // namespace detail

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
    return SaveChangesOf(file, changes, MadeChanges(), system);
}

std::size_t SaveChanges(WorkingFile& file, const PassPlan& plan, os::FileSystem& system) {
    return SaveChangesOf(file, plan.changes, plan.madeAsRead, system);
}

PassPlan PlanPass(const WorkingFile& file, const CorrectionOptions& options,
                  const DuplicateResolver& resolver) {
    BegunPlan none;
    // Most lines of a data file are names to change: one allocation.
    none.plan.changes.reserve(file.lines->size());
    return FinishPlan(file, options, resolver, std::move(none));
}

WorkingFile OpenWorkingFile(const std::filesystem::path& path, const CorrectionOptions& options,
                            BegunPlan& begun, os::FileSystem& system, BegunChanges changes,
                            SaveSoon soon) {
    begun = {};
    PlanWhileRead planner(options, begun, changes);
    // A caller that has the changes made as read saves at once, with the
    // bytes read still at hand for a digest, should the save need one.
    const DigestTaken digest =
        changes == BegunChanges::Applied ? DigestTaken::WhenSaveNeeds : DigestTaken::AsRead;
    LoadedDataFile loaded = soon == SaveSoon::Yes
                                ? LoadDataFileToSave(path, system, &planner, digest)
                                : LoadDataFile(path, system, &planner, digest);
    return {path, std::make_shared<Lines>(std::move(loaded.lines)), loaded.origin};
}

PassPlan FinishPlan(const WorkingFile& file, const CorrectionOptions& options,
                    const DuplicateResolver& resolver, BegunPlan begun) {
    Lines& lines = *file.lines;
    if (begun.next < lines.size()) lines.Index();
    for (std::size_t i = begun.next; i < lines.size(); ++i) {
        try {
            if (const auto change = PlanLine(i, lines[i], options, resolver, begun.plan))
                begun.plan.changes.push_back(*change);
        } catch (const ERangeError& error) {
            begun.plan.madeAsRead.ForEach(
                [&lines](const MadeChanges::Change& change) { TakeBack(lines, change); });
            throw AtLine(i, file.path, error);
        }
    }
    return std::move(begun.plan);
}

std::string ChangedLine(std::string_view line, const LineChange& change) {
    std::string changed(line);
    Apply(change, changed.data());
    return changed;
}

}  // namespace correction
