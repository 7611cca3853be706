// The windows as built, read back through the Win32 API: class, place,
// size, caption, font, style bits and tab order of every control, against
// the layout as designed (96 DPI pixels), and the same layout scaled when
// the window moves to another DPI.
#include "behaviour/MainWindow.h"
#include "correction/Encoding.h"
#include "win32ui/About.h"
#include "win32ui/Accessible.h"
#include "win32ui/Duplicate.h"
#include "win32ui/Form.h"
#include "win32ui/Home.h"
#include "win32ui/Progress.h"
#include "win32ui/Text.h"
#include "win32ui/TextView.h"

#include "Layout.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace layout = testing_support::layout;
using win32ui::TextOf;
using win32ui::TForm1;
using win32ui::TForm2;
using win32ui::TForm3;

// A window's text in a failure's message.
std::string Utf8(std::wstring_view text) {
    // A window's text may hold half of a surrogate pair, which has no UTF-8 form; the Replaced
    // policy keeps such text printable in a failure's message.
    return correction::Utf8FromUtf16(text, correction::UnpairedSurrogate::Replaced);
}

// A font as the tables describe it, with the height as a positive number of pixels at 96 DPI.
// ExpectControl scales it and turns it negative before comparing, so kArialTitle's 19 becomes -19
// at 96 DPI and -29 at 144.
struct Font {
    const wchar_t* face;
    int height;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
constexpr Font kSans{L"MS Sans Serif", 11};
constexpr Font kSansUnderlined{L"MS Sans Serif", 11, false, false, true};
constexpr Font kCourier{L"Courier New", 11};
constexpr Font kArialTitle{L"Arial", 19, true, true};
constexpr Font kArialBold{L"Arial", 11, true};

// What the Win32 side adds to each row of the shared layout table, in its
// order: the control's id, class, font and styles.
struct Expected {
    // Repeats the name in the shared row at the same index, so a row added or moved in one table
    // alone fails on the name instead of being compared with another control's numbers.
    const char* name;
    int id;
    const wchar_t* className;
    // Null where the control shows no text, as for an icon or a frame; the font checks are then
    // skipped.
    const Font* font;
    // Every bit in styleSet must be on and every bit in styleClear off. A bit named in neither is
    // not checked, so a style that matters has to be listed on one side.
    DWORD styleSet;
    DWORD styleClear = 0;
};

// Serves both as the style expected of a control that takes the focus and as the filter in
// TabOrder, so both bits have to stay in it.
constexpr DWORD kTab = WS_TABSTOP | WS_VISIBLE;
// ES_AUTOHSCROLL with a horizontal bar keeps long lines from wrapping, and ES_WANTRETURN lets
// Enter start a new line where a dialog's keyboard handling would otherwise take the key.
constexpr DWORD kMemoStyle =
    kTab | ES_MULTILINE | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;

// The rows follow layout::kHome.controls, not the order in which Tab visits the controls. Push
// buttons list BS_DEFPUSHBUTTON as clear, since that bit is what tells a default button from a
// plain one, and labels list WS_TABSTOP so that Tab passes them by.
const Expected kMainControls[] = {
    {"CheckBox1", TForm1::kCheckBox1, L"Button", &kSans, kTab | BS_AUTOCHECKBOX},
    {"CheckBox2", TForm1::kCheckBox2, L"Button", &kSans, kTab | BS_AUTOCHECKBOX},
    {"CheckBox3", TForm1::kCheckBox3, L"Button", &kSans, kTab | BS_AUTOCHECKBOX},
    {"Button3", TForm1::kButton3, L"Button", &kSans, kTab, BS_DEFPUSHBUTTON},
    {"Button1", TForm1::kButton1, L"Button", &kSans, kTab, BS_DEFPUSHBUTTON},
    {"Button4", TForm1::kButton4, L"Button", &kSans, kTab, BS_DEFPUSHBUTTON},
    {"Memo1", TForm1::kMemo1, L"Edit", &kCourier, kMemoStyle, ES_READONLY},
    {"Bevel1", TForm1::kBevel1, L"Static", nullptr, WS_VISIBLE | SS_ETCHEDFRAME, WS_TABSTOP},
    {"Label1", TForm1::kLabel1, L"Static", &kSans, WS_VISIBLE | SS_NOPREFIX, WS_TABSTOP},
    {"Label2", TForm1::kLabel2, L"Static", &kSansUnderlined, WS_VISIBLE, WS_TABSTOP},
    {"Button2", TForm1::kButton2, L"Button", &kSans, kTab, BS_DEFPUSHBUTTON},
    {"Button5", TForm1::kButton5, L"Button", &kSans, kTab, BS_DEFPUSHBUTTON},
    // Word-wrapped: a plain left-aligned static wraps its text.
    {"Label3", TForm1::kLabel3, L"Static", &kSans, WS_VISIBLE | SS_NOPREFIX,
     WS_TABSTOP | SS_LEFTNOWORDWRAP},
    {"CheckListBox1", TForm1::kCheckListBox1, L"SysListView32", &kSans, kTab},
};

// Edit1 must be neither multi-line nor read-only, since it takes the typed answer. SS_NOPREFIX on
// a label makes an ampersand show as itself instead of underlining the next letter.
const Expected kDuplicateControls[] = {
    {"Label3", TForm2::kLabel3, L"Static", &kSans, WS_VISIBLE, WS_TABSTOP},
    {"Label4", TForm2::kLabel4, L"Static", &kSans, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX,
     WS_TABSTOP},
    {"Label1", TForm2::kLabel1, L"Static", &kSans, WS_VISIBLE | SS_NOPREFIX, WS_TABSTOP},
    {"Label2", TForm2::kLabel2, L"Static", &kSans, WS_VISIBLE, WS_TABSTOP},
    {"Edit1", TForm2::kEdit1, L"Edit", &kSans, kTab, ES_MULTILINE | ES_READONLY},
    {"Button2", TForm2::kButton2, L"Button", &kSans, kTab, BS_DEFPUSHBUTTON},
};

// With SS_NOTIFY a static control reports clicks to its parent; without it the mouse goes through
// to the window beneath.
constexpr DWORD kClicks = WS_VISIBLE | SS_NOTIFY;
// Image1 names no style that must be clear. That it is no tab stop follows from the empty tab
// order which DialogsAreLaidOutAsDesigned expects of this window.
const Expected kAboutControls[] = {
    {"Image1", TForm3::kImage1, L"Static", nullptr, kClicks | SS_ICON},
    {"Label1", TForm3::kLabel1, L"Static", &kArialTitle, kClicks, WS_TABSTOP},
    {"Label2", TForm3::kLabel2, L"Static", &kArialBold, kClicks, WS_TABSTOP},
    {"Label3", TForm3::kLabel3, L"Static", &kArialBold, kClicks, WS_TABSTOP},
    {"Label4", TForm3::kLabel4, L"Static", &kArialBold, kClicks | SS_CENTER, WS_TABSTOP},
};

// The bar has no row here, and so none in layout::kProgress either, because ExpectControls wants
// both tables equally long. The progress test looks the bar up by its own id.
const Expected kProgressTexts[] = {
    {"Label", win32ui::TProgress::kLabel, L"Static", &kSans, WS_VISIBLE},
    {"Count", win32ui::TProgress::kCount, L"Static", &kSans, WS_VISIBLE},
    {"Cancel", win32ui::TProgress::kCancel, L"Button", &kSans, kTab},
};

// Gives the name as it was registered, and the comparisons with it are case-sensitive. A name of
// more than 63 characters would come back cut, and a failed call leaves the result empty.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// GetWindowRect answers in screen coordinates; mapping the two corners from the screen (null) to
// the parent gives the client coordinates in which the layout is written.
RECT RectInParent(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A client rectangle starts at 0, 0, so its right and bottom edges are the width and height.
SIZE ClientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

// Reads the window's own bits. A control in a hidden dialog therefore still counts as WS_VISIBLE,
// where IsWindowVisible would say no because its parent is hidden.
DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

// The controls a Tab press visits, in order: visible tab stops in z-order.
std::vector<int> TabOrder(HWND window) {
    std::vector<int> ids;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Both bits have to be on. Testing for a non-zero result would let in every visible label,
        // since WS_VISIBLE alone is part of kTab.
        if ((StyleOf(child) & kTab) == kTab) ids.push_back(GetDlgCtrlID(child));
    }
    return ids;
}

// Works out the expected size with MulDiv, which rounds to the nearest pixel, and not with the
// program's own ScaleForDpi, so a wrong rounding there shows up: 75 at 144 DPI is 112.5 and
// becomes 113.
int Scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

// Compares one control with both of its rows. A failed ASSERT leaves this function alone, so the
// caller still goes on to the next control; the trace puts the control's name into each message.
void ExpectControl(HWND window, const layout::Control& place, const Expected& expected, int dpi) {
    SCOPED_TRACE(expected.name);
    ASSERT_STREQ(place.name, expected.name) << "the tables' rows are in one order";
    HWND control = GetDlgItem(window, expected.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), expected.className);
    const RECT rect = RectInParent(control);
    EXPECT_EQ(rect.left, Scaled(place.left, dpi));
    EXPECT_EQ(rect.top, Scaled(place.top, dpi));
    // Such a control may grow to fit its caption in the font at hand, so the designed width is a
    // lower bound for it and not the exact size.
    if (place.widensToText) {
        EXPECT_GE(rect.right - rect.left, Scaled(place.width, dpi));
    } else {
        EXPECT_EQ(rect.right - rect.left, Scaled(place.width, dpi));
    }
    EXPECT_EQ(rect.bottom - rect.top, Scaled(place.height, dpi));
    // A null caption in the shared row leaves the text unchecked.
    if (place.caption) {
        EXPECT_EQ(TextOf(control), correction::Utf16FromUtf8(place.caption));
    }
    const DWORD style = StyleOf(control);
    EXPECT_EQ(style & expected.styleSet, expected.styleSet) << std::hex << style;
    EXPECT_EQ(style & expected.styleClear, 0u) << std::hex << style;
    if (expected.font) {
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        LOGFONTW logical{};
        // GetObjectW returns 0 when WM_GETFONT gave no font handle, so a control that was never
        // given a font stops here and is not compared with an empty LOGFONT.
        ASSERT_NE(GetObjectW(font, sizeof logical, &logical), 0);
        EXPECT_STREQ(logical.lfFaceName, expected.font->face);
        // A negative lfHeight asks for the height of the characters, a positive one for the whole
        // cell including the space above them. With height 11 the value is -11 at 96 DPI and -17
        // at 144, where 16.5 rounds up.
        EXPECT_EQ(logical.lfHeight, -Scaled(expected.font->height, dpi));
        // Weight is a scale, so anything from FW_BOLD upwards counts as bold.
        EXPECT_EQ(logical.lfWeight >= FW_BOLD, expected.font->bold);
        EXPECT_EQ(logical.lfItalic != 0, expected.font->italic);
        EXPECT_EQ(logical.lfUnderline != 0, expected.font->underline);
    }
}

