// The rule that sends a data file to the read-only large view: beyond any
// one limit, and never at it.
#include "behaviour/LargeView.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LargeView, TakesFilesBeyondAnyOneLimit) {
    // Saved with CR LF: "abc" is 5 bytes, three of them 15.
    constexpr behaviour::EditableViewLimits kLimits{15, 4, 5};
    const struct {
        const char* label;
        std::string text;
        bool large;
    } cases[] = {
        {"nothing", "", false},
        {"at the bytes limit", "abc\nabc\nabc", false},
        {"one byte beyond it", "abc\nabc\nabcd", true},
        {"lone endings count as CR LF", "abc\rabc\rabc", false},
        {"at the lines limit", "\n\n\n\n", false},
        {"one line beyond it", "\n\n\n\n\n", true},
        {"a line at the length limit", "abcde", false},
        {"a line beyond it, last", "a\nabcdef", true},
        {"a line beyond it, first", "abcdef\r\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(behaviour::NeedsLargeView(correction::Lines::FromText(c.text), kLimits), c.large)
            << c.label;
}

}  // namespace
