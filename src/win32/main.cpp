// The Windows program: the three windows on the toolkit-free behaviour,
// then the message loop until the main window closes.
#include "behaviour/ErrorGuard.h"
#include "win32/Dialogs.h"
#include "win32/Home.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <filesystem>

namespace {

// A folder or a data file given to the program (Explorer's "Open with", a
// file dropped on the program's icon): its one argument.
std::filesystem::path StartPath() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) return {};
    std::filesystem::path start =
        count == 2 ? std::filesystem::path(arguments[1]) : std::filesystem::path();
    LocalFree(arguments);
    return start;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // The folder browser is a COM object of the shell.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    behaviour::RunGuarded(
        [show] {
            win32::TForm1 form1;
            form1.Create(StartPath());
            form1.Show(show);
            win32::RunMessageLoop(form1.Handle());
        },
        [](const std::string& text) { win32::ShowError(nullptr, text); });
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;  // however the run ended
}
