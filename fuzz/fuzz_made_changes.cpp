// Fuzzes the packed form in which the pass keeps the changes it made as the
// file was read: the input describes a sequence of changes (gaps between
// their lines past 32 bits, first names past 16 bits of columns, the bytes
// they replaced), added in runs; read back, they must be what was added
// (tests/support/MadeChangesModel.h).

#include "FuzzCheck.h"
#include "MadeChangesModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_check::RunChecks([&] {
        const std::string mismatch = testing_support::MadeChangesMismatch(
            std::string_view(reinterpret_cast<const char*>(data), size));
        if (!mismatch.empty()) {
            std::fprintf(stderr, "%s\n", mismatch.c_str());
            fuzz_check::Fail("the changes read back are not those added");
        }
    });
    return 0;
}
