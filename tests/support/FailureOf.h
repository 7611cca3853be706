// "Expect this failure", for any test framework.
#pragma once

#include "behaviour/Wording.h"
#include "correction/Failure.h"

#include <filesystem>
#include <optional>
#include <ostream>

namespace correction {

inline void PrintTo(FailureKind kind, std::ostream* out) {
    *out << "FailureKind " << static_cast<int>(kind);
}

// A failure in a test's output: the window's words for it say every field.
inline void PrintTo(const Failure& failure, std::ostream* out) {
    *out << behaviour::FailureText(failure);
}

}  // namespace correction

namespace testing_support {

// The Failure that `work` throws, or nothing when it throws none. Any other
// exception goes through and fails the test.
template <typename Work>
std::optional<correction::Failure> FailureOf(Work&& work) {
    try {
        work();
    } catch (const correction::Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// A failure's kind, file and system code, to compare as one value.
struct FailureFacts {
    correction::FailureKind kind;
    std::filesystem::path file;
    correction::SystemCode code = 0;
    friend bool operator==(const FailureFacts&, const FailureFacts&) = default;
    friend std::ostream& operator<<(std::ostream& out, const FailureFacts& facts) {
        return out << "FailureKind " << static_cast<int>(facts.kind) << " " << facts.file
                   << " code " << facts.code;
    }
};

inline std::optional<FailureFacts> FactsOf(const std::optional<correction::Failure>& failure) {
    if (!failure) return std::nullopt;
    return FailureFacts{failure->kind, failure->file, failure->code};
}

// The kind of what FailureOf gave; nothing for no failure.
inline std::optional<correction::FailureKind> KindOf(
    const std::optional<correction::Failure>& failure) {
    if (!failure) return std::nullopt;
    return failure->kind;
}

}  // namespace testing_support
