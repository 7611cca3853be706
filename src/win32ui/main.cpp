// The Windows program: the three windows on the toolkit-free behaviour,
// then the message loop until the main window closes.
#include "behaviour/ErrorGuard.h"
#include "behaviour/FrontEnd.h"
#include "win32ui/Dialogs.h"
#include "win32ui/Home.h"
#include "win32ui/Text.h"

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

// With no console to print to, the usage is shown in a box.
bool AsksForUsage(const std::filesystem::path& start) {
    return start == L"--help" || start == L"-h" || start == L"/?";
}

void ShowUsage() {
    MessageBoxW(nullptr,
                L"Usage: tullor-names.exe [FILE | FOLDER]\n\n"
                L"Opens the window on FILE as \"Open\" would open it, or on FOLDER as its "
                L"data folder.\n\n"
                L"To correct files from a console: tullor-names-cli fix PATH...\n"
                L"(\"tullor-names-cli --help\" tells more).",
                win32ui::Widen(behaviour::kApplicationTitle).c_str(),
                MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    const std::filesystem::path start = StartPath();
    if (AsksForUsage(start)) {
        ShowUsage();
        return 0;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // The folder browser is a COM object of the shell.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const bool ran = behaviour::RunGuarded(
        [show, &start] {
            win32ui::TForm1 form1;
            form1.Create(start);
            form1.Show(show);
            win32ui::RunMessageLoop(form1.Handle());
        },
        [](const std::string& text) { win32ui::ShowError(nullptr, text); });
    if (SUCCEEDED(com)) CoUninitialize();
    return ran ? 0 : 1;
}
