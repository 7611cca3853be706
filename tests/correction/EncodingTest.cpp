// The encodings: the data files' code page and its bytes in a window, both
// ways, and UTF-8 and UTF-16.
#include "correction/Encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using correction::TabShows;
using correction::UnpairedSurrogate;

TEST(CodePage, EveryByteDecodesAndEncodesBack) {
    for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        EXPECT_EQ(correction::EncodeCodePageChar(correction::DecodeCodePageByte(byte)), byte)
            << value;
    }
}

TEST(CodePage, HighBytesAreWindows1252) {
    const struct {
        unsigned char byte;
        char32_t character;
    } cases[] = {
        {0x41, U'A'},      {0x80, U'\u20AC'}, {0x81, U'\u0081'}, {0x8A, U'\u0160'},
        {0x9F, U'\u0178'}, {0xA0, U'\u00A0'}, {0xE9, U'\u00E9'}, {0xFF, U'\u00FF'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(correction::DecodeCodePageByte(static_cast<char>(c.byte)), c.character)
            << int{c.byte};
}

TEST(CodePage, CharactersWithoutAByteHaveNone) {
    for (const char32_t character : {U'\u0080', U'\u009F', U'\u03A9', U'\u2400', U'\U0001F600'})
        EXPECT_EQ(correction::EncodeCodePageChar(character), std::nullopt)
            << static_cast<unsigned>(character);
}

// A control byte shows as its picture everywhere but a tab in the editable
// view; every other byte as its code page character. The way back takes the
// picture, and the character itself where the code page has it.
TEST(Encoding, WindowsShowEveryByteAndReadItBack) {
    const struct {
        unsigned char byte;
        char32_t picture;   // TabShows::AsPicture
        char32_t editable;  // TabShows::AsTabStop
    } cases[] = {
        {0x00, U'\u2400', U'\u2400'}, {0x09, U'\u2409', U'\t'},     {0x0A, U'\u240A', U'\u240A'},
        {0x0D, U'\u240D', U'\u240D'}, {0x1B, U'\u241B', U'\u241B'}, {0x1F, U'\u241F', U'\u241F'},
        {0x20, U' ', U' '},           {0x41, U'A', U'A'},           {0x7E, U'~', U'~'},
        {0x7F, U'\u2421', U'\u2421'}, {0x80, U'\u20AC', U'\u20AC'}, {0x81, U'\u0081', U'\u0081'},
        {0xA0, U'\u00A0', U'\u00A0'}, {0xE9, U'\u00E9', U'\u00E9'}, {0xFF, U'\u00FF', U'\u00FF'},
    };
    for (const auto& c : cases) {
        const char byte = static_cast<char>(c.byte);
        EXPECT_EQ(correction::ShownDataChar(byte, TabShows::AsPicture), c.picture) << int{c.byte};
        EXPECT_EQ(correction::ShownDataChar(byte, TabShows::AsTabStop), c.editable) << int{c.byte};
        EXPECT_EQ(correction::DataByteOf(c.picture), byte) << int{c.byte};
        EXPECT_EQ(correction::DataByteOf(c.editable), byte) << int{c.byte};
        EXPECT_EQ(correction::DataByteOf(correction::DecodeCodePageByte(byte)), byte)
            << int{c.byte};
    }
}

TEST(Encoding, EveryByteShownInAWindowReadsBack) {
    for (const TabShows tab : {TabShows::AsPicture, TabShows::AsTabStop}) {
        for (int value = 0; value < 256; ++value) {
            const char byte = static_cast<char>(value);
            EXPECT_EQ(correction::DataByteOf(correction::ShownDataChar(byte, tab)), byte) << value;
        }
    }
}

TEST(Encoding, CharactersThatAreNoPictureAndHaveNoByteHaveNone) {
    // U+2420 is the picture of a space, which shows as itself; U+2422 on are
    // other signs.
    for (const char32_t character : {U'\u2420', U'\u2422', U'\u2423', U'\u03A9', U'\U0001F600'})
        EXPECT_EQ(correction::DataByteOf(character), std::nullopt)
            << static_cast<unsigned>(character);
}

// A reply may be any byte a window can show but a line ending, which would
// split the name's line; typed as its picture or as itself.
TEST(Encoding, AReplyIsAnyShownByteButALineEnding) {
    const struct {
        char32_t typed;
        std::optional<char> byte;
    } cases[] = {
        {U'\u240D', std::nullopt},
        {U'\r', std::nullopt},
        {U'\u240A', std::nullopt},
        {U'\n', std::nullopt},
        {U'\u2409', '\t'},
        {U'\u2400', '\0'},
        {U'S', 'S'},
        {U'\u20AC', '\x80'},
        {U'\u03A9', std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(correction::ReplyByteOf(c.typed), c.byte) << static_cast<unsigned>(c.typed);
}

TEST(Encoding, TextIsUtf8AndBrokenBytesAreReplaced) {
    EXPECT_EQ(correction::Utf8FromUtf16(L"M\u00FCller \xD83D\xDE00", UnpairedSurrogate::Kept),
              "M\xC3\xBCller \xF0\x9F\x98\x80");
    EXPECT_TRUE(correction::Utf16FromUtf8("a\xFF\xC3") == L"a\xFFFD\xFFFD");
}

// An unpaired surrogate, which a Windows file name may hold, comes back
// exactly through WTF-8, or shows as U+FFFD in text for the user.
TEST(Encoding, UnpairedSurrogatesAreKeptOrReplaced) {
    const struct {
        std::wstring units;
        std::string kept;
        std::string replaced;
    } cases[] = {
        {L"lone\xD800.dat", "lone\xED\xA0\x80.dat", "lone\xEF\xBF\xBD.dat"},
        {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {L"\xD800\xDC00", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(correction::Utf8FromUtf16(c.units, UnpairedSurrogate::Kept), c.kept) << c.kept;
        EXPECT_EQ(correction::Utf8FromUtf16(c.units, UnpairedSurrogate::Replaced), c.replaced)
            << c.kept;
        EXPECT_TRUE(correction::Utf16FromUtf8(c.kept) == c.units) << c.kept;
    }
}

// Text for the user is UTF-8 only without overlong forms, surrogates or
// sequences cut short.
TEST(Encoding, DecodesOnlyValidUtf8) {
    EXPECT_EQ(correction::DecodeUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"), U"caf\u00E9 \U0001F600");
    EXPECT_EQ(correction::DecodeUtf8(""), U"");
    for (const char* broken :
         {"caf\xE9", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80"})
        EXPECT_EQ(correction::DecodeUtf8(broken), std::nullopt) << broken;
}

TEST(Encoding, PiecesEndBeforeACharacterCutShort) {
    const struct {
        std::string bytes;
        std::size_t whole;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\xC3\xA9", 3},
        {"a\xC3", 1},
        {"a\xE2\x82", 1},
        {"a\xF0\x9F\x98", 1},
        {"a\xF0\x9F\x98\x80", 5},
        {"a\x80", 2},  // a stray continuation byte is no character to wait for
    };
    for (const auto& c : cases) EXPECT_EQ(correction::WholeUtf8Length(c.bytes), c.whole) << c.bytes;
}

}  // namespace
