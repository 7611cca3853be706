// The program's three windows, created in start-up order: the main window
// first, then the duplicate dialog and the About window, which it uses.
#pragma once

#include "ui/About.h"
#include "ui/Duplicate.h"
#include "ui/Home.h"

namespace ui {

struct Windows {
    explicit Windows(platform::Dialogs& dialogs) : Form1(dialogs), Form2(&Form1), Form3(&Form1) {
        Form1.UseWindows(Form2, Form3);
    }

    TForm1 Form1;
    TForm2 Form2;
    TForm3 Form3;
};

}  // namespace ui
