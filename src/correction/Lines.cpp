#include "correction/Lines.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
// AVX2 on x86-64, but not on Windows, where GCC cannot align the stack for
// the 32-byte registers it may have to keep there.
#if defined(__x86_64__) && !defined(_WIN32)
#define TULLOR_WIDE_SEARCH 1
#include <immintrin.h>
#endif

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
// below to a few vector instructions (SSE2 on x86-64, where one more turns
// them into bits).
using Bytes16 = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kBlockSize = sizeof(Bytes16);
constexpr std::size_t kWindow = 64;

#ifndef __SSE2__
// One bit for each of eight bytes that are all ones or all zeros, byte i
// giving bit i: their top bits gathered by one multiplication.
std::uint64_t GatherBits(std::uint64_t bytes) {
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    return ((bytes & 0x8080808080808080u) * 0x0002040810204081u) >> 56;
}
#endif

// Bit i set when byte i of the sixteen of `mask` is all ones.
template <typename Mask>
std::uint64_t MaskBits(const Mask& mask) {
    static_assert(sizeof(Mask) == kBlockSize);
#ifdef __SSE2__
    __m128i bytes;
    std::memcpy(&bytes, &mask, kBlockSize);
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
#else
    std::uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    return GatherBits(halves[0]) | GatherBits(halves[1]) << 8;
#endif
}

// The CRs and the LFs of a window of 64 bytes, bit i for byte i.
struct EndingBits {
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
};

// Inlined and unrolled: it runs for every 64 bytes a file has.
[[gnu::always_inline]] inline EndingBits FindEndings(const char* bytes) {
    EndingBits bits;
#pragma GCC unroll 4
    for (std::size_t block = 0; block < kWindow / kBlockSize; ++block) {
        Bytes16 in;
        std::memcpy(&in, bytes + block * kBlockSize, kBlockSize);
        bits.cr |= MaskBits(in == '\r') << (block * kBlockSize);
        bits.lf |= MaskBits(in == '\n') << (block * kBlockSize);
    }
    return bits;
}

// The same for the last `size` (< 64) bytes of a piece, padded with bytes
// that end nothing. Apart, so that the loop over whole windows keeps no
// buffer of its own on the stack.
[[gnu::noinline]] EndingBits FindEndingsInTail(const char* bytes, std::size_t size) {
    char tail[kWindow] = {};
    std::memcpy(tail, bytes, size);
    return FindEndings(tail);
}

#ifdef TULLOR_WIDE_SEARCH
// Bit i set when byte i of the sixty-four of `low` and `high` is `ending`.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t WideBitsOf(__m256i low,
                                                                            __m256i high,
                                                                            char ending) {
    const __m256i each = _mm256_set1_epi8(ending);
    const auto lowBits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, each)));
    const auto highBits =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, each)));
    return lowBits | std::uint64_t{highBits} << (kWindow / 2);
}

// FindEndings with AVX2, thirty-two bytes at a time, for the processors
// that have it. Not always inline: only SplitWide, flattened, takes it in.
[[gnu::target("avx2")]] inline EndingBits FindEndingsWide(const char* bytes) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + kWindow / 2));
    return {WideBitsOf(low, high, '\r'), WideBitsOf(low, high, '\n')};
}

bool HasWideSearch() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
bool HasWideSearch() {
    return false;
}
#endif

}  // namespace

void Lines::FreeBytes::operator()(char* bytes) const {
    std::free(bytes);
}

void Lines::SetByte(std::size_t line, std::size_t index, char byte) {
    if (line >= count_ || index >= (*this)[line].size())
        throw std::out_of_range("Lines::SetByte outside the line");
    bytes_.get()[Start(line) + index] = byte;
}

void Lines::Index() {
    if (!Indexed()) blocks_ = LinesBuilder::BlocksOf(*this);
}

std::vector<std::string> Lines::ToStrings() const {
    if (!Indexed()) return FromText(Text()).ToStrings();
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

LinesBuilder::LinesBuilder(std::uint64_t capacity, LineObserver* observer, detail::Digest* digest,
                           EndingSearch search)
    : observer_(observer), digest_(digest), capacity_(capacity), search_(search) {
    static_assert(kBlockLines == std::size_t{1} << Lines::kBlockShift);
    if (capacity > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    if (capacity > 0) {
        char* bytes = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity)));
        if (bytes == nullptr) throw std::bad_alloc();
        lines_.bytes_.reset(bytes);
    }
    pending_ = std::make_unique_for_overwrite<LineSpan[]>(kBlockLines);
    if (observer_ != nullptr) {
        mayDropOffsets_ = !observer_->LooksUpLines();
        observer_->Expect(capacity);
    }
}

