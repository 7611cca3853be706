// Memo1, the text view: an editable multi-line edit showing a data file's
// lines decoded for the screen, and in its place, for files too large for
// the edit control to stay quick, a read-only view that decodes only the
// rows and columns on screen, with a caret the keys move. Both draw control
// bytes as the marks of ControlMarks.h. The bytes that are written never come from
// here; they come from the working list.
//
// Changes are applied by Flush(), which the main window calls when its
// behaviour presents the view (see behaviour::MainView::Present).
#pragma once

#include "behaviour/LargeView.h"
#include "correction/Lines.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace win32ui {

// The window class of the large view; registered by RegisterLargeTextView.
inline constexpr wchar_t kLargeTextViewClass[] = L"TullorLargeTextView";
void RegisterLargeTextView();

// Beyond these the edit control turns slow. Under Wine, filling it takes
// about half a second a megabyte, growing with the file, and each line that
// holds text costs it about 10 us more: 100 000 lines of 8 bytes took 1.4 s,
// 16 384 lines in 1 MiB 0.5 s, as long as the megabyte of 80-byte lines.
inline constexpr behaviour::EditableViewLimits kEditableViewLimits{std::uint64_t{1} << 20, 16'384,
                                                                   std::size_t{16} << 10};

class DataTextView final {
public:
    DataTextView() = default;
    DataTextView(const DataTextView&) = delete;
    DataTextView& operator=(const DataTextView&) = delete;

    // The two controls, created by the window: a multi-line edit and a
    // window of kLargeTextViewClass at the same place.
    void Attach(HWND memo, HWND large);

    // Shows exactly these lines at the next Flush(); null or none clears the
    // view. The lines are shared, never copied.
    void Show(std::shared_ptr<const correction::Lines> lines);
    void Flush();

private:
    HWND memo_ = nullptr;
    HWND large_ = nullptr;
    std::optional<std::shared_ptr<const correction::Lines>> pending_;
};

}  // namespace win32ui
