// Whole data files and a pass over them, read from bytes as a structure, so
// that a fuzz input or a seeded generator reaches every part of the input
// space the format allows: name lines with their comma anywhere up to
// 70 000 columns out, headings, short lines, raw bytes (NUL, high bytes,
// stray line endings), every line-ending form, every option and the
// duplicate question's replies, and lines that straddle the end of the
// first piece a save writes. What the product's pass gives is compared
// with ExpectedPass, the plain rule applied line by line.
#pragma once

#include "correction/NameLine.h"
#include "correction/os/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct PassScenario {
    std::string bytes;  // the file as it is on disk before the pass
    correction::CorrectionOptions options;
    // The duplicate question's answers in order, used again from the first
    // when they run out; an empty one fails the pass as an empty reply does.
    std::vector<std::string> replies = {"S"};
    bool hardLinked = false;        // a second name: the save rewrites in place
    bool planWhileReading = false;  // the command line's way: planned and changed as read
};

// The scenario `input` describes; any bytes describe one. Files stay within
// about two megabytes.
PassScenario ReadPassScenario(std::string_view input);

// Short lines (never name lines), each ending in CR LF, of `size` bytes in
// all; `size` may be any but 1.
std::string ShortLinesOf(std::size_t size);

// The bytes of `seed`'s scenario, for tests that draw scenarios at random
// but repeatably.
std::string RandomPassInput(std::uint64_t seed);

// What a pass over the scenario's file must give.
struct PassOutcome {
    std::string bytes;                      // the file afterwards
    std::vector<std::string> lines;         // the working list afterwards
    std::optional<std::size_t> failedLine;  // from 1: the line that stopped the pass
    std::size_t questions = 0;              // duplicate questions asked
    std::size_t farthestChange = 0;         // the farthest column the pass changes
    // The command line's way: the digest taken from the lines, with the
    // changes made as read and then all of them, was not the bytes'.
    bool digestAsReadWrong = false;
};

// The plain rule: the file split at CR LF, lone CR and lone LF, each line
// through CorrectNameLine, the lines joined with CR LF; a line that raises
// ERangeError leaves the file and the working list as they were.
PassOutcome ExpectedPass(const PassScenario& scenario);

// The scenario's replies as a resolver that counts its questions.
correction::DuplicateResolver ReplyingResolver(const PassScenario& scenario,
                                               std::size_t& questions);

// The file's lines as the reading rule splits them, written out plainly.
std::vector<std::string> SplitPlainly(std::string_view bytes);

// The core's pass over `file`, which holds the scenario's bytes, the way
// the scenario says (the window's: load, then plan and save; the command
// line's: planned and changed as read), through `system`. Gives everything but the
// bytes afterwards, which the caller reads as its file system allows.
PassOutcome RunCorePass(const PassScenario& scenario, const std::filesystem::path& file,
                        correction::os::FileSystem& system);

// How `got` differs from `expected`, briefly (where the bytes first differ,
// which line failed); empty when it does not.
std::string Mismatch(const PassOutcome& got, const PassOutcome& expected);

}  // namespace testing_support