// Every control of `window`, its shared row and its Win32 row side by side.
void ExpectControls(HWND window, const layout::Window& designed, std::span<const Expected> expected,
                    int dpi) {
    // The loop indexes both tables with one counter, so unequal lengths must stop the check before
    // it reads past the shorter one.
    ASSERT_EQ(designed.controls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ExpectControl(window, designed.controls[i], expected[i], dpi);
}

// What is expected of a top-level window. The client size is in 96 DPI pixels and, unlike a
// control's place, is compared unscaled.
struct Frame {
    const wchar_t* caption;
    int clientWidth, clientHeight;
    DWORD styleSet, styleClear;
};

// Holds for a window at 96 DPI, since the sizes are not scaled. Background and icon are read from
// the window class, so they say how the class was registered and not how this one window was
// painted.
void ExpectFrame(HWND window, const Frame& expected) {
    EXPECT_EQ(TextOf(window), expected.caption);
    const SIZE client = ClientSize(window);
    EXPECT_EQ(client.cx, expected.clientWidth);
    EXPECT_EQ(client.cy, expected.clientHeight);
    const DWORD style = StyleOf(window);
    EXPECT_EQ(style & expected.styleSet, expected.styleSet) << std::hex << style;
    EXPECT_EQ(style & expected.styleClear, 0u) << std::hex << style;
    // A class may name a system colour instead of a brush by giving its index plus one, hence the
    // addition.
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0);
}

// The two marks of a window that can be resized; the windows tested here must have neither.
constexpr DWORD kResizing = WS_THICKFRAME | WS_MAXIMIZEBOX;

// The program's three windows, created as at start-up and shown as the
// main window is; the dialogs stay hidden.
class Windows : public ::testing::Test {
protected:
    // One set of windows serves the whole suite, so listed files, ticks, text and focus carry over
    // from test to test. A test has to set up what it relies on and undo what would disturb the
    // others, such as a disabled main window or another DPI.
    static void SetUpTestSuite() {
        form1_ = std::make_unique<TForm1>();
        form1_->Create();
        form1_->Show(SW_SHOWNORMAL);
    }
    static void TearDownTestSuite() { form1_.reset(); }

    static HWND Main() { return form1_->Handle(); }
    // FindWindowW looks through all top-level windows, hidden ones included, which is how the
    // dialogs are found before they are shown. It goes by caption alone, so two sets of these
    // windows alive at once would make the answer ambiguous.
    static HWND Dialog(const wchar_t* caption) { return FindWindowW(nullptr, caption); }

    static std::unique_ptr<TForm1> form1_;
};

std::unique_ptr<TForm1> Windows::form1_;

TEST_F(Windows, MainWindowIsLaidOutAsDesigned) {
    ExpectFrame(Main(),
                {L"Tullor Names Utility", layout::kHome.clientWidth, layout::kHome.clientHeight,
                 WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, kResizing});
    ExpectControls(Main(), layout::kHome, kMainControls, 96);
    // Tab follows z-order, which differs from the table's row order: Button1 comes before Button3
    // here, and CheckListBox1 is sixth although its row is the last.
    const std::vector<int> order{TForm1::kCheckBox1, TForm1::kButton1,   TForm1::kButton3,
                                 TForm1::kButton4,   TForm1::kMemo1,     TForm1::kCheckListBox1,
                                 TForm1::kCheckBox2, TForm1::kCheckBox3, TForm1::kButton2,
                                 TForm1::kButton5};
    EXPECT_EQ(TabOrder(Main()), order);
}

TEST_F(Windows, MainWindowIsCentredOnTheScreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The point 0, 0 lies on the primary monitor by definition. The work area leaves out the
    // taskbar, so the window is expected in the middle of what remains.
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT window{};
    GetWindowRect(Main(), &window);
    // Left plus right is twice the centre, so a tolerance of 1 allows half a pixel. A window 559
    // wide in a 1920 wide area may start at 680 and end at 1239, which gives 1919 against 1920.
    EXPECT_NEAR(window.left + window.right, monitor.rcWork.left + monitor.rcWork.right, 1);
    EXPECT_NEAR(window.top + window.bottom, monitor.rcWork.top + monitor.rcWork.bottom, 1);
}