std::vector<Lines::Block> LinesBuilder::BlocksOf(Lines& lines) {
    LinesBuilder builder(0);
    // The builder only borrows the bytes: they go back to `lines` whatever
    // happens.
    builder.lines_.bytes_.reset(lines.bytes_.get());
    builder.capacity_ = lines.heldBytes_;
    struct GiveBack {
        Lines& borrowed;
        ~GiveBack() { static_cast<void>(borrowed.bytes_.release()); }
    };
    const GiveBack giveBack{builder.lines_};
    builder.Commit(static_cast<std::size_t>(lines.heldBytes_));
    Lines split = builder.Finish();
    static_cast<void>(split.bytes_.release());
    return std::move(split.blocks_);
}

char* LinesBuilder::Space() const {
    return lines_.bytes_.get() + written_;
}

std::size_t LinesBuilder::SpaceSize() const {
    return static_cast<std::size_t>(capacity_ - written_);
}

void LinesBuilder::EndLine(std::uint64_t end, std::uint64_t nextStart) {
    pending_[pendingCount_++] = {lineStart_, end};
    lines_.longestLine_ = std::max(lines_.longestLine_, static_cast<std::size_t>(end - lineStart_));
    lineStart_ = nextStart;
    if (pendingCount_ == kBlockLines) SealBlock();
}

void LinesBuilder::TellObserver() {
    if (observer_ == nullptr || told_ == pendingCount_) return;
    observer_->OnLines(lines_.count_ + told_, lines_.bytes_.get(),
                       std::span<const LineSpan>(&pending_[told_], pendingCount_ - told_));
    told_ = pendingCount_;
}

void LinesBuilder::Commit(std::size_t count) {
    if (count == 0) return;
    const char* const buffer = lines_.bytes_.get();
    const char* from = buffer + written_;
    const char* const end = from + count;
    written_ += count;
    // Digested as split where the split starts at the piece's first byte on
    // a boundary of the digest's blocks, as nearly every piece of a file
    // read in whole blocks does; otherwise apart, first.
    detail::Digest* digest = digest_;
    if (digest != nullptr && (crEndedLastPiece_ || !digest->AtBlockBoundary())) {
        digest->Add({from, count});
        digest = nullptr;
    }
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
    if (search_ == EndingSearch::Widest && HasWideSearch())
        SplitWide(from, end, digest);
    else
        SplitNarrow(from, end, digest);
    TellObserver();
    if (mayDropOffsets_) DropOffsetsIfNoEndingToRewrite();
}

// Decided on the first piece: a file whose endings a save rewrites has them
// from its first lines nearly always, and its save joins every line again
// by its place, which it would otherwise have to split anew to find.
void LinesBuilder::DropOffsetsIfNoEndingToRewrite() {
    mayDropOffsets_ = false;
    if (lines_.endingsToRewrite_ != 0) return;
    keepsOffsets_ = false;
    lines_.blocks_.clear();
}

