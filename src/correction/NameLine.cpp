#include "correction/NameLine.h"

#include <cstring>
#include <string_view>

namespace correction {
namespace {

constexpr std::size_t kLastFirstNameColumn = 27;
constexpr std::size_t kTagColumn = 28;

// Out of line, so that the checks below stay small enough to inline in the
// pass's loop.
[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void Fail(const char* what) {
    throw ERangeError(what);
}

// Range-checked, 1-based column access. `what` explains the failure to the
// user, since "index out of range" would tell them nothing.
inline char Column(std::string_view line, std::size_t column, const char* what) {
    if (column > line.size()) [[unlikely]]
        Fail(what);
    return line.data()[column - 1];  // checked just above
}

bool IsHeadingOrShort(std::string_view line) {
    if (line.size() < kShortestNameLine) return true;
    // The three bytes compared where they are, with no view built of them.
    const char* const tag = line.data() + kTagColumn - 1;
    return std::memcmp(tag, " AB", 3) == 0 || std::memcmp(tag, "Inn", 3) == 0;
}

// Where the name field lies; the names themselves are only built when the
// resolver needs to show them.
struct NameField {
    std::size_t commaColumn = 0;
    std::size_t firstNameColumn = 0;
    char firstNameInitial = 0;
};

constexpr const char* kRunsOff = "the first name runs past the end of the line";

// The first column after the first name that starts at `column`: the byte
// there is always taken; after it the name stops at two spaces or after
// column 27. Column p + 1 is read only when column p holds a space, so
// nothing past column + 2 is ever read.
std::size_t FirstNameEnd(std::string_view line, std::size_t column) {
    std::size_t p = column;
    do {
        ++p;
        if (Column(line, p, kRunsOff) == ' ' && Column(line, p + 1, kRunsOff) == ' ') break;
    } while (p <= kLastFirstNameColumn);
    return p;
}

NameField FindNameField(std::string_view line) {
    constexpr const char* kNoComma = "no comma after the last name";
    constexpr const char* kNoFirstName = "the line ends before the first name";

    NameField field;
    // The comma is looked for from column 11 on, a byte at a time: a last
    // name is short, shorter than a library search takes to start.
    std::size_t comma = kLastNameColumn;  // the byte of column 11
    while (comma < line.size() && line.data()[comma] != ',') ++comma;
    if (comma >= line.size()) Fail(kNoComma);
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

std::string PromptText(std::string_view line, const NameField& field) {
    const auto lastName = line.substr(kLastNameColumn - 1, field.commaColumn - kLastNameColumn);
    const auto firstName =
        line.substr(field.firstNameColumn - 1,
                    FirstNameEnd(line, field.firstNameColumn) - field.firstNameColumn);
    std::string text;
    text.reserve(firstName.size() + 1 + lastName.size());
    text.append(firstName).append(" ").append(lastName);
    return text;
}

// The exchange for a name whose initials are the same byte, under the
// options in their order. Out of line, with its question and reply, so that
// the common case keeps a small frame.
[[gnu::noinline]] InitialExchange WithEqualInitials(std::string_view line, NameField field,
                                                    const CorrectionOptions& options,
                                                    const DuplicateResolver& resolver) {
    // Byte arithmetic wraps modulo 256, hence unsigned char.
    auto a = static_cast<unsigned char>(field.firstNameInitial);
    auto j = a;
    if (options.PromptOnDuplicate) {
        const std::string reply = resolver(PromptText(line, field), static_cast<char>(a));
        if (reply.empty()) throw ERangeError("the reply for the duplicate initial is empty");
        a = j = static_cast<unsigned char>(reply.front());
    }
    if (options.AutoEncrypt && a == j) {
        ++a;
        ++j;
    }
    if (options.AutoFix && a == j) {
        --a;
        --j;
    }
    return {field.firstNameColumn, static_cast<char>(j), static_cast<char>(a)};
}

}  // namespace

std::optional<InitialExchange> FindInitialExchange(std::string_view line,
                                                   const CorrectionOptions& options,
                                                   const DuplicateResolver& resolver) {
    if (IsHeadingOrShort(line)) return std::nullopt;

    const NameField field = FindNameField(line);
    const char a = line.data()[kLastNameColumn - 1];
    const char j = field.firstNameInitial;

    if (a == j) return WithEqualInitials(line, field, options, resolver);
    return InitialExchange{field.firstNameColumn, j, a};
}

void CorrectNameLineInPlace(std::string& line, const CorrectionOptions& options,
                            const DuplicateResolver& resolver) {
    // Nothing is written before the exchange is known, so a failure leaves
    // the line as it was.
    const auto exchange = FindInitialExchange(line, options, resolver);
    if (!exchange) return;
    line[kLastNameColumn - 1] = exchange->lastNameInitial;
    line[exchange->firstNameColumn - 1] = exchange->firstNameInitial;
}

std::string CorrectNameLine(const std::string& line, const CorrectionOptions& options,
                            const DuplicateResolver& resolver) {
    std::string copy = line;
    CorrectNameLineInPlace(copy, options, resolver);
    return copy;
}

}  // namespace correction
