// The three correction options keep each other exclusive.
#pragma once

#include "correction/NameLine.h"

namespace behaviour {

enum class Option { PromptOnDuplicate, AutoEncrypt, AutoFix };

// The options after the user's click made `clicked` `checked`: checking one
// leaves only it on, clearing one leaves all off. The earlier state plays no
// part, since at most one option is ever on.
correction::CorrectionOptions OptionsAfterClick(Option clicked, bool checked);

}  // namespace behaviour
