// The system's dialogs the main window asks through, modal to `owner`.
#pragma once

#include "behaviour/FrontEnd.h"

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace win32ui {

// The file-open dialog; the chosen name need not exist. Nothing on a cancel.
std::optional<std::filesystem::path> ChooseDataFile(HWND owner,
                                                    const behaviour::OpenFileRequest& request);

// The folder browser (the common item dialog, which handles long paths),
// opening at `start`. Nothing on a cancel.
std::optional<std::filesystem::path> ChooseFolder(HWND owner, const std::string& title,
                                                  const std::filesystem::path& start);

// The error box: the application's title, the error icon, one OK; every
// window of the program waits for it.
void ShowError(HWND owner, const std::string& text);

// The notice box: the application's title, the information icon, one OK;
// modal to `owner`.
void ShowNotice(HWND owner, const std::string& text);

}  // namespace win32ui
