// A console in memory: streams to read back, questions answered from a
// script, a stop that a test asks for, and a clock that moves on by a fixed
// step whenever it is read.
#pragma once

#include "cli/Console.h"

#include <deque>
#include <functional>
#include <sstream>
#include <vector>

namespace testing_support {

class FakeConsole final : public cli::Console {
public:
    std::ostringstream out;
    std::ostringstream err;
    bool terminal = false;                           // standard input and standard error alike
    std::deque<std::optional<std::string>> answers;  // none left: end of input
    std::vector<std::string> questions;
    std::function<void()> whenAsked;  // runs as each question is asked
    bool stopRequested = false;
    int stopAtCheck = 0;  // from this check of StopRequested() on, if above 0
    int stops = 0;
    std::chrono::milliseconds step{0};

    std::ostream& Out() override { return out; }
    std::ostream& Err() override { return err; }
    bool ErrIsTerminal() const override { return terminal; }
    bool OutIsTerminal() const override { return false; }
    bool CanAsk() const override { return terminal; }
    std::optional<std::string> Ask(const std::string& question) override {
        questions.push_back(question);
        if (whenAsked) whenAsked();
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool StopRequested() const override {
        return stopRequested || (stopAtCheck > 0 && ++checks_ >= stopAtCheck);
    }
    int Stop() override {
        ++stops;
        return 130;
    }
    std::chrono::steady_clock::time_point Now() const override { return now_ += step; }

private:
    mutable std::chrono::steady_clock::time_point now_;
    mutable int checks_ = 0;
};

}  // namespace testing_support
