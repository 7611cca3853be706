// Fuzzes the line rule against a plain model of it, under every mix of the
// three options, both the copying and the in-place form.
//
// Input layout:
//   byte 0       bits 0-2: PromptOnDuplicate, AutoEncrypt, AutoFix;
//                bit 3: pass no resolver at all unless PromptOnDuplicate is on
//   byte 1       bits 0-1: length of the resolver's reply (0 = empty reply)
//   next bytes   the reply
//   the rest     the line
//
// Any exception other than ERangeError, and any broken property, aborts.

#include "FuzzCheck.h"
#include "correction/NameLine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

using correction::CorrectionOptions;
using correction::DuplicateResolver;
using correction::ERangeError;

using fuzz_check::Check;

// Where the model finds the name field; all columns 1-based.
struct Field {
    std::size_t comma = 0;
    std::size_t firstName = 0;
    std::size_t firstNameEnd = 0;  // first column after the first name
};

bool ModelIsNameLine(const std::string& line) {
    if (line.size() < 75) return false;
    const std::string_view tag = std::string_view(line).substr(27, 3);
    return tag != " AB" && tag != "Inn";
}

// The name field of a name line, or nothing when finding it would read past
// the end of the line (the rule then raises ERangeError).
std::optional<Field> ModelField(const std::string& line) {
    Field field;
    const std::size_t commaIndex = line.find(',', 10);  // column 11 on
    if (commaIndex == std::string::npos) return std::nullopt;
    field.comma = commaIndex + 1;

    std::size_t b = field.comma + 1;
    if (b > line.size()) return std::nullopt;
    if (line[b - 1] == ' ') ++b;
    if (b > line.size()) return std::nullopt;
    field.firstName = b;

    // The column after a non-space is not looked at.
    for (std::size_t c = b + 1;; ++c) {
        if (c > line.size()) return std::nullopt;
        bool twoSpaces = false;
        if (line[c - 1] == ' ') {
            if (c + 1 > line.size()) return std::nullopt;
            twoSpaces = line[c] == ' ';
        }
        if (twoSpaces || c >= 28) {
            field.firstNameEnd = c;
            break;
        }
    }
    return field;
}

struct Expected {
    bool rangeError = false;
    std::string line;           // the result when no error
    std::size_t firstName = 0;  // 0 when the line is left alone
    bool asks = false;
    std::string prompt;
};

Expected Model(const std::string& line, const CorrectionOptions& options,
               const std::string& reply) {
    Expected out;
    out.line = line;
    if (!ModelIsNameLine(line)) return out;
    const std::optional<Field> field = ModelField(line);
    if (!field) {
        out.rangeError = true;
        return out;
    }
    out.firstName = field->firstName;

    auto a = static_cast<unsigned char>(line[9]);
    auto j = static_cast<unsigned char>(line[field->firstName - 1]);
    if (options.PromptOnDuplicate && a == j) {
        out.asks = true;
        out.prompt = line.substr(field->firstName - 1, field->firstNameEnd - field->firstName) +
                     " " + line.substr(9, field->comma - 10);
        if (reply.empty()) {
            out.rangeError = true;
            return out;
        }
        a = j = static_cast<unsigned char>(reply[0]);
    }
    // Neither option may make the initials a line ending.
    const auto endsALine = [](unsigned char c) { return c == '\r' || c == '\n'; };
    if (options.AutoEncrypt && a == j) {
        a = j = static_cast<unsigned char>(a + 1);
        if (endsALine(a)) out.rangeError = true;
    }
    if (!out.rangeError && options.AutoFix && a == j) {
        a = j = static_cast<unsigned char>(a - 1);
        if (endsALine(a)) out.rangeError = true;
    }
    if (out.rangeError) return out;
    out.line[9] = static_cast<char>(j);
    out.line[field->firstName - 1] = static_cast<char>(a);
    return out;
}

