#include "win32ui/Duplicate.h"

#include "correction/Encoding.h"
#include "win32ui/Text.h"

#include <commctrl.h>

#include <array>
#include <optional>

namespace win32ui {
namespace {

constexpr WindowLayout kWindow{L"TTullorForm2",
                               L"Select Duplicate Correction",
                               256,
                               58,
                               WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                               WS_EX_DLGMODALFRAME};

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;

// The labels first: screen readers name the reply by the label just before
// it, "New". Then in tab order the reply and "Go".
constexpr std::array<ControlRow, 6> kControls{{
    {TForm2::kLabel3, L"STATIC", L"Current Name:", 8, 8, 68, 13, kLabel, 0, &kWindowFont, true},
    {TForm2::kLabel4, L"STATIC", L"", 88, 8, 153, 13, kLabel, 0, &kWindowFont},
    {TForm2::kLabel1, L"STATIC", L"Duplicate Char:  ", 28, 31, 79, 13, kLabel, 0, &kWindowFont,
     true},
    {TForm2::kLabel2, L"STATIC", L"New", 132, 31, 22, 13, kLabel, 0, &kWindowFont, true},
    {TForm2::kEdit1, L"EDIT", L"", 164, 27, 33, 21, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
     WS_EX_CLIENTEDGE, &kWindowFont},
    {TForm2::kButton2, L"BUTTON", L"Go", 204, 26, 23, 22, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
     0, &kWindowFont},
}};

std::optional<char> ReplyByte(wchar_t c) {
    return correction::ReplyByteOf(static_cast<char16_t>(c));
}

// Lets through only characters that may be a reply's byte, so that the
// reply can always be written back.
LRESULT CALLBACK ReplyCharsOnly(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR) {
    if (message == WM_CHAR && wParam >= L' ' && !ReplyByte(static_cast<wchar_t>(wParam))) {
        MessageBeep(MB_OK);
        return 0;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

TForm2::TForm2() : Form(kWindow, kControls) {}

void TForm2::Create(HWND mainWindow) {
    mainWindow_ = mainWindow;
    Form::Create(mainWindow);
    SendMessageW(Control(kEdit1), EM_SETLIMITTEXT, 1, 0);
    SetWindowSubclass(Control(kEdit1), &ReplyCharsOnly, 0, 0);
}

std::string TForm2::Resolve(const std::string& name, char initial) {
    const std::wstring duplicate = DecodeData(std::string_view(&initial, 1));
    SetText(kLabel1, L"Duplicate Char: " + duplicate);
    SetWindowTextW(Control(kEdit1), duplicate.c_str());
    SendMessageW(Control(kEdit1), EM_SETSEL, 0, -1);
    SetWindowTextW(Control(kLabel4), DecodeData(name).c_str());
    RunModal(mainWindow_);

    // Typing lets in only characters a reply may be; a pasted one may not,
    // which the behaviour refuses.
    return correction::Utf8FromUtf16(TextOf(Control(kEdit1)), correction::UnpairedSurrogate::Kept);
}

void TForm2::Command(int id, int code) {
    if (id == kButton2 && code == BN_CLICKED) EndModal();
}

bool TForm2::DropsKey(const MSG& message) const {
    // On a focused "Go" Enter presses it, as on any focused button.
    if (message.hwnd == Control(kButton2)) return false;
    const bool key = message.message == WM_KEYDOWN || message.message == WM_CHAR;
    return key && (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE);
}

}  // namespace win32ui
