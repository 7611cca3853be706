/*
 * Turns the exception in flight into the error box's text: rethrows it, catches it by type from
 * the most specific handler to the catch-all, and passes each wording through WithFullStop.
 */
#include "behaviour/ErrorGuard.h"

#include "behaviour/Wording.h"

#include <exception>

namespace behaviour {

std::string WithFullStop(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

std::string CurrentErrorText() {
    try {
        throw;
    } catch (const correction::Failure& failure) {
        return WithFullStop(FailureText(failure));
    } catch (const std::exception& error) {
        return WithFullStop(error.what());
    } catch (...) {
        return WithFullStop("An unexpected error occurred");
    }
}

}  // namespace behaviour
