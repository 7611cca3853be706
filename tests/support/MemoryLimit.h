// Running out of memory on purpose, without harm to the test process.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testing_support {

// Whether RunWithMemoryLimit can work in this build. AddressSanitizer maps
// terabytes of shadow memory at start and allocates through its own
// allocator, so under any limit a test could set it dies itself instead of
// letting the code see a failed allocation.
// GCC says so with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kMemoryLimitWorks = false;
#else
inline constexpr bool kMemoryLimitWorks = true;
#endif
#else
inline constexpr bool kMemoryLimitWorks = true;
#endif

// Runs `work` in a child process whose address space may grow by at most
// `extraBytes` beyond what it holds when the child starts, and returns what
// `work` returned there ("" when the child died first).
std::string RunWithMemoryLimit(std::size_t extraBytes, const std::function<std::string()>& work);

}  // namespace testing_support
