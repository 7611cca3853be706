#include "cli/Fix.h"

#include "cli/Display.h"
#include "cli/Wording.h"
#include "correction/CorrectionPass.h"
#include "correction/DataFolder.h"
#include "correction/SaveCheck.h"
#include "correction/os/Names.h"

#ifdef _WIN32
#include "cli/Wildcards.h"
#endif

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Progress is worth showing once a run has taken this long, or at once for
// a file this big.
constexpr auto kQuietFor = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::uintmax_t kBigFile = 32u << 20;
// How far a file is looked at for a NUL byte, the sign of a binary file
// that version control tools go by: text never holds one in its first
// bytes, most binary formats do (a PNG by byte 12).
constexpr std::size_t kBinaryLookahead = 8 * 1024;

// Thrown out of the duplicate question when a stop was asked for, so the
// file being asked about is left untouched.
struct Stopped {};

std::string Count(std::size_t count, const char* noun) {
    return std::to_string(count) + ' ' + noun + (count == 1 ? "" : "s");
}

// One line on standard error, rewritten in place, only on a terminal.
class Progress {
public:
    explicit Progress(Console& console) : console_(console), start_(console.Now()) {}

    void Starting(std::size_t index, std::size_t total, const fs::path& file) {
        if (!console_.ErrIsTerminal()) return;
        const Clock::time_point now = console_.Now();
        std::error_code error;
        const bool big = fs::file_size(file, error) >= kBigFile && !error;
        if (!big && (now - start_ < kQuietFor || now - drawn_ < kRedrawEvery)) return;
        console_.Err() << "\r\x1b[K" << kProgramName << ": " << index + 1 << '/' << total << ' '
                       << ShowName(correction::os::NameText(file)) << std::flush;
        shown_ = true;
        drawn_ = now;
    }
    // Before a line on standard output, which may share the terminal.
    void BeforeOut() {
        if (console_.OutIsTerminal()) Clear();
    }
    // Before anything else is written to standard error, and at the end.
    void Clear() {
        if (!shown_) return;
        console_.Err() << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

private:
    Console& console_;
    Clock::time_point start_;
    Clock::time_point drawn_;
    bool shown_ = false;
};

// What a run did, counted per file and over all of them.
struct Tally {
    std::size_t names = 0;    // corrected, or to correct in a dry run
    std::size_t endings = 0;  // line endings rewritten as CR LF
    std::size_t left = 0;     // names left with equal initials, no option on
};

constexpr const char* kLeftHint =
    "left with equal initials: see --auto-fix, --auto-encrypt, --prompt";

std::string Outcome(const Tally& tally, bool dryRun) {
    std::string text = Count(tally.names, "name") + (dryRun ? " to correct" : " corrected");
    if (tally.endings > 0)
        text += ", " + Count(tally.endings, "line ending") +
                (dryRun ? " would become CR LF" : " made CR LF");
    if (tally.left > 0)
        text += "; " + std::to_string(tally.left) + (dryRun ? " would be " : " ") + kLeftHint;
    return text;
}

class FixRun {
public:
    FixRun(const FixRequest& request, Console& console, correction::os::FileSystem& system)
        : request_(request), console_(console), system_(system), progress_(console) {}

    int Run() {
        if (request_.options.PromptOnDuplicate && !console_.CanAsk()) {
            Fail("--prompt needs a terminal to ask on");
            ErrLine() << "Try '" << kProgramName << " --help' for more information.\n";
            return kUsageError;
        }
        const std::vector<fs::path> files = ExpandPaths();
        std::shared_ptr<correction::os::FileSystem::HeldFolder> folder;
        std::size_t next = 0;
        for (; next < files.size() && (request_.keepGoing || !failed_); ++next) {
            if (console_.StopRequested()) return StopBefore(next, files.size());
            progress_.Starting(next, files.size(), files[next]);
            // Taken while the last one is still held: the same folder is
            // not walked again.
            folder = correction::HoldFolderForBatch(files[next].parent_path(), system_);
            listedFolders_.erase(files[next].parent_path());
            try {
                FixOne(files[next]);
            } catch (const Stopped&) {
                return StopBefore(next, files.size());
            }
        }
        progress_.Clear();
        if (console_.StopRequested()) return StopBefore(files.size(), files.size());
        if (files.size() > 1) ShowTotals(files.size(), files.size() - next);
        // As grep does for no match: a run that found nothing to fix failed.
        return failed_ || files.empty() ? kFileFailed : 0;
    }

private:
    // Every path as given, a folder replaced by its data files and on
    // Windows a pattern by what it matches.
    std::vector<fs::path> ExpandPaths() {
        std::vector<fs::path> files;
        for (const fs::path& given : request_.paths) {
            for (const fs::path& path : Matches(given)) {
                std::error_code error;
                if (!fs::is_directory(path, error)) {
                    files.push_back(path);
                    continue;
                }
                AddFolder(path, files);
            }
        }
        return files;
    }

