#include "MadeChangesModel.h"

#include "correction/CorrectionPass.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {
namespace {

using Change = correction::MadeChanges::Change;

// Each change takes four bytes: the first picks where the gap and the
// column lie (beside which limit) and whether the run of adds ends there,
// the others move them off that limit and give the bytes replaced.
struct Drawn {
    Change change;
    bool endsRun = false;
};

constexpr std::uint64_t kGapBases[] = {
    0, 76, 65'535, 0xFFFF'FF00, 0xFFFF'FFFF, 0x1'0000'0000, 0x1'0000'0100, 1ull << 40};
constexpr std::size_t kColumnBases[] = {11, 65'545, 300, std::size_t{1} << 20};

// Within 128 of `base`, on either side, but never below it where that
// would go below 0.
std::uint64_t Near(std::uint64_t base, unsigned char byte) {
    const auto shift = static_cast<std::int8_t>(byte);
    return shift < 0 && base < 128 ? base : base + static_cast<std::uint64_t>(std::int64_t{shift});
}

Drawn Draw(const unsigned char* bytes, std::uint64_t lineStart) {
    const unsigned pick = bytes[0];
    const std::uint64_t gap = Near(kGapBases[pick % 8], bytes[1]);
    const auto column = static_cast<std::size_t>(Near(kColumnBases[(pick >> 3) % 4], bytes[2]));
    return {{lineStart + gap, column, static_cast<char>(bytes[1] ^ bytes[3]),
             static_cast<char>(bytes[3])},
            (pick & 0x40) != 0};
}

bool Same(const Change& a, const Change& b) {
    return a.lineStart == b.lineStart && a.firstNameColumn == b.firstNameColumn &&
           a.lastNameInitialWas == b.lastNameInitialWas &&
           a.firstNameInitialWas == b.firstNameInitialWas;
}

std::string Shown(const Change& change) {
    return "line at " + std::to_string(change.lineStart) + ", column " +
           std::to_string(change.firstNameColumn) + ", bytes " +
           std::to_string(static_cast<unsigned char>(change.lastNameInitialWas)) + " and " +
           std::to_string(static_cast<unsigned char>(change.firstNameInitialWas));
}

}  // namespace

std::string MadeChangesMismatch(std::string_view input) {
    if (input.empty()) return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    const std::size_t count = (input.size() - 1) / 4;
    std::vector<Drawn> drawn;
    std::uint64_t lineStart = 0;
    for (std::size_t i = 0; i < count; ++i) {
        drawn.push_back(Draw(bytes + 1 + 4 * i, lineStart));
        lineStart = drawn.back().change.lineStart;
    }

    // Room for all, for half (so that it grows) or none.
    correction::MadeChanges made;
    made.Reserve(bytes[0] % 3 == 0 ? count : bytes[0] % 3 == 1 ? count / 2 : 0);
    std::size_t next = 0;
    while (next < drawn.size()) {
        correction::MadeChanges::Appender appender(made);
        do appender.Add(drawn[next].change);
        while (!drawn[next++].endsRun && next < drawn.size());
        appender.Done();
        if (made.size() != next)
            return "after " + std::to_string(next) + " added, " + std::to_string(made.size()) +
                   " kept";
    }

    std::vector<Change> back;
    made.ForEach([&](const Change& change) { back.push_back(change); });
    if (back.size() != drawn.size())
        return std::to_string(back.size()) + " read back of " + std::to_string(drawn.size());
    for (std::size_t i = 0; i < back.size(); ++i)
        if (!Same(back[i], drawn[i].change))
            return "change " + std::to_string(i) + ": added " + Shown(drawn[i].change) +
                   ", read back " + Shown(back[i]);
    return {};
}

}  // namespace testing_support
