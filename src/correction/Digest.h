// The digest the load takes of a data file's bytes and a save compares.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace correction::detail {

// A digest of bytes, for telling two versions of a file apart where their
// times cannot. Four lanes of 64 bits, each a chain of bijections, so that
// bytes changed within one lane always show and the cost stays far below
// that of reading the file. Against accidents, not against attackers, who
// could write the file anyway.
class Digest {
public:
    static constexpr std::size_t kBlock = 32;
    struct Lanes {
        std::uint64_t a, b, c, d;
    };

    void Add(std::string_view bytes);
    std::uint64_t Value() const;

    // For a caller that goes through the bytes itself, a block at a time
    // with the lanes in its own registers, as the split of a file does:
    // from where the bytes added so far end on a block's boundary, it takes
    // the lanes, adds blocks to them with AddBlock, and gives them back with
    // how many bytes those blocks held.
    bool AtBlockBoundary() const { return pendingSize_ == 0; }
    Lanes TakeLanes() const { return {lanes_[0], lanes_[1], lanes_[2], lanes_[3]}; }
    void GiveBack(const Lanes& lanes, std::uint64_t bytes) {
        lanes_[0] = lanes.a;
        lanes_[1] = lanes.b;
        lanes_[2] = lanes.c;
        lanes_[3] = lanes.d;
        total_ += bytes;
    }
    [[gnu::always_inline]] static void AddBlock(Lanes& lanes, const char* block) {
        lanes.a = Step(lanes.a, block);
        lanes.b = Step(lanes.b, block + 8);
        lanes.c = Step(lanes.c, block + 16);
        lanes.d = Step(lanes.d, block + 24);
    }

private:
    [[gnu::always_inline]] static std::uint64_t Step(std::uint64_t lane, const char* at) {
        constexpr std::uint64_t kOddMultiplier = 0xff51afd7ed558ccd;
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return std::rotl(lane ^ word, 29) * kOddMultiplier;
    }
    void AddBlocks(const char* blocks, std::size_t count);

    std::uint64_t lanes_[4] = {0x9e3779b97f4a7c15, 0xbf58476d1ce4e5b9, 0x94d049bb133111eb,
                               0x2545f4914f6cdd1d};
    char pending_[kBlock] = {};
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace correction::detail
