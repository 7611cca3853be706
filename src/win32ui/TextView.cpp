#include "win32ui/TextView.h"

#include "win32ui/ControlMarks.h"
#include "win32ui/Guarded.h"
#include "win32ui/Text.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace win32ui {
namespace {

using SharedLines = std::shared_ptr<const correction::Lines>;

bool IsEmpty(const SharedLines& lines) {
    return lines == nullptr || lines->empty();
}

// The edit breaks lines at CR LF. The pair goes before each line but the first, so no empty row
// follows the last: lines of 2 and 1 bytes give 2 + 2 + 1 = 5 characters.
std::wstring DecodeLines(const correction::Lines& lines) {
    std::wstring text;
    text.reserve(lines.ByteCount() + 2 * lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += L"\r\n";
        AppendDecoded(text, lines[i], correction::TabShows::AsTabStop);
    }
    return text;
}

// The high bit of the state means "down" and makes the value negative; the low bit is just the
// toggle state.
bool KeyHeld(int key) {
    return GetKeyState(key) < 0;
}

// In Memo1 a Tab types a tab, while Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab
// leave it as in any multi-line edit: those the window's navigation moves
// on. The edit would hand a Tab it is given to its parent, which is no
// dialog and drops it, so the tab is typed here. Escape goes to the window,
// which ignores it.
LRESULT CALLBACK TabTypesTab(HWND memo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR) {
    switch (message) {
        case WM_GETDLGCODE: {
            // Null when the question is about no particular message; the answer then asks for Tab.
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            const LRESULT code = DefSubclassProc(memo, message, wParam, lParam);
            const bool keyDown = key && key->message == WM_KEYDOWN;
            const bool leaves =
                keyDown && key->wParam == VK_TAB && (KeyHeld(VK_CONTROL) || KeyHeld(VK_SHIFT));
            // Both flags must go, since either of them would keep the Tab in the edit.
            if (leaves) return code & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB);
            if (keyDown && key->wParam == VK_ESCAPE)
                return code & ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
            return code | DLGC_WANTTAB;
        }
        case WM_KEYDOWN:
            // TranslateMessage has already queued the WM_CHAR when this arrives, so the tab is not
            // lost.
            if (wParam == VK_TAB) return 0;  // typed by its WM_CHAR
            break;
        case WM_CHAR:
            if (wParam == L'\t') {
                // Replaces the selection as typing does; TRUE lets the user undo it.
                SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"\t"));
                return 0;
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(memo, message, wParam, lParam);
}

// Where Memo1 is scrolled to: its first line in view and how far sideways.
std::pair<LRESULT, int> ScrolledTo(HWND memo) {
    SCROLLINFO sideways{};
    sideways.cbSize = sizeof sideways;
    sideways.fMask = SIF_POS;
    GetScrollInfo(memo, SB_HORZ, &sideways);
    return {SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0), sideways.nPos};
}

// The character of `line` at the left edge of Memo1's text, as an index in
// its text. EM_CHARFROMPOS gives only the index's low 16 bits, but a line
// of the editable view is shorter than 65 536 characters.
LRESULT FirstCharInView(HWND memo, LRESULT lineStart, const RECT& text, int y) {
    const LRESULT found = SendMessageW(memo, EM_CHARFROMPOS, 0, MAKELPARAM(text.left, y));
    const auto low = static_cast<LRESULT>(LOWORD(found));
    return lineStart + ((low - lineStart) & 0xFFFF);
}

