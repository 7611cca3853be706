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

// Raised when a column beyond the end of a line is read, when the
// resolver's reply is empty, or when Auto Encrypt or Auto Fix would make the
// initials a CR or LF (a line ending inside the name would split its line).
// The message says what was wrong in plain words.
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

namespace detail {

// Where a name line's name field lies; the names themselves are only built
// when the resolver needs to show them. Columns from 1.
struct NameField {
    std::size_t commaColumn = 0;
    std::size_t firstNameColumn = 0;
    char firstNameInitial = 0;
};

// What the inline part of the rule below leaves to NameLine.cpp: raising
// ERangeError with `what`, the end of a first name that starts near the end
// of its line (which may raise), and a name whose initials are equal.
[[noreturn]] [[gnu::cold]] void FailNameLine(const char* what);
std::size_t FirstNameEnd(std::string_view line, std::size_t column);
InitialExchange WithEqualInitials(std::string_view line, NameField field,
                                  const CorrectionOptions& options,
                                  const DuplicateResolver& resolver);

inline constexpr std::size_t kTagColumn = 28;
inline constexpr const char* kNoComma = "no comma after the last name";
inline constexpr const char* kNoFirstName = "the line ends before the first name";

// Range-checked column access. `what` explains the failure to the user,
// since "index out of range" would tell them nothing.
inline char Column(std::string_view line, std::size_t column, const char* what) {
    if (column > line.size()) [[unlikely]]
        FailNameLine(what);
    return line.data()[column - 1];  // checked just above
}

inline bool IsHeadingOrShort(std::string_view line) {
    if (line.size() < kShortestNameLine) return true;
    // The three bytes compared where they are, with no view built of them.
    const char* const tag = line.data() + kTagColumn - 1;
    return (tag[0] == ' ' && tag[1] == 'A' && tag[2] == 'B') ||
           (tag[0] == 'I' && tag[1] == 'n' && tag[2] == 'n');
}

inline NameField FindNameField(std::string_view line) {
    NameField field;
    // The comma is looked for from column 11 on, a byte at a time: a last
    // name is short, shorter than a library search takes to start.
    std::size_t comma = kLastNameColumn;  // the byte of column 11
    while (comma < line.size() && line.data()[comma] != ',') ++comma;
    if (comma >= line.size()) FailNameLine(kNoComma);
    field.commaColumn = comma + 1;

    std::size_t p = field.commaColumn + 1;
    if (Column(line, p, kNoFirstName) == ' ') ++p;
    field.firstNameInitial = Column(line, p, kNoFirstName);
    field.firstNameColumn = p;
    // Where the first name ends matters only to the question; whether the
    // line holds enough of it to be looked for is checked on every line,
    // but only a line that ends within two columns of it can fail that.
    if (p + 2 > line.size()) FirstNameEnd(line, p);
    return field;
}

}  // namespace detail

// The rule without writing anything: the exchange for `line`, or nothing
// when it is not a name line. The resolver is called as for CorrectNameLine.
// Throws ERangeError. Inline, since the pass calls it for every line.
inline std::optional<InitialExchange> FindInitialExchange(std::string_view line,
                                                          const CorrectionOptions& options,
                                                          const DuplicateResolver& resolver) {
    if (detail::IsHeadingOrShort(line)) return std::nullopt;
    const detail::NameField field = detail::FindNameField(line);
    const char a = line.data()[kLastNameColumn - 1];
    const char j = field.firstNameInitial;
    if (a == j) return detail::WithEqualInitials(line, field, options, resolver);
    return InitialExchange{field.firstNameColumn, j, a};
}

// The same rule applied to `line` in place, for the pass over large files.
// On ERangeError `line` is left exactly as it was.
void CorrectNameLineInPlace(std::string& line, const CorrectionOptions& options,
                            const DuplicateResolver& resolver);

}  // namespace correction
