#include "correction/NameLine.h"

#include <string>
#include <string_view>

namespace correction {
namespace {

using detail::Column;
using detail::FirstNameEnd;
using detail::NameField;

constexpr std::size_t kLastFirstNameColumn = 27;
constexpr const char* kRunsOff = "the first name runs past the end of the line";
constexpr const char* kEncryptMakesEnding =
    "Auto Encrypt would put a line ending into the name";
constexpr const char* kFixMakesEnding = "Auto Fix would put a line ending into the name";

// A CR or LF written as an initial would split the line when the file is
// read again, so that the name could never be corrected back.
void RefuseLineEnding(unsigned char initial, const char* what) {
    if (initial == '\r' || initial == '\n') throw ERangeError(what);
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

}  // namespace

namespace detail {

void FailNameLine(const char* what) {
    throw ERangeError(what);
}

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

// Under the options in their order. Out of line, with its question and
// reply, so that the inline rule keeps a small frame.
InitialExchange WithEqualInitials(std::string_view line, NameField field,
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
        RefuseLineEnding(a, kEncryptMakesEnding);
    }
    if (options.AutoFix && a == j) {
        --a;
        --j;
        RefuseLineEnding(a, kFixMakesEnding);
    }
    return {field.firstNameColumn, static_cast<char>(j), static_cast<char>(a)};
}

}  // namespace detail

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
