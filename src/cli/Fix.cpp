#include "cli/Fix.h"

#include "cli/Display.h"
#include "correction/CorrectionPass.h"
#include "correction/DataFolder.h"
#include "correction/os/Names.h"

#include <cstdint>
#include <exception>
#include <set>
#include <system_error>

namespace cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Progress is worth showing once a run has taken this long, or at once for
// a file this big.
constexpr auto kQuietFor = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::uintmax_t kBigFile = 32u << 20;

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

class FixRun {
public:
    FixRun(const FixRequest& request, Console& console)
        : request_(request), console_(console), progress_(console) {}

    int Run() {
        if (request_.options.PromptOnDuplicate && !console_.CanAsk()) {
            Fail("--prompt needs a terminal to ask on");
            console_.Err() << "Try '" << kProgramName << " --help' for more information.\n";
            return kUsageError;
        }
        const std::vector<fs::path> files = ExpandFolders();
        for (std::size_t i = 0; i < files.size() && (request_.keepGoing || !failed_); ++i) {
            if (console_.StopRequested()) return StopBefore(i, files.size());
            progress_.Starting(i, files.size(), files[i]);
            try {
                FixOne(files[i]);
            } catch (const Stopped&) {
                return StopBefore(i, files.size());
            }
        }
        progress_.Clear();
        if (console_.StopRequested()) return StopBefore(files.size(), files.size());
        return failed_ ? kFileFailed : 0;
    }

private:
    // Every path as given, a folder replaced by its data files.
    std::vector<fs::path> ExpandFolders() {
        std::vector<fs::path> files;
        for (const fs::path& path : request_.paths) {
            std::error_code error;
            if (!fs::is_directory(path, error)) {
                files.push_back(path);
                continue;
            }
            // An unreadable folder lists nothing in the window; here it is
            // a failure, since the user named it.
            fs::directory_iterator probe(path, error);
            if (error) {
                Fail(ShowName(correction::os::NameText(path)) +
                     ": Cannot list the folder: " + error.message());
                continue;
            }
            for (const fs::path& name : correction::FindDataFiles(path))
                files.push_back(path / name);
        }
        return files;
    }

    void FixOne(const fs::path& file) {
        const std::string shown = ShowName(correction::os::NameText(file));
        try {
            correction::WorkingFile working = correction::OpenWorkingFile(file);
            if (!FirstTime(working.origin.identity)) {
                progress_.BeforeOut();
                console_.Out() << shown << ": given before, left as it is\n" << std::flush;
                return;
            }
            const auto resolver = [&](const std::string& name, char initial) {
                return Ask(shown, name, initial);
            };
            std::size_t changed = 0;
            if (request_.dryRun) {
                const auto changes =
                    correction::FindLineChanges(working, request_.options, resolver);
                ShowChanges(shown, *working.lines, changes);
                changed = changes.size();
            } else {
                changed = correction::CorrectAndSave(working, request_.options, resolver);
            }
            done_.emplace(working.origin.identity.volume, working.origin.identity.file);
            progress_.BeforeOut();
            console_.Out() << shown << ": " << Count(working.lines->size(), "line") << " read, "
                           << Count(changed, "name")
                           << (request_.dryRun ? " to correct" : " corrected") << '\n'
                           << std::flush;
        } catch (const correction::LineError& error) {
            Fail(shown + ':' + std::to_string(error.Line()) + ": " + ShowName(error.Reason()));
        } catch (const std::exception& error) {
            Fail(shown + ": " + ShowName(error.what()));
        }
    }

    // Whether no file handled so far in this run is this one, under any
    // name: fixing a file twice would put its initials back.
    bool FirstTime(const correction::os::FileIdentity& identity) const {
        return !done_.contains({identity.volume, identity.file});
    }

    void ShowChanges(const std::string& shown, const correction::Lines& lines,
                     const std::vector<correction::LineChange>& changes) {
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
                << "Type one character that Windows-1252 has (an empty answer fails the file).\n";
        }
    }

    void Fail(const std::string& message) {
        progress_.Clear();
        console_.Err() << kProgramName << ": " << message << '\n' << std::flush;
        failed_ = true;
    }

    int StopBefore(std::size_t done, std::size_t total) {
        progress_.Clear();
        console_.Out() << std::flush;
        console_.Err() << kProgramName << ": stopped after " << done << " of "
                       << Count(total, "file") << '\n'
                       << std::flush;
        return console_.Stop();
    }

    const FixRequest& request_;
    Console& console_;
    Progress progress_;
    bool failed_ = false;
    // Device and file number of each file read (dry run) or written so far.
    std::set<std::pair<std::uint64_t, std::uint64_t>> done_;
};

}  // namespace

int Fix(const FixRequest& request, Console& console) {
    return FixRun(request, console).Run();
}

}  // namespace cli