TEST_F(Windows, FileListHasACheckMarkPerEntryAndMemoTakesAnyLength) {
    HWND list = GetDlgItem(Main(), TForm1::kCheckListBox1);
    const auto extended = static_cast<DWORD>(ListView_GetExtendedListViewStyle(list));
    EXPECT_TRUE(extended & LVS_EX_CHECKBOXES);
    HWND memo = GetDlgItem(Main(), TForm1::kMemo1);
    // An edit control starts with a limit of some 32 thousand characters. A reading above
    // 0x10000000, about 268 million, shows that the limit was raised.
    EXPECT_GT(SendMessageW(memo, EM_GETLIMITTEXT, 0, 0), 0x10000000);
    // Tab types a tab: the edit asks for the Tab key.
    MSG tab{memo, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    // A control may answer differently for each key, so the question carries both the key and its
    // message, as the dialog manager asks it.
    EXPECT_TRUE(SendMessageW(memo, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) &
                DLGC_WANTTAB);
}

// Runs the thread's waiting messages as the program's loop does, with the
// main window's keyboard navigation.
void RunWaitingMessages(HWND main) {
    MSG message{};
    // Passing no window takes the messages of every window of this thread, the dialogs and
    // controls included. The loop ends when the queue is empty and never waits for more.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // When IsDialogMessageW returns true it has already translated and dispatched the message,
        // or used it to move the focus. Dispatching it again would handle the key twice.
        if (IsDialogMessageW(main, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A key pressed and let go on the focused control, with `held` down.
void Press(HWND main, WORD key, std::initializer_list<BYTE> held = {}) {
    // One byte for each virtual key; the high bit, 0x80, means that the key is down.
    BYTE keys[256] = {};
    for (const BYTE modifier : held) keys[modifier] = 0x80;
    // A posted key message says nothing of Ctrl or Shift. Handlers ask GetKeyState, which reads
    // this table, so it has to be set before the messages run.
    SetKeyboardState(keys);
    // The scan code belongs in bits 16 to 23 of a key message's lParam, and the low word holds the
    // repeat count, 1 below. The key-up message also sets bits 30 and 31: the key was down, and is
    // now let go.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    // Both messages go to the control that has the focus now, even if the key-down moves it
    // elsewhere, because both are posted before either is handled. The caller must therefore have
    // given the focus to a control first.
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, scan | 1);
    PostMessageW(focus, WM_KEYUP, key, scan | 1 | (LPARAM{3} << 30));
    RunWaitingMessages(main);
    const BYTE none[256] = {};
    // The modifiers are let go after the messages have run. Clearing them earlier would turn
    // Ctrl+Tab into a plain Tab, and leaving them would hold Ctrl down for the next key.
    SetKeyboardState(const_cast<BYTE*>(none));
}

// The neighbours in the tab order decide where the focus must land: Button4 comes just before
// Memo1 and CheckListBox1 just after it. The text is checked as well, so a key that moves the
// focus and also types would fail.
TEST_F(Windows, TabTypesATabInMemoAndTheOtherTabsLeaveIt) {
    HWND memo = GetDlgItem(Main(), TForm1::kMemo1);
    HWND list = GetDlgItem(Main(), TForm1::kCheckListBox1);
    HWND about = GetDlgItem(Main(), TForm1::kButton4);
    form1_->ShowDataFiles({L"a.dat", L"b.dat"});
    SetForegroundWindow(Main());
    struct Case {
        const char* keys;
        std::initializer_list<BYTE> held;
        WORD key;
        HWND focusAfter;
        const wchar_t* memoAfter;
    };
    const Case cases[] = {
        {"Tab", {}, VK_TAB, memo, L"\t"},
        {"Escape", {}, VK_ESCAPE, memo, L""},
        {"Ctrl+Tab", {VK_CONTROL}, VK_TAB, list, L""},
        {"Shift+Tab", {VK_SHIFT}, VK_TAB, about, L""},
        {"Ctrl+Shift+Tab", {VK_CONTROL, VK_SHIFT}, VK_TAB, about, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Emptied for each case, or the tab typed by the first one would still be there in the
        // rest.
        SetWindowTextW(memo, L"");
        SetFocus(memo);
        Press(Main(), c.key, c.held);
        EXPECT_EQ(GetFocus(), c.focusAfter);
        EXPECT_EQ(TextOf(memo), c.memoAfter);
    }
}

TEST_F(Windows, TabbingIntoTheFileListFocusesAnEntrySoSpaceTicksIt) {
    HWND list = GetDlgItem(Main(), TForm1::kCheckListBox1);
    form1_->ShowDataFiles({L"a.dat", L"b.dat"});
    SetForegroundWindow(Main());
    SetFocus(GetDlgItem(Main(), TForm1::kMemo1));
    // Ctrl+Tab, because a plain Tab would type into Memo1 and stay there.
    Press(Main(), VK_TAB, {VK_CONTROL});
    ASSERT_EQ(GetFocus(), list);
    // Starting from -1 searches from the first entry on. The result is an index, or -1 when no
    // entry has the focus, in which case Space would have nothing to tick.
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 0);
    Press(Main(), VK_SPACE);
    EXPECT_TRUE(form1_->IsTicked(0));
    EXPECT_FALSE(form1_->IsTicked(1));
    // The entry focused last is focused again, and a new listing starts at
    // the first.
    Press(Main(), VK_DOWN);
    // Leaves the list while its second entry has the focus and returns by the keyboard: Tab from
    // Button4 reaches Memo1, and Ctrl+Tab from there the list.
    SetFocus(GetDlgItem(Main(), TForm1::kButton4));
    Press(Main(), VK_TAB);
    ASSERT_EQ(GetFocus(), GetDlgItem(Main(), TForm1::kMemo1));
    Press(Main(), VK_TAB, {VK_CONTROL});
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 1);
    // The new listing has a single entry, so the remembered index 1 no longer exists and the focus
    // must start again at 0.
    form1_->ShowDataFiles({L"c.dat"});
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 0);
}

TEST_F(Windows, DialogsAreLaidOutAsDesigned) {
    struct Case {
        const wchar_t* caption;
        const layout::Window& designed;
        std::span<const Expected> controls;
        std::vector<int> tabOrder;
    };
    const Case dialogs[] = {
        {L"Select Duplicate Correction",
         layout::kDuplicate,
         kDuplicateControls,
         {TForm2::kEdit1, TForm2::kButton2}},
        {L"About Tullor Names", layout::kAbout, kAboutControls, {}},
    };
    for (const Case& c : dialogs) {
        SCOPED_TRACE(Utf8(c.caption));
        HWND dialog = Dialog(c.caption);
        ASSERT_NE(dialog, nullptr);
        // Fixed borders, a close box and nothing else; hidden until asked for.
        ExpectFrame(dialog, {c.caption, c.designed.clientWidth, c.designed.clientHeight,
                             WS_CAPTION | WS_SYSMENU, kResizing | WS_MINIMIZEBOX | WS_VISIBLE});
        // An owned window stays above its owner and is hidden when the owner is minimised.
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), Main());
        ExpectControls(dialog, c.designed, c.controls, 96);
        EXPECT_EQ(TabOrder(dialog), c.tabOrder);
    }
    HWND edit1 = GetDlgItem(Dialog(L"Select Duplicate Correction"), TForm2::kEdit1);
    // The answer is a single character, so the edit must refuse a second one.
    EXPECT_EQ(SendMessageW(edit1, EM_GETLIMITTEXT, 0, 0), 1);
    HWND image1 = GetDlgItem(Dialog(L"About Tullor Names"), TForm3::kImage1);
    EXPECT_NE(SendMessageW(image1, STM_GETICON, 0, 0), 0);
}

// Takes ShowProgress through a whole batch: it returns at once, true while the batch may go on,
// and false after Cancel was pressed. Until EndProgress the main window stays disabled, which
// makes the progress window modal without a loop of its own.
TEST_F(Windows, ProgressIsModalToTheMainWindowAndCancels) {
    ASSERT_TRUE(form1_->ShowProgress({1, 3, "Fixing b.dat", "1 of 3 files"}));
    HWND progress = FindWindowW(L"TTullorProgress", nullptr);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(IsWindowVisible(progress));
    EXPECT_FALSE(IsWindowEnabled(Main()));
    EXPECT_EQ(TextOf(GetDlgItem(progress, win32ui::TProgress::kLabel)), L"Fixing b.dat");
    EXPECT_EQ(TextOf(GetDlgItem(progress, win32ui::TProgress::kCount)), L"1 of 3 files");
    // The bar's position is the first number handed to ShowProgress, the files done so far.
    EXPECT_EQ(SendMessageW(GetDlgItem(progress, win32ui::TProgress::kBar), PBM_GETPOS, 0, 0), 1);
    // In the main window's font, the count clear of the bar.
    ExpectControls(progress, layout::kProgress, kProgressTexts, 96);
    RECT both{};
    const RECT bar = RectInParent(GetDlgItem(progress, win32ui::TProgress::kBar));
    const RECT count = RectInParent(GetDlgItem(progress, win32ui::TProgress::kCount));
    // IntersectRect returns false when the two share no area; edges that merely touch do not count
    // as an overlap.
    EXPECT_FALSE(IntersectRect(&both, &bar, &count));

    // BM_CLICK is sent and not posted, so the click has been handled by the time the next line
    // runs. The cancel then shows in the result of the next ShowProgress call.
    SendMessageW(GetDlgItem(progress, win32ui::TProgress::kCancel), BM_CLICK, 0, 0);
    EXPECT_FALSE(form1_->ShowProgress({2, 3, "Fixing c.dat", "2 of 3 files"}));
    form1_->EndProgress();
    EXPECT_FALSE(IsWindowVisible(progress));
    EXPECT_TRUE(IsWindowEnabled(Main()));
    // A later batch starts afresh.
    EXPECT_TRUE(form1_->ShowProgress({0, 1, "Fixing a.dat", "0 of 1 files"}));
    // Enables the main window again; left disabled, it would take no keyboard or mouse input in
    // the tests that follow.
    form1_->EndProgress();
}