// Draws the marks of the control bytes over the pictures that Memo1 drew for
// them (see ControlMarks.h), in the lines and columns in view.
void MarkControlBytes(HWND memo) {
    RECT text{};
    SendMessageW(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    HDC dc = GetDC(memo);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const LONG height = std::max(1L, metrics.tmHeight);
    DWORD selectionStart = 0;
    DWORD selectionEnd = 0;
    SendMessageW(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart),
                 reinterpret_cast<LPARAM>(&selectionEnd));
    const LRESULT first = SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0);
    const LRESULT end = std::min(SendMessageW(memo, EM_GETLINECOUNT, 0, 0),
                                 first + (text.bottom - text.top) / height + 1);
    HideCaret(memo);
    std::wstring shown;
    for (LRESULT line = first; line < end; ++line) {
        const LRESULT start = SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(line), 0);
        const LRESULT length = SendMessageW(memo, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        if (start < 0 || length <= 0) continue;
        shown.assign(static_cast<std::size_t>(std::max<LRESULT>(length, 2)), L'\0');
        *reinterpret_cast<WORD*>(shown.data()) = static_cast<WORD>(length);  // its room
        SendMessageW(memo, EM_GETLINE, static_cast<WPARAM>(line),
                     reinterpret_cast<LPARAM>(shown.data()));
        const int row = text.top + static_cast<int>(line - first) * height;
        for (LRESULT at = FirstCharInView(memo, start, text, row); at < start + length; ++at) {
            const std::optional<wchar_t> letter =
                ControlMarkLetter(shown[static_cast<std::size_t>(at - start)]);
            if (!letter) continue;
            const LRESULT place = SendMessageW(memo, EM_POSFROMCHAR, static_cast<WPARAM>(at), 0);
            const int x = static_cast<short>(LOWORD(place));
            const int y = static_cast<short>(HIWORD(place));
            if (x >= text.right) break;
            const bool selected =
                static_cast<DWORD>(at) >= selectionStart && static_cast<DWORD>(at) < selectionEnd;
            DrawControlMark(dc, RECT{x, y, x + metrics.tmAveCharWidth, y + height}, *letter,
                            GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT),
                            GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        }
    }
    ShowCaret(memo);
    RestoreDC(dc, saved);
    ReleaseDC(memo, dc);
}

// A view with the focus wears a frame of the highlight colour over its
// sunken edge, so that the focus shows also while the caret blinks off.
void PaintFocusFrame(HWND view) {
    if (GetFocus() != view) return;
    RECT frame{};
    GetWindowRect(view, &frame);
    POINT client{0, 0};
    ClientToScreen(view, &client);
    const LONG edge = client.x - frame.left;
    OffsetRect(&frame, -frame.left, -frame.top);
    HDC dc = GetWindowDC(view);
    for (LONG i = 0; i < edge; ++i) {
        FrameRect(dc, &frame, GetSysColorBrush(COLOR_HIGHLIGHT));
        InflateRect(&frame, -1, -1);
    }
    ReleaseDC(view, dc);
}

// Handles what the frame needs of a view's messages, after the view's own
// handling gave `result`.
LRESULT FramePainted(HWND view, UINT message, LRESULT result) {
    if (message == WM_NCPAINT) PaintFocusFrame(view);
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS)
        RedrawWindow(view, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    return result;
}

// The keys, the mouse, its timer while selecting, and the requests that
// scroll an edit.
bool MayScroll(UINT message) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_TIMER:
        case EM_LINESCROLL:
        case EM_SCROLLCARET:
        case EM_SETSEL:
        case EM_REPLACESEL:
            return true;
        default:
            return false;
    }
}

// What Memo1 draws besides what the edit draws: the control bytes' marks,
// the focus frame, and, once it scrolled, the strips around its text anew. Under Wine the
// edit scrolls its text into them and leaves slices of glyphs there.
LRESULT CALLBACK PaintsMarksAndMargins(HWND memo, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR) {
    if (message == WM_PAINT) {
        const LRESULT result = DefSubclassProc(memo, message, wParam, lParam);
        MarkControlBytes(memo);
        return result;
    }
    if (message == WM_NCPAINT || message == WM_SETFOCUS || message == WM_KILLFOCUS)
        return FramePainted(memo, message, DefSubclassProc(memo, message, wParam, lParam));
    if (!MayScroll(message)) return DefSubclassProc(memo, message, wParam, lParam);
    const auto before = ScrolledTo(memo);
    const LRESULT result = DefSubclassProc(memo, message, wParam, lParam);
    if (ScrolledTo(memo) != before)
        RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    return result;
}

// A position in the lines: a row, and a column of it (its length is the
// place after its last byte).
struct Cell {
    std::size_t row = 0;
    std::size_t column = 0;
};

std::size_t Offset(std::size_t from, long long by) {
    const long long to = static_cast<long long>(from) + by;
    return to < 0 ? 0 : static_cast<std::size_t>(to);
}

