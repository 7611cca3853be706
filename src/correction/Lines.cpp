#include "correction/Lines.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace correction {
namespace {

constexpr std::size_t kBlockLines = std::size_t{1} << 12;

unsigned WidthFor(std::uint64_t span) {
    if (span <= std::numeric_limits<std::uint16_t>::max()) return 2;
    if (span <= std::numeric_limits<std::uint32_t>::max()) return 4;
    return 8;
}

template <typename Offset>
void Store(unsigned char* offsets, std::size_t index, std::uint64_t value) {
    const auto narrow = static_cast<Offset>(value);
    std::memcpy(offsets + index * sizeof(Offset), &narrow, sizeof(Offset));
}

// Sixteen bytes looked at as one: GCC and Clang compile the comparisons
// below to a few vector instructions (SSE2 on x86-64), so that the search
// for the next CR and for the next LF is one pass over the bytes.
using Block = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kBlockSize = sizeof(Block);

// The index of the first of the sixteen bytes whose mask is set (all ones
// for a match, zero otherwise), or kBlockSize when none is.
template <typename Mask>
std::size_t FirstMatch(const Mask& mask) {
    static_assert(sizeof(Mask) == kBlockSize);
    std::uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    for (std::size_t half = 0; half < 2; ++half) {
        if (halves[half] == 0) continue;
        const int bit = std::endian::native == std::endian::little
                            ? std::countr_zero(halves[half])
                            : std::countl_zero(halves[half]);
        return half * 8 + static_cast<std::size_t>(bit) / 8;
    }
    return kBlockSize;
}

// All ones in each byte that is CR or LF, zero elsewhere.
auto Endings(const Block& block) {
    return (block == '\r') | (block == '\n');
}

// The next CR or LF from `from` on, or `end`.
const char* FindEnding(const char* from, const char* const end) {
    // Four blocks at a time, one test for all, while none holds an ending.
    constexpr std::size_t kStride = 4 * kBlockSize;
    for (; static_cast<std::size_t>(end - from) >= kStride; from += kStride) {
        Block blocks[4];
        std::memcpy(blocks, from, kStride);
        const auto any =
            Endings(blocks[0]) | Endings(blocks[1]) | Endings(blocks[2]) | Endings(blocks[3]);
        if (FirstMatch(any) < kBlockSize) break;
    }
    for (; static_cast<std::size_t>(end - from) >= kBlockSize; from += kBlockSize) {
        Block block;
        std::memcpy(&block, from, kBlockSize);
        const std::size_t at = FirstMatch(Endings(block));
        if (at < kBlockSize) return from + at;
    }
    while (from != end && *from != '\r' && *from != '\n') ++from;
    return from;
}

}  // namespace

void Lines::FreeBytes::operator()(char* bytes) const {
    std::free(bytes);
}

void Lines::SetByte(std::size_t line, std::size_t index, char byte) {
    if (line >= count_ || index >= (*this)[line].size())
        throw std::out_of_range("Lines::SetByte outside the line");
    bytes_.get()[Start(line) + index] = byte;
}

std::vector<std::string> Lines::ToStrings() const {
    std::vector<std::string> result;
    result.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) result.emplace_back((*this)[i]);
    return result;
}

std::vector<std::string> Lines::TakeStrings() && {
    constexpr std::uint64_t kGiveBackAtLeast = std::uint64_t{1} << 20;
    std::vector<std::string> result(count_);
    std::uint64_t held = heldBytes_;
    // From the last line back, so that what is copied is the buffer's tail.
    for (std::size_t end = count_; end > 0;) {
        const std::size_t begin = end > kBlockLines ? end - kBlockLines : 0;
        for (std::size_t i = begin; i < end; ++i) result[i] = std::string((*this)[i]);
        end = begin;
        const std::uint64_t needed = end > 0 ? Start(end) : 0;
        if (needed == 0) {
            bytes_.reset();
        } else if (held - needed >= kGiveBackAtLeast) {
            if (void* smaller = std::realloc(bytes_.get(), static_cast<std::size_t>(needed))) {
                static_cast<void>(bytes_.release());
                bytes_.reset(static_cast<char*>(smaller));
                held = needed;
            }
        }
    }
    *this = Lines();
    return result;
}