TEST_F(Windows, AnotherDpiScalesEveryControlAndFont) {
    // 96 comes last, so the shared window is back at the DPI for which the other tests measure it.
    for (const int dpi : {144, 96}) {
        SCOPED_TRACE(dpi);
        RECT suggested{};
        GetWindowRect(Main(), &suggested);
        // Stands in for the message the system sends when a window moves to another monitor: the
        // new DPI in both halves of wParam and a proposed rectangle in lParam. The rectangle is
        // the window's present one, so this test judges the controls and fonts but not the frame.
        SendMessageW(Main(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        ExpectControls(Main(), layout::kHome, kMainControls, dpi);
    }
}

// A window whose handler of WM_APP throws.
class Failing final : public win32ui::Form {
public:
    static constexpr win32ui::WindowLayout kLayout{L"TullorFailingForm",       L"Failing", 100, 50,
                                                   WS_OVERLAPPED | WS_CAPTION, 0};
    Failing() : Form(kLayout, {}) { Create(nullptr); }

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // WM_APP begins the range left to applications, so the system does not send it by itself
        // and the exception comes when the test asks for it. Every other message must reach Form,
        // which creates and runs the window.
        if (message == WM_APP) throw std::runtime_error("The handler failed");
        return Form::HandleMessage(message, wParam, lParam);
    }
};

// The text of the next error box that opens within 10 s, which it then
// closes with OK; empty when none came.
std::future<std::wstring> ReadNextErrorBox() {
    // The box holds the test's thread in its own message loop until it is closed, so another
    // thread has to find and close it. launch::async is needed for that: a deferred task would
    // start at get(), which the test reaches after the box has gone.
    return std::async(std::launch::async, [] {
        // 200 tries with 50 ms between them make up the 10 seconds.
        for (int tries = 0; tries < 200; ++tries) {
            // #32770 is the system's class for dialogs, message boxes included. The main window
            // has the same caption, so the class is what tells the two apart.
            if (HWND box = FindWindowW(L"#32770", L"Tullor Names Utility")) {
                Sleep(100);                                           // let it finish opening
                std::wstring text = TextOf(GetDlgItem(box, 0xFFFF));  // the box's message
                // Posted, so this thread does not wait for the box to close and can hand over the
                // text at once.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return text;
            }
            Sleep(50);
        }
        return std::wstring();
    });
}

TEST(Handlers, AnExceptionBecomesTheErrorBoxAndStopsThere) {
    Failing window;
    std::future<std::wstring> box = ReadNextErrorBox();
    // A result of 0 shows that the exception ended inside the window procedure and did not travel
    // out through SendMessageW.
    EXPECT_EQ(SendMessageW(window.Handle(), WM_APP, 0, 0), 0);
    // The exception's text has no full stop; the box shows it as a sentence.
    EXPECT_EQ(box.get(), L"The handler failed.");
    // The window lives on and answers as before.
    EXPECT_EQ(TextOf(window.Handle()), L"Failing");
}

// After a Cancel the behaviour unticks the files it fixed and says where it
// stopped in a notice.
TEST_F(Windows, UntickingAnEntryAndTheNoticeOfAStoppedBatch) {
    HWND list = GetDlgItem(Main(), TForm1::kCheckListBox1);
    form1_->ShowDataFiles({L"a.dat", L"b.dat"});
    for (UINT entry : {0u, 1u}) ListView_SetCheckState(list, entry, TRUE);
    form1_->Untick(0);
    EXPECT_FALSE(form1_->IsTicked(0));
    EXPECT_TRUE(form1_->IsTicked(1));
    // Started before ShowNotice, so that the other thread is already looking when the box opens
    // and keeps this one waiting.
    std::future<std::wstring> box = ReadNextErrorBox();
    form1_->ShowNotice(behaviour::BatchStoppedText(1, 2));
    EXPECT_EQ(box.get(), win32ui::Widen(behaviour::BatchStoppedText(1, 2)));
}

// What the system's accessibility (oleacc) answers for a control, as a
// screen reader reads it.
class Reader {
public:
    // Asks for the client object, the control itself without its frame and scroll bars. When the
    // call fails object_ stays null, which Found reports.
    explicit Reader(HWND control) {
        AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                   win32ui::kIidAccessible, reinterpret_cast<void**>(&object_));
    }
    // The object holds one COM reference and releases it once; a copy would release it a second
    // time.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        if (object_) object_->Release();
    }

    bool Found() const { return object_ != nullptr; }
    // Role and State go through Number, Name and Value through Text, so the child's VARIANT, the
    // result check and the clean-up are each written once. The default child, CHILDID_SELF, means
    // the control itself.
    long Role(long child = CHILDID_SELF) const { return Number(&IAccessible::get_accRole, child); }
    long State(long child = CHILDID_SELF) const {
        return Number(&IAccessible::get_accState, child);
    }
    std::wstring Name(long child = CHILDID_SELF) const {
        return Text(&IAccessible::get_accName, child);
    }
    std::wstring Value(long child = CHILDID_SELF) const {
        return Text(&IAccessible::get_accValue, child);
    }
    // The names of its children, as AccessibleChildren lists them.
    std::vector<std::wstring> ChildNames() const {
        long count = 0;
        object_->get_accChildCount(&count);
        // A negative count is raised to 0 first, since the cast to size_t would turn it into an
        // enormous length.
        std::vector<VARIANT> children(static_cast<std::size_t>(std::max(count, 0L)));
        long obtained = 0;
        if (count > 0) AccessibleChildren(object_, 0, count, children.data(), &obtained);
        std::vector<std::wstring> names;
        for (long i = 0; i < obtained; ++i) {
            VARIANT& child = children[static_cast<std::size_t>(i)];
            // A child comes either as a number, a simple part whose name its parent is asked for,
            // or as an object of its own. The second kind gets a placeholder, so the list has the
            // right length but does not match a file name.
            if (child.vt == VT_I4) {
                names.push_back(Name(child.lVal));
            } else if (child.vt == VT_DISPATCH) {
                names.push_back(L"(an object)");
            }
            // Releases the reference that a child given as an object carries; for a number it does
            // nothing but reset the value.
            VariantClear(&child);
        }
        return names;
    }

private:
    // IAccessible takes child ids wrapped in a VARIANT of type VT_I4. 0 is the object itself, and
    // the entries of a list count from 1.
    static VARIANT Child(long child) {
        VARIANT id{};
        id.vt = VT_I4;
        id.lVal = child;
        return id;
    }
    long Number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*),
                long child) const {
        VARIANT answer{};
        // Any result but S_OK counts as no answer, S_FALSE included, and gives -1.
        if (!object_ || (object_->*get)(Child(child), &answer) != S_OK) return -1;
        // A role may also be answered as a string; that gives -1 too, and the VariantClear below
        // frees the string.
        const long number = answer.vt == VT_I4 ? answer.lVal : -1;
        VariantClear(&answer);
        return number;
    }
    std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*),
                      long child) const {
        BSTR answer = nullptr;
        std::wstring text;
        if (object_ && (object_->*get)(Child(child), &answer) == S_OK && answer) text = answer;
        // The string belongs to the caller and is freed after it has been copied. SysFreeString
        // accepts null, so the path without an answer needs no test of its own.
        SysFreeString(answer);
        return text;
    }

    // The one reference this object owns, or null when the window gave none.
    IAccessible* object_ = nullptr;
};

TEST_F(Windows, ScreenReadersReadANameForEveryControlThatTakesTheFocus) {
    struct Case {
        const wchar_t* window;
        int id;
        const wchar_t* name;
    };
    // Memo1 and the view for large files carry the same name, so a reader hears "Data file"
    // whichever of the two is in place. An edit or a list has no caption of its own to be read,
    // unlike a button.
    const Case cases[] = {
        {L"Tullor Names Utility", TForm1::kCheckBox1, L"Prompt on Duplicate"},
        {L"Tullor Names Utility", TForm1::kButton1, L"Go!"},
        {L"Tullor Names Utility", TForm1::kMemo1, L"Data file"},
        {L"Tullor Names Utility", TForm1::kLargeMemo1, L"Data file"},
        {L"Tullor Names Utility", TForm1::kCheckListBox1, L"Select .DAT files to Fix"},
        {L"Tullor Names Utility", TForm1::kButton5, L"Fix Selected"},
        {L"Select Duplicate Correction", TForm2::kEdit1, L"New"},
        {L"Select Duplicate Correction", TForm2::kButton2, L"Go"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        // The caption is a pointer, so one side is made a wstring to compare the characters and
        // not the addresses.
        HWND window = c.window == std::wstring(L"Tullor Names Utility") ? Main() : Dialog(c.window);
        EXPECT_EQ(Reader(GetDlgItem(window, c.id)).Name(), c.name);
    }
}

// Run by at_dpi.py with the system at another DPI from the start: the
// windows are laid out at it before any DPI change.
TEST(StartDpi, WindowsAreLaidOutAtTheSystemsDpiFromTheStart) {
    const char* asked = std::getenv("TULLOR_START_DPI");
    if (!asked) GTEST_SKIP() << "run by at_dpi.py only";
    // Text that is not a number gives 0, which the comparison with the window's DPI below then
    // rejects.
    const int dpi = std::atoi(asked);
    TForm1 form1;
    form1.Create();
    form1.Show(SW_SHOWNORMAL);
    // Stops here if the system did not start at the DPI asked for; otherwise every measurement
    // below would fail for that one reason.
    ASSERT_EQ(win32ui::DpiOf(form1.Handle()), static_cast<UINT>(dpi));
    // The client area is 552 by 406 at 96 DPI, so 828 by 609 is expected at 144.
    EXPECT_EQ(ClientSize(form1.Handle()).cx, Scaled(552, dpi));
    EXPECT_EQ(ClientSize(form1.Handle()).cy, Scaled(406, dpi));
    ExpectControls(form1.Handle(), layout::kHome, kMainControls, dpi);
    // Creating the main form also makes the dialogs, so they can be found by caption and measured
    // without ever being shown.
    HWND duplicate = FindWindowW(nullptr, L"Select Duplicate Correction");
    ExpectControls(duplicate, layout::kDuplicate, kDuplicateControls, dpi);
    HWND about = FindWindowW(nullptr, L"About Tullor Names");
    ExpectControls(about, layout::kAbout, kAboutControls, dpi);
}

// Where the loaded comctl32.dll comes from, in lower case.
std::wstring LoadedCommonControls() {
    wchar_t file[MAX_PATH] = {};
    // GetModuleHandleW finds a library that is already loaded and loads nothing. Were comctl32
    // absent, the null handle would give the path of the test program, in which neither folder
    // name is to be found.
    GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), file, MAX_PATH);
    std::wstring path(file);
    for (wchar_t& c : path) c = static_cast<wchar_t>(towlower(c));
    return path;
}

