// The rule for one line of a Tullor data file.
//
// A name line is longer than 74 bytes and does not carry the column-heading
// tags " AB" or "Inn" in columns 28-30. Its name starts at column 10 as
// "Last, First". Correcting it exchanges the two initials (column 10 and the
// first-name column); the same exchange turns a corrected name back.
//
// Columns are 1-based: column c is byte c-1 of the line. Lines are raw bytes
// and are never decoded here.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace correction {

// What to do when both initials are the same byte. The main window keeps at
// most one of these on; when several are on they act in the order listed,
// each seeing what the one before left.
struct CorrectionOptions {
    bool PromptOnDuplicate = false;  // ask the resolver for the new initial
    bool AutoEncrypt = false;        // move both initials one byte up
    bool AutoFix = false;            // move both initials one byte down
};

// Asks which byte both initials should become. `name` is "First Last" as
// far as the line shows it; `initial` is the duplicate initial. Only the
// first byte of the reply is used; an empty reply is an error.
using DuplicateResolver = std::function<std::string(const std::string& name, char initial)>;

// Raised when a column beyond the end of a line is read, or when the
// resolver's reply is empty. The message says what was wrong in plain words.
class ERangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Returns `line` with its initials exchanged under `options`, or unchanged
// when it is not a name line. A changed line differs from `line` in column 10
// and in the first-name column only. `resolver` is called only when
// PromptOnDuplicate is set and the initials are equal; it must then be set.
// Throws ERangeError; `line` itself is never modified.
std::string CorrectNameLine(const std::string& line, const CorrectionOptions& options,
                            const DuplicateResolver& resolver);

// The column of the last name's initial.
inline constexpr std::size_t kLastNameColumn = 10;
// No line shorter than this is a name line.
inline constexpr std::size_t kShortestNameLine = 75;

// What correcting a name line writes: `lastNameInitial` into kLastNameColumn and
// `firstNameInitial` into `firstNameColumn`. These may equal what the line
// already holds.
struct InitialExchange {
    std::size_t firstNameColumn = 0;
    char lastNameInitial = 0;
    char firstNameInitial = 0;
};

// The rule without writing anything: the exchange for `line`, or nothing
// when it is not a name line. The resolver is called as for CorrectNameLine.
// Throws ERangeError.
std::optional<InitialExchange> FindInitialExchange(std::string_view line,
                                                   const CorrectionOptions& options,
                                                   const DuplicateResolver& resolver);

// The same rule applied to `line` in place, for the pass over large files.
// On ERangeError `line` is left exactly as it was.
void CorrectNameLineInPlace(std::string& line, const CorrectionOptions& options,
                            const DuplicateResolver& resolver);

}  // namespace correction
