#include "correction/Lines.h"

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

const char* Find(const char* from, const char* end, char c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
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
    std::uint64_t held = byteCount_;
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
    char* const buffer = lines_.bytes_.get();
    if (count == 0) return;
    const char* from = buffer + written_;
    const char* const end = from + count;
    char* to = buffer + written_;
    if (crEndedLastPiece_) {
        if (*from == '\n')
            ++from;
        else
            ++lines_.endingsToRewrite_;
    }
    crEndedLastPiece_ = false;
    // The next CR and the next LF, each found by memchr: far faster than
    // testing every byte for both.
    const char* cr = Find(from, end, '\r');
    const char* lf = Find(from, end, '\n');
    while (cr != end || lf != end) {
        const char* const ending = cr < lf ? cr : lf;
        const auto length = static_cast<std::size_t>(ending - from);
        if (to != from) std::memmove(to, from, length);
        to += length;
        EndLine(static_cast<std::uint64_t>(to - buffer));
        from = ending + 1;
        if (ending == lf) {
            ++lines_.endingsToRewrite_;
        } else if (from == end) {
            crEndedLastPiece_ = true;
        } else if (*from == '\n') {
            ++from;
        } else {
            ++lines_.endingsToRewrite_;
        }
        if (cr < from) cr = Find(from, end, '\r');
        if (lf < from) lf = Find(from, end, '\n');
    }
    const auto rest = static_cast<std::size_t>(end - from);
    if (to != from) std::memmove(to, from, rest);
    written_ = static_cast<std::uint64_t>(to + rest - buffer);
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
    lines_.byteCount_ = written_;
    // Line endings took room that the lines no longer need.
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
