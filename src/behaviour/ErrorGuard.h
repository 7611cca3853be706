// How a failure reaches the user: every handler, the application's event
// net and start-up run their work through RunGuarded, so no exception ends
// the program or crosses a toolkit's event dispatch.
#pragma once

#include <string>
#include <utility>

namespace behaviour {

// A message as the error box shows it: a full stop is added when the
// message is not empty and its last character's code is above that of ".".
// Works on bytes: a last byte above 0x7F belongs to a character above ".",
// in UTF-8 and in the data files' code page alike.
std::string WithFullStop(std::string message);

// The error box's text for the exception being handled (a Failure worded by
// FailureText, any other exception by its what()); call it only from
// inside a catch block.
std::string CurrentErrorText();

// Runs `work`; when it throws, gives `report` the error box's text for it
// and returns false.
template <typename Work, typename Report>
bool RunGuarded(Work&& work, Report&& report) {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        std::forward<Report>(report)(CurrentErrorText());
        return false;
    }
}

}  // namespace behaviour
