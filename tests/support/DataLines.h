// Data lines as the tests need them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace testing_support {

// A name line as the data files hold it: a record number in columns 1-9,
// `name` from column 10, digits (not a heading tag) in columns 28-30, and
// spaces up to `length` bytes.
std::string NameLine(std::string_view name, std::size_t length = 80);

// The same line with the column-heading tag " AB" in columns 28-30.
std::string Heading(std::string_view name);

// Lines followed by CR LF, as the program writes them.
std::string Crlf(std::initializer_list<std::string> lines);

}  // namespace testing_support
