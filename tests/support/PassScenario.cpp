/*
 * Turns arbitrary bytes into a data file with options and replies, and checks a correction pass
 * over it against a plain line-by-line model. ReadPassScenario draws each choice from one Input in
 * order, so a change to how many bytes one step takes shifts the meaning of all that follow.
 * ExpectedPass works out the result in memory, and RunCorePass runs the real pass with the same
 * replies. The caller writes the scenario's bytes to the file first, makes the second name when
 * hardLinked is set, and fills in the outcome's bytes before Mismatch compares the two.
 */
#include "PassScenario.h"

#include "correction/CorrectionPass.h"
#include "correction/Digest.h"
#include "correction/JoinInChunks.h"

#include <algorithm>
#include <random>

namespace testing_support {
namespace {

// Checked before a line is added, so the last line may carry the file past it.
constexpr std::size_t kLargestFile = 1 << 20;
constexpr std::size_t kMostLines = 256;
constexpr std::size_t kFarthestComma = 70'000;

// The input read a byte at a time; past its end every byte is 0.
class Input {
public:
    explicit Input(std::string_view bytes) : bytes_(bytes) {}
    std::uint8_t Byte() {
        return at_ < bytes_.size() ? static_cast<std::uint8_t>(bytes_[at_++]) : std::uint8_t{0};
    }
    // The first byte read is the lowest: 0x34 then 0x12 gives 0x1234. Missing bytes count as 0, so
    // a cut-off number is still valid.
    std::size_t Bytes(int count) {
        std::size_t value = 0;
        for (int i = 0; i < count; ++i) value |= std::size_t{Byte()} << (8 * i);
        return value;
    }
    bool AtEnd() const { return at_ >= bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Mostly within the name columns, sometimes past column 255, now and then
// as far as a long line reaches (past 65 535 too).
std::size_t CommaColumn(Input& in) {
    // Columns count from 1 and start at 11, because column 10 holds the initial. A reach of 45
    // gives 11 + 5 = column 16; the three ranges end at columns 50, 310 and 70 010.
    const std::uint8_t reach = in.Byte();
    if (reach < 192) return 11 + reach % 40;
    if (reach < 240) return 11 + in.Bytes(2) % 300;
    return 11 + in.Bytes(3) % kFarthestComma;
}

// How many bytes follow the first-name initial: seldom so few that the
// first name runs off the line, so that most passes get to their end.
std::size_t Tail(Input& in, std::uint8_t flags) {
    const std::uint8_t tail = in.Byte();
    // One flags value in eight has all three top bits set and leaves 0 to 3 bytes. The others
    // leave at least 2: up to 257 with bit 0x08, up to 9 without.
    if ((flags & 0xE0) == 0xE0) return tail % 4;
    return (flags & 0x08) != 0 ? 2 + tail : 2 + tail % 8;
}

enum class Kind { Name, Heading, Broken };

// A line with a record number, a tag in columns 28-30 and a name field from
// column 10 (none at all for Broken: no comma anywhere after column 10).
std::string FieldLine(Input& in, Kind kind) {
    const std::size_t comma = CommaColumn(in);
    const std::uint8_t flags = in.Byte();
    const char a = static_cast<char>(in.Byte());
    // With bit 0x02 the column 10 character is used again and no input byte is taken for it.
    char j = (flags & 0x02) != 0 ? a : static_cast<char>(in.Byte());
    if ((flags & 0x04) != 0) j = ' ';  // two spaces after the comma
    char fill = static_cast<char>(in.Byte());
    // A fill of commas would put one ahead of the chosen column, and would give Broken lines a
    // comma too.
    if (fill == ',') fill = 'm';
    // Column of the first-name initial. With the comma in column 11 and bit 0x01 set it is 13:
    // comma at index 10, space at 11, initial at 12.
    const std::size_t firstName = comma + 1 + ((flags & 0x01) != 0 ? 1 : 0);
    // At least 75 bytes, one more than the longest line that is never a name line. Since the size
    // is never below firstName, the writes by index further down stay inside the line.
    const std::size_t size = std::max<std::size_t>(75, firstName + Tail(in, flags));

    std::string line(size, fill);
    line.replace(0, 9, "123456789");
    const char* tag = kind != Kind::Heading ? "042" : (flags & 0x10) != 0 ? " AB" : "Inn";
    line.replace(27, 3, tag);
    line[9] = a;
    if (kind == Kind::Broken) {
        std::replace(line.begin() + 10, line.end(), ',', 'm');
        return line;
    }
    // Written after the tag, so a comma or initial that falls in columns 28 to 30 replaces part of
    // it.
    line[comma - 1] = ',';
    if (firstName > comma + 1) line[comma] = ' ';
    line[firstName - 1] = j;
    return line;
}

std::string RawBytes(Input& in, std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(in.Byte());
    return bytes;
}

std::string Line(Input& in) {
    // Of 16 values, 9 give a name line, 2 a heading, 2 a short line and 2 raw bytes. The last
    // gives a broken line for one following byte in eight, because a broken line ends the pass and
    // hides what comes after it.
    const std::uint8_t kind = in.Byte() % 16;
    if (kind <= 8) return FieldLine(in, Kind::Name);
    if (kind <= 10) return FieldLine(in, Kind::Heading);
    if (kind <= 12) return RawBytes(in, in.Byte() % 75);  // a short line
    if (kind <= 14) {
        // Anything, endings too; seldom long enough to be taken for a name
        // line, which it would mostly break.
        const std::uint8_t count = in.Byte();
        // A count divisible by 4 is kept, up to 252; any other is cut to at most 74.
        return RawBytes(in, count % 4 == 0 ? count : count % 75);
    }
    return FieldLine(in, in.Byte() < 32 ? Kind::Broken : Kind::Name);
}

std::string_view Ending(Input& in, bool crlfOnly) {
    if (crlfOnly) return "\r\n";
    switch (in.Byte() % 8) {
        case 4:
            return "\n";
        case 5:
            return "\r";
        case 6:
            // Two endings to SplitPlainly, LF and then a lone CR, so an empty line appears between
            // them.
            return "\n\r";
        case 7:
            // No ending: the next line runs on from this one, and the two are read as one.
            return "";
        default:
            return "\r\n";
    }
}

}  // namespace

std::string ShortLinesOf(std::size_t size) {
    constexpr std::size_t kLine = 74;  // the longest that is never a name line
    std::string bytes;
    bytes.reserve(size);
    // One line a byte longer (still short) where the rest would be one byte,
    // which no line with its CR LF can be.
    if (size % (kLine + 2) == 1 && size > kLine) bytes.append(kLine - 1, 'p').append("\r\n");
    while (size - bytes.size() >= kLine + 2) bytes.append(kLine, 'p').append("\r\n");
    if (const std::size_t rest = size - bytes.size(); rest >= 2)
        bytes.append(rest - 2, 'p').append("\r\n");
    return bytes;
}

PassScenario ReadPassScenario(std::string_view bytes) {
    Input in(bytes);
    PassScenario scenario;
    const std::uint8_t header = in.Byte();
    scenario.options = {.PromptOnDuplicate = (header & 0x01) != 0,
                        .AutoEncrypt = (header & 0x02) != 0,
                        .AutoFix = (header & 0x04) != 0};
    scenario.hardLinked = (header & 0x08) != 0;
    scenario.planWhileReading = (header & 0x10) != 0;
    const bool crlfOnly = (header & 0x20) != 0;
    // A count of 0 keeps the default reply, so the list is never empty, which ReplyingResolver's
    // modulo relies on.
    if (const int replies = in.Byte() % 4; replies > 0) {
        scenario.replies.clear();
        for (int i = 0; i < replies; ++i) {
            const char reply = static_cast<char>(in.Byte());
            scenario.replies.push_back(reply == 0 ? std::string() : std::string(1, reply));
        }
    }
    // Short lines up to just before the end of the first piece a save
    // writes, so that the lines after them straddle it.
    if ((header & 0xC0) == 0xC0) scenario.bytes = ShortLinesOf(correction::kChunkSize - in.Byte());
    // The filler is not counted against the limit, or a large first piece would leave no room for
    // the lines after it.
    const std::size_t largest = scenario.bytes.size() + kLargestFile;
    // A line begun on the last input bytes is completed with zeros, and then the loop ends.
    for (std::size_t lines = 0;
         !in.AtEnd() && lines < kMostLines && scenario.bytes.size() < largest; ++lines) {
        scenario.bytes += Line(in);
        scenario.bytes += Ending(in, crlfOnly);
    }
    return scenario;
}

std::string RandomPassInput(std::uint64_t seed) {
    // The standard fixes this generator's sequence, and no library distribution is used, so a seed
    // gives the same 16 to 215 bytes everywhere.
    std::mt19937_64 random(seed);
    std::string bytes(16 + random() % 200, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::vector<std::string> SplitPlainly(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // a line has begun that no ending has closed
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte != '\r' && byte != '\n') {
            line += byte;
            open = true;
            continue;
        }
        lines.push_back(std::move(line));
        // A moved-from string has no specified content, so it is cleared before reuse.
        line.clear();
        open = false;
        // The LF of a CR LF is skipped, or it would close an extra empty line.
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
    // "a" and "a\r\n" both give one line, and empty input gives none.
    if (open) lines.push_back(std::move(line));
    return lines;
}

correction::DuplicateResolver ReplyingResolver(const PassScenario& scenario,
                                               std::size_t& questions) {
    // The replies are copied but the counter is a reference, so it must outlive the resolver.
    // Copies of the resolver go on counting in the same place.
    return [replies = scenario.replies, &questions](const std::string&, char) {
        return replies[questions++ % replies.size()];
    };
}

PassOutcome ExpectedPass(const PassScenario& scenario) {
    PassOutcome outcome;
    const std::vector<std::string> lines = SplitPlainly(scenario.bytes);
    const correction::DuplicateResolver resolver = ReplyingResolver(scenario, outcome.questions);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        try {
            std::string line = correction::CorrectNameLine(lines[i], scenario.options, resolver);
            // Searches from the line's end down to the farthest column found so far, as changes
            // before that cannot raise it. It compares column by column, so it relies on the
            // corrected line being no longer than the original.
            for (std::size_t c = line.size(); c > outcome.farthestChange; --c) {
                if (line[c - 1] == lines[i][c - 1]) continue;
                outcome.farthestChange = c;
                break;
            }
            outcome.lines.push_back(std::move(line));
        } catch (const correction::ERangeError&) {
            // Lines corrected before the failing one are dropped too, as a failed pass saves
            // nothing. The question count stays, since those questions were asked.
            outcome.failedLine = i + 1;
            outcome.lines = lines;
            outcome.bytes = scenario.bytes;
            outcome.farthestChange = 0;
            return outcome;
        }
    }
    // Every line gets CR LF, whatever ending it had, and so does a last line that had none.
    for (const std::string& line : outcome.lines) outcome.bytes.append(line).append("\r\n");
    return outcome;
}

PassOutcome RunCorePass(const PassScenario& scenario, const std::filesystem::path& file,
                        correction::os::FileSystem& system) {
    PassOutcome outcome;
    const correction::DuplicateResolver resolver = ReplyingResolver(scenario, outcome.questions);
    // Declared outside the try so that the working list can still be read after a failed pass.
    correction::WorkingFile working;
    try {
        if (scenario.planWhileReading) {
            correction::BegunPlan begun;
            working = correction::OpenWorkingFile(file, scenario.options, begun, system,
                                                  correction::BegunChanges::Applied);
            const correction::PassPlan plan =
                correction::FinishPlan(working, scenario.options, resolver, std::move(begun));
            correction::detail::Digest read;
            read.Add(scenario.bytes);
            // Rebuilds the digest of the original bytes from the lines in their present state and
            // the plan's changes. It is taken before and after the save, because the save alters
            // which changes the lines hold.
            const auto digestWrong = [&] {
                return correction::detail::DigestAsRead(*working.lines, plan.madeAsRead, plan.changes) !=
                       read.Value();
            };
            outcome.digestAsReadWrong = digestWrong();
            correction::SaveChanges(working, plan, system);
            outcome.digestAsReadWrong = outcome.digestAsReadWrong || digestWrong();
        } else {
            working = correction::OpenWorkingFile(file, system);
            correction::RunCorrectionPass(working, scenario.options, resolver, system);
        }
    } catch (const correction::ERangeError& error) {
        outcome.failedLine = error.line;
    }
    outcome.lines = working.lines->ToStrings();
    return outcome;
}

// farthestChange is not compared, since RunCorePass does not fill it in.
std::string Mismatch(const PassOutcome& got, const PassOutcome& expected) {
    std::string text;
    const auto line = [](const std::optional<std::size_t>& at) {
        return at ? "line " + std::to_string(*at) : std::string("none");
    };
    if (got.failedLine != expected.failedLine)
        text +=
            "failed at " + line(got.failedLine) + ", expected " + line(expected.failedLine) + "; ";
    if (got.digestAsReadWrong) text += "the digest of the lines as read is not the bytes'; ";
    if (got.questions != expected.questions)
        text += std::to_string(got.questions) + " questions, expected " +
                std::to_string(expected.questions) + "; ";
    if (got.bytes != expected.bytes) {
        // Stops at the end of the shorter one, so when one is the beginning of the other the
        // offset is the shorter length.
        const auto differ = std::mismatch(got.bytes.begin(), got.bytes.end(),
                                          expected.bytes.begin(), expected.bytes.end());
        text += "bytes differ from offset " + std::to_string(differ.first - got.bytes.begin()) +
                " (" + std::to_string(got.bytes.size()) + " bytes, expected " +
                std::to_string(expected.bytes.size()) + "); ";
    }
    if (got.lines != expected.lines) text += "the working list differs; ";
    return text;
}

}  // namespace testing_support
