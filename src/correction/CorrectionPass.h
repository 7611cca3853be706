// The correction pass behind "Go!": correct every line of the data file and
// save them back over it. It changes nothing unless the save succeeds, and
// leaves showing the lines to its caller.
#pragma once

#include "correction/DataFile.h"
#include "correction/NameLine.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace correction {

// A data file as the window holds it: where it is, its lines and what was
// read. The view shares the lines read-only (std::shared_ptr<const Lines>
// from `lines`), so no copy of them is ever made; after a successful
// RunCorrectionPass they hold the corrected bytes, for the caller to redraw.
struct WorkingFile {
    std::filesystem::path path;  // empty: no file is open
    std::shared_ptr<Lines> lines = std::make_shared<Lines>();
    FileOrigin origin;
};

// Loads `path` as LoadDataFile does. Throws Failure.
WorkingFile OpenWorkingFile(const std::filesystem::path& path,
                            os::FileSystem& system = os::NativeFileSystem());

// The pass behind Go!: corrects every line of `file` with the name rule
// under `options` and `resolver` and saves the result over the file
// (PlanPass, then SaveChanges). All or nothing: a line the rule refuses or a
// failed save leaves `file` and the file on disk as they were. It never
// touches a view; redrawing one afterwards is the caller's. Returns how many
// lines it changed.
std::size_t RunCorrectionPass(WorkingFile& file, const CorrectionOptions& options,
                              const DuplicateResolver& resolver,
                              os::FileSystem& system = os::NativeFileSystem());

// One line a pass changes: its index (from 0) and the bytes its two initial
// columns get. The first-name column is as wide as a line can be long: the
// comma that comes before it may stand anywhere in the line.
struct LineChange {
    std::size_t line = 0;
    std::size_t firstNameColumn = 0;
    char lastNameInitial = 0;
    char firstNameInitial = 0;
    // What the two columns held before.
    char lastNameInitialWas = 0;
    char firstNameInitialWas = 0;
};

// The changes a plan begun as the file was read made in the lines there
// (BegunChanges::Applied), kept only as far as a save still needs them:
// where each replaced which two bytes, for the digest of the text as read
// and for taking them back. Eight bytes a change where a LineChange takes
// 24, added with no call: nearly every line of a large file changes.
class MadeChanges {
public:
    struct Change {
        std::uint64_t lineStart = 0;  // in the text as read
        std::size_t firstNameColumn = 0;
        char lastNameInitialWas = 0;
        char firstNameInitialWas = 0;
    };

    std::size_t size() const { return count_; }
    // Room for `count` changes, of which only the pages used are touched.
    void Reserve(std::size_t count);
    class Appender;
    // Calls `visit` with each change, in the order added.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        std::uint64_t start = 0;
        auto whole = far_.begin();
        for (std::size_t i = 0; i < count_; ++i) {
            const Record& record = records_[i];
            Change change{start + record.sinceLast, kLastNameColumn + record.firstFromLast,
                          record.lastNameInitialWas, record.firstNameInitialWas};
            if (record.firstFromLast == kFar) {
                change.lineStart = whole->lineStart;
                change.firstNameColumn = whole->firstNameColumn;
                ++whole;
            }
            start = change.lineStart;
            visit(change);
        }
    }

private:
    struct Record {
        std::uint32_t sinceLast;      // from the line start of the change before
        std::uint16_t firstFromLast;  // the first-name column after column 10
        char lastNameInitialWas;
        char firstNameInitialWas;
    };
    // The first-name column always lies after column 10: this marks a
    // change too far from the one before, or with too far a column, whose
    // place is kept whole in `far_`.
    static constexpr std::size_t kFar = 0;

    void AddFar(Record& record, const Change& change);

    std::unique_ptr<Record[]> records_;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    std::uint64_t lastStart_ = 0;
    std::vector<Change> far_;
};

// Adds changes to MadeChanges with where the next goes in its own members,
// which stay in registers in a loop that also writes the lines' bytes (a
// write through a char may change any member of the MadeChanges). Done
// gives them back; until then the MadeChanges lacks the changes added.
class MadeChanges::Appender {
public:
    explicit Appender(MadeChanges& made)
        : made_(made),
          next_(made.records_.get() + made.count_),
          end_(made.records_.get() + made.capacity_),
          lastStart_(made.lastStart_) {}

    // After those added so far, in the text: its line starts after theirs.
    [[gnu::always_inline]] void Add(const Change& change) {
        if (next_ == end_) [[unlikely]]
            Grow();
        const std::uint64_t sinceLast = change.lineStart - lastStart_;
        const std::size_t firstFromLast = change.firstNameColumn - kLastNameColumn;
        Record& record = *next_++;
        record.lastNameInitialWas = change.lastNameInitialWas;
        record.firstNameInitialWas = change.firstNameInitialWas;
        lastStart_ = change.lineStart;
        // The gap fits 32 bits and the column 16, but for kFar (0, which the
        // subtraction turns into the largest).
        static_assert(kFar == 0);
        if (sinceLast <= std::numeric_limits<std::uint32_t>::max() &&
            firstFromLast - 1 < std::numeric_limits<std::uint16_t>::max()) {
            record.sinceLast = static_cast<std::uint32_t>(sinceLast);
            record.firstFromLast = static_cast<std::uint16_t>(firstFromLast);
        } else {
            made_.AddFar(record, change);
        }
    }
    void Done() {
        made_.count_ = static_cast<std::size_t>(next_ - made_.records_.get());
        made_.lastStart_ = lastStart_;
    }

private:
    // Inline, so that nothing takes the Appender's address.
    void Grow() {
        Done();
        made_.Reserve(made_.capacity_ * 2 + 16);
        next_ = made_.records_.get() + made_.count_;
        end_ = made_.records_.get() + made_.capacity_;
    }

