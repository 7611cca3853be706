/*
 * Shows a modal progress window from inside the caller's own work: each Update opens the window if
 * needed, writes the report into its controls and drains the message queue. Cancel, Escape, the
 * close box and a quit message set one flag during that drain, which Update returns inverted. End
 * must follow the last Update, since the main window stays disabled until then.
 */
#include "win32ui/Progress.h"

#include "behaviour/FrontEnd.h"
#include "win32ui/Text.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <string>

namespace win32ui {
namespace {

constexpr WindowLayout kWindow{
    L"TTullorProgress", L"Tullor Names Utility", 360, 97, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
    WS_EX_DLGMODALFRAME};

constexpr DWORD kText = WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS;

constexpr std::array<ControlRow, 4> kControls{{
    {TProgress::kCancel, WC_BUTTONW, L"Cancel", 273, 64, 75, 25,
     WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, &kWindowFont},
    {TProgress::kLabel, WC_STATICW, L"", 12, 12, 336, 13, kText, 0, &kWindowFont},
    {TProgress::kBar, PROGRESS_CLASSW, nullptr, 12, 32, 336, 17, WS_VISIBLE, 0, nullptr},
    {TProgress::kCount, WC_STATICW, L"", 12, 58, 240, 13, kText, 0, &kWindowFont},
}};

// A progress bar counts in int.
int Clamped(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

}  // namespace

TProgress::TProgress() : Form(kWindow, kControls) {}

void TProgress::Create(HWND mainWindow) {
    mainWindow_ = mainWindow;
    Form::Create(mainWindow);
}

bool TProgress::Update(const behaviour::ProgressReport& report) {
    if (!open_) Open();
    SetText(kLabel, Widen(report.label));
    SetText(kCount, Widen(report.count));
    // Range before position, as the bar clips a position to its current range: with 2 of 3 done it
    // stands at two thirds.
    SendMessageW(Control(kBar), PBM_SETRANGE32, 0, Clamped(report.total));
    SendMessageW(Control(kBar), PBM_SETPOS, static_cast<WPARAM>(Clamped(report.done)), 0);
    PumpMessages();
    return !cancelled_;
}

void TProgress::Open() {
    open_ = true;
    // Cleared only on opening, so a cancel holds until End and the next Update.
    cancelled_ = false;
    CentreOn(mainWindow_);
    EnableWindow(mainWindow_, FALSE);
    ShowWindow(Handle(), SW_SHOW);
}

void TProgress::End() {
    if (!open_) return;
    open_ = false;
    // The main window first, so that it takes the activation back.
    EnableWindow(mainWindow_, TRUE);
    ShowWindow(Handle(), SW_HIDE);
}

void TProgress::PumpMessages() {
    MSG message{};
    // The null window filter takes messages for the thread's other windows too, so the main window
    // repaints.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Ending the program cancels the batch; the main loop ends it.
            PostQuitMessage(static_cast<int>(message.wParam));
            cancelled_ = true;
            // Looping on would fetch the reposted quit again, without end.
            return;
        }
        if (!IsDialogMessageW(Handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

LRESULT TProgress::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {  // the close box cancels, as Cancel does
        cancelled_ = true;
        // Default handling of WM_CLOSE would destroy the window, which End only hides for reuse.
        return 0;
    }
    return Form::HandleMessage(message, wParam, lParam);
}

void TProgress::Command(int id, int code) {
    // Escape reaches here as IDCANCEL.
    if ((id == kCancel && code == BN_CLICKED) || id == IDCANCEL) cancelled_ = true;
}

}  // namespace win32ui
