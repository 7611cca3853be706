// The lines of a data file, held compactly: the file's bytes in one buffer,
// as they were read, line endings included, and per block of lines the
// offsets of their starts in 16, 32 or 64 bits as the block's span needs,
// beside a 64-bit base. A line ends before its ending, which the bytes
// before the next line's start show (a line's own bytes never hold CR or
// LF). Kept as read, the bytes are never moved when a file is split, and a
// file already written with CR LF is its own joined text. A file of only line
// endings, one line per byte, then costs about three bytes a line; a
// realistic file a few bytes a line beside its own size.
//
// Lines built for an observer that looks none of them up once built (see
// LineObserver::LooksUpLines), of a file whose first piece has only CR LF
// endings, keep only their bytes and counts: no offsets,
// which for a realistic file are a few MB of fresh pages and a store a line.
// Index() builds the offsets after all, for a caller that turns out to need
// a line by its number.
//
// Lines are raw bytes, NUL included, and never decoded here. A line's length
// never changes once built: the name rule only exchanges bytes, so the pass
// changes lines in place with SetByte.
#pragma once

#include "correction/Digest.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace correction {

class Lines {
public:
    Lines() = default;
    Lines(Lines&&) noexcept = default;
    Lines& operator=(Lines&&) noexcept = default;
    // No implicit copies: a copy of a large file's lines is never wanted by
    // accident.
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    // Splits text under the reading rule (see DataFile.h).
    static Lines FromText(std::string_view bytes);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Whether each line's place is known: operator[], TextOffset and the
    // SetByte calls need it.
    bool Indexed() const { return count_ == 0 || !blocks_.empty(); }
    // Finds each line's place again where the split left it out, from the
    // bytes, whose line endings nothing changes. Throws std::bad_alloc,
    // leaving the Lines as they were.
    void Index();
    // Valid while the Lines live and are not moved from.
    std::string_view operator[](std::size_t line) const {
        const std::uint64_t start = Start(line);
        std::uint64_t end = line + 1 < count_ ? Start(line + 1) : heldBytes_;
        const char* const bytes = bytes_.get();
        if (endingsToRewrite_ == 0) {
            // Every line ended in CR LF: its ending is not even looked at,
            // which would cost a cache line more per line.
            end -= 2;
        } else {
            if (end > start && bytes[end - 1] == '\n') --end;
            if (end > start && bytes[end - 1] == '\r') --end;
        }
        return {bytes + start, static_cast<std::size_t>(end - start)};
    }
    // The bytes of every line, endings excluded.
    std::uint64_t ByteCount() const { return byteCount_; }
    // The length of the longest line, ending excluded; 0 when there is none.
    // Known from the split, so that a view need not look at every line.
    std::size_t LongestLine() const { return longestLine_; }
    // The size of the text once written, each line followed by CR LF.
    std::uint64_t JoinedSize() const { return byteCount_ + 2 * static_cast<std::uint64_t>(count_); }
    // How many lines did not end in CR LF where they were read (a lone CR, a
    // lone LF, or no ending after the last line): the endings a save rewrites.
    std::size_t EndingsToRewrite() const { return endingsToRewrite_; }

    // The bytes as read, endings included: when EndingsToRewrite() is 0, the
    // text a save writes, with SetByte's changes. Line `line` starts at
    // TextOffset(line) in it.
    std::string_view Text() const { return {bytes_.get(), static_cast<std::size_t>(heldBytes_)}; }
    std::uint64_t TextOffset(std::size_t line) const { return Start(line); }

    void SetByte(std::size_t line, std::size_t index, char byte);
    // SetByte for a caller that found `index` inside `line` itself, as the
    // pass does: not checked, so that a million changes cost no more than
    // their writes.
    void SetByteInLine(std::size_t line, std::size_t index, char byte) {
        bytes_.get()[Start(line) + index] = byte;
    }
    // The same for byte `offset` of Text(), for a caller that has the
    // line's TextOffset already.
    void SetTextByte(std::uint64_t offset, char byte) { bytes_.get()[offset] = byte; }

    std::vector<std::string> ToStrings() const;
    // The same, consuming the Lines: the buffer is given back as its lines
    // are copied out, so the bytes are never held twice.
    std::vector<std::string> TakeStrings() &&;

private:
    friend class LinesBuilder;

    struct Block {
        std::uint64_t base = 0;  // where the block's first line starts
        unsigned width = 0;      // bytes per offset: 2, 4 or 8
        std::unique_ptr<unsigned char[]> offsets;
    };
    struct FreeBytes {
        void operator()(char* bytes) const;
    };

    static constexpr unsigned kBlockShift = 12;  // 4096 lines a block

    template <typename Offset>
    static std::uint64_t Load(const unsigned char* offsets, std::size_t index) {
        Offset value;
        std::memcpy(&value, offsets + index * sizeof(Offset), sizeof(Offset));
        return value;
    }
    // Inline: the pass and the writer call it twice for every line.
    std::uint64_t Start(std::size_t line) const {
        const Block& block = blocks_[line >> kBlockShift];
        const std::size_t index = line & ((std::size_t{1} << kBlockShift) - 1);
        if (block.width == 4) return block.base + Load<std::uint32_t>(block.offsets.get(), index);
        if (block.width == 2) return block.base + Load<std::uint16_t>(block.offsets.get(), index);
        return block.base + Load<std::uint64_t>(block.offsets.get(), index);
    }

