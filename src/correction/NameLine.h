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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include "correction/Failure.h"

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
// initials a CR or LF (a line ending inside the name would split its line):
// a Failure of a line kind (IsLineKind), whose line and file the pass fills
// in.
class ERangeError : public Failure {
public:
    using Failure::Failure;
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
// ERangeError of `kind`, the end of a first name that starts near the end
// of its line (which may raise), and a name whose initials are equal.
[[noreturn]] [[gnu::cold]] void FailNameLine(FailureKind kind);
std::size_t FirstNameEnd(std::string_view line, std::size_t column);
InitialExchange WithEqualInitials(std::string_view line, NameField field,
                                  const CorrectionOptions& options,
                                  const DuplicateResolver& resolver);

inline constexpr std::size_t kTagColumn = 28;
// Range-checked column access. `kind` says what a column beyond the end
// means, since "index out of range" would tell the user nothing.
inline char Column(std::string_view line, std::size_t column, FailureKind kind) {
    if (column > line.size()) [[unlikely]]
        FailNameLine(kind);
    return line.data()[column - 1];  // checked just above
}

inline bool IsHeadingOrShort(std::string_view line) {
    if (line.size() < kShortestNameLine) return true;
    // The three bytes compared where they are, with no view built of them.
    const char* const tag = line.data() + kTagColumn - 1;
    return (tag[0] == ' ' && tag[1] == 'A' && tag[2] == 'B') ||
           (tag[0] == 'I' && tag[1] == 'n' && tag[2] == 'n');
}

// The index of the first comma among the eight bytes at `bytes`, or 8.
inline std::size_t CommaInWord(const char* bytes) {
    constexpr std::uint64_t kEach = 0x0101010101010101u;
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t commasZero = word ^ (kEach * ',');
    // The top bit of each zero byte, and perhaps of bytes above one (a
    // borrow runs only upwards): the lowest bit set is the first comma.
    const std::uint64_t zeros = (commasZero - kEach) & ~commasZero & (kEach << 7);
    return zeros == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
}

// The index of the first comma from column 11 on, or the line's size. A
// last name is short: its first sixteen bytes are looked at a word at a
// time (a name line always holds them), the rest a byte at a time.
inline std::size_t FindComma(std::string_view line) {
    constexpr std::size_t kByWords = 16;
    static_assert(kLastNameColumn + kByWords <= kShortestNameLine);
    std::size_t comma = kLastNameColumn;  // the byte of column 11
    for (; comma < kLastNameColumn + kByWords; comma += 8) {
        const std::size_t found = CommaInWord(line.data() + comma);
        if (found < 8) return comma + found;
    }
    while (comma < line.size() && line.data()[comma] != ',') ++comma;
    return comma;
}

inline NameField FindNameField(std::string_view line) {
    NameField field;
    const std::size_t comma = FindComma(line);
    if (comma >= line.size()) FailNameLine(FailureKind::NoComma);
    field.commaColumn = comma + 1;

    std::size_t p = field.commaColumn + 1;
    if (Column(line, p, FailureKind::NoFirstName) == ' ') ++p;
    field.firstNameInitial = Column(line, p, FailureKind::NoFirstName);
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
// Throws ERangeError. Always inline, since the pass calls it for every line.
[[gnu::always_inline]] inline std::optional<InitialExchange> FindInitialExchange(
    std::string_view line, const CorrectionOptions& options, const DuplicateResolver& resolver) {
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
