// What every window of the Win32 front end shares: a table of controls laid
// out at the window's DPI (the tables hold pixels at 96 DPI), fonts by pixel
// height, the program's icon, centring, and running as a modal window.
#pragma once

#include <windows.h>

#include <map>
#include <span>
#include <string>

namespace win32ui {

struct FontStyle {
    const wchar_t* face;
    int height;  // of the characters, in pixels at 96 DPI
    int weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    // What a replacement must be like when the face is missing.
    BYTE pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
};

// The windows' own font.
inline constexpr FontStyle kWindowFont{L"MS Sans Serif", 11};

struct ControlRow {
    int id;
    const wchar_t* className;
    const wchar_t* text;
    int left, top, width, height;  // in the client area, pixels at 96 DPI
    DWORD style;                   // besides WS_CHILD
    DWORD exStyle;
    const FontStyle* font;
    // Widened to its text where the font in use needs more room than the
    // table gives (a label that sizes itself to its caption).
    bool fitsText = false;
};

struct WindowLayout {
    const wchar_t* className;
    const wchar_t* caption;
    int clientWidth, clientHeight;  // pixels at 96 DPI
    DWORD style;
    DWORD exStyle;
};

int ScaleForDpi(int pixels, UINT dpi);
UINT DpiOf(HWND window);
// The program's icon at `size` pixels square; lives for the whole run.
HICON ProgramIcon(int size);
// The caption or text of a window or control.
std::wstring TextOf(HWND window);

class Form {
public:
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    HWND Handle() const { return window_; }
    HWND Control(int id) const { return GetDlgItem(window_, id); }

protected:
    Form(const WindowLayout& window, std::span<const ControlRow> controls);

    // Creates the window hidden, owned by `owner`, with every control of
    // its table; the order of the table is the tab order. Throws
    // a Failure (WindowNotCreated) when the system creates neither (no
    // desktop to create them on, or its resources exhausted).
    void Create(HWND owner);
    // Moves the window to the centre of `owner`, or of the screen.
    void CentreOn(HWND owner);
    // Shows the window centred on `owner` and returns once EndModal is
    // called; until then `owner` takes no input.
    void RunModal(HWND owner);
    void EndModal();
    // Sets a control's text; a label that fits its text is widened for it.
    void SetText(int id, const std::wstring& text);

    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void Command(int /*id*/, int /*code*/) {}
    // Whether a key message is kept from the window while it runs modally.
    virtual bool DropsKey(const MSG& /*message*/) const { return false; }
    // After the controls were placed and given their fonts at `dpi`.
    virtual void ControlsPlaced(UINT /*dpi*/) {}

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RegisterClassOnce() const;
    void SetClientSize(UINT dpi);
    void PlaceControls(UINT dpi);
    HFONT FontFor(const FontStyle& style, UINT dpi);
    int FittedWidth(HWND control, HFONT font, int width) const;
    void ReleaseFonts();

    const WindowLayout& layout_;
    std::span<const ControlRow> controls_;
    HWND window_ = nullptr;
    HWND lastFocus_ = nullptr;
    bool modal_ = false;
    std::map<const FontStyle*, HFONT> fonts_;
};

// Runs the thread's messages until WM_QUIT, with keyboard navigation among
// the controls of `main`; returns the WM_QUIT code.
int RunMessageLoop(HWND main);

}  // namespace win32ui