Lines Lines::FromText(std::string_view bytes) {
    LinesBuilder builder(bytes.size());
    if (!bytes.empty()) std::memcpy(builder.Space(), bytes.data(), bytes.size());
    builder.Commit(bytes.size());
    return builder.Finish();
}

LinesBuilder::LinesBuilder(std::uint64_t capacity) : capacity_(capacity) {
    static_assert(kBlockLines == std::size_t{1} << Lines::kBlockShift);
    if (capacity > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    if (capacity > 0) {
        char* bytes = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity)));
        if (bytes == nullptr) throw std::bad_alloc();
        lines_.bytes_.reset(bytes);
    }
    pending_.reserve(kBlockLines);
}

char* LinesBuilder::Space() const {
    return lines_.bytes_.get() + written_;
}

std::size_t LinesBuilder::SpaceSize() const {
    return static_cast<std::size_t>(capacity_ - written_);
}

void LinesBuilder::Commit(std::size_t count) {
    if (count == 0) return;
    const char* const buffer = lines_.bytes_.get();
    const char* from = buffer + written_;
    const char* const end = from + count;
    written_ += count;
    if (crEndedLastPiece_) {
        crEndedLastPiece_ = false;
        if (*from == '\n') {
            // The LF of a CR LF that the last piece cut in two.
            ++from;
            ++endingBytes_;
            lineStart_ = static_cast<std::uint64_t>(from - buffer);
        } else {
            ++lines_.endingsToRewrite_;
        }
    }
    for (const char* ending; (ending = FindEnding(from, end)) != end;) {
        from = ending + 1;
        ++endingBytes_;
        if (*ending == '\n') {
            ++lines_.endingsToRewrite_;
        } else if (from == end) {
            crEndedLastPiece_ = true;
        } else if (*from == '\n') {
            ++from;
            ++endingBytes_;
        } else {
            ++lines_.endingsToRewrite_;
        }
        EndLine(static_cast<std::uint64_t>(from - buffer));
    }
}

void LinesBuilder::EndLine(std::uint64_t nextStart) {
    pending_.push_back(lineStart_);
    lineStart_ = nextStart;
    if (pending_.size() == kBlockLines) SealBlock();
}

void LinesBuilder::SealBlock() {
    Lines::Block block;
    block.base = pending_.front();
    block.width = WidthFor(pending_.back() - block.base);
    block.offsets = std::make_unique_for_overwrite<unsigned char[]>(pending_.size() * block.width);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const std::uint64_t offset = pending_[i] - block.base;
        unsigned char* const into = block.offsets.get();
        if (block.width == 2)
            Store<std::uint16_t>(into, i, offset);
        else if (block.width == 4)
            Store<std::uint32_t>(into, i, offset);
        else
            Store<std::uint64_t>(into, i, offset);
    }
    lines_.blocks_.push_back(std::move(block));
    lines_.count_ += pending_.size();
    pending_.clear();
}

Lines LinesBuilder::Finish() {
    // A CR at the very end is a lone CR; a last line without an ending gets one.
    if (crEndedLastPiece_) ++lines_.endingsToRewrite_;
    if (written_ > lineStart_) {
        EndLine(written_);
        ++lines_.endingsToRewrite_;
    }
    if (!pending_.empty()) SealBlock();
    lines_.heldBytes_ = written_;
    lines_.byteCount_ = written_ - endingBytes_;
    if (written_ < capacity_) {
        if (written_ == 0) {
            lines_.bytes_.reset();
        } else if (void* smaller =
                       std::realloc(lines_.bytes_.get(), static_cast<std::size_t>(written_))) {
            static_cast<void>(lines_.bytes_.release());
            lines_.bytes_.reset(static_cast<char*>(smaller));
        }
    }
    return std::move(lines_);
}

}  // namespace correction