    // `path`, or on Windows the names its wildcards match (see Wildcards.h).
    std::vector<fs::path> Matches(const fs::path& path) {
#ifdef _WIN32
        if (HasWildcards(path)) {
            std::vector<fs::path> matches = MatchWildcards(path);
            if (matches.empty()) Fail(Shown(path) + ": no file matches the pattern");
            return matches;
        }
#endif
        return {path};
    }

    void AddFolder(const fs::path& folder, std::vector<fs::path>& files) {
        // An unreadable folder lists nothing in the window; here it is a
        // failure, since the user named it. Listed through the hold its
        // files are then saved through, so a folder swapped for a link
        // meanwhile is neither listed nor saved in.
        std::shared_ptr<correction::os::FileSystem::HeldFolder> held;
        try {
            held = system_.HoldFolder(folder, folder);
            system_.RequireListable(folder);
        } catch (const correction::Failure& failure) {
            Fail(FailureLine(failure, {folder, {}}));
            return;
        }
        // Nothing is put back yet: FixOne does, and says so, or a dry run
        // reads the backup.
        std::vector<fs::path> fromBackups;
        const std::vector<fs::path> names =
            correction::ListDataFiles(folder, system_, &fromBackups);
        if (names.empty()) {
            ErrLine() << kProgramName << ": no data files in " << Shown(folder) << '\n'
                      << std::flush;
        }
        // Each hold keeps a descriptor open until its files are reached, and
        // a process may have about a thousand: past the first few hundred
        // folders, one is walked again once its files are.
        constexpr std::size_t kMostFoldersHeldAhead = 256;
        if (listedFolders_.size() >= kMostFoldersHeldAhead) held.reset();
        for (const fs::path& name : names) {
            files.push_back(folder / name);
            if (held) listedFolders_[files.back().parent_path()] = held;
            if (std::find(fromBackups.begin(), fromBackups.end(), name) == fromBackups.end())
                listedItself_.insert(files.back());
        }
    }

    static std::string Shown(const fs::path& path) {
        return ShowName(correction::os::NameText(path));
    }

