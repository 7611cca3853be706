// The window's words for a failure: what the error box says, made from the
// failure's fields here and nowhere else.
#pragma once

#include "correction/Failure.h"

#include <string>

namespace behaviour {

// The error box's text for `failure`, before the full-stop rule
// (WithFullStop): each file named in double quotes as the system spells it,
// the system's reason in its own words.
std::string FailureText(const correction::Failure& failure);

}  // namespace behaviour
