// Control bytes drawn as marks of our own. DecodeData shows them as the
// Unicode control pictures, which no font can be counted on to have (none
// under Wine, nor Courier New): the views draw over each such character its
// byte's caret-notation character (NUL @, 0x01 A, Tab I, ESC [, DEL ?) in
// the background colour on a block of the text colour filling its cell.
#pragma once

#include <windows.h>

#include <optional>

namespace win32ui {

// The character the mark of `shown` carries, when `shown` is a control
// byte's picture as DecodeData gives it; nothing for any other character.
std::optional<wchar_t> ControlMarkLetter(wchar_t shown);

// Draws the mark carrying `letter` over `cell` of `dc`, in the font
// selected into it; the dc's text colour and background mode are kept.
void DrawControlMark(HDC dc, const RECT& cell, wchar_t letter, COLORREF text, COLORREF background);

}  // namespace win32ui
