// Every text encoding the program uses, in one place: the data files' code
// page (Windows-1252) and how its bytes show in a window, UTF-8, and the
// UTF-16 of the Windows API. Only display and the program's own texts go
// through here: the bytes of a data file are never changed by it.
//
// UTF-16 is held in std::wstring, one unit in each wchar_t, also where
// wchar_t is wider, so that the conversions are built and tested everywhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace correction {

// --- The data files' code page

// The character (a Unicode code point) that `byte` stands for. Every byte has
// one: the five bytes the code page leaves unassigned stand for the C1
// control of the same value, as Windows itself maps them.
char32_t DecodeCodePageByte(char byte);

// The byte that stands for `character`, or nothing when the code page has
// none. Undoes DecodeCodePageByte for every byte.
std::optional<char> EncodeCodePageChar(char32_t character);

// --- A data byte in a window, the same in both front ends

// Whether a tab keeps its tab stop (the editable view, where a user types)
// or shows as its picture like every other control byte.
enum class TabShows { AsPicture, AsTabStop };

// The character a window shows for `byte`: its code page character, but a
// control byte (0x00-0x1F, 0x7F) as its Unicode control picture (U+2400 +
// byte, U+2421 for DEL), so that every byte is seen and none moves the text.
char32_t ShownDataChar(char byte, TabShows tab);

// The byte that `character`, shown or typed in a window, stands for: the
// byte of a control picture, else EncodeCodePageChar. Undoes ShownDataChar
// for every byte, in either TabShows.
std::optional<char> DataByteOf(char32_t character);

// The byte a reply to the duplicate question may be, `character` typed or
// pasted: DataByteOf, but never CR or LF, which would end the name's line
// in the middle and make the file read back as other lines.
std::optional<char> ReplyByteOf(char32_t character);

// --- UTF-8

// Appends the one to four bytes of `c`; a surrogate gets its own three
// bytes, as WTF-8 keeps one.
void AppendUtf8(std::string& out, char32_t c);

struct Utf8Sequence {
    char32_t point = 0;
    std::size_t length = 1;  // bytes taken; 1 for a byte that starts no sequence
    bool valid = false;      // a whole sequence, not overlong (surrogates pass)
};

// The sequence that starts at `at` (below bytes.size()).
Utf8Sequence DecodeUtf8At(std::string_view bytes, std::size_t at);

// The length of `bytes` without a sequence cut short at its end, so that
// text sent on in pieces never splits a character.
std::size_t WholeUtf8Length(std::string_view bytes);

// The code points of valid UTF-8 (no overlong forms, no surrogates), or
// nothing.
std::optional<std::u32string> DecodeUtf8(std::string_view bytes);

// --- UTF-16

// What becomes of a surrogate without its other half in UTF-8.
enum class UnpairedSurrogate {
    Kept,      // WTF-8: its own three bytes, so that the units come back exactly
    Replaced,  // U+FFFD, so that the text is valid UTF-8 to show
};

std::string Utf8FromUtf16(std::wstring_view units, UnpairedSurrogate unpaired);

// WTF-8 (so UTF-8 too) as UTF-16; a byte that is not part of a sequence
// becomes U+FFFD. Undoes Utf8FromUtf16 with UnpairedSurrogate::Kept.
std::wstring Utf16FromUtf8(std::string_view bytes);

}  // namespace correction
