#include "correction/Lines.h"

#include <gtest/gtest.h>

#include "PassScenario.h"
#include "correction/DataFile.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using correction::Lines;

// What a LineObserver was told, in order.
struct Recorder final : correction::LineObserver {
    void OnLines(std::size_t first, char* bytes,
                 std::span<const correction::LineSpan> spans) override {
        for (const correction::LineSpan& span : spans)
            seen.emplace_back(first++, std::string(bytes + span.start, bytes + span.end));
    }
    void Expect(std::uint64_t bytes) override { expected = bytes; }

    std::vector<std::pair<std::size_t, std::string>> seen;
    std::uint64_t expected = 0;
};

// Where a block's lines start is kept in the fewest bytes that hold the last
// start: a second line that starts at 65 535, just within 16 bits, at
// 65 536, just beyond, and at 65 537.
TEST(Lines, ReadBackOnEitherSideOfWiderOffsets) {
    for (const std::size_t first :
         {std::size_t{65'533}, std::size_t{65'534}, std::size_t{65'535}}) {
        SCOPED_TRACE(first);
        const std::vector<std::string> expected = {std::string(first, 'a'), "b"};
        const Lines lines = Lines::FromText(correction::JoinDataText(expected));
        EXPECT_EQ(lines.ToStrings(), expected);
    }
}

TEST(Lines, EveryLineReadsBackAcrossBlocksOfEveryWidth) {
    // Empty lines (narrow offsets), ordinary ones, and a line long enough to
    // need wider offsets in its block, over several blocks.
    std::vector<std::string> expected;
    for (int i = 0; i < 20000; ++i) {
        if (i % 7 == 0)
            expected.emplace_back();
        else
            expected.push_back(std::to_string(i) +
                               std::string(static_cast<std::size_t>(i % 97), 'x'));
    }
    // 70000 bytes is more than a 16-bit offset, at most 65535, can reach.
    expected[9000] = std::string(70000, 'L');
    std::string text;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // A lone CR only where an LF cannot follow it.
        const bool nextStartsWithLf = i + 1 < expected.size() && expected[i + 1].empty();
        text += expected[i] + (i % 3 == 0 ? "\r\n" : i % 3 == 1 && !nextStartsWithLf ? "\r" : "\n");
    }

    Lines lines = Lines::FromText(text);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << i;
    EXPECT_EQ(lines.JoinedSize(), correction::JoinDataText(expected).size());

    lines.SetByte(9000, 69999, '!');
    lines.SetByte(9001, 0, '?');
    expected[9000].back() = '!';
    expected[9001].front() = '?';
    EXPECT_EQ(lines.ToStrings(), expected);
    EXPECT_EQ(std::move(lines).TakeStrings(), expected);
    // The one line here is empty, so even byte 0 is out of range.
    EXPECT_THROW(Lines::FromText("\r\n").SetByte(0, 0, 'x'), std::out_of_range);
}

TEST(Lines, CountsTheEndingsASaveRewrites) {
    // A lone CR, a lone LF and a missing last ending count one each, CR LF none. The 3 for LF, CR,
    // b is the LF, the CR and the end after b.
    const struct {
        const char* text;
        std::size_t rewritten;
    } cases[] = {
        {"", 0},       {"a\r\nb\r\n", 0}, {"a\nb\n", 2}, {"a\rb\r", 2},     {"a\r\nb", 1},
        {"a\n\rb", 3}, {"a\r\r\nb", 2},   {"\r", 1},     {"\r\n\n\r\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines::FromText(c.text).EndingsToRewrite(), c.rewritten) << c.text;
}

TEST(LinesBuilder, TellsTheObserverOfEachLineOnceInOrderHoweverThePiecesFall) {
    // CR LF cut in two, a lone CR at the end of a piece and of the text,
    // empty lines, and a last line without an ending.
    const std::string texts[] = {
        "ab\r\ncd\ref\n\n\r\r\ngh\r",
        std::string(70, 'x') + "\r\n" + std::string(130, 'y') + "\r\n\nlast",
        "",
        "\r\n",
    };
    for (const std::string& text : texts) {
        const Lines whole = Lines::FromText(text);
        // In pieces of 3 the first text is cut between the CR at offset 2 and the LF at 3, which
        // must still end one line, not two.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                        std::size_t{63}, std::size_t{64}, std::size_t{65}}) {
            Recorder recorder;
            correction::LinesBuilder builder(text.size(), &recorder);
            for (std::size_t at = 0; at < text.size(); at += piece) {
                const std::size_t count = std::min(piece, text.size() - at);
                text.copy(builder.Space(), count, at);
                builder.Commit(count);
            }
            // A last line without an ending is known to be complete only at Finish, so the record
            // is read after it.
            const Lines built = builder.Finish();
            EXPECT_EQ(recorder.expected, text.size());
            ASSERT_EQ(recorder.seen.size(), whole.size()) << text << " in pieces of " << piece;
            for (std::size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(recorder.seen[i].first, i);
                EXPECT_EQ(recorder.seen[i].second, whole[i]) << i << " in pieces of " << piece;
                EXPECT_EQ(built[i], whole[i]);
            }
            EXPECT_EQ(built.EndingsToRewrite(), whole.EndingsToRewrite());
        }
    }
}

// Lines built for an observer that looks none up, whose first piece has
// only CR LF endings, have only their count until Index() finds each line
// again: then they are the lines a plain split gives, with the observer's
// changes, whatever the endings after that piece, the pieces and the
// offsets' width (several blocks of lines, one past 65 535 bytes). Lines
// whose first piece has other endings keep their offsets.
TEST(Lines, IndexedLaterAreTheLinesOfAPlainSplit) {
    struct Unlooked final : correction::LineObserver {
        void OnLines(std::size_t, char* bytes,
                     std::span<const correction::LineSpan> spans) override {
            // Every line's first byte changed, as the pass changes a column.
            for (const correction::LineSpan& span : spans)
                if (span.end > span.start) bytes[span.start] = '#';
        }
        bool LooksUpLines() const override { return false; }
    };
    std::mt19937_64 random(2027010306);
    const char bytes[] = {'\r', '\n', 'a', '\0', '\xff'};
    for (int round = 0; round < 40; ++round) {
        const std::size_t piece = 1 + random() % 200;
        // Lines ended by CR LF for the first piece, but in every fourth round.
        const bool crlfFirst = round % 4 != 0;
        std::string text;
        while (crlfFirst && text.size() < piece) text += std::string(random() % 90, 'a') + "\r\n";
        const std::size_t tail = random() % 3000;
        for (std::size_t i = 0; i < tail; ++i) text += bytes[random() % std::size(bytes)];
        if (round % 8 == 1) text += std::string(9000, '\n') + std::string(70000, 'x') + "\r";
        if (!crlfFirst) text = "\n" + text;  // in the first piece, however small
        std::string changed = text;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            const bool starts = i == 0 || (changed[i - 1] == '\r' || changed[i - 1] == '\n');
            if (starts && changed[i] != '\r' && changed[i] != '\n') changed[i] = '#';
        }
        const Lines plain = Lines::FromText(changed);

        Unlooked observer;
        correction::LinesBuilder builder(text.size(), &observer);
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::size_t count = std::min(piece, text.size() - at);
            text.copy(builder.Space(), count, at);
            builder.Commit(count);
        }
        Lines lines = builder.Finish();
        SCOPED_TRACE(round);
        ASSERT_EQ(lines.size(), plain.size());
        EXPECT_EQ(lines.Indexed(), !crlfFirst);
        EXPECT_EQ(lines.ToStrings(), plain.ToStrings());
        lines.Index();
        ASSERT_TRUE(lines.Indexed());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(lines.TextOffset(i), plain.TextOffset(i)) << i;
            ASSERT_EQ(lines[i], plain[i]) << i;
        }
        EXPECT_EQ(lines.Text(), plain.Text());
        EXPECT_EQ(lines.EndingsToRewrite(), plain.EndingsToRewrite());
        EXPECT_EQ(lines.LongestLine(), plain.LongestLine());
        EXPECT_EQ(lines.JoinedSize(), plain.JoinedSize());
    }
}

