// The progress of a long "Fix Selected": which file is fixed, how many of
// how many are done, and Cancel. Modal to the main window, which keeps
// repainting meanwhile but takes no input.
#pragma once

#include "behaviour/FrontEnd.h"
#include "win32ui/Form.h"

#include <cstddef>
#include <filesystem>

namespace win32ui {

class TProgress final : public Form {
public:
    enum Id { kLabel = 401, kBar, kCount, kCancel };

    TProgress();
    // Created hidden, owned by the main window.
    void Create(HWND mainWindow);

    // Shows the window (the first call opens it), lets both windows paint
    // and takes a press of Cancel; returns false once Cancel was pressed.
    bool Update(const behaviour::ProgressReport& report);
    // Closes it and gives the main window its input back.
    void End();

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Command(int id, int code) override;
    void Open();
    void PumpMessages();

    HWND mainWindow_ = nullptr;
    bool open_ = false;
    bool cancelled_ = false;
};

}  // namespace win32ui
