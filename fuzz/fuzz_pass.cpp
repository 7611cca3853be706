// Fuzzes the whole pass, from a data file on a file system in memory to the
// file saved over it, against the plain rule applied line by line. The
// input is read as a structure (tests/support/PassScenario.h): lines with
// their comma anywhere up to 70 000 columns out, headings, short lines, raw
// bytes, every line-ending form, the options, the replies, a second name
// (the rewrite in place) and the command line's way of planning. The bytes
// saved, the working list, the line that stopped the pass and the questions
// asked must all be the plain rule's.
//
// It says on standard error once it has reached a first name past column
// 255 and past 65 535, so that scripts/fuzz.sh can require that its run did.

#include "FuzzCheck.h"
#include "MemoryFileSystem.h"
#include "PassScenario.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

void SayWhenReached(std::size_t column) {
    static std::size_t farthest = 0;
    for (const std::size_t mark : {std::size_t{255}, std::size_t{65'535}}) {
        if (farthest <= mark && column > mark)
            std::fprintf(stderr, "pass: reached a first name past column %zu\n", mark);
    }
    if (column > farthest) farthest = column;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_check::RunChecks([&] {
        const testing_support::PassScenario scenario = testing_support::ReadPassScenario(
            std::string_view(reinterpret_cast<const char*>(data), size));
        const testing_support::PassOutcome expected = testing_support::ExpectedPass(scenario);

        testing_support::MemoryFileSystem system;
        const std::filesystem::path file = "club/names.dat";
        system.Put(file, scenario.bytes);
        if (scenario.hardLinked) system.Link(file, "club/other-name");
        testing_support::PassOutcome got = testing_support::RunCorePass(scenario, file, system);
        got.bytes = system.Bytes(file);

        const std::string mismatch = testing_support::Mismatch(got, expected);
        if (!mismatch.empty()) {
            std::fprintf(stderr, "%s\n", mismatch.c_str());
            fuzz_check::Fail("the pass differs from the plain rule");
        }
        fuzz_check::Check(system.Names().size() == (scenario.hardLinked ? 2u : 1u),
                          "the save left a file beside the data file");
        SayWhenReached(expected.farthestChange);
    });
    return 0;
}