    void FixOne(const fs::path& file) {
        const std::string shown = Shown(file);
        // A script or a program given by mistake (or by "*") would be
        // damaged by new line endings; a data file is named so.
        if (!request_.anyName && !correction::HasDataFileName(file)) {
            // A name that leads nowhere (a mistyped folder, say) is told as
            // that: renaming it would not help.
            if (system_.Inspect(file) == correction::os::EntryKind::Missing) {
                FailFile(shown + ": no such file or folder");
                return;
            }
            FailFile(shown +
                     ": not a data file name (no .dat at the end), left as it is; "
                     "--any-name fixes it anyway");
            return;
        }
        // What is read: the file, or in a dry run the backup it would be put
        // back from, which errors about it name as the backup.
        fs::path read = file;
        // A dry run's word that the file would be put back, said once the
        // file is known to be none given before: the real run puts it back
        // once, however often it is named.
        std::string wouldPutBack;
        const auto sayWouldPutBack = [&] {
            if (!wouldPutBack.empty()) Say(std::exchange(wouldPutBack, {}));
        };
        try {
            const std::optional<fs::path> source = PutBackIfStopped(file, shown, wouldPutBack);
            if (!source) return;
            read = *source;
            // Changes are made as they are planned where nothing shows the
            // lines as read: not in a dry run, nor where the check for a
            // binary file still has to look at them.
            const bool applyAsRead =
                !request_.dryRun && (request_.text || correction::HasDataFileName(file));
            correction::BegunPlan begun;
            // Held open and locked to the save only where the check for a
            // binary file cannot leave it unsaved (opened for writing, an
            // overlay's file is copied up and split from its other names),
            // and unless the user may be asked first: another save must not
            // wait on an answer.
            const bool saveSoon = applyAsRead && !request_.options.PromptOnDuplicate;
            correction::WorkingFile working = correction::OpenWorkingFile(
                read, request_.options, begun, system_,
                applyAsRead ? correction::BegunChanges::Applied : correction::BegunChanges::Planned,
                saveSoon ? correction::SaveSoon::Yes : correction::SaveSoon::No);
            if (LooksBinary(file, *working.lines)) {
                FailFile(shown +
                         ": looks binary (a NUL byte in its first 8 KiB), left as it is; "
                         "--text fixes it anyway");
                return;
            }
            if (!FirstTime(working.origin.identity)) {
                Say(shown + ": given before, left as it is");
                ++givenBefore_;
                return;
            }
            sayWouldPutBack();
            const auto resolver = [&](const std::string& name, char initial) {
                return Ask(shown, name, initial);
            };
            const correction::PassPlan plan =
                correction::FinishPlan(working, request_.options, resolver, std::move(begun));
            const std::vector<fs::path> earlierCopies = working.origin.earlierCopies;
            if (request_.dryRun) {
                correction::CheckSave(working.path, working.origin, system_);
                ShowChanges(shown, *working.lines, plan.changes);
            } else {
                working.origin.lastSave = true;
                correction::SaveChanges(working, plan, system_);
            }
            done_.emplace(working.origin.identity.volume, working.origin.identity.file);
            const Tally tally{plan.ChangeCount(), working.lines->EndingsToRewrite(),
                              plan.leftWithEqualInitials};
            Add(tally);
            Say(shown + ": " + Count(working.lines->size(), "line") + " read, " +
                Outcome(tally, request_.dryRun));
            for (const fs::path& copy : earlierCopies) Say(EarlierCopyLine(file, copy));
            if (working.origin.splitFromOtherNames) Say(SplitByOverlayLine(file));
            if (working.origin.lostSetIdBits) Say(SetIdBitsLostLine(file));
        } catch (const correction::Failure& failure) {
            sayWouldPutBack();
            FailFile(FailureLine(failure, {file, read == file ? fs::path() : read}));
        } catch (const std::exception& error) {
            sayWouldPutBack();
            FailFile(shown + ": " + ShowName(error.what()));
        }
    }

    // Whether `file`, let in by --any-name, is to be left alone as binary.
    // A data file so named is one whatever it holds, as in the window.
    bool LooksBinary(const fs::path& file, const correction::Lines& lines) const {
        if (request_.text || correction::HasDataFileName(file)) return false;
        return lines.Text().substr(0, kBinaryLookahead).find('\0') != std::string_view::npos;
    }

    // Where a save of `file` was stopped in the middle of a replace (only on
    // Windows), its old file waits under the backup name: puts it back and
    // says so, or in a dry run gives in `wouldPutBack` what to say and
    // returns the backup to read. Nothing, and a failure naming the backup,
    // when the old file cannot be put back (another program holds it, say):
    // opening the file's own name would only find it missing.
    // A real run takes a file its folder's listing showed under its own
    // name to have none: a replace stopped since leaves it missing, and the
    // load puts it back.
    std::optional<fs::path> PutBackIfStopped(const fs::path& file, const std::string& shown,
                                             std::string& wouldPutBack) {
        if ((!request_.dryRun && listedItself_.contains(file)) ||
            !system_.HasInterruptedReplace(file))
            return file;
        const fs::path backup = correction::os::ReplaceBackupOf(file);
        if (request_.dryRun) {
            wouldPutBack = shown + ": would be put back from " + Shown(backup) +
                           ", where a stopped save left it";
            return backup;
        }
        if (system_.RestoreInterruptedReplace(file)) {
            Say(shown + ": put back from " + Shown(backup) + ", where a stopped save had left it");
        } else if (system_.HasInterruptedReplace(file)) {
            FailFile(shown + ": left under " + Shown(backup) +
                     " by a stopped save, and cannot be put back");
            return std::nullopt;
        }
        return file;
    }

    void Add(const Tally& tally) {
        ++fixed_;
        total_.names += tally.names;
        total_.endings += tally.endings;
        total_.left += tally.left;
    }

