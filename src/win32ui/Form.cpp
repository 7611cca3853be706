#include "win32ui/Form.h"

#include "win32ui/Accessible.h"
#include "win32ui/Guarded.h"

#include "correction/os/win32/Messages.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

namespace win32ui {
namespace {

constexpr UINT kDesignDpi = 96;
constexpr wchar_t kIconName[] = L"IDI_ICON1";

HINSTANCE ProgramInstance() {
    return GetModuleHandleW(nullptr);
}

// Call it directly after the creating call: GetLastError is overwritten by whatever system call
// comes between.
void RequireCreated(HWND window) {
    if (window) return;
    const DWORD code = GetLastError();
    throw correction::win32::Win32Error(
        "Cannot create the window: " + correction::win32::SystemMessage(code), code);
}

// Functions of newer systems, looked up so that the program still starts
// (at the system's one DPI) where they are missing.
template <typename Function>
Function* User32Function(const char* name) {
    // Null when this system's user32.dll lacks the function; callers keep the answer in a static,
    // so the lookup is made once.
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(found));
}

// The outer rectangle around a client area at 0,0. Its left and top usually come out negative, so
// callers must take differences, not right and bottom alone.
RECT WindowRectForClient(int width, int height, DWORD style, DWORD exStyle, UINT dpi) {
    RECT rect{0, 0, width, height};
    using AdjustForDpi = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
    static AdjustForDpi* const adjust = User32Function<AdjustForDpi>("AdjustWindowRectExForDpi");
    if (adjust) {
        adjust(&rect, style, FALSE, exStyle, dpi);
    } else {
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
    return rect;
}

bool IsPushButton(const ControlRow& control) {
    const DWORD type = control.style & BS_TYPEMASK;
    return _wcsicmp(control.className, WC_BUTTONW) == 0 &&
           (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

// Only a focused push button wears the default border, as in a dialog with
// no default button. Wine's keyboard navigation hands the border on from
// button to button with Tab, but left it on a button when the focus went
// elsewhere, by a click say: a button leaving the focus drops it here.
LRESULT CALLBACK DefaultOnlyWhileFocused(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR) {
    if (message == WM_KILLFOCUS && (static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE)) &
                                    BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        SendMessageW(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    return DefSubclassProc(button, message, wParam, lParam);
}

}  // namespace

std::wstring TextOf(HWND window) {
    // One more than the reported length, for the terminating null. That length may exceed the real
    // one, so the string is then cut to the count actually copied; an empty caption gives an empty
    // string.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// MulDiv multiplies in 64 bits and rounds to the nearest: 13 pixels at 120 DPI are 16.25 and give
// 16, at 144 DPI they are 19.5 and give 20.
int ScaleForDpi(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

UINT DpiOf(HWND window) {
    using GetDpiForWindow = UINT WINAPI(HWND);
    static GetDpiForWindow* const get = User32Function<GetDpiForWindow>("GetDpiForWindow");
    if (get) {
        // GetDpiForWindow answers 0 for an invalid window; the screen's own DPI is used then, as
        // on systems without the function.
        if (const UINT dpi = get(window)) return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

HICON ProgramIcon(int size) {
    static std::map<int, HICON> icons;
    // One icon per size is kept. A failed load leaves a null entry, so the next call for that size
    // tries again.
    HICON& icon = icons[size];
    if (!icon) {
        icon = static_cast<HICON>(
            LoadImageW(ProgramInstance(), kIconName, IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    }
    return icon;
}

// Only a reference and a span are kept, so the layout and the table must outlive the Form, as
// tables of static storage do.
Form::Form(const WindowLayout& window, std::span<const ControlRow> controls)
    : layout_(window), controls_(controls) {}

Form::~Form() {
    // Null if the system has destroyed the window already, as it does to an owned window along
    // with its owner. By now the derived part is gone: messages sent during this call reach Form's
    // own HandleMessage, not an override.
    if (window_) DestroyWindow(window_);
    ReleaseFonts();
}

void Form::RegisterClassOnce() const {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Class names are unique within the module, so a second Form with the same layout finds the
    // class here and reuses it.
    if (GetClassInfoExW(ProgramInstance(), layout_.className, &windowClass)) return;
    windowClass.lpfnWndProc = &Form::Procedure;
    windowClass.hInstance = ProgramInstance();
    windowClass.hIcon = ProgramIcon(GetSystemMetrics(SM_CXICON));
    windowClass.hIconSm = ProgramIcon(GetSystemMetrics(SM_CXSMICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class background given as a system colour is the colour's index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = layout_.className;
    RegisterClassExW(&windowClass);
}

void Form::Create(HWND owner) {
    RegisterClassOnce();
    CreateWindowExW(layout_.exStyle, layout_.className, layout_.caption, layout_.style,
                    CW_USEDEFAULT, CW_USEDEFAULT, layout_.clientWidth, layout_.clientHeight, owner,
                    nullptr, ProgramInstance(), this);
    RequireCreated(window_);
    const UINT dpi = DpiOf(window_);
    SetClientSize(dpi);
    for (const ControlRow& control : controls_) {
        HWND child = CreateWindowExW(control.exStyle, control.className, control.text,
                                     WS_CHILD | control.style, 0, 0, 0, 0, window_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)),
                                     ProgramInstance(), nullptr);
        RequireCreated(child);
        // Buttons and check boxes answer readers with their role and state.
        if (_wcsicmp(control.className, WC_BUTTONW) == 0) AnswerScreenReaders(child);
        if (IsPushButton(control)) SetWindowSubclass(child, &DefaultOnlyWhileFocused, 0, 0);
    }
    PlaceControls(dpi);
}

void Form::SetClientSize(UINT dpi) {
    const RECT rect = WindowRectForClient(ScaleForDpi(layout_.clientWidth, dpi),
                                          ScaleForDpi(layout_.clientHeight, dpi), layout_.style,
                                          layout_.exStyle, dpi);
    SetWindowPos(window_, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Runs at creation and at each DPI change. The fonts are dropped first because their cache is
// keyed by style alone: a font made for 96 DPI would otherwise be found again at 144.
void Form::PlaceControls(UINT dpi) {
    ReleaseFonts();
    for (const ControlRow& control : controls_) {
        HWND child = Control(control.id);
        if (!child) continue;
        HFONT font = control.font ? FontFor(*control.font, dpi) : nullptr;
        int width = ScaleForDpi(control.width, dpi);
        // Measured with the new font passed in, since the control is handed it only further down.
        if (control.fitsText && font) width = FittedWidth(child, font, width);
        SetWindowPos(child, nullptr, ScaleForDpi(control.left, dpi), ScaleForDpi(control.top, dpi),
                     width, ScaleForDpi(control.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        if (font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // The first such call comes from inside Create, so an override must cope with a window its
    // derived class has not finished setting up.
    ControlsPlaced(dpi);
}

HFONT Form::FontFor(const FontStyle& style, UINT dpi) {
    // The key is the style's address, so rows that point to one FontStyle share one font, and a
    // style must stay in place as long as the Form.
    HFONT& font = fonts_[&style];
    if (!font) {
        // A negative height asks for the characters' height rather than the
        // cell's; a missing face is replaced by the system's nearest.
        font = CreateFontW(-ScaleForDpi(style.height, dpi), 0, 0, 0, style.weight, style.italic,
                           style.underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, style.pitchAndFamily, style.face);
    }
    return font;
}

int Form::FittedWidth(HWND control, HFONT font, int width) const {
    const std::wstring text = TextOf(control);
    HDC dc = GetDC(control);
    // The measuring font must be selected out again before the DC is released.
    HGDIOBJ old = SelectObject(dc, font);
    RECT needed{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
              DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    // The table's width is the minimum: text that needs 60 pixels in a label of 79 leaves it at
    // 79, text that needs 95 widens it.
    return std::max(width, static_cast<int>(needed.right));
}

void Form::ReleaseFonts() {
    for (auto& [style, font] : fonts_) DeleteObject(font);
    fonts_.clear();
}

void Form::CentreOn(HWND owner) {
    RECT area{};
    // A hidden owner gives no useful place, so the primary monitor's work area, the part the
    // taskbar leaves free, is used instead.
    if (owner && IsWindowVisible(owner)) {
        GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    RECT rect{};
    GetWindowRect(window_, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Half the spare room goes before the window: over an owner from 100 to 700, a window 256 wide
    // starts at 100 + (600 - 256) / 2 = 272. One larger than the area begins outside it.
    SetWindowPos(window_, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Blocks the caller in a nested message loop until EndModal is called or the loop fails or meets
// WM_QUIT. The window is hidden afterwards, not destroyed, so it can be run again.
void Form::RunModal(HWND owner) {
    CentreOn(owner);
    // EnableWindow answers whether the window was disabled already.
    const bool ownerWasEnabled = owner && !EnableWindow(owner, FALSE);
    modal_ = true;
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    bool quit = false;
    WPARAM quitCode = 0;
    MSG message{};
    while (modal_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // Zero is WM_QUIT, -1 a failure; both end the loop, but only WM_QUIT is passed on.
        if (got <= 0) {
            quit = got == 0;
            quitCode = message.wParam;
            break;
        }
        if (DropsKey(message)) continue;
        // IsDialogMessageW handles Tab and the arrow keys and dispatches what it accepts itself,
        // so such a message must not be dispatched a second time.
        if (!IsDialogMessageW(window_, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    modal_ = false;
    // The owner first, so that it takes the activation back; without a
    // window manager Wine leaves no window active, and the keys would go
    // nowhere, unless it is handed over.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    ShowWindow(window_, SW_HIDE);
    if (ownerWasEnabled && GetActiveWindow() != owner) SetActiveWindow(owner);
    // This loop has taken WM_QUIT off the queue; without posting it again the outer loop would go
    // on running.
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

void Form::EndModal() {
    modal_ = false;
    PostMessageW(window_, WM_NULL, 0, 0);  // wakes the modal loop to see it
}

// The width is worked out anew from the table's at the present DPI, so a short text after a long
// one narrows the label again; its height stays.
void Form::SetText(int id, const std::wstring& text) {
    HWND control = Control(id);
    SetWindowTextW(control, text.c_str());
    for (const ControlRow& row : controls_) {
        if (row.id != id || !row.fitsText) continue;
        const UINT dpi = DpiOf(window_);
        RECT rect{};
        GetWindowRect(control, &rect);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        SetWindowPos(control, nullptr, 0, 0,
                     FittedWidth(control, font, ScaleForDpi(row.width, dpi)),
                     rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Overrides should pass on what they do not handle: commands, activation and DPI changes are dealt
// with here.
LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            Command(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_CLOSE:
            // Outside RunModal the close falls through to the default procedure, which destroys
            // the window.
            if (modal_) {
                EndModal();
                return 0;
            }
            break;
        case WM_ACTIVATE:
            // Focus goes back to the control that had it when the window
            // was last left, or at first to the first in the tab order; a
            // window without one takes the keys itself.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(window_, focus)) lastFocus_ = focus;
            } else {
                HWND focus = lastFocus_ ? lastFocus_ : GetNextDlgTabItem(window_, nullptr, FALSE);
                SetFocus(focus ? focus : window_);
            }
            // The default procedure is left out, as it would move the focus to the window itself.
            return 0;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            // The high word of wParam is the new DPI.
            PlaceControls(HIWORD(wParam));
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Form::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message to carry the Form's address. Messages that come earlier, such as
    // WM_GETMINMAXINFO, find no Form and get the default treatment.
    if (message == WM_NCCREATE) {
        auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    // The last message for the window: both links are cut, so that neither side keeps a dead
    // pointer and ~Form does not destroy the window twice.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->window_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return RunHandler(window, [&] { return form->HandleMessage(message, wParam, lParam); });
}

int RunMessageLoop(HWND main) {
    MSG message{};
    // Comparing with 0 ends the loop on a failure of -1 too, which a plain truth test would take
    // for a message.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (main && IsDialogMessageW(main, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace win32ui
