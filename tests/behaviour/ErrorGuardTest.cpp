/*
 * Checks the two rules behind an error box: which messages gain a closing full stop, and how an
 * exception thrown by guarded work turns into a false result and one reported text. The runs share
 * one list of reports, so its final content also shows that work which throws nothing reports
 * nothing.
 */
#include "behaviour/ErrorGuard.h"

#include "correction/Failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using behaviour::RunGuarded;
using behaviour::WithFullStop;

TEST(ErrorGuard, AddsAFullStopAfterCharactersAboveIt) {
    // Each message, and how the error box shows it.
    const std::pair<std::string, std::string> cases[] = {
        {"Cannot open x", "Cannot open x."},  // a letter
        {"", ""},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},  // below the stop
        {"a,", "a,"},
        {"\"x\"", "\"x\""},
        {"in /tmp/", "in /tmp/."},  // above the stop
        {"line 3", "line 3."},
        {"caf\xC3\xA9", "caf\xC3\xA9."},  // UTF-8
        {"caf\xE9", "caf\xE9."},          // a byte of the data files' code page
    };
    // '/' is 0x2F, just above '.' at 0x2E, so "in /tmp/" gains a stop, while ',' at 0x2C does not.
    for (const auto& [message, shown] : cases) EXPECT_EQ(WithFullStop(message), shown) << message;
}

TEST(ErrorGuard, ReportsWhatTheWorkThrowsAndNothingElse) {
    std::vector<std::string> reports;
    const auto report = [&](const std::string& text) { reports.push_back(text); };

    EXPECT_TRUE(RunGuarded([] {}, report));
    EXPECT_FALSE(RunGuarded([] { throw std::runtime_error("Cannot open x"); }, report));
    EXPECT_FALSE(RunGuarded(
        [] { throw correction::Failure(correction::FailureKind::ReadOnly, "a.dat"); }, report));
    // An int carries no message, so a fixed sentence is reported.
    EXPECT_FALSE(RunGuarded([] { throw 42; }, report));
    EXPECT_EQ(reports, (std::vector<std::string>{"Cannot open x.", "\"a.dat\" is read-only.",
                                                 "An unexpected error occurred."}));
}

}  // namespace