// Built in two pieces cut at every place, as a file read in chunks arrives,
// a CR LF cut in two included.
TEST(Lines, KnowsItsLongestLineWhereverThePiecesAreCut) {
    const struct {
        const char* text;
        std::size_t longest;
    } cases[] = {
        {"", 0},
        {"\r\n\n\r", 0},
        {"abc", 3},
        {"a\r\nbcd\r\nef", 3},
        {"ab\rc\nd", 2},
        {"a\r\r\nbcdef", 5},
        {"abcd\r\n\r\nx\n", 4},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(Lines::FromText(text).LongestLine(), c.longest) << text;
        // Cuts at 0 and at the full size leave one piece empty, so a Commit of 0 bytes is covered
        // too.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            correction::LinesBuilder builder(text.size());
            for (const std::string_view piece :
                 {std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)}) {
                std::copy(piece.begin(), piece.end(), builder.Space());
                builder.Commit(piece.size());
            }
            EXPECT_EQ(builder.Finish().LongestLine(), c.longest) << text << " cut at " << cut;
        }
    }
}

// The two searches for line endings split alike: random bytes that are
// mostly CR, LF and the bytes nearest them (NUL, 0x80, 0xFF and the rest
// now and then), in pieces that cut windows and CR LFs anywhere, each line
// told to the observer as the plain split gives it.
TEST(LinesBuilder, TheWidestSearchSplitsAsTheNarrowOneDoes) {
    std::mt19937_64 random(20270103);
    const char kBytes[] = {'\r', '\n', '\0', '\x80', '\xff', '\x0c', '\x0e', 'a', '\x8a', '\x8d'};
    for (int round = 0; round < 400; ++round) {
        std::string text(random() % 700, '\0');
        const bool sparse = round % 2 == 0;  // long lines too, not only short ones
        for (char& byte : text) {
            const auto draw = random();
            byte = sparse && draw % 40 != 0 ? 'x'
                   : draw % 5 == 0          ? static_cast<char>(draw >> 8)
                                            : kBytes[(draw >> 8) % sizeof kBytes];
        }
        const std::size_t piece = 1 + random() % 150;
        std::vector<std::pair<std::size_t, std::string>> seen[2];
        std::vector<std::string> lines[2];
        std::size_t rewrite[2] = {}, longest[2] = {};
        for (const auto search :
             {correction::EndingSearch::Widest, correction::EndingSearch::Narrow}) {
            const int which = search == correction::EndingSearch::Narrow;
            Recorder recorder;
            correction::LinesBuilder builder(text.size(), &recorder, nullptr, search);
            for (std::size_t at = 0; at < text.size(); at += piece) {
                const std::size_t count = std::min(piece, text.size() - at);
                text.copy(builder.Space(), count, at);
                builder.Commit(count);
            }
            const Lines built = builder.Finish();
            seen[which] = recorder.seen;
            lines[which] = built.ToStrings();
            rewrite[which] = built.EndingsToRewrite();
            longest[which] = built.LongestLine();
        }
        const std::vector<std::string> plain = testing_support::SplitPlainly(text);
        ASSERT_EQ(lines[0], plain) << "round " << round << ", pieces of " << piece;
        ASSERT_EQ(lines[1], plain) << "round " << round << ", pieces of " << piece;
        ASSERT_EQ(seen[0], seen[1]) << "round " << round;
        ASSERT_EQ(seen[0].size(), plain.size());
        EXPECT_EQ(rewrite[0], rewrite[1]);
        EXPECT_EQ(longest[0], longest[1]);
    }
}

