// What screen readers (Microsoft Active Accessibility) read of the controls.
// The system's own accessible object of a control knows its name, but not
// always its role and state: under Wine buttons, check boxes and the list
// view all answer as a "client" window, the list with one empty child, and
// the large view is a window class of ours that nothing stands behind. So a
// control answers WM_GETOBJECT with an object of ours in front of the
// system's, which answers the rest.
#pragma once

#include <windows.h>

#include <guiddef.h>

#include <string>

namespace win32ui {

// IAccessible's interface id, spelled out: MinGW's import of it resolves
// to a thunk, not to the id.
inline constexpr GUID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// From now on `control` is read through an object of ours, by `name` when
// it is not empty (a control with no caption or label just before it) and
// by the system's name otherwise. Push buttons and check boxes answer with
// their role and state (focused, pressed, checked, default); a list view
// with check boxes with its entries, each with its name, place and state
// (ticked, selected, focused); the large view as read-only text whose value
// is the text it shows (its window text). Other controls keep the system's
// role, state, value and children. Call it once for a control.
void AnswerScreenReaders(HWND control, std::wstring name = {});

}  // namespace win32ui