[[noreturn]] void FailOnForeignException() {
    try {
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "exception other than ERangeError: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "exception other than ERangeError, not even std::exception\n");
    }
    std::abort();
}

// Runs the copying form; nothing means it raised ERangeError.
std::optional<std::string> Correct(const std::string& line, const CorrectionOptions& options,
                                   const DuplicateResolver& resolver) {
    try {
        return correction::CorrectNameLine(line, options, resolver);
    } catch (const ERangeError& error) {
        Check(error.what()[0] != '\0', "ERangeError without a message");
        return std::nullopt;
    } catch (...) {
        FailOnForeignException();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const unsigned flags = input.size() > 0 ? static_cast<unsigned char>(input[0]) : 0u;
    const std::size_t replyLength =
        input.size() > 1 ? (static_cast<unsigned char>(input[1]) & 3u) : 0;
    const std::size_t replyStart = std::min<std::size_t>(2, input.size());
    const std::string reply = input.substr(replyStart, replyLength);
    const std::string line = input.substr(std::min(input.size(), replyStart + replyLength));

    CorrectionOptions options;
    options.PromptOnDuplicate = (flags & 1u) != 0;
    options.AutoEncrypt = (flags & 2u) != 0;
    options.AutoFix = (flags & 4u) != 0;
    const bool noResolver = (flags & 8u) != 0 && !options.PromptOnDuplicate;

    int calls = 0;
    std::string askedName;
    char askedInitial = 0;
    DuplicateResolver resolver;
    if (!noResolver) {
        resolver = [&](const std::string& name, char initial) {
            Check(options.PromptOnDuplicate, "resolver called without PromptOnDuplicate");
            ++calls;
            askedName = name;
            askedInitial = initial;
            return reply;
        };
    }

    const Expected expected = Model(line, options, reply);
    const std::optional<std::string> result = Correct(line, options, resolver);

    Check(result.has_value() == !expected.rangeError,
          "ERangeError where the model has none, or none where it has one");
    Check(calls == (expected.asks ? 1 : 0),
          "resolver not asked exactly when the initials are equal");
    if (expected.asks) {
        Check(askedName == expected.prompt, "resolver shown the wrong name");
        Check(askedInitial == line[9], "resolver shown the wrong initial");
    }
    if (result) {
        Check(result->size() == line.size(), "result length differs");
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i == 9 || i + 1 == expected.firstName) continue;
            Check((*result)[i] == line[i],
                  "result changed outside column 10 and the first-name column");
        }
        Check(*result == expected.line, "result differs from the model");
    }

    // The in-place form gives the same result, and nothing on failure.
    {
        std::string inPlace = line;
        calls = 0;
        bool raised = false;
        try {
            correction::CorrectNameLineInPlace(inPlace, options, resolver);
        } catch (const ERangeError&) {
            raised = true;
        } catch (...) {
            FailOnForeignException();
        }
        Check(raised == !result.has_value(), "in-place form fails differently");
        Check(inPlace == (result ? *result : line), "in-place form left a different line");
    }

    // Differing initials are only exchanged, so doing it again restores the
    // line, with no option set always, with one set too. That holds as long
    // as the result is read the same way: the exchange itself can move a
    // space to just after the comma (shifting the first-name column) or
    // write a heading tag into columns 28-30.
    if (result && expected.firstName != 0) {
        const bool initialsDiffered = line[9] != line[expected.firstName - 1];
        const bool noOption =
            !options.PromptOnDuplicate && !options.AutoEncrypt && !options.AutoFix;
        const std::optional<Field> again =
            ModelIsNameLine(*result) ? ModelField(*result) : std::nullopt;
        if ((noOption || initialsDiffered) && again && again->firstName == expected.firstName) {
            calls = 0;
            const std::optional<std::string> back = Correct(*result, options, resolver);
            Check(back.has_value(), "second correction failed");
            Check(*back == line, "second correction did not give back the line");
            Check(calls == 0, "second correction asked the resolver");
        }
    }
    return 0;
}