// A window at a time, one bit for each byte where a line ends: every CR,
// and every LF but one right after a CR. Each line then costs one bit scan,
// where searching the bytes for CR and again for LF would read every line
// twice. Whether a CR pairs with an LF is read from the masks too, so that a
// line costs no look at its bytes and no branch but the loop's. Inlined into
// each search, so that the window's search inlines too.
template <auto Find, bool kDigested>
[[gnu::always_inline]] inline void LinesBuilder::Split(const char* from, const char* end,
                                                       detail::Digest* digest) {
    static_assert(kWindow == 2 * detail::Digest::kBlock);
    const char* const buffer = lines_.bytes_.get();
    // Each window is digested before any of its lines is told of, since the
    // observer may change them.
    detail::Digest::Lanes lanes{};
    if constexpr (kDigested) lanes = digest->TakeLanes();
    // Kept in registers: stores into the block's lines could otherwise be
    // the builder's own members for all the compiler knows.
    LineSpan* const pending = pending_.get();
    std::size_t count = pendingCount_;
    std::uint64_t lineStart = lineStart_;
    std::size_t longest = lines_.longestLine_;
    std::uint64_t endingBytes = 0;
    const std::uint64_t linesBefore = lines_.count_ + count;
    std::uint64_t crBefore = 0;  // the byte before the window is a CR
    const auto endLines = [&](EndingBits bits, std::uint64_t base) {
        std::uint64_t lineEnds = bits.cr | (bits.lf & ~(bits.cr << 1 | crBefore));
        // The LF of a CR LF cut by the window's edge: the line after it
        // starts one byte on.
        lineStart += crBefore & bits.lf;
        endingBytes += crBefore & bits.lf;
        // The CRs with their LF in the same window.
        const std::uint64_t pairs = bits.cr & bits.lf >> 1;
        crBefore = bits.cr >> (kWindow - 1);
        for (; lineEnds != 0; lineEnds &= lineEnds - 1) {
            const auto at = static_cast<std::uint64_t>(std::countr_zero(lineEnds));
            const std::uint64_t lineEnd = base + at;
            const std::uint64_t endingSize = 1 + (pairs >> at & 1);
            pending[count++] = {lineStart, lineEnd};
            longest = std::max(longest, static_cast<std::size_t>(lineEnd - lineStart));
            lineStart = lineEnd + endingSize;
            endingBytes += endingSize;
            if (count == kBlockLines) [[unlikely]] {
                pendingCount_ = count;
                SealBlock();
                count = 0;
            }
        }
    };
    std::uint64_t base = static_cast<std::uint64_t>(from - buffer);
    const char* window = from;
    for (; end - window >= static_cast<std::ptrdiff_t>(kWindow); window += kWindow) {
        const EndingBits bits = Find(window);
        if constexpr (kDigested) {
            detail::Digest::AddBlock(lanes, window);
            detail::Digest::AddBlock(lanes, window + detail::Digest::kBlock);
        }
        endLines(bits, base);
        base += kWindow;
    }
    if constexpr (kDigested) digest->GiveBack(lanes, static_cast<std::uint64_t>(window - from));
    if (window < end) {
        const auto size = static_cast<std::size_t>(end - window);
        if constexpr (kDigested) digest->Add({window, size});
        endLines(FindEndingsInTail(window, size), base);
    }
    pendingCount_ = count;
    lineStart_ = lineStart;
    lines_.longestLine_ = longest;
    // A CR that ends the piece is decided on by the next one's first byte.
    crEndedLastPiece_ = from < end && end[-1] == '\r';
    endingBytes_ += endingBytes;
    // Every ending but a CR LF is one byte, and is rewritten by a save.
    const std::uint64_t linesEnded = lines_.count_ + count - linesBefore;
    lines_.endingsToRewrite_ += 2 * linesEnded - endingBytes - (crEndedLastPiece_ ? 1 : 0);
}

// Apart with and without the digest, so that the loop without it, which
// fix runs, keeps all it needs in registers.
void LinesBuilder::SplitNarrow(const char* from, const char* end, detail::Digest* digest) {
    if (digest != nullptr)
        Split<FindEndings, true>(from, end, digest);
    else
        Split<FindEndings, false>(from, end, nullptr);
}

#ifdef TULLOR_WIDE_SEARCH
// Flattened, so that the window's search, which needs AVX2, is inlined.
[[gnu::target("avx2"), gnu::flatten]] void LinesBuilder::SplitWide(const char* from,
                                                                   const char* end,
                                                                   detail::Digest* digest) {
    if (digest != nullptr)
        Split<FindEndingsWide, true>(from, end, digest);
    else
        Split<FindEndingsWide, false>(from, end, nullptr);
}
#else
void LinesBuilder::SplitWide(const char* from, const char* end, detail::Digest* digest) {
    SplitNarrow(from, end, digest);
}
#endif

// One loop a width, so that none asks the width again for every line.
template <typename Offset>
void LinesBuilder::StoreOffsets(Lines::Block& block) const {
    for (std::size_t i = 0; i < pendingCount_; ++i)
        Store<Offset>(block.offsets.get(), i, pending_[i].start - block.base);
}

void LinesBuilder::SealBlock() {
    TellObserver();
    if (keepsOffsets_) StoreBlock();
    lines_.count_ += pendingCount_;
    pendingCount_ = 0;
    told_ = 0;
}

void LinesBuilder::StoreBlock() {
    Lines::Block block;
    block.base = pending_[0].start;
    block.width = WidthFor(pending_[pendingCount_ - 1].start - block.base);
    block.offsets = std::make_unique_for_overwrite<unsigned char[]>(pendingCount_ * block.width);
    if (block.width == 2)
        StoreOffsets<std::uint16_t>(block);
    else if (block.width == 4)
        StoreOffsets<std::uint32_t>(block);
    else
        StoreOffsets<std::uint64_t>(block);
    lines_.blocks_.push_back(std::move(block));
}

Lines LinesBuilder::Finish() {
    // A CR at the very end is a lone CR; a last line without an ending gets one.
    if (crEndedLastPiece_) ++lines_.endingsToRewrite_;
    if (written_ > lineStart_) {
        EndLine(written_, written_);
        ++lines_.endingsToRewrite_;
    }
    if (pendingCount_ > 0) SealBlock();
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
