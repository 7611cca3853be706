// Names for screen readers (Microsoft Active Accessibility) where the system
// finds none: a control without a caption or a label just before it (the
// file list, Memo1) answers WM_GETOBJECT with the system's own accessible
// object for it, under the name given here.
#pragma once

#include <windows.h>

#include <guiddef.h>

#include <string>

namespace win32ui {

// IAccessible's interface id, spelled out: MinGW's import of it resolves
// to a thunk, not to the id.
inline constexpr GUID kIidAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// From now on `control` is read by the name `name`; its role, state, value
// and children stay the system's.
void SetAccessibleName(HWND control, std::wstring name);

}  // namespace win32ui
