/*
 * Compares a file's three sizes with the limits: exceeding one is enough, equalling it is not.
 */
#include "behaviour/LargeView.h"

namespace behaviour {

bool NeedsLargeView(const correction::Lines& lines, const EditableViewLimits& limits) {
    return lines.JoinedSize() > limits.savedBytes || lines.size() > limits.lines ||
           lines.LongestLine() > limits.lineBytes;
}

}  // namespace behaviour
