// The changes made as a file is read, as the pass keeps them packed, against
// a plain list: a sequence of changes drawn from bytes, added in runs, read
// back. The gaps between their lines reach past 32 bits and their first
// names past 16 bits of columns, where the packed form keeps a change whole.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// What differs between the changes `input` describes and what the packed
// form gives back; empty when nothing does. Any bytes describe changes.
std::string MadeChangesMismatch(std::string_view input);

}  // namespace testing_support
