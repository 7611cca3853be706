#include "behaviour/ErrorGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using behaviour::RunGuarded;
using behaviour::WithFullStop;

TEST(ErrorGuard, AddsAFullStopAfterCharactersAboveIt) {
    struct Case {
        const char* label;
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"letter", "Cannot open x", "Cannot open x."},
        {"empty", "", ""},
        {"full stop", "Done.", "Done."},
        {"bang below the stop", "Stop!", "Stop!"},
        {"comma below the stop", "a,", "a,"},
        {"slash above the stop", "in /tmp/", "in /tmp/."},
        {"quote below the stop", "\"x\"", "\"x\""},
        {"digit", "line 3", "line 3."},
        {"UTF-8", "caf\xC3\xA9", "caf\xC3\xA9."},
        {"code page byte", "caf\xE9", "caf\xE9."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WithFullStop(c.message), c.shown);
    }
}

TEST(ErrorGuard, ReportsWhatTheWorkThrowsAndNothingElse) {
    std::vector<std::string> reports;
    const auto report = [&](const std::string& text) { reports.push_back(text); };

    EXPECT_TRUE(RunGuarded([] {}, report));
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("Cannot open x"); }, report));
    EXPECT_FALSE(RunGuarded([] { throw 42; }, report));
    EXPECT_EQ(reports,
              (std::vector<std::string>{"Cannot open x.", "An unexpected error occurred."}));
}

}  // namespace