// The large view: the lines, which of them and which columns show, and a
// caret that the keys move as in a read-only edit (Home and End along its
// line, Ctrl+Home and Ctrl+End to the first and the last line). It looks
// read-only as an edit does, on the face colour, and keeps the margins of
// the editable view it stands in for.
class LargeView {
public:
    explicit LargeView(HWND window) : window_(window) {}

    void KeepMarginsOf(HWND memo) { memo_ = memo; }

    // The lines stay as they are while they are shown: a "Go!" that changes
    // them shows them again.
    void SetLines(SharedLines lines) {
        lines_ = std::move(lines);
        longest_ = lines_ ? lines_->LongestLine() : 0;
        top_ = 0;
        left_ = 0;
        caret_ = {};
        UpdateScrollBars();
        PlaceCaret();
        InvalidateRect(window_, nullptr, TRUE);
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_SETFONT:
                font_ = reinterpret_cast<HFONT>(wParam);
                Measure();
                UpdateScrollBars();
                if (GetFocus() == window_) ShowCaretAt();
                if (LOWORD(lParam)) InvalidateRect(window_, nullptr, TRUE);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(font_);
            case WM_SIZE:
                UpdateScrollBars();
                return 0;
            case WM_ERASEBKGND:
                return TRUE;  // painted whole by WM_PAINT
            case WM_PAINT: {
                PAINTSTRUCT paint{};
                Paint(BeginPaint(window_, &paint));
                EndPaint(window_, &paint);
                return 0;
            }
            case WM_PRINTCLIENT:
                Paint(reinterpret_cast<HDC>(wParam));
                return 0;
            case WM_VSCROLL:
                ScrollTo(Scrolled(SB_VERT, LOWORD(wParam), top_, VisibleRows()), left_);
                return 0;
            case WM_HSCROLL:
                ScrollTo(top_, Scrolled(SB_HORZ, LOWORD(wParam), left_, VisibleColumns()));
                return 0;
            case WM_MOUSEWHEEL: {
                const int rows = -GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA;
                ScrollTo(Offset(top_, rows), left_);
                return 0;
            }
            case WM_KEYDOWN:
                Key(wParam, KeyHeld(VK_CONTROL));
                return 0;
            case WM_CHAR:
                // Typing changes nothing here, and says so as a read-only edit does.
                if (wParam >= L' ') MessageBeep(MB_OK);
                return 0;
            case WM_LBUTTONDOWN:
                SetFocus(window_);
                MoveCaret(CellAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                return 0;
            case WM_SETFOCUS:
                ShowCaretAt();
                return FramePainted(window_, message, 0);
            case WM_KILLFOCUS:
                DestroyCaret();
                return FramePainted(window_, message, 0);
            case WM_NCPAINT:
                return FramePainted(window_, message,
                                    DefWindowProcW(window_, message, wParam, lParam));
            case WM_GETDLGCODE:
                return DLGC_WANTARROWS | DLGC_WANTCHARS;
            // Its text is what it shows, as a screen reader reads it.
            case WM_GETTEXTLENGTH:
                return static_cast<LRESULT>(ShownText().size());
            case WM_GETTEXT:
                return CopyText(ShownText(), static_cast<std::size_t>(wParam),
                                reinterpret_cast<wchar_t*>(lParam));
            default:
                return DefWindowProcW(window_, message, wParam, lParam);
        }
    }

private:
    std::size_t Count() const { return lines_ ? lines_->size() : 0; }
    std::size_t LengthOf(std::size_t row) const {
        return row < Count() ? (*lines_)[row].size() : 0;
    }

    // Uses the average character width for each column, which is exact for a fixed-pitch font.
    // Both sizes are kept at 1 or more because they are divisors.
    void Measure() {
        HDC dc = GetDC(window_);
        HGDIOBJ old = SelectObject(dc, font_ ? font_ : GetStockObject(SYSTEM_FIXED_FONT));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(window_, dc);
        rowHeight_ = std::max(1L, metrics.tmHeight);
        columnWidth_ = std::max(1L, metrics.tmAveCharWidth);
    }

