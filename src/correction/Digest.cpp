#include "correction/Digest.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace correction::detail {
namespace {

std::uint64_t Mix(std::uint64_t value) {
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9;
    value = (value ^ (value >> 27)) * 0x94d049bb133111eb;
    return value ^ (value >> 31);
}

}  // namespace

void Digest::AddBlocks(const char* blocks, std::size_t count) {
    // The lanes in locals: the bytes may alias anything, members included.
    Lanes lanes = TakeLanes();
    for (const char* const end = blocks + count * kBlock; blocks != end; blocks += kBlock)
        AddBlock(lanes, blocks);
    GiveBack(lanes, 0);
}

void Digest::Add(std::string_view bytes) {
    total_ += bytes.size();
    // With 10 bytes pending and 50 arriving, 22 complete the block and the other 28 become the new
    // pending bytes.
    if (pendingSize_ > 0) {
        const std::size_t taken = std::min(kBlock - pendingSize_, bytes.size());
        std::memcpy(pending_ + pendingSize_, bytes.data(), taken);
        pendingSize_ += taken;
        bytes.remove_prefix(taken);
        // Going on would set pendingSize_ to 0 below and lose the bytes just kept.
        if (pendingSize_ < kBlock) return;
        AddBlocks(pending_, 1);
        pendingSize_ = 0;
    }
    const std::size_t blocks = bytes.size() / kBlock;
    AddBlocks(bytes.data(), blocks);
    bytes.remove_prefix(blocks * kBlock);
    std::memcpy(pending_, bytes.data(), bytes.size());
    pendingSize_ = bytes.size();
}

std::uint64_t Digest::Value() const {
    // Padding the copy leaves this digest as it was, so Add may follow.
    Digest last = *this;
    // The bytes short of a block, padded, and the length, which tells the
    // padding from bytes of zero.
    std::memset(last.pending_ + pendingSize_, 0, kBlock - pendingSize_);
    last.AddBlocks(last.pending_, 1);
    std::uint64_t value = Mix(total_);
    for (const std::uint64_t lane : last.lanes_) value = Mix(value ^ lane);
    return value;
}

}  // namespace correction::detail