// The digest taken as the bytes are split is the digest of the bytes, by
// either search, however the pieces fall: on the digest's blocks or not, a
// CR LF cut in two, a tail short of a window.
TEST(LinesBuilder, DigestsTheBytesAsTheyAreSplit) {
    std::mt19937_64 random(3012027);
    for (int round = 0; round < 300; ++round) {
        std::string text(random() % 900, '\0');
        for (char& byte : text)
            byte = round % 3 == 0 ? "\r\nab"[random() % 5] : static_cast<char>(random());
        correction::detail::Digest plain;
        plain.Add(text);
        const std::size_t piece = round % 2 == 0 ? 64 * (1 + random() % 4) : 1 + random() % 200;
        for (const auto search :
             {correction::EndingSearch::Widest, correction::EndingSearch::Narrow}) {
            correction::detail::Digest digest;
            correction::LinesBuilder builder(text.size(), nullptr, &digest, search);
            for (std::size_t at = 0; at < text.size(); at += piece) {
                const std::size_t count = std::min(piece, text.size() - at);
                text.copy(builder.Space(), count, at);
                builder.Commit(count);
            }
            EXPECT_EQ(builder.Finish().ToStrings(), testing_support::SplitPlainly(text));
            ASSERT_EQ(digest.Value(), plain.Value())
                << "round " << round << ", pieces of " << piece;
        }
    }
}

// The digest is of the bytes as they arrived, even where the observer
// changes a line it is told of (as the pass does) in the same piece: a
// block of lines sealed in a piece's last window short of sixty-four bytes
// is told of before the split is through with that piece.
TEST(LinesBuilder, DigestsTheBytesAsTheyArrivedWhateverTheObserverChanges) {
    struct Scribbler final : correction::LineObserver {
        void OnLines(std::size_t, char* bytes,
                     std::span<const correction::LineSpan> spans) override {
            for (const correction::LineSpan& span : spans)
                std::fill(bytes + span.start, bytes + span.end, 'x');
        }
    };
    std::mt19937_64 random(20270104);
    for (int round = 0; round < 60; ++round) {
        std::string text;
        while (text.size() < 20'000) text += std::string(1 + random() % 3, 'a') + "\r\n";
        correction::detail::Digest plain;
        plain.Add(text);
        for (const auto search :
             {correction::EndingSearch::Widest, correction::EndingSearch::Narrow}) {
            Scribbler scribbler;
            correction::detail::Digest digest;
            correction::LinesBuilder builder(text.size(), &scribbler, &digest, search);
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t count =
                    std::min<std::size_t>(32 * (1 + random() % 8), text.size() - at);
                text.copy(builder.Space(), count, at);
                builder.Commit(count);
                at += count;
            }
            static_cast<void>(builder.Finish());
            ASSERT_EQ(digest.Value(), plain.Value()) << "round " << round;
        }
    }
}

}  // namespace
