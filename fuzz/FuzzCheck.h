// How a fuzz target reports a broken property: it aborts, so libFuzzer
// keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace fuzz_check {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// Runs one input's checks; an exception escaping them is a finding too.
template <typename Checks>
void RunChecks(Checks&& checks) {
    try {
        checks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "exception: %s\n", error.what());
        std::abort();
    } catch (...) {
        Fail("exception that is not std::exception");
    }
}

}  // namespace fuzz_check
