// TForm2, the duplicate correction dialog: asks which character both equal
// initials of a name should become. Modal over the main window; only "Go"
// and the close box close it, never Enter or Escape in the reply.
#pragma once

#include "win32ui/Form.h"

#include <string>

namespace win32ui {

class TForm2 final : public Form {
public:
    enum Id { kLabel3 = 201, kLabel4, kLabel1, kLabel2, kEdit1, kButton2 };

    TForm2();
    // Created hidden, owned by the main window.
    void Create(HWND mainWindow);

    // Shows `name` and `initial` and returns what the field holds when it
    // closes, as UTF-8.
    std::string Resolve(const std::string& name, char initial);

private:
    void Command(int id, int code) override;
    bool DropsKey(const MSG& message) const override;

    HWND mainWindow_ = nullptr;
};

}  // namespace win32ui
