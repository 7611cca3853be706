// Every window procedure of this front end runs its handler of a message
// through RunHandler: an exception it lets out becomes the error box, as the
// behaviour layer's guard makes it, and never unwinds through the system's
// frames, where that is undefined. (The controls' subclasses only call the
// system: they have nothing to throw.)
#pragma once

#include "behaviour/ErrorGuard.h"

#include <windows.h>

#include <string>
#include <utility>

namespace win32ui {

// The error box over the window `window` belongs to. A failure while such a
// box is open is not shown again: a handler that fails at each paint would
// otherwise open boxes without end.
void ReportHandlerError(HWND window, const std::string& text);

// Runs `handler` and returns its result; 0 when it threw.
template <typename Handler>
LRESULT RunHandler(HWND window, Handler&& handler) {
    LRESULT result = 0;
    behaviour::RunGuarded([&] { result = std::forward<Handler>(handler)(); },
                          [window](const std::string& text) { ReportHandlerError(window, text); });
    return result;
}

}  // namespace win32ui