// The folder name carries the library's major version after the key, so matching up to "_6."
// accepts any release of version 6. The awareness call answers PER_MONITOR_AWARE for V1 and V2
// alike, so one comparison covers both.
TEST(Manifest, GivesCommonControls6AndPerMonitorDpiAwareness) {
    // Version 6 lives side by side with the old one, and only a manifest
    // brings it in. (Its own version numbers say 5 under Wine.)
    const std::wstring loaded = LoadedCommonControls();
    EXPECT_NE(loaded.find(L"\\winsxs\\"), std::wstring::npos) << Utf8(loaded);
    EXPECT_NE(loaded.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::wstring::npos)
        << Utf8(loaded);
    // Per monitor, V2 where the system has it (Wine has V1 only).
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
}

// 75 at 144 DPI is 112.5 and goes up to 113, while 17 at 120 DPI is 21.25 and goes down to 21. The
// last two come out whole: 11 doubles to 22, and 552 times 1.75 is 966.
TEST(ScaleForDpi, RoundsToTheNearestPixel) {
    struct Case {
        int pixels, dpi, scaled;
    };
    for (const Case& c : {Case{75, 96, 75}, Case{75, 144, 113}, Case{17, 120, 21},
                          Case{11, 192, 22}, Case{552, 168, 966}}) {
        EXPECT_EQ(win32ui::ScaleForDpi(c.pixels, static_cast<UINT>(c.dpi)), c.scaled)
            << c.pixels << " at " << c.dpi;
    }
}

}  // namespace

namespace {

// Memo1 and its stand-in for large files, as the main window pairs them.
class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The class has to exist before CreateWindowExW can make a window of it.
        win32ui::RegisterLargeTextView();
        // The parent is never shown, so these tests judge visibility by the controls' own style
        // bits.
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        memo_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 280,
                                280, parent_, nullptr, nullptr, nullptr);
        // Created without WS_VISIBLE, while the edit has it: the pair starts out with the editable
        // view in place.
        large_ = CreateWindowExW(0, win32ui::kLargeTextViewClass, L"", WS_CHILD | WS_VSCROLL, 0, 0,
                                 280, 280, parent_, nullptr, nullptr, nullptr);
        view_.Attach(memo_, large_);
    }
    // Destroying the parent destroys both views with it.
    void TearDown() override { DestroyWindow(parent_); }

    bool Shows(HWND control) const { return (StyleOf(control) & WS_VISIBLE) != 0; }
    // Gives the highest scroll position, which is one less than the number of lines.
    int Rows() const {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE;
        GetScrollInfo(large_, SB_VERT, &info);
        return info.nMax;
    }

    HWND parent_ = nullptr;
    HWND memo_ = nullptr;
    HWND large_ = nullptr;
    win32ui::DataTextView view_;
};

std::shared_ptr<const correction::Lines> LinesOf(std::string_view text) {
    return std::make_shared<const correction::Lines>(correction::Lines::FromText(text));
}

std::string Repeated(std::string_view line, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text.append(line);
    return text;
}

TEST_F(TextViewTest, LargeFilesGoToTheReadOnlyViewAndBackAtTheNextSmallOne) {
    // The length is given because the text holds a NUL, where a plain literal would end: 11
    // letters and signs, CR LF, three bytes around the NUL, CR LF and the last byte make 19.
    view_.Show(LinesOf(std::string_view("Jmith, Sohn\r\na\0b\r\n\xE9", 19)));
    EXPECT_EQ(TextOf(memo_), L"") << "nothing is drawn before Flush";
    view_.Flush();
    EXPECT_TRUE(Shows(memo_));
    EXPECT_FALSE(Shows(large_));
    // NUL shows as its sign, since the edit's text would end there.
    EXPECT_EQ(TextOf(memo_),
              L"Jmith, Sohn\r\na\x2400"
              L"b\r\n\xE9");

    struct Case {
        const char* what;
        std::string text;
        int rows;
    };
    // The first case has 100000 lines of 82 bytes, about 8.2 million bytes in all. The second is a
    // single line one byte over the limit for a line, which shows that one long line is enough to
    // change the view.
    const Case large[] = {
        {"many lines", Repeated(std::string(80, 'x') + "\r\n", 100000), 100000},
        {"one long line", std::string(win32ui::kEditableViewLimits.lineBytes + 1, 'x'), 1},
    };
    for (const Case& c : large) {
        SCOPED_TRACE(c.what);
        view_.Show(LinesOf(c.text));
        view_.Flush();
        EXPECT_FALSE(Shows(memo_));
        EXPECT_TRUE(Shows(large_));
        // The editable view is emptied when it gives way, so it does not keep the text of the file
        // before.
        EXPECT_EQ(TextOf(memo_), L"");
        EXPECT_EQ(Rows(), c.rows - 1);  // the last row's position
    }

    // No lines at all count as a small file: the editable view returns, and the large one lets go
    // of its rows.
    view_.Show(nullptr);
    view_.Flush();
    EXPECT_TRUE(Shows(memo_));
    EXPECT_FALSE(Shows(large_));
    EXPECT_EQ(Rows(), 0);
}

// Memo1 keeps a tab's tab stop and shows every other control byte as its
// picture, as the large view and the dialogs show all of them.
TEST_F(TextViewTest, ControlBytesShowAsPicturesAndOnlyMemoKeepsTabs) {
    // Seven bytes, counted by hand because of the NUL among them.
    const std::string_view bytes("a\tb\x01\x7F\0\xE9", 7);
    view_.Show(LinesOf(bytes));
    view_.Flush();
    EXPECT_EQ(TextOf(memo_), L"a\tb\x2401\x2421\x2400\xE9");

    // A picture's code is 0x2400 plus the byte, so 0x01 gives 0x2401, while DEL has 0x2421. The
    // literal is split before the b because b is a hex digit and would otherwise be read as part
    // of the escape.
    const std::wstring pictured =
        L"a\x2409"
        L"b\x2401\x2421\x2400\xE9";
    EXPECT_EQ(win32ui::DecodeData(bytes), pictured);
    EXPECT_EQ(win32ui::Widen(bytes), pictured);  // not UTF-8: shown as data
    // The last four bytes encode one character, U+1F600, which takes two UTF-16 units, D83D and
    // DE00.
    EXPECT_EQ(win32ui::Widen("caf\xC3\xA9 \xF0\x9F\x98\x80"), L"caf\xE9 \xD83D\xDE00");
    // What the duplicate question reads back: a picture gives its byte.
    std::string readBack;
    // A character without a byte would turn into a question mark and so fail the comparison below.
    for (const wchar_t c : pictured) readBack += win32ui::EncodeDataChar(c).value_or('?');
    EXPECT_EQ(readBack, bytes);
    EXPECT_EQ(win32ui::EncodeDataChar(L'\x03A9'), std::nullopt);  // no Greek in the code page
}

}  // namespace

