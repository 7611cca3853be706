// TForm3, the About window: the program's name, version and build date. A
// click anywhere on it closes it, and so do Escape and its close box.
#pragma once

#include "win32ui/Form.h"

namespace win32ui {

class TForm3 final : public Form {
public:
    enum Id { kImage1 = 301, kLabel1, kLabel2, kLabel3, kLabel4 };

    TForm3();
    // Created hidden, owned by the main window.
    void Create(HWND mainWindow);
    // Shows it centred on the main window until it is clicked or closed.
    void ShowModal();

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Command(int id, int code) override;
    void ControlsPlaced(UINT dpi) override;

    HWND mainWindow_ = nullptr;
};

}  // namespace win32ui
