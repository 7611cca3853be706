// The pass the window and the command line run, over generated files, byte
// for byte against the plain rule applied line by line: on disk through
// both ways of planning and both ways of saving, and in memory over many
// more files. TULLOR_PASS_SEEDS sets how many files (more for a longer
// run); the seeds are fixed, so a failure names the seed that replays it.
#include "MemoryFileSystem.h"
#include "PassScenario.h"

#include "Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ExpectedPass;
using testing_support::Mismatch;
using testing_support::PassOutcome;
using testing_support::PassScenario;

std::uint64_t Seeds(std::uint64_t byDefault) {
    const char* const given = std::getenv("TULLOR_PASS_SEEDS");
    return given != nullptr ? std::strtoull(given, nullptr, 10) : byDefault;
}

// Over many files the generator reaches first names past column 255 and
// past 65 535; were it changed so that it no longer did, these tests would
// prove less than they say.
void ExpectFarColumnsReached(std::size_t farthest) {
    EXPECT_GT(farthest, 65'535u) << "no generated file had its first name that far out";
}

TEST(PassProperty, OnDiskEveryWayGivesThePlainRulesBytes) {
    const testing_support::TempFolder folder;
    std::size_t farthest = 0;
    const std::uint64_t seeds = Seeds(150);
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
        PassScenario scenario =
            testing_support::ReadPassScenario(testing_support::RandomPassInput(seed));
        const PassOutcome expected = ExpectedPass(scenario);
        farthest = std::max(farthest, expected.farthestChange);
        for (const bool planWhileReading : {false, true}) {
            scenario.planWhileReading = planWhileReading;
            const fs::path file = folder.path() / ("s" + std::to_string(seed) + ".dat");
            testing_support::WriteBytes(file, scenario.bytes);
            const fs::path otherName = folder.path() / "other-name";
            if (scenario.hardLinked) fs::create_hard_link(file, otherName);
            PassOutcome got =
                testing_support::RunCorePass(scenario, file, correction::os::NativeFileSystem());
            got.bytes = testing_support::ReadBytes(file);
            EXPECT_EQ(Mismatch(got, expected), "")
                << "seed " << seed << (planWhileReading ? ", planned while read" : "")
                << (scenario.hardLinked ? ", in place" : "");
            if (scenario.hardLinked) {
                EXPECT_EQ(testing_support::ReadBytes(otherName), got.bytes) << "seed " << seed;
                fs::remove(otherName);
            }
            fs::remove(file);
        }
    }
    if (seeds >= 150) ExpectFarColumnsReached(farthest);
}

TEST(PassProperty, InMemoryEveryWayGivesThePlainRulesBytes) {
    std::size_t farthest = 0;
    const std::uint64_t seeds = Seeds(150) * 4;
    for (std::uint64_t seed = 1'000'000; seed < 1'000'000 + seeds; ++seed) {
        const PassScenario scenario =
            testing_support::ReadPassScenario(testing_support::RandomPassInput(seed));
        const PassOutcome expected = ExpectedPass(scenario);
        farthest = std::max(farthest, expected.farthestChange);
        testing_support::MemoryFileSystem system;
        const fs::path file = "club/names.dat";
        system.Put(file, scenario.bytes);
        if (scenario.hardLinked) system.Link(file, "club/other-name");
        PassOutcome got = testing_support::RunCorePass(scenario, file, system);
        got.bytes = system.Bytes(file);
        EXPECT_EQ(Mismatch(got, expected), "") << "seed " << seed;
        // Nothing is left beside the file, whichever way it was saved.
        EXPECT_EQ(system.Names().size(), scenario.hardLinked ? 2u : 1u) << "seed " << seed;
    }
    if (seeds >= 600) ExpectFarColumnsReached(farthest);
}

}  // namespace