namespace {

using win32ui::TForm1;

// What the screen shows of a window's client area, read back from the
// display as a screenshot holds it.
class Shot {
public:
    // Client leaves out the border and scroll bars; Whole takes them in, which the check of the
    // focus frame needs.
    enum class Part { Client, Whole };
    explicit Shot(HWND window, Part part = Part::Client) {
        RECT client{};
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        if (part == Part::Whole) {
            GetWindowRect(window, &client);
            origin = {client.left, client.top};
            // GetWindowRect answers in screen coordinates. Moving the rectangle to 0, 0 makes its
            // right and bottom the width and height, as they already are for a client rectangle.
            OffsetRect(&client, -client.left, -client.top);
        }
        width_ = client.right;
        height_ = client.bottom;
        // GDI collects a thread's drawing calls and carries them out in batches; flushing gets the
        // pending ones out before the screen is read.
        GdiFlush();
        // Copies from the screen itself, so anything lying over the window would be in the
        // picture. The window has to be in front and wholly on the screen.
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        // A DIB section gives direct access to its pixels through bits. At 32 bits each pixel is
        // one DWORD and the rows have no padding, so the whole image is one plain array.
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width_, height_, screen, origin.x, origin.y, SRCCOPY);
        // The copy may still be waiting in the batch; without this flush the lines below could
        // read the bitmap before it is filled.
        GdiFlush();
        const auto* pixels = static_cast<const DWORD*>(bits);
        // The pixels are copied out because deleting the bitmap frees the memory behind bits.
        pixels_.assign(
            pixels, pixels + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        // A bitmap cannot be deleted while a device context has it selected, so the old one goes
        // back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // As a COLORREF, to compare with GetSysColor.
    COLORREF At(int x, int y) const {
        // A pixel in the bitmap is 0x00RRGGBB and a COLORREF is 0x00BBGGRR, so red and blue change
        // places: 0x00FF8000 becomes 0x000080FF.
        const DWORD pixel = pixels_[static_cast<std::size_t>(y * width_ + x)];
        return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
    // The pixels of `area`, row by row.
    std::vector<COLORREF> Of(const RECT& area) const {
        // The right and bottom edges are not included, as usual for a RECT, so an area from 0 to 1
        // is a single row.
        std::vector<COLORREF> found;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) found.push_back(At(x, y));
        return found;
    }
    // The first column and the first row holding anything but `background`.
    POINT InkStart(COLORREF background) const {
        // Column and row are found separately and may come from different pixels: the leftmost ink
        // of one letter and the topmost of another. An image of nothing but background gives its
        // width and height.
        POINT start{width_, height_};
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (At(x, y) == background) continue;
                start.x = std::min<LONG>(start.x, x);
                start.y = std::min<LONG>(start.y, y);
            }
        }
        return start;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<DWORD> pixels_;
};

// Lines of the given text, and then empty ones, enough for the large view.
std::shared_ptr<const correction::Lines> LargeLinesStartingWith(std::string text) {
    text.append(std::string(20000, '\n'));
    return std::make_shared<const correction::Lines>(correction::Lines::FromText(text));
}

// Lines as shown in one of the views, on its background.
struct ShownIn {
    // The trace name, the lines to show, the view expected to take them, and the colour behind its
    // text. InEachViewAtBothDpis makes sure that the lines really landed in that view before it
    // runs a check.
    const char* view;
    std::shared_ptr<const correction::Lines> lines;
    HWND control;
    COLORREF background;
};

// The main window with the text view and the file list in reach.
class Views : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        form1_ = std::make_unique<TForm1>();
        form1_->Create();
        form1_->Show(SW_SHOWNORMAL);
        // Focus, caret and screen pixels are all part of these tests, so the window has to be in
        // front.
        SetForegroundWindow(form1_->Handle());
    }
    static void TearDownTestSuite() { form1_.reset(); }
    // Restores the shared window after a test that stopped half-way at 144 DPI as well; at 96
    // already, SetDpi returns at once.
    void TearDown() override { SetDpi(96); }

    static HWND Main() { return form1_->Handle(); }
    static HWND Memo() { return GetDlgItem(Main(), TForm1::kMemo1); }
    static HWND Large() { return GetDlgItem(Main(), TForm1::kLargeMemo1); }
    static HWND List() { return GetDlgItem(Main(), TForm1::kCheckListBox1); }

    static void ShowLines(std::shared_ptr<const correction::Lines> lines) {
        form1_->ShowLines(std::move(lines));
        // ShowLines alone does not draw yet; Present brings the text to the screen.
        form1_->Present();
        Settle();
    }
    // Lets every window paint, and the display catch up.
    static void Settle() {
        // Handling one message can lead to others, so the queue is emptied three times, with 150
        // ms in all for the display.
        for (int i = 0; i < 3; ++i) {
            RunWaitingMessages(Main());
            UpdateWindow(Main());
            Sleep(50);
        }
    }
    static void SetDpi(int dpi) {
        if (dpi_ == dpi) return;
        // The whole window on the screen, at its size for that DPI.
        RECT window{};
        GetWindowRect(Main(), &window);
        // The new size is worked out from the present one, so it is relative to dpi_: 600 wide at
        // 96 becomes 900 at 144. The corner is put at 0, 0 to keep the larger window on the
        // screen, from which Shot copies.
        RECT suggested{0, 0, MulDiv(window.right - window.left, dpi, dpi_),
                       MulDiv(window.bottom - window.top, dpi, dpi_)};
        SendMessageW(Main(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        dpi_ = dpi;
        Settle();
    }

    // Runs `check` on each case at 96 and at 144 DPI, its lines shown in its view.
    static void InEachViewAtBothDpis(std::span<const ShownIn> cases,
                                     const std::function<void(const ShownIn&)>& check) {
        for (const int dpi : {96, 144}) {
            SCOPED_TRACE(dpi);
            SetDpi(dpi);
            for (const ShownIn& c : cases) {
                SCOPED_TRACE(c.view);
                ShowLines(c.lines);
                ASSERT_TRUE(IsWindowVisible(c.control));
                check(c);
            }
        }
    }

    static std::unique_ptr<TForm1> form1_;
    // The DPI last sent to the shared window. SetDpi scales from it, so a WM_DPICHANGED sent any
    // other way would leave it wrong.
    static int dpi_;
};

std::unique_ptr<TForm1> Views::form1_;
int Views::dpi_ = 96;

SIZE CharCell(HWND view) {
    HDC dc = GetDC(view);
    // A fresh device context has the system font selected, so the view's own font must be put in
    // before measuring. The views use a fixed-pitch font, for which the average width is the width
    // of each character.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(view, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(view, dc);
    return {metrics.tmAveCharWidth, metrics.tmHeight};
}

SCROLLINFO Bar(HWND view, int bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(view, bar, &info);
    return info;
}

// Where the text of the editable view starts in its client area.
POINT TextOrigin(HWND memo) {
    // The formatting rectangle is the client area less the margins. Its corner serves for the
    // large view too, since both are expected to start their text at the same place.
    RECT text{};
    SendMessageW(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    return {text.left, text.top};
}

// Ctrl+Home and Ctrl+End go to the first and the last line, Home and End to
// the start and the end of the caret's line, as in an editor; the view
// follows the caret, which shows while the view has the focus.
TEST_F(Views, LargeViewKeysMoveTheCaretAndTheViewFollows) {
    std::string text;
    // Even rows are 100 characters long and odd ones 5, so End gives a different column on
    // neighbouring lines.
    for (int row = 0; row < 20000; ++row) text += std::string(row % 2 == 0 ? 100 : 5, 'x') + "\n";
    ShowLines(LargeLinesStartingWith(text));
    ASSERT_TRUE(IsWindowVisible(Large()));
    SetFocus(Large());
    const long rows = static_cast<long>(Bar(Large(), SB_VERT).nPage);
    const long columns = static_cast<long>(Bar(Large(), SB_HORZ).nPage);
    // With more than three rows on screen the first few Down keys do not scroll, and with fewer
    // than 100 columns End on a long line must. The expected positions below depend on both.
    ASSERT_GT(rows, 3);
    ASSERT_LT(columns, 100);
    const long last = 20000 + 20000 - 1;  // the empty lines after them

    struct Case {
        const char* keys;
        std::initializer_list<BYTE> held;
        WORD key;
        long row, column, top, left;
    };
    // Each case starts where the one before left the caret. Column 100 must be visible after End,
    // so with 40 columns on screen the first is 61, that is 101 - 40. With 25 rows, Page Down
    // takes row 2 to 27 and the top to 25, and Ctrl+End puts the top at 39975.
    const Case cases[] = {
        {"Ctrl+Home", {VK_CONTROL}, VK_HOME, 0, 0, 0, 0},
        {"End", {}, VK_END, 0, 100, 0, 101 - columns},
        {"Home", {}, VK_HOME, 0, 0, 0, 0},
        {"Down", {}, VK_DOWN, 1, 0, 0, 0},
        {"End on a short line", {}, VK_END, 1, 5, 0, 0},
        {"Down", {}, VK_DOWN, 2, 5, 0, 0},
        {"Right", {}, VK_RIGHT, 2, 6, 0, 0},
        {"Left", {}, VK_LEFT, 2, 5, 0, 0},
        {"Page Down", {}, VK_NEXT, 2 + rows, 5, rows, 0},
        {"Page Up", {}, VK_PRIOR, 2, 5, 0, 0},
        {"Up", {}, VK_UP, 1, 5, 0, 0},
        {"Up", {}, VK_UP, 0, 5, 0, 0},
        {"Up on the first line", {}, VK_UP, 0, 5, 0, 0},
        {"Ctrl+End", {VK_CONTROL}, VK_END, last, 0, last + 1 - rows, 0},
        {"Down on the last line", {}, VK_DOWN, last, 0, last + 1 - rows, 0},
        {"Up", {}, VK_UP, last - 1, 0, last + 1 - rows, 0},
        {"Ctrl+Home", {VK_CONTROL}, VK_HOME, 0, 0, 0, 0},
    };
    const SIZE cell = CharCell(Large());
    const POINT origin = TextOrigin(Memo());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Press(Main(), c.key, c.held);
        EXPECT_EQ(Bar(Large(), SB_VERT).nPos, c.top);
        EXPECT_EQ(Bar(Large(), SB_HORZ).nPos, c.left);
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        // Tells which window of this thread holds the caret, and the caret's place in that
        // window's client coordinates.
        ASSERT_TRUE(GetGUIThreadInfo(GetCurrentThreadId(), &thread));
        EXPECT_EQ(thread.hwndCaret, Large()) << "no caret shows the focus";
        // The margin plus the cells between the first visible column and the caret: at column 100
        // with column 61 first, 39 cells to the right of the text's start.
        EXPECT_EQ(thread.rcCaret.left, origin.x + (c.column - c.left) * cell.cx);
        EXPECT_EQ(thread.rcCaret.top, origin.y + (c.row - c.top) * cell.cy);
    }
    SetFocus(List());
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    GetGUIThreadInfo(GetCurrentThreadId(), &thread);
    EXPECT_NE(thread.hwndCaret, Large()) << "the caret stays where the focus left";
}

// The large view looks read-only as a read-only edit does, on the face
// colour, and puts its text where the editable view puts it.
TEST_F(Views, LargeViewLooksReadOnlyAndHasTheEditableViewsMargins) {
    SetFocus(List());  // no caret in either view
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        SetDpi(dpi);
        ShowLines(LinesOf("Xy\n"));
        ASSERT_TRUE(IsWindowVisible(Memo()));
        const Shot memo(Memo());
        ShowLines(LargeLinesStartingWith("Xy\n"));
        ASSERT_TRUE(IsWindowVisible(Large()));
        const Shot large(Large());
        const COLORREF paper = GetSysColor(COLOR_WINDOW);
        const COLORREF face = GetSysColor(COLOR_3DFACE);
        // The bottom right corner lies far from the two letters, so it shows the bare background.
        EXPECT_EQ(memo.At(memo.Width() - 1, memo.Height() - 1), paper);
        EXPECT_EQ(large.At(large.Width() - 1, large.Height() - 1), face);
        // Both views show the same two letters, so their first ink must fall on the same pixel if
        // margin and font agree.
        const POINT memoText = memo.InkStart(paper);
        const POINT largeText = large.InkStart(face);
        EXPECT_GT(memoText.x, 0) << "the editable view has a margin";
        EXPECT_EQ(largeText.x, memoText.x);
        EXPECT_EQ(largeText.y, memoText.y);
    }
}

