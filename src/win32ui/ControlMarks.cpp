#include "win32ui/ControlMarks.h"

namespace win32ui {
namespace {

constexpr wchar_t kFirstPicture = 0x2400;  // of NUL; each byte below 0x20 follows
constexpr wchar_t kDeletePicture = 0x2421;

}  // namespace

std::optional<wchar_t> ControlMarkLetter(wchar_t shown) {
    if (shown >= kFirstPicture && shown < kFirstPicture + 0x20)
        return static_cast<wchar_t>(L'@' + (shown - kFirstPicture));
    if (shown == kDeletePicture) return L'?';
    return std::nullopt;
}

void DrawControlMark(HDC dc, const RECT& cell, wchar_t letter, COLORREF text, COLORREF background) {
    const COLORREF oldColour = SetBkColor(dc, text);
    // ETO_OPAQUE fills the whole cell with the block, whatever the letter's size.
    const COLORREF oldText = SetTextColor(dc, background);
    const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
    ExtTextOutW(dc, (cell.left + cell.right) / 2, cell.top, ETO_OPAQUE | ETO_CLIPPED, &cell,
                &letter, 1, nullptr);
    SetTextAlign(dc, oldAlign);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldColour);
}

}  // namespace win32ui
