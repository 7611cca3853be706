/*
 * Rebuilds the whole option set from one click, so no earlier setting has to be cleared first.
 */
#include "behaviour/Options.h"

namespace behaviour {

correction::CorrectionOptions OptionsAfterClick(Option clicked, bool checked) {
    if (!checked) return {};
    return {.PromptOnDuplicate = clicked == Option::PromptOnDuplicate,
            .AutoEncrypt = clicked == Option::AutoEncrypt,
            .AutoFix = clicked == Option::AutoFix};
}

}  // namespace behaviour
