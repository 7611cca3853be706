#pragma once

#include <stdexcept>

namespace correction {

// A data file that cannot be read or written. The message names the file
// and the reason in plain words.
class DataFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace correction
