/*
 * Lays out the About window as a table of controls and closes it on a click or Escape. Create must
 * come before ShowModal, which needs the owner stored there. Clicks arrive by two routes,
 * HandleMessage for the bare window and Command for the controls, and both end in EndModal.
 */
#include "win32ui/About.h"

#include "tullor/Version.h"
#include "win32ui/Text.h"

#include <array>

namespace win32ui {
namespace {

constexpr WindowLayout kWindow{
    L"TTullorForm3",    L"About Tullor Names", 263, 110, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
    WS_EX_DLGMODALFRAME};

constexpr FontStyle kTitleFont{L"Arial", 19, FW_BOLD, true};
constexpr FontStyle kTextFont{L"Arial", 11, FW_BOLD};

// SS_NOTIFY: every control reports its clicks, which close the window.
constexpr DWORD kLabel = WS_VISIBLE | SS_NOTIFY | SS_NOPREFIX;

constexpr std::array<ControlRow, 5> kControls{{
    {TForm3::kImage1, L"STATIC", nullptr, 16, 8, 32, 32,
     WS_VISIBLE | SS_NOTIFY | SS_ICON | SS_REALSIZECONTROL, 0, nullptr},
    {TForm3::kLabel1, L"STATIC", L"Tullor Names Utility", 64, 8, 169, 23, kLabel, 0, &kTitleFont,
     true},
    {TForm3::kLabel2, L"STATIC", L"Version", 112, 32, 71, 14, kLabel, 0, &kTextFont, true},
    {TForm3::kLabel3, L"STATIC", L"Build:  January 9, 2001", 88, 48, 118, 14, kLabel, 0, &kTextFont,
     true},
    {TForm3::kLabel4, L"STATIC", L"Written for Tullor data folders.\nFree to use and to share.", 47,
     72, 170, 28, kLabel | SS_CENTER, 0, &kTextFont},
}};

}  // namespace

TForm3::TForm3() : Form(kWindow, kControls) {}

void TForm3::Create(HWND mainWindow) {
    mainWindow_ = mainWindow;
    Form::Create(mainWindow);
    // Replaces the table's bare "Version", after Form::Create so that the label exists.
    SetText(kLabel2, L"Version " + Widen(tullor::kShownVersion));
}

void TForm3::ShowModal() {
    RunModal(mainWindow_);
}

// Fetches the icon at the size that 32 units take at this dpi, so it is loaded for that size
// rather than stretched.
void TForm3::ControlsPlaced(UINT dpi) {
    SendMessageW(Control(kImage1), STM_SETICON,
                 reinterpret_cast<WPARAM>(ProgramIcon(ScaleForDpi(32, dpi))), 0);
}

LRESULT TForm3::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONUP) {
        EndModal();
        return 0;
    }
    return Form::HandleMessage(message, wParam, lParam);
}

void TForm3::Command(int id, int code) {
    // The range test relies on the Id values running without a gap from kImage1 (301) to kLabel4
    // (305); a new clickable control needs an id between them.
    const bool clicked = id >= kImage1 && id <= kLabel4 && code == STN_CLICKED;
    if (clicked || id == IDCANCEL) EndModal();  // IDCANCEL: Escape
}

}  // namespace win32ui