// The view with the focus wears a frame of the highlight colour over its
// edge, and only that one: the focus shows while the caret blinks off.
TEST_F(Views, TheFocusedViewWearsAFrame) {
    const auto framed = [](HWND view) {
        const Shot shot(view, Shot::Part::Whole);
        // Just the top row of pixels, and all of it has to have the highlight colour. Were it the
        // client area alone, the edge over which the frame is drawn would be missing.
        const std::vector<COLORREF> edge = shot.Of(RECT{0, 0, shot.Width(), 1});
        return std::count(edge.begin(), edge.end(), GetSysColor(COLOR_HIGHLIGHT)) ==
               static_cast<std::ptrdiff_t>(edge.size());
    };
    const std::pair<const char*, std::shared_ptr<const correction::Lines>> cases[] = {
        {"editable", LinesOf("a\n")},
        {"large", LargeLinesStartingWith("a\n")},
    };
    for (const auto& [view, lines] : cases) {
        SCOPED_TRACE(view);
        ShowLines(lines);
        HWND shown = IsWindowVisible(Memo()) ? Memo() : Large();
        SetFocus(shown);
        // The frame follows the focus by a repaint, which has to reach the screen before the next
        // picture.
        Settle();
        EXPECT_TRUE(framed(shown));
        SetFocus(List());
        Settle();
        EXPECT_FALSE(framed(shown));
    }
}

// Each control answers with its role and its state, the file list with its
// entries and whether each is ticked, the large view with what it shows.
TEST_F(Views, ScreenReadersReadTheRoleAndStateOfEveryControl) {
    // Sets the tick without a click, for the row that expects a ticked box. The last line of the
    // test takes it off again for the tests that share the window.
    SendMessageW(GetDlgItem(Main(), TForm1::kCheckBox3), BM_SETCHECK, BST_CHECKED, 0);
    form1_->ShowDataFiles({L"a.dat", L"b.dat"});
    ListView_SetCheckState(List(), 1, TRUE);
    ShowLines(LargeLinesStartingWith("Jmith, Sohn\n"));
    SetFocus(GetDlgItem(Main(), TForm1::kButton4));
    struct Case {
        const char* name;
        HWND control;
        long role;
        long stateSet, stateClear;
    };
    // This button sits in a dialog that is not shown; it must answer with its role all the same.
    HWND go = GetDlgItem(FindWindowW(nullptr, L"Select Duplicate Correction"), TForm2::kButton2);
    const Case cases[] = {
        {"Prompt on Duplicate", GetDlgItem(Main(), TForm1::kCheckBox1), ROLE_SYSTEM_CHECKBUTTON,
         STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_CHECKED | STATE_SYSTEM_FOCUSED},
        {"Auto Fix, ticked", GetDlgItem(Main(), TForm1::kCheckBox3), ROLE_SYSTEM_CHECKBUTTON,
         STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_CHECKED, 0},
        {"Go!", GetDlgItem(Main(), TForm1::kButton1), ROLE_SYSTEM_PUSHBUTTON,
         STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_FOCUSED},
        {"About, focused", GetDlgItem(Main(), TForm1::kButton4), ROLE_SYSTEM_PUSHBUTTON,
         STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED, 0},
        {"Fix Selected", GetDlgItem(Main(), TForm1::kButton5), ROLE_SYSTEM_PUSHBUTTON,
         STATE_SYSTEM_FOCUSABLE, 0},
        {"the duplicate question's Go", go, ROLE_SYSTEM_PUSHBUTTON, STATE_SYSTEM_FOCUSABLE, 0},
        {"the file list", List(), ROLE_SYSTEM_LIST, STATE_SYSTEM_FOCUSABLE, 0},
        {"the large view", Large(), ROLE_SYSTEM_TEXT,
         STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_READONLY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reader reader(c.control);
        ASSERT_TRUE(reader.Found());
        EXPECT_EQ(reader.Role(), c.role);
        EXPECT_EQ(reader.State() & c.stateSet, c.stateSet) << std::hex << reader.State();
        EXPECT_EQ(reader.State() & c.stateClear, 0) << std::hex << reader.State();
    }

    const Reader list(List());
    EXPECT_EQ(list.ChildNames(), (std::vector<std::wstring>{L"a.dat", L"b.dat"}));
    // Children count from 1, so entry 2 is b.dat, the one ticked above by its list index 1.
    for (const long entry : {1L, 2L}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(list.Role(entry), ROLE_SYSTEM_LISTITEM);
        EXPECT_EQ((list.State(entry) & STATE_SYSTEM_CHECKED) != 0, entry == 2)
            << std::hex << list.State(entry);
    }
    const Reader large(Large());
    EXPECT_EQ(large.Name(), L"Data file");
    const std::wstring value = large.Value();
    // 13 characters are the first line's 11 and its CR LF, although the source ends the line with
    // a bare newline. The rest of the value, thousands of empty lines, is not compared.
    EXPECT_EQ(value.substr(0, 13), L"Jmith, Sohn\r\n") << Utf8(value);
    SendMessageW(GetDlgItem(Main(), TForm1::kCheckBox3), BM_SETCHECK, BST_UNCHECKED, 0);
}

// A four-line file with control bytes, its first line wider than the view.
constexpr std::string_view kControlFile(
    "\x00\t\x01\x7f Jmith, Sohn 00001 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
    "\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\n"
    "Tmith, Tam \x1b\x1f\n"
    "end\n",
    113);

// The cell of each of the first four characters of the first line.
std::vector<RECT> FirstCells(HWND view, bool isMemo) {
    // In the large view every character fills one cell, so places follow by counting. The edit is
    // asked instead, because its tab runs on to the next tab stop and pushes the characters after
    // it to the right.
    const SIZE cell = CharCell(view);
    std::vector<RECT> cells;
    POINT origin = TextOrigin(GetDlgItem(GetParent(view), TForm1::kMemo1));
    for (int i = 0; i < 4; ++i) {
        POINT at{origin.x + i * cell.cx, origin.y};
        if (isMemo) {
            const auto found = SendMessageW(view, EM_POSFROMCHAR, static_cast<WPARAM>(i), 0);
            // The message returns x and y in the two halves of one number, and the casts to short
            // keep the sign of a position left of or above the client area.
            at = {static_cast<short>(LOWORD(found)), static_cast<short>(HIWORD(found))};
        }
        cells.push_back({at.x, at.y, at.x + cell.cx, at.y + cell.cy});
    }
    return cells;
}

// NUL, Tab, 0x01 and DEL each show as a mark of their own, in either view,
// where no font the system has holds their pictures.
TEST_F(Views, ControlBytesShowAsMarksThatDifferPairwise) {
    // Takes the caret out of both views, since it would stand in the first cell and change its
    // pixels.
    SetFocus(List());
    const ShownIn cases[] = {
        {"editable", LinesOf(kControlFile), Memo(), GetSysColor(COLOR_WINDOW)},
        {"large", LargeLinesStartingWith(std::string(kControlFile)), Large(),
         GetSysColor(COLOR_3DFACE)},
    };
    InEachViewAtBothDpis(cases, [](const ShownIn& c) {
        const Shot shot(c.control);
        const std::vector<RECT> cells = FirstCells(c.control, c.control == Memo());
        const char* names[] = {"NUL", "Tab", "0x01", "DEL"};
        for (std::size_t i = 0; i < cells.size(); ++i) {
            for (std::size_t j = i + 1; j < cells.size(); ++j)
                EXPECT_NE(shot.Of(cells[i]), shot.Of(cells[j])) << names[i] << ", " << names[j];
        }
        // Each mark but the editable view's tab stop holds two colours at least.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Here the tab is empty space up to its tab stop, so one colour is right for it.
            if (i == 1 && c.control == Memo()) continue;
            std::vector<COLORREF> pixels = shot.Of(cells[i]);
            // std::unique merges equal neighbours only, so sorting first makes the remaining
            // length the number of different colours. A cell of one colour would mean that nothing
            // was drawn.
            std::sort(pixels.begin(), pixels.end());
            EXPECT_GT(std::unique(pixels.begin(), pixels.end()) - pixels.begin(), 1)
                << names[i] << " shows as nothing";
        }
    });
}

