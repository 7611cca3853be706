/*
 * Shows a list of lines in one of two controls and switches between them. Show holds the lines
 * back until Flush, which either fills the edit with the whole decoded text or hands the shared
 * lines to the large view, which decodes a slice at each paint. The large view's window keeps its
 * LargeView object in its user data from WM_NCCREATE to WM_NCDESTROY, and both its messages and
 * DataTextView find the object there. RegisterLargeTextView must therefore run before that window
 * is created, and Attach before Show or Flush. Scrolling by bar, wheel or key ends in ScrollTo,
 * which limits the position and asks for a repaint.
 */
#include "win32ui/TextView.h"

#include "win32ui/Guarded.h"
#include "win32ui/Text.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>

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

// The large view: the lines, and which of them and which columns show.
class LargeView {
public:
    explicit LargeView(HWND window) : window_(window) {}

    // The lines stay as they are while they are shown: a "Go!" that changes
    // them shows them again.
    void SetLines(SharedLines lines) {
        lines_ = std::move(lines);
        // Kept for the horizontal range. The position returns to the start, as the old one could
        // lie past the end of the new lines, and the bars are updated last because they read all
        // of these.
        longest_ = lines_ ? lines_->LongestLine() : 0;
        top_ = 0;
        left_ = 0;
        UpdateScrollBars();
        InvalidateRect(window_, nullptr, TRUE);
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_SETFONT:
                // The font stays its sender's and is not deleted here. Measure must run before the
                // bars are updated, for they count rows and columns in its units.
                font_ = reinterpret_cast<HFONT>(wParam);
                Measure();
                UpdateScrollBars();
                if (LOWORD(lParam)) InvalidateRect(window_, nullptr, TRUE);
                return 0;
            case WM_GETFONT:
                return reinterpret_cast<LRESULT>(font_);
            case WM_SIZE:
                UpdateScrollBars();
                return 0;
            case WM_PAINT:
                Paint();
                return 0;
            case WM_VSCROLL:
                ScrollTo(Scrolled(SB_VERT, LOWORD(wParam), top_, VisibleRows()), left_);
                return 0;
            case WM_HSCROLL:
                ScrollTo(top_, Scrolled(SB_HORZ, LOWORD(wParam), left_, VisibleColumns()));
                return 0;
            case WM_MOUSEWHEEL: {
                // One notch away from the user is 120, which gives -120 * 3 / 120 = -3, three rows
                // up. Multiplying first lets part of a notch count: 40 gives one row.
                const int rows = -GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA;
                ScrollTo(Offset(top_, rows), left_);
                return 0;
            }
            case WM_KEYDOWN:
                Key(wParam);
                return 0;
            case WM_LBUTTONDOWN:
                // A click gives a window of our own class no focus by itself, and the keys need
                // it.
                SetFocus(window_);
                return 0;
            case WM_GETDLGCODE:
                // Without this, dialog navigation would use the arrow keys to move between
                // controls. Tab is left to it.
                return DLGC_WANTARROWS;
            default:
                return DefWindowProcW(window_, message, wParam, lParam);
        }
    }

private:
    std::size_t Count() const { return lines_ ? lines_->size() : 0; }

    // Works in signed numbers so that a step above the start stops there: from 2 by -3 gives 0,
    // where unsigned arithmetic would wrap. The upper end is left to ScrollTo.
    static std::size_t Offset(std::size_t from, long long by) {
        const long long to = static_cast<long long>(from) + by;
        return to < 0 ? 0 : static_cast<std::size_t>(to);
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

    RECT Client() const {
        RECT client{};
        GetClientRect(window_, &client);
        return client;
    }
    // Counts whole rows, and at least one even in a window without height: 100 pixels at 16 a row
    // give 6.
    std::size_t VisibleRows() const {
        return static_cast<std::size_t>(std::max(1L, Client().bottom / rowHeight_));
    }
    std::size_t VisibleColumns() const {
        return static_cast<std::size_t>(std::max(1L, Client().right / columnWidth_));
    }

    void UpdateScrollBars() {
        SetBar(SB_VERT, Count(), VisibleRows(), top_);
        SetBar(SB_HORZ, longest_, VisibleColumns(), left_);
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

    // Up and Left go through Offset because 0 - 1 would wrap to a huge number, which ScrollTo
    // would take for the end. Down and Right may simply add.
    void Key(WPARAM key) {
        const long long page = static_cast<long long>(VisibleRows());
        switch (key) {
            case VK_UP:
                ScrollTo(Offset(top_, -1), left_);
                break;
            case VK_DOWN:
                ScrollTo(top_ + 1, left_);
                break;
            case VK_PRIOR:
                ScrollTo(Offset(top_, -page), left_);
                break;
            case VK_NEXT:
                ScrollTo(Offset(top_, page), left_);
                break;
            case VK_HOME:
                ScrollTo(0, 0);
                break;
            case VK_END:
                ScrollTo(SIZE_MAX, 0);
                break;
            case VK_LEFT:
                ScrollTo(top_, Offset(left_, -1));
                break;
            case VK_RIGHT:
                ScrollTo(top_, left_ + 1);
                break;
            default:
                break;
        }
    }

    // Stops where the last page is full: with 100 lines and 20 rows, SIZE_MAX becomes 80. The
    // comparison before each subtraction keeps a short file, say 5 lines in 20 rows, at 0 instead
    // of wrapping.
    void ScrollTo(std::size_t top, std::size_t left) {
        const std::size_t rows = VisibleRows();
        const std::size_t columns = VisibleColumns();
        top_ = std::min(top, Count() > rows ? Count() - rows : 0);
        left_ = std::min(left, longest_ > columns ? longest_ - columns : 0);
        UpdateScrollBars();
        InvalidateRect(window_, nullptr, TRUE);
    }

    void Paint() {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window_, &paint);
        const RECT client = Client();
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        HGDIOBJ old = SelectObject(dc, font_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        // One more column and row than fit whole, so that those cut off by the edge are drawn too.
        const std::size_t columns = VisibleColumns() + 1;
        const std::size_t end = std::min(Count(), top_ + VisibleRows() + 1);
        for (std::size_t row = top_; row < end; ++row) {
            const std::string_view line = (*lines_)[row];
            // Besides saving work, this keeps substr from throwing on a line that ends left of the
            // view.
            if (line.size() <= left_) continue;
            // Each byte shows as one character, tabs included, so columns can be cut as bytes:
            // with left_ at 50 and 81 columns, bytes 50 to 130 are decoded.
            const std::wstring text = DecodeData(line.substr(left_, columns));
            TextOutW(dc, 0, static_cast<int>(row - top_) * rowHeight_, text.data(),
                     static_cast<int>(text.size()));
        }
        SelectObject(dc, old);
        EndPaint(window_, &paint);
    }

    HWND window_;
    HFONT font_ = nullptr;
    // Both are 1 until a font is measured, so an earlier WM_SIZE does not divide by zero.
    LONG rowHeight_ = 1;
    LONG columnWidth_ = 1;
    // Sharing ownership keeps the lines alive for as long as they may be painted.
    SharedLines lines_;
    std::size_t longest_ = 0;
    // The first row and column shown, counted from 0.
    std::size_t top_ = 0;
    std::size_t left_ = 0;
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
    SetWindowSubclass(memo_, &TabTypesTab, 0, 0);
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
