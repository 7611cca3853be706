#include "win32ui/Dialogs.h"

#include "correction/Failure.h"
#include "win32ui/Guarded.h"
#include "win32ui/Text.h"

#include <commdlg.h>
#include <shobjidl.h>

#include <vector>

namespace win32ui {
namespace {

// Room for the longest path the system takes.
constexpr std::size_t kPathRoom = 32768;

template <typename Interface>
struct Released {
    Interface* pointer = nullptr;
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released() {
        if (pointer) pointer->Release();
    }
    Interface* operator->() const { return pointer; }
};

[[noreturn]] void Fail(correction::FailureKind kind, long code) {
    correction::Failure failure(kind);
    failure.code = static_cast<correction::SystemCode>(code);
    throw failure;
}

}  // namespace

std::optional<std::filesystem::path> ChooseDataFile(HWND owner,
                                                    const behaviour::OpenFileRequest& request) {
    // Pairs of description and pattern, ended by an empty pair.
    const std::wstring filter = Widen(request.filterName) + L'\0' + Widen(request.pattern) + L'\0';
    const std::wstring suffix = Widen(request.defaultSuffix);
    std::vector<wchar_t> file(kPathRoom, L'\0');
    std::wstring folder;
    std::error_code error;
    if (std::filesystem::is_directory(request.start, error)) {
        folder = request.start.native();
    } else {
        // The name chosen last time, offered again.
        request.start.native().copy(file.data(), file.size() - 1);
    }

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = suffix.c_str();
    // No check that the file or its folder exists: a typed missing name is
    // accepted, and loading it then says what is wrong.
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) {
        const DWORD code = CommDlgExtendedError();
        if (code == 0) return std::nullopt;
        Fail(correction::FailureKind::FileDialogNotShown, static_cast<long>(code));
    }
    return std::filesystem::path(file.data());
}

// The common item dialog stands in for SHBrowseForFolder: it takes long
// paths and gives a wide name, never one through the ANSI code page.
std::optional<std::filesystem::path> ChooseFolder(HWND owner, const std::string& title,
                                                  const std::filesystem::path& start) {
    Released<IFileOpenDialog> dialog;
    HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&dialog.pointer));
    if (FAILED(result)) Fail(correction::FailureKind::FolderBrowserNotShown, result);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    dialog->SetTitle(Widen(title).c_str());
    Released<IShellItem> startItem;
    if (!start.empty() && SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr,
                                                                IID_PPV_ARGS(&startItem.pointer))))
        dialog->SetFolder(startItem.pointer);

    result = dialog->Show(owner);
    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::nullopt;
    if (FAILED(result)) Fail(correction::FailureKind::FolderBrowserNotShown, result);
    Released<IShellItem> chosen;
    result = dialog->GetResult(&chosen.pointer);
    if (FAILED(result)) Fail(correction::FailureKind::ChosenFolderUnreadable, result);
    PWSTR path = nullptr;
    // An item without a file-system path gives an empty folder.
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) return std::filesystem::path();
    std::filesystem::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

void ShowError(HWND owner, const std::string& text) {
    MessageBoxW(owner, Widen(text).c_str(), Widen(behaviour::kApplicationTitle).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void ShowNotice(HWND owner, const std::string& text) {
    MessageBoxW(owner, Widen(text).c_str(), Widen(behaviour::kApplicationTitle).c_str(),
                MB_OK | MB_ICONINFORMATION);
}

void ReportHandlerError(HWND window, const std::string& text) {
    static bool reporting = false;
    if (reporting) return;
    reporting = true;
    ShowError(window ? GetAncestor(window, GA_ROOT) : nullptr, text);
    reporting = false;
}

}  // namespace win32ui