// The strips around the text hold the background alone after the view was
// scrolled by keys, sideways, down and back: no slice of a glyph stays there.
TEST_F(Views, NothingStaysInTheMarginsAfterScrolling) {
    std::string longer;
    // Fifteen copies of four lines make the sixty named below.
    for (int i = 0; i < 15; ++i) longer += kControlFile;
    const ShownIn cases[] = {
        {"editable, four lines", LinesOf(kControlFile), Memo(), GetSysColor(COLOR_WINDOW)},
        {"editable, sixty lines", LinesOf(longer), Memo(), GetSysColor(COLOR_WINDOW)},
        {"large", LargeLinesStartingWith(longer), Large(), GetSysColor(COLOR_3DFACE)},
    };
    // Hides the function Press inside this test, which is why that one is called as ::Press.
    struct Press {
        WORD key;
        bool control;
    };
    // The steps build on each other: each starts with the view as the last one left it, and the
    // margins are checked after every step.
    const std::pair<const char*, std::vector<Press>> scrolls[] = {
        {"Ctrl+Home, End", {{VK_HOME, true}, {VK_END, false}}},
        {"then Home", {{VK_HOME, false}}},
        {"then Down, End, Up", {{VK_DOWN, false}, {VK_END, false}, {VK_UP, false}}},
        {"then Ctrl+End, End", {{VK_END, true}, {VK_END, false}}},
        {"then Ctrl+Home", {{VK_HOME, true}}},
    };
    InEachViewAtBothDpis(cases, [&scrolls](const ShownIn& c) {
        SetFocus(c.control);
        for (const auto& [keys, presses] : scrolls) {
            SCOPED_TRACE(keys);
            for (const auto& [key, control] : presses)
                ::Press(Main(), key,
                        control ? std::initializer_list<BYTE>{VK_CONTROL}
                                : std::initializer_list<BYTE>{});
            Settle();
            const Shot shot(c.control);
            const POINT text = TextOrigin(Memo());
            // The strip left of the text over the full height, and the one above it over the full
            // width. They overlap in the corner, which does no harm as both must hold nothing but
            // background.
            const RECT left{0, 0, text.x, shot.Height()};
            const RECT top{0, 0, shot.Width(), text.y};
            for (const RECT& strip : {left, top}) {
                const std::vector<COLORREF> pixels = shot.Of(strip);
                EXPECT_EQ(std::count(pixels.begin(), pixels.end(), c.background),
                          static_cast<std::ptrdiff_t>(pixels.size()))
                    << "pixels not of the background in the strip " << strip.right << " x "
                    << strip.bottom;
            }
        }
    });
    SetFocus(List());
}

// The buttons wearing the default border, by id.
std::vector<int> DefaultButtons(HWND window) {
    std::vector<int> ids;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Button types are numbers in the low bits, not single flags, so they are compared under a
        // mask. Other classes use the same bits for styles of their own, a centred label for
        // example, hence the check of the class.
        if ((StyleOf(child) & BS_TYPEMASK) == BS_DEFPUSHBUTTON && ClassOf(child) == L"Button")
            ids.push_back(GetDlgCtrlID(child));
    }
    return ids;
}

// As the dialog manager does where no button is the default: the focused
// push button wears the default border, and once the focus moves on, by
// keyboard or by mouse, no other does.
TEST_F(Views, OnlyTheFocusedButtonWearsTheDefaultBorder) {
    // Posted and then run through the message loop, so the click passes IsDialogMessageW on its
    // way as a real one does.
    const auto click = [](HWND control) {
        PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        RunWaitingMessages(Main());
    };
    // A small file keeps the editable view in place, which both the click on Memo1 and the tab
    // order counted on below need.
    ShowLines(LinesOf("a\n"));
    SetFocus(GetDlgItem(Main(), TForm1::kCheckBox1));
    struct Case {
        const char* what;
        std::function<void()> move;
        std::vector<int> defaults;
    };
    // Each case moves on from the focus the last one left. After the click in Memo1, Shift+Tab
    // reaches Button4; from the file list, three Tabs pass CheckBox2 and CheckBox3 and end on
    // Button2.
    const Case cases[] = {
        {"Tab to Go!", [] { Press(Main(), VK_TAB); }, {TForm1::kButton1}},
        {"Tab to Open", [] { Press(Main(), VK_TAB); }, {TForm1::kButton3}},
        {"a click in the text view", [&] { click(Memo()); }, {}},
        {"Shift+Tab to About", [] { Press(Main(), VK_TAB, {VK_SHIFT}); }, {TForm1::kButton4}},
        {"the focus given to the file list", [] { SetFocus(List()); }, {}},
        {"Tab, Tab, Tab to Change Dir",
         [] {
             for (int i = 0; i < 3; ++i) Press(Main(), VK_TAB);
         },
         {TForm1::kButton2}},
        {"a click on Auto Fix", [&] { click(GetDlgItem(Main(), TForm1::kCheckBox3)); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.move();
        EXPECT_EQ(DefaultButtons(Main()), c.defaults);
    }
    // The last case clicked this box and so ticked it; it is cleared for the tests that share the
    // window.
    SendMessageW(GetDlgItem(Main(), TForm1::kCheckBox3), BM_SETCHECK, BST_UNCHECKED, 0);
}

}  // namespace
