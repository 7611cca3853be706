// The Windows program: the three windows on the toolkit-free behaviour,
// then the message loop until the main window closes.
#include "behaviour/ErrorGuard.h"
#include "win32/Dialogs.h"
#include "win32/Home.h"

#include <commctrl.h>
#include <objbase.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // The folder browser is a COM object of the shell.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    behaviour::RunGuarded(
        [show] {
            win32::TForm1 form1;
            form1.Create();
            form1.Show(show);
            win32::RunMessageLoop(form1.Handle());
        },
        [](const std::string& text) { win32::ShowError(nullptr, text); });
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;  // however the run ended
}
