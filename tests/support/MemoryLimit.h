// Running out of memory on purpose, without harm to the test process.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testing_support {

// Runs `work` in a child process whose address space may grow by at most
// `extraBytes` beyond what it holds when the child starts, and returns what
// `work` returned there ("" when the child died first).
std::string RunWithMemoryLimit(std::size_t extraBytes, const std::function<std::string()>& work);

}  // namespace testing_support