    // Where the text goes: the client area less the editable view's margins
    // around its text.
    RECT TextArea() const {
        RECT area{};
        GetClientRect(window_, &area);
        if (!memo_) return area;
        RECT memoClient{};
        RECT memoText{};
        GetClientRect(memo_, &memoClient);
        SendMessageW(memo_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&memoText));
        area.left += memoText.left - memoClient.left;
        area.top += memoText.top - memoClient.top;
        area.right -= std::max(0L, memoClient.right - memoText.right);
        return area;
    }
    std::size_t VisibleRows() const {
        const RECT area = TextArea();
        return static_cast<std::size_t>(std::max(1L, (area.bottom - area.top) / rowHeight_));
    }
    std::size_t VisibleColumns() const {
        const RECT area = TextArea();
        return static_cast<std::size_t>(std::max(1L, (area.right - area.left) / columnWidth_));
    }

    void UpdateScrollBars() {
        SetBar(SB_VERT, Count(), VisibleRows(), top_);
        // One column more than the longest line: the caret after its end.
        SetBar(SB_HORZ, longest_ + 1, VisibleColumns(), left_);
    }

    // With 100 lines and a page of 20, nMax is 99 and the thumb stops at 99 - 20 + 1 = 80, the
    // same last position as in ScrollTo. Counts beyond int are cut to its maximum.
    void SetBar(int bar, std::size_t total, std::size_t page, std::size_t position) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        // SIF_DISABLENOSCROLL greys out a bar that isn't needed instead of removing it, so the
        // client area keeps its size.
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        // Positions 0 to total - 1, of which `page` show at once.
        info.nMax = static_cast<int>(std::min<std::size_t>(total > 0 ? total - 1 : 0, INT_MAX));
        info.nPage = static_cast<UINT>(std::min<std::size_t>(page, INT_MAX));
        info.nPos = static_cast<int>(std::min<std::size_t>(position, INT_MAX));
        SetScrollInfo(window_, bar, &info, TRUE);
    }

    // Returns the wanted position without an upper limit, SIZE_MAX for the bottom; ScrollTo cuts
    // it back. The horizontal requests have the same values as the vertical ones, so one switch
    // serves both bars.
    std::size_t Scrolled(int bar, WORD request, std::size_t position, std::size_t page) const {
        const long long step = static_cast<long long>(page);
        switch (request) {
            case SB_LINEUP:
                return Offset(position, -1);
            case SB_LINEDOWN:
                return position + 1;
            case SB_PAGEUP:
                return Offset(position, -step);
            case SB_PAGEDOWN:
                return position + page;
            case SB_TOP:
                return 0;
            case SB_BOTTOM:
                return SIZE_MAX;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                // The message carries just 16 bits of the position, so row 70,000 would arrive as
                // 4,464; the scroll info has all 32.
                SCROLLINFO info{};
                info.cbSize = sizeof info;
                info.fMask = SIF_TRACKPOS;
                GetScrollInfo(window_, bar, &info);
                return static_cast<std::size_t>(std::max(0, info.nTrackPos));
            }
            default:
                return position;
        }
    }

    void Key(WPARAM key, bool control) {
        const long long page = static_cast<long long>(VisibleRows());
        const std::size_t last = Count() > 0 ? Count() - 1 : 0;
        switch (key) {
            case VK_UP:
                MoveCaret({Offset(caret_.row, -1), caret_.column});
                break;
            case VK_DOWN:
                MoveCaret({caret_.row + 1, caret_.column});
                break;
            case VK_PRIOR:
                ScrollTo(Offset(top_, -page), left_);
                MoveCaret({Offset(caret_.row, -page), caret_.column});
                break;
            case VK_NEXT:
                ScrollTo(Offset(top_, page), left_);
                MoveCaret({Offset(caret_.row, page), caret_.column});
                break;
            case VK_HOME:
                MoveCaret({control ? 0 : caret_.row, 0});
                break;
            case VK_END:
                MoveCaret({control ? last : caret_.row, LengthOf(control ? last : caret_.row)});
                break;
            case VK_LEFT:
                MoveCaret({caret_.row, Offset(caret_.column, -1)});
                break;
            case VK_RIGHT:
                MoveCaret({caret_.row, caret_.column + 1});
                break;
            default:
                break;
        }
    }

    // Puts the caret in `to`, within the lines, and scrolls it into view.
    void MoveCaret(Cell to) {
        caret_.row = std::min(to.row, Count() > 0 ? Count() - 1 : 0);
        caret_.column = std::min(to.column, LengthOf(caret_.row));
        const std::size_t rows = VisibleRows();
        const std::size_t columns = VisibleColumns();
        std::size_t top = std::min(top_, caret_.row);
        if (caret_.row >= top + rows) top = caret_.row - rows + 1;
        std::size_t left = std::min(left_, caret_.column);
        if (caret_.column >= left + columns) left = caret_.column - columns + 1;
        ScrollTo(top, left);
    }

    Cell CellAt(int x, int y) const {
        const RECT area = TextArea();
        const auto along = [](int pixels, LONG step) {
            return static_cast<std::size_t>(std::max(0, pixels) / step);
        };
        return {top_ + along(y - area.top, rowHeight_),
                left_ + along(x - area.left + columnWidth_ / 2, columnWidth_)};
    }

    void ScrollTo(std::size_t top, std::size_t left) {
        const std::size_t rows = VisibleRows();
        const std::size_t columns = VisibleColumns();
        top_ = std::min(top, Count() > rows ? Count() - rows : 0);
        left_ = std::min(left, longest_ + 1 > columns ? longest_ + 1 - columns : 0);
        UpdateScrollBars();
        PlaceCaret();
        InvalidateRect(window_, nullptr, TRUE);
    }

    void ShowCaretAt() {
        CreateCaret(window_, nullptr, GetSystemMetrics(SM_CXBORDER), rowHeight_);
        PlaceCaret();
        ShowCaret(window_);
    }

    // Out of sight when its cell is scrolled away, as in an edit.
    void PlaceCaret() const {
        if (GetFocus() != window_) return;
        const RECT area = TextArea();
        const bool shown = caret_.row >= top_ && caret_.row < top_ + VisibleRows() + 1 &&
                           caret_.column >= left_ && caret_.column <= left_ + VisibleColumns();
        if (!shown) {
            SetCaretPos(-rowHeight_ - columnWidth_, -rowHeight_);
            return;
        }
        SetCaretPos(area.left + static_cast<int>(caret_.column - left_) * columnWidth_,
                    area.top + static_cast<int>(caret_.row - top_) * rowHeight_);
    }

    // The columns of `row` in view, decoded; control bytes as their pictures.
    std::wstring ShownPart(std::size_t row, std::size_t columns) const {
        const std::string_view line = (*lines_)[row];
        return line.size() <= left_ ? std::wstring() : DecodeData(line.substr(left_, columns));
    }

    std::wstring ShownText() const {
        std::wstring text;
        const std::size_t end = std::min(Count(), top_ + VisibleRows());
        for (std::size_t row = top_; row < end; ++row) {
            if (row > top_) text += L"\r\n";
            text += ShownPart(row, VisibleColumns());
        }
        return text;
    }

    static LRESULT CopyText(const std::wstring& text, std::size_t room, wchar_t* into) {
        if (room == 0 || !into) return 0;
        const std::size_t copied = std::min(text.size(), room - 1);
        std::copy_n(text.data(), copied, into);
        into[copied] = L'\0';
        return static_cast<LRESULT>(copied);
    }

    void Paint(HDC dc) {
        RECT client{};
        GetClientRect(window_, &client);
        const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
        const COLORREF background = GetSysColor(COLOR_3DFACE);
        FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
        const RECT area = TextArea();
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
        SelectObject(dc, font_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        const std::size_t columns = VisibleColumns() + 1;
        const std::size_t end = std::min(Count(), top_ + VisibleRows() + 1);
        for (std::size_t row = top_; row < end; ++row) {
            const std::wstring shown = ShownPart(row, columns);
            const int y = area.top + static_cast<int>(row - top_) * rowHeight_;
            TextOutW(dc, area.left, y, shown.data(), static_cast<int>(shown.size()));
            for (std::size_t i = 0; i < shown.size(); ++i) {
                const std::optional<wchar_t> letter = ControlMarkLetter(shown[i]);
                if (!letter) continue;
                const int x = area.left + static_cast<int>(i) * columnWidth_;
                DrawControlMark(dc, RECT{x, y, x + columnWidth_, y + rowHeight_}, *letter, text,
                                background);
            }
        }
        RestoreDC(dc, saved);
    }

    HWND window_;
    HWND memo_ = nullptr;
    HFONT font_ = nullptr;
    LONG rowHeight_ = 1;
    LONG columnWidth_ = 1;
    SharedLines lines_;
    std::size_t longest_ = 0;
    std::size_t top_ = 0;
    std::size_t left_ = 0;
    Cell caret_;
};