    MadeChanges& made_;
    Record* next_;
    Record* end_;
    std::uint64_t lastStart_;
};

// What a pass over a file would do.
struct PassPlan {
    // The changes still to make, in line order: all of them, but for those
    // made as the file was read.
    std::vector<LineChange> changes;
    // Name lines left as they are because both initials are the same byte
    // and no option says what to do with them.
    std::size_t leftWithEqualInitials = 0;
    // The changes the lines hold already (BegunChanges::Applied), all in
    // lines before those of `changes`.
    MadeChanges madeAsRead;

    std::size_t ChangeCount() const { return madeAsRead.size() + changes.size(); }
};

// What a pass would change in `file`, without changing or saving anything:
// lines the rule leaves as they are are left out of the changes. The
// resolver is asked as the pass asks it. A line that raises ERangeError (a
// broken name line, an empty reply from the resolver) stops the search
// there and is raised again with its line (from 1) and the file. The options are taken once for
// the whole pass: the resolver's dialog is modal, so nothing can change them
// while the pass runs.
PassPlan PlanPass(const WorkingFile& file, const CorrectionOptions& options,
                  const DuplicateResolver& resolver);

// A plan made for the first lines of a file: `plan` holds what the pass does
// to the lines before `next`.
struct BegunPlan {
    PassPlan plan;
    std::size_t next = 0;
};

// What the plan begun as a file is read does with its changes: only plans
// them, or also makes each in the lines at once, while the line is in
// cache, so that the save need not go through the bytes for them again.
// Applied is for a caller that saves what it plans and never shows the
// lines as read, which are then built without their offsets (see
// Lines::Index) unless the plan or the save turns out to need them.
enum class BegunChanges { Planned, Applied };

// Whether the caller saves the file it opens straight after (the command
// line's fix: the file stays open and locked from the read to the save, see
// LoadDataFileToSave), or keeps it for a while (the window).
enum class SaveSoon { No, Yes };

// OpenWorkingFile that also plans the pass under `options` as the lines are
// read, while their bytes are still in cache, so that the plan costs no
// second trip through memory. `begun` takes the plan up to the first line
// that would need the resolver or raise ERangeError (with PromptOnDuplicate
// on, nothing is planned); FinishPlan does the rest, after the load, as
// PlanPass would. `begun` means nothing if this throws.
WorkingFile OpenWorkingFile(const std::filesystem::path& path, const CorrectionOptions& options,
                            BegunPlan& begun, os::FileSystem& system = os::NativeFileSystem(),
                            BegunChanges changes = BegunChanges::Planned,
                            SaveSoon soon = SaveSoon::No);

// PlanPass over the lines from begun.next on, added to what `begun` holds:
// the same plan, questions and ERangeError as PlanPass over the whole file.
// On ERangeError the changes begun applied are taken back: the lines are
// as read.
PassPlan FinishPlan(const WorkingFile& file, const CorrectionOptions& options,
                    const DuplicateResolver& resolver, BegunPlan begun);

// Saves `file` with `changes` (from PlanPass) applied, over the file
// (SaveDataFile). All or nothing. On success the lines hold the corrected
// bytes and the origin is the file just written, so a second pass (another
// "Go!") saves again. On failure the lines and the origin are exactly as
// they were and the file on disk is unchanged, so a retry once the cause is
// mended gives what the first pass would have given: a refused or failed
// save throws Failure; an empty path gives NoFileOpen.
// Returns how many lines it changed.
std::size_t SaveChanges(WorkingFile& file, const std::vector<LineChange>& changes,
                        os::FileSystem& system = os::NativeFileSystem());
// The same for a whole plan, of which the lines hold `plan.madeAsRead`
// already, and still do after a failure, so that a retry with the same plan
// gives what the first save would have.
std::size_t SaveChanges(WorkingFile& file, const PassPlan& plan,
                        os::FileSystem& system = os::NativeFileSystem());

namespace detail {
// The digest of the text the lines were read from, whichever of `changes`
// (each planned over the lines as read) they hold now, beside `made`: what
// a save needs of a load that left the digest to it.
std::uint64_t DigestAsRead(const Lines& lines, const MadeChanges& made,
                           const std::vector<LineChange>& changes);
}  // namespace detail

// `line` as `change` leaves it.
std::string ChangedLine(std::string_view line, const LineChange& change);

}  // namespace correction
