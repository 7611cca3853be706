// Fuzzes how data file bytes become lines and go back to text: the input is
// the raw file content. Splitting is checked against a plain model, joining
// against its definition (each line, then CR LF, nothing else), and a split
// of the joined text must give the same lines again; the widest and the
// narrow search for line endings must split alike, and lines built without
// their offsets must find the same lines once indexed.

#include "FuzzCheck.h"
#include "correction/DataFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz_check::Check;
using fuzz_check::Fail;
using fuzz_check::RunChecks;

// Endings other than CR LF, and a last line without one: what a save rewrites.
std::size_t ModelEndingsToRewrite(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        else if (bytes[i] == '\r' || bytes[i] == '\n')
            ++count;
    }
    const char last = bytes.empty() ? '\n' : bytes.back();
    return count + (last != '\r' && last != '\n');
}

// Looks no line up once built, so that the lines come without offsets.
struct Unlooked final : correction::LineObserver {
    void OnLines(std::size_t, char*, std::span<const correction::LineSpan>) override {}
    bool LooksUpLines() const override { return false; }
};

std::vector<std::string> ModelSplit(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string current;
    bool open = false;  // bytes seen since the last ending
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            current.push_back(c);
            open = true;
        }
    }
    if (open) lines.push_back(current);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RunChecks([&] {
        const std::vector<std::string> lines = correction::SplitDataText(bytes);
        Check(lines == ModelSplit(bytes), "split differs from the model");
        for (const std::string& line : lines) {
            Check(line.find_first_of("\r\n") == std::string::npos, "a line holds CR or LF");
        }

        const std::string joined = correction::JoinDataText(lines);
        std::string expected;
        for (const std::string& line : lines) expected.append(line).append("\r\n");
        Check(joined == expected, "join is not each line followed by CR LF");

        Check(correction::SplitDataText(joined) == lines, "split(join(split(x))) != split(x)");

        // Lines keep the bytes as read; with CR LF after every line, they
        // are the joined text itself.
        const correction::Lines held = correction::Lines::FromText(bytes);
        Check(held.EndingsToRewrite() == ModelEndingsToRewrite(bytes),
              "endings to rewrite differ from the model");
        Check(held.EndingsToRewrite() != 0 || held.Text() == joined,
              "a file of CR LF lines is not its own joined text");
        // What the split counts as it goes, against the model's lines.
        std::size_t longest = 0;
        std::uint64_t lineBytes = 0;
        for (const std::string& line : lines) {
            longest = std::max(longest, line.size());
            lineBytes += line.size();
        }
        Check(held.LongestLine() == longest && held.ByteCount() == lineBytes &&
                  held.JoinedSize() == joined.size(),
              "the longest line or the bytes of the lines differ from the model");

        // The narrow search for endings splits as the widest, which the
        // lines above came from where the processor has it.
        correction::LinesBuilder narrow(bytes.size(), nullptr, nullptr,
                                        correction::EndingSearch::Narrow);
        std::copy(bytes.begin(), bytes.end(), narrow.Space());
        narrow.Commit(bytes.size());
        const correction::Lines narrowLines = narrow.Finish();
        Check(narrowLines.ToStrings() == lines, "the narrow search splits otherwise");
        Check(narrowLines.EndingsToRewrite() == held.EndingsToRewrite() &&
                  narrowLines.LongestLine() == held.LongestLine(),
              "the narrow search counts otherwise");

        // Built in two pieces, cut where the first byte says, without
        // offsets, then indexed from the bytes.
        Unlooked unlooked;
        correction::LinesBuilder later(bytes.size(), &unlooked);
        const std::size_t cut =
            bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % (bytes.size() + 1);
        for (const std::string_view piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
            std::copy(piece.begin(), piece.end(), later.Space());
            later.Commit(piece.size());
        }
        correction::Lines indexed = later.Finish();
        Check(indexed.size() == held.size() &&
                  indexed.EndingsToRewrite() == held.EndingsToRewrite() &&
                  indexed.LongestLine() == held.LongestLine() &&
                  indexed.ByteCount() == held.ByteCount(),
              "lines built without offsets count otherwise");
        Check(indexed.ToStrings() == lines, "lines built without offsets read otherwise");
        indexed.Index();
        for (std::size_t i = 0; i < held.size(); ++i)
            Check(indexed.TextOffset(i) == held.TextOffset(i) && indexed[i] == held[i],
                  "lines indexed later lie elsewhere");
    });
    return 0;
}