    std::unique_ptr<char, FreeBytes> bytes_;
    std::uint64_t heldBytes_ = 0;  // in bytes_, endings included
    std::uint64_t byteCount_ = 0;  // of the lines themselves
    std::size_t count_ = 0;
    std::size_t endingsToRewrite_ = 0;
    std::size_t longestLine_ = 0;
    std::vector<Block> blocks_;
};

// Where a line lies in the buffer it is built in: bytes [start, end), its
// ending left out.
struct LineSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Told of the lines as soon as they are split off, while their bytes are
// still in cache: work done on the lines there costs no second trip through
// memory. Told a batch at a time (the lines a piece completed), so that a
// line costs no call of its own.
class LineObserver {
public:
    // Lines `first`, `first` + 1 ... (from 0), one for each span, in order:
    // line `first` + i is bytes[spans[i].start, spans[i].end). The bytes
    // stay where they are, in the buffer the Lines are built in; the
    // observer may change them there, but never into a CR or an LF.
    virtual void OnLines(std::size_t first, char* bytes, std::span<const LineSpan> spans) = 0;
    // Before any line: the most bytes the lines will come from.
    virtual void Expect(std::uint64_t bytes) { static_cast<void>(bytes); }
    // Whether the lines' caller looks them up by number once built; if not,
    // the Lines are built without their offsets (see Lines::Index), unless
    // the first piece has endings a save rewrites.
    virtual bool LooksUpLines() const { return true; }

protected:
    ~LineObserver() = default;
};

// How a builder looks for line endings: with the widest search the
// processor has (AVX2 where there is one, but on Windows), or sixteen bytes
// at a time, which any processor runs. Both split alike; the narrow one is
// there for the tests to compare the widest with where that is what runs.
enum class EndingSearch { Widest, Narrow };

// Builds Lines from bytes that arrive in pieces (a file read in chunks),
// straight into the final buffer: each piece is placed at Space() and split
// there, where it stays. Throws std::bad_alloc when memory runs out.
class LinesBuilder {
public:
    // `capacity`: the most bytes that will arrive. `observer`, if any, is
    // told of every line in order, from Commit (of the lines it completed)
    // and Finish.
    // `digest`, if any, takes in every byte that arrives, as it is split,
    // so that the bytes are gone through once for both.
    explicit LinesBuilder(std::uint64_t capacity, LineObserver* observer = nullptr,
                          detail::Digest* digest = nullptr,
                          EndingSearch search = EndingSearch::Widest);

    // Where the next bytes go; may be empty once `capacity` bytes arrived.
    char* Space() const;
    std::size_t SpaceSize() const;
    // `count` bytes were placed at Space().
    void Commit(std::size_t count);
    Lines Finish();

private:
    friend class Lines;

    // The offsets of the lines of `lines`, built without them, split again
    // from its bytes, which stay where they are.
    static std::vector<Lines::Block> BlocksOf(Lines& lines);
    // The line being built ends before `end`; the next starts at `nextStart`.
    // For the last line: Split ends the others in its own loop.
    void EndLine(std::uint64_t end, std::uint64_t nextStart);
    // Splits the bytes [from, end) of the buffer, just placed there, and
    // adds them to `digest`, if any, which must be at a block's boundary.
    template <auto Find, bool kDigested>
    void Split(const char* from, const char* end, detail::Digest* digest);
    void SplitNarrow(const char* from, const char* end, detail::Digest* digest);
    void SplitWide(const char* from, const char* end, detail::Digest* digest);
    // Tells the observer of the lines split off since it was last told.
    void TellObserver();
    template <typename Offset>
    void StoreOffsets(Lines::Block& block) const;
    // Keeps the offsets of the block's lines.
    void StoreBlock();
    void DropOffsetsIfNoEndingToRewrite();
    void SealBlock();

    Lines lines_;
    LineObserver* observer_ = nullptr;
    detail::Digest* digest_ = nullptr;
    std::uint64_t capacity_ = 0;
    std::uint64_t written_ = 0;      // bytes in the buffer
    std::uint64_t lineStart_ = 0;    // where the line being built starts
    std::uint64_t endingBytes_ = 0;  // of the endings so far
    bool crEndedLastPiece_ = false;
    EndingSearch search_ = EndingSearch::Widest;
    bool keepsOffsets_ = true;
    // Offsets are kept only until the first piece is split, and then only
    // if it has endings to rewrite.
    bool mayDropOffsets_ = false;
    // The lines of the block being filled: room for a block's, so that a
    // line costs no check for room.
    std::unique_ptr<LineSpan[]> pending_;
    std::size_t pendingCount_ = 0;
    std::size_t told_ = 0;  // of them, how many the observer was told of
};

}  // namespace correction
