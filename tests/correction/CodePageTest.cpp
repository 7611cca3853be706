// The data files' code page, both ways.
#include "correction/CodePage.h"

#include <gtest/gtest.h>

namespace {

// The counter is an int because a char could not reach 256 and end the loop. A byte whose
// character encodes to nothing fails too, since an empty optional equals no char.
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

// U+0080 and U+009F have no byte because 0x80 and 0x9F stand for other characters, unlike U+0081,
// which 0x81 decodes to.
TEST(CodePage, CharactersWithoutAByteHaveNone) {
    for (const char32_t character : {U'\u0080', U'\u009F', U'\u03A9', U'\u2400', U'\U0001F600'})
        EXPECT_EQ(correction::EncodeCodePageChar(character), std::nullopt)
            << static_cast<unsigned>(character);
}

}  // namespace