LRESULT HandleLargeView(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* view = reinterpret_cast<LargeView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        view = new LargeView(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    } else if (message == WM_NCDESTROY) {
        // WM_NCDESTROY is the last message a window gets, so the object can end here. With the
        // pointer cleared, the message itself goes to the default handling below.
        delete view;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        view = nullptr;
    }
    // WM_NCCREATE needs the default handling's answer, as a zero would make the creation fail.
    if (!view || message == WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
    return view->Handle(message, wParam, lParam);
}

LRESULT CALLBACK LargeViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return RunHandler(window, [&] { return HandleLargeView(window, message, wParam, lParam); });
}

// There is no null test: the window must be of kLargeTextViewClass and still exist.
LargeView& LargeViewOf(HWND window) {
    return *reinterpret_cast<LargeView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

void RegisterLargeTextView() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Makes a repeated call harmless: the class is registered once.
    if (GetClassInfoExW(instance, kLargeTextViewClass, &windowClass)) return;
    // Redraws the whole view on a change of size, since WM_SIZE just updates the bars. No
    // background brush is set, because Paint fills the background itself.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &LargeViewProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    windowClass.lpszClassName = kLargeTextViewClass;
    RegisterClassExW(&windowClass);
}

void DataTextView::Attach(HWND memo, HWND large) {
    memo_ = memo;
    large_ = large;
    SendMessageW(memo_, EM_SETLIMITTEXT, 0, 0);  // no limit but the system's
    LargeViewOf(large_).KeepMarginsOf(memo_);
    SetWindowSubclass(memo_, &TabTypesTab, 0, 0);
    SetWindowSubclass(memo_, &PaintsMarksAndMargins, 0, 0);
}

