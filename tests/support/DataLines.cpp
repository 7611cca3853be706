#include "DataLines.h"

namespace testing_support {
namespace {

// Overwrites `line` from 1-based `column` on, padding with spaces when the
// line is too short.
std::string Put(std::string line, std::size_t column, std::string_view text) {
    const std::size_t end = column - 1 + text.size();
    if (line.size() < end) line.resize(end, ' ');
    line.replace(column - 1, text.size(), text);
    return line;
}

}  // namespace

std::string NameLine(std::string_view name, std::size_t length) {
    std::string line = Put(std::string(length, ' '), 1, "000000042");
    line = Put(line, 10, name);
    return Put(line, 28, "123");
}

std::string Heading(std::string_view name) {
    return Put(NameLine(name), 28, " AB");
}

std::string Crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace testing_support