    void ShowTotals(std::size_t files, std::size_t notReached) {
        std::string text = "total: " + Count(files, "file") + ": " + std::to_string(fixed_) +
                           (request_.dryRun ? " to fix" : " fixed");
        const std::pair<std::size_t, const char*> others[] = {{failedFiles_, " failed"},
                                                              {givenBefore_, " given before"},
                                                              {notReached, " not reached"}};
        for (const auto& [count, what] : others)
            if (count > 0) text += ", " + std::to_string(count) + what;
        Say(text + "; " + Outcome(total_, request_.dryRun));
    }

    // A line of the report on standard output, which --quiet leaves out.
    // Written a line at a time only to a terminal (whose stream need not
    // write at a line's end by itself, as Windows' does not): elsewhere the
    // lines wait to be written together, a call for many files, until
    // something else is shown (see ErrLine) or the run ends.
    void Say(const std::string& text) {
        if (request_.quiet) return;
        progress_.BeforeOut();
        console_.Out() << text << '\n';
        if (console_.OutIsTerminal()) console_.Out() << std::flush;
    }

    // Standard error, for a line after every report line so far: both
    // streams sent to one file keep their lines in the order they happened.
    std::ostream& ErrLine() {
        progress_.Clear();
        console_.Out() << std::flush;
        return console_.Err();
    }

    // Whether no file handled so far in this run is this one, under any
    // name: fixing a file twice would put its initials back.
    bool FirstTime(const correction::os::FileIdentity& identity) const {
        return !done_.contains({identity.volume, identity.file});
    }

    void ShowChanges(const std::string& shown, const correction::Lines& lines,
                     const std::vector<correction::LineChange>& changes) {
        if (request_.quiet) return;
        progress_.BeforeOut();
        for (const correction::LineChange& change : changes) {
            const std::string at = shown + ':' + std::to_string(change.line + 1) + ": ";
            console_.Out() << at << "before: " << ShowData(lines[change.line]) << '\n'
                           << at << "after:  "
                           << ShowData(correction::ChangedLine(lines[change.line], change)) << '\n';
        }
    }

    // The duplicate question. An empty line, or the end of input, is an
    // emptied field: the pass fails on it as it does in the window.
    std::string Ask(const std::string& shownFile, const std::string& name, char initial) {
        const std::string question = shownFile + ": Current Name: " + ShowData(name) +
                                     "; Duplicate Char: " + ShowData(std::string(1, initial)) +
                                     "; New: ";
        for (;;) {
            progress_.Clear();
            const std::optional<std::string> typed = console_.Ask(question);
            if (console_.StopRequested()) throw Stopped{};
            if (!typed || typed->empty()) return {};
            if (const auto byte = ReplyByte(*typed)) return std::string(1, *byte);
            console_.Err()
                << "Type one character that Windows-1252 has, not a line ending (an empty answer "
                   "fails the file).\n";
        }
    }

    void Fail(const std::string& message) {
        ErrLine() << kProgramName << ": " << message << '\n' << std::flush;
        failed_ = true;
    }

    // A failure of one of the files the run went through.
    void FailFile(const std::string& message) {
        Fail(message);
        ++failedFiles_;
    }

    int StopBefore(std::size_t done, std::size_t total) {
        ErrLine() << kProgramName << ": stopped after " << done << " of " << Count(total, "file")
                  << '\n'
                  << std::flush;
        return console_.Stop();
    }

    const FixRequest& request_;
    Console& console_;
    correction::os::FileSystem& system_;
    Progress progress_;
    bool failed_ = false;
    std::size_t failedFiles_ = 0;
    std::size_t fixed_ = 0;
    std::size_t givenBefore_ = 0;
    Tally total_;
    // Files found in a folder's listing under their own names.
    std::set<fs::path> listedItself_;
    // Each folder given, from its listing until its files are reached.
    std::map<fs::path, std::shared_ptr<correction::os::FileSystem::HeldFolder>> listedFolders_;
    // Device and file number of each file read (dry run) or written so far.
    std::set<std::pair<std::uint64_t, std::uint64_t>> done_;
};

}  // namespace

int Fix(const FixRequest& request, Console& console, correction::os::FileSystem& system) {
    return FixRun(request, console, system).Run();
}

}  // namespace cli
