// The program's three windows as designed, in pixels at 96 DPI: each
// control's place, size and caption. Both front ends are checked against
// this one table, row by row in its order: the Win32 windows
// (tests/win32ui) and the Qt windows built from resources/*.ui (tests/ui).
#pragma once

#include <span>

namespace testing_support::layout {

struct Control {
    const char* name;  // as the .ui and the Win32 control table call it
    int left, top, width, height;
    const char* caption;        // UTF-8; nullptr where it is not fixed
    bool widensToText = false;  // a label that sizes itself to its caption
};

struct Window {
    const char* caption;
    int clientWidth, clientHeight;
    std::span<const Control> controls;
};

inline constexpr Control kHomeControls[] = {
    {"CheckBox1", 8, 8, 121, 17, "Prompt on Duplicate"},
    {"CheckBox2", 128, 8, 81, 17, "Auto Encrypt"},
    {"CheckBox3", 216, 8, 65, 17, "Auto Fix"},
    {"Button3", 8, 32, 75, 25, "Open"},
    {"Button1", 108, 32, 75, 25, "Go!"},
    {"Button4", 208, 32, 75, 25, "About"},
    {"Memo1", 8, 72, 273, 329, ""},
    {"Bevel1", 296, 16, 249, 385, nullptr},
    {"Label1", 304, 11, 107, 13, "Select .DAT files to Fix", true},
    {"Label2", 304, 32, 42, 13, "Directory", true},
    {"Button2", 360, 30, 75, 17, "Change Dir"},
    {"Button5", 448, 30, 75, 17, "Fix Selected"},
    {"Label3", 304, 48, 225, 41, nullptr},  // the data folder, word-wrapped
    {"CheckListBox1", 304, 96, 233, 297, nullptr},
};
inline constexpr Window kHome{"Tullor Names Utility", 552, 406, kHomeControls};

inline constexpr Control kDuplicateControls[] = {
    {"Label3", 8, 8, 68, 13, "Current Name:", true},
    {"Label4", 88, 8, 153, 13, ""},
    {"Label1", 28, 31, 79, 13, "Duplicate Char:  ", true},
    {"Label2", 132, 31, 22, 13, "New", true},
    {"Edit1", 164, 27, 33, 21, nullptr},
    {"Button2", 204, 26, 23, 22, "Go"},
};
inline constexpr Window kDuplicate{"Select Duplicate Correction", 256, 58, kDuplicateControls};

inline constexpr Control kAboutControls[] = {
    {"Image1", 16, 8, 32, 32, nullptr},
    {"Label1", 64, 8, 169, 23, "Tullor Names Utility", true},
    {"Label2", 112, 32, 71, 14, "Version 1.0.0", true},
    {"Label3", 88, 48, 118, 14, "Build:  January 9, 2001", true},
    {"Label4", 47, 72, 170, 28, nullptr},
};
inline constexpr Window kAbout{"About Tullor Names", 263, 110, kAboutControls};

// The progress of a long "Fix Selected": on Windows a window of the
// program's, its texts here; Qt shows the toolkit's own progress dialog.
inline constexpr Control kProgressControls[] = {
    {"Label", 12, 12, 336, 13, nullptr},
    {"Count", 12, 58, 240, 13, nullptr},
    {"Cancel", 273, 64, 75, 25, "Cancel"},
};
inline constexpr Window kProgress{"Tullor Names Utility", 360, 97, kProgressControls};

}  // namespace testing_support::layout
