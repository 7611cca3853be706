// "Expect this error", for any test framework.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// The message of the `Error` that `work` throws, or nothing when it throws
// none. Any other exception goes through and fails the test.
template <typename Error, typename Work>
std::optional<std::string> ErrorMessage(Work&& work) {
    try {
        work();
    } catch (const Error& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

}  // namespace testing_support