void DataTextView::Show(std::shared_ptr<const correction::Lines> lines) {
    // Let a large file go now, before the next one is loaded beside it.
    if (IsEmpty(lines)) LargeViewOf(large_).SetLines(nullptr);
    // A later Show before the Flush replaces this one. A null pointer stored here is still a
    // request, to clear the view, unlike an empty optional.
    pending_ = std::move(lines);
}

void DataTextView::Flush() {
    if (!pending_) return;
    SharedLines lines = std::move(*pending_);
    // Moving the pointer out leaves the optional holding a null one; without the reset, the next
    // Flush would clear the view.
    pending_.reset();
    // The emptiness test comes first as it guards the dereference; an empty list goes to the edit.
    const bool large = !IsEmpty(lines) && behaviour::NeedsLargeView(*lines, kEditableViewLimits);
    if (large) {
        // The control not in use is emptied in either case, so it holds on to no earlier file.
        SetWindowTextW(memo_, L"");
        LargeViewOf(large_).SetLines(std::move(lines));
    } else {
        LargeViewOf(large_).SetLines(nullptr);
        // The decoded text is a temporary that lives until this call returns; the edit keeps its
        // own copy.
        SetWindowTextW(memo_, lines ? DecodeLines(*lines).c_str() : L"");
        // Under Wine the strip between the edit's border and its text kept
        // what the Open dialog had left on screen there when the new text
        // was wider than the view; the whole control is repainted.
        RedrawWindow(memo_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    }
    // The focus must not stay on the control being hidden.
    const bool focusHidden = GetFocus() == (large ? memo_ : large_);
    ShowWindow(large ? memo_ : large_, SW_HIDE);
    ShowWindow(large ? large_ : memo_, SW_SHOW);
    // Done after the other control is shown, so that it can take the focus. Focus elsewhere in the
    // window is left alone.
    if (focusHidden) SetFocus(large ? large_ : memo_);
}

}  // namespace win32ui
