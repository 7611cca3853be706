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

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <cstdlib>
#include <future>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using win32ui::TextOf;
using win32ui::TForm1;
using win32ui::TForm2;
using win32ui::TForm3;

// A window's text in a failure's message.
std::string Utf8(std::wstring_view text) {
    return correction::Utf8FromUtf16(text, correction::UnpairedSurrogate::Replaced);
}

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

struct Expected {
    const char* name;
    int id;
    const wchar_t* className;
    int left, top, width, height;
    const wchar_t* text;  // nullptr: not checked
    const Font* font;
    DWORD styleSet;
    DWORD styleClear = 0;
    bool widensToText = false;  // a label sizing itself to its caption
};

constexpr DWORD kTab = WS_TABSTOP | WS_VISIBLE;
constexpr DWORD kMemoStyle =
    kTab | ES_MULTILINE | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;

const Expected kMainControls[] = {
    {"CheckBox1", TForm1::kCheckBox1, L"Button", 8, 8, 121, 17, L"Prompt on Duplicate", &kSans,
     kTab | BS_AUTOCHECKBOX},
    {"CheckBox2", TForm1::kCheckBox2, L"Button", 128, 8, 81, 17, L"Auto Encrypt", &kSans,
     kTab | BS_AUTOCHECKBOX},
    {"CheckBox3", TForm1::kCheckBox3, L"Button", 216, 8, 65, 17, L"Auto Fix", &kSans,
     kTab | BS_AUTOCHECKBOX},
    {"Button3", TForm1::kButton3, L"Button", 8, 32, 75, 25, L"Open", &kSans, kTab,
     BS_DEFPUSHBUTTON},
    {"Button1", TForm1::kButton1, L"Button", 108, 32, 75, 25, L"Go!", &kSans, kTab,
     BS_DEFPUSHBUTTON},
    {"Button4", TForm1::kButton4, L"Button", 208, 32, 75, 25, L"About", &kSans, kTab,
     BS_DEFPUSHBUTTON},
    {"Memo1", TForm1::kMemo1, L"Edit", 8, 72, 273, 329, L"", &kCourier, kMemoStyle, ES_READONLY},
    {"Bevel1", TForm1::kBevel1, L"Static", 296, 16, 249, 385, nullptr, nullptr,
     WS_VISIBLE | SS_ETCHEDFRAME, WS_TABSTOP},
    {"Label1", TForm1::kLabel1, L"Static", 304, 11, 107, 13, L"Select .DAT files to Fix", &kSans,
     WS_VISIBLE | SS_NOPREFIX, WS_TABSTOP, true},
    {"Label2", TForm1::kLabel2, L"Static", 304, 32, 42, 13, L"Directory", &kSansUnderlined,
     WS_VISIBLE, WS_TABSTOP, true},
    {"Button2", TForm1::kButton2, L"Button", 360, 30, 75, 17, L"Change Dir", &kSans, kTab,
     BS_DEFPUSHBUTTON},
    {"Button5", TForm1::kButton5, L"Button", 448, 30, 75, 17, L"Fix Selected", &kSans, kTab,
     BS_DEFPUSHBUTTON},
    // Word-wrapped: a plain left-aligned static wraps its text.
    {"Label3", TForm1::kLabel3, L"Static", 304, 48, 225, 41, nullptr, &kSans,
     WS_VISIBLE | SS_NOPREFIX, WS_TABSTOP | SS_LEFTNOWORDWRAP},
    {"CheckListBox1", TForm1::kCheckListBox1, L"SysListView32", 304, 96, 233, 297, nullptr, &kSans,
     kTab},
};

const Expected kDuplicateControls[] = {
    {"Label3", TForm2::kLabel3, L"Static", 8, 8, 68, 13, L"Current Name:", &kSans, WS_VISIBLE,
     WS_TABSTOP, true},
    {"Label4", TForm2::kLabel4, L"Static", 88, 8, 153, 13, L"", &kSans,
     WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, WS_TABSTOP},
    {"Label1", TForm2::kLabel1, L"Static", 28, 31, 79, 13, L"Duplicate Char:  ", &kSans,
     WS_VISIBLE | SS_NOPREFIX, WS_TABSTOP, true},
    {"Label2", TForm2::kLabel2, L"Static", 132, 31, 22, 13, L"New", &kSans, WS_VISIBLE, WS_TABSTOP,
     true},
    {"Edit1", TForm2::kEdit1, L"Edit", 164, 27, 33, 21, nullptr, &kSans, kTab,
     ES_MULTILINE | ES_READONLY},
    {"Button2", TForm2::kButton2, L"Button", 204, 26, 23, 22, L"Go", &kSans, kTab,
     BS_DEFPUSHBUTTON},
};

constexpr DWORD kClicks = WS_VISIBLE | SS_NOTIFY;
const Expected kAboutControls[] = {
    {"Image1", TForm3::kImage1, L"Static", 16, 8, 32, 32, nullptr, nullptr, kClicks | SS_ICON},
    {"Label1", TForm3::kLabel1, L"Static", 64, 8, 169, 23, L"Tullor Names Utility", &kArialTitle,
     kClicks, WS_TABSTOP, true},
    {"Label2", TForm3::kLabel2, L"Static", 112, 32, 71, 14, L"Version 1.0.0", &kArialBold, kClicks,
     WS_TABSTOP, true},
    {"Label3", TForm3::kLabel3, L"Static", 88, 48, 118, 14, L"Build:  January 9, 2001", &kArialBold,
     kClicks, WS_TABSTOP, true},
    {"Label4", TForm3::kLabel4, L"Static", 47, 72, 170, 28, nullptr, &kArialBold,
     kClicks | SS_CENTER, WS_TABSTOP},
};

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

RECT RectInParent(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

SIZE ClientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

DWORD StyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

// The controls a Tab press visits, in order: visible tab stops in z-order.
std::vector<int> TabOrder(HWND window) {
    std::vector<int> ids;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((StyleOf(child) & kTab) == kTab) ids.push_back(GetDlgCtrlID(child));
    }
    return ids;
}

int Scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

void ExpectControl(HWND window, const Expected& expected, int dpi) {
    SCOPED_TRACE(expected.name);
    HWND control = GetDlgItem(window, expected.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), expected.className);
    const RECT rect = RectInParent(control);
    EXPECT_EQ(rect.left, Scaled(expected.left, dpi));
    EXPECT_EQ(rect.top, Scaled(expected.top, dpi));
    if (expected.widensToText) {
        EXPECT_GE(rect.right - rect.left, Scaled(expected.width, dpi));
    } else {
        EXPECT_EQ(rect.right - rect.left, Scaled(expected.width, dpi));
    }
    EXPECT_EQ(rect.bottom - rect.top, Scaled(expected.height, dpi));
    if (expected.text) {
        EXPECT_EQ(TextOf(control), expected.text);
    }
    const DWORD style = StyleOf(control);
    EXPECT_EQ(style & expected.styleSet, expected.styleSet) << std::hex << style;
    EXPECT_EQ(style & expected.styleClear, 0u) << std::hex << style;
    if (expected.font) {
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        LOGFONTW logical{};
        ASSERT_NE(GetObjectW(font, sizeof logical, &logical), 0);
        EXPECT_STREQ(logical.lfFaceName, expected.font->face);
        EXPECT_EQ(logical.lfHeight, -Scaled(expected.font->height, dpi));
        EXPECT_EQ(logical.lfWeight >= FW_BOLD, expected.font->bold);
        EXPECT_EQ(logical.lfItalic != 0, expected.font->italic);
        EXPECT_EQ(logical.lfUnderline != 0, expected.font->underline);
    }
}

struct Frame {
    const wchar_t* caption;
    int clientWidth, clientHeight;
    DWORD styleSet, styleClear;
};

void ExpectFrame(HWND window, const Frame& expected) {
    EXPECT_EQ(TextOf(window), expected.caption);
    const SIZE client = ClientSize(window);
    EXPECT_EQ(client.cx, expected.clientWidth);
    EXPECT_EQ(client.cy, expected.clientHeight);
    const DWORD style = StyleOf(window);
    EXPECT_EQ(style & expected.styleSet, expected.styleSet) << std::hex << style;
    EXPECT_EQ(style & expected.styleClear, 0u) << std::hex << style;
    EXPECT_EQ(GetClassLongPtrW(window, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    EXPECT_NE(GetClassLongPtrW(window, GCLP_HICON), 0);
}

constexpr DWORD kResizing = WS_THICKFRAME | WS_MAXIMIZEBOX;

// The program's three windows, created as at start-up and shown as the
// main window is; the dialogs stay hidden.
class Windows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        form1_ = std::make_unique<TForm1>();
        form1_->Create();
        form1_->Show(SW_SHOWNORMAL);
    }
    static void TearDownTestSuite() { form1_.reset(); }

    static HWND Main() { return form1_->Handle(); }
    static HWND Dialog(const wchar_t* caption) { return FindWindowW(nullptr, caption); }

    static std::unique_ptr<TForm1> form1_;
};

std::unique_ptr<TForm1> Windows::form1_;

TEST_F(Windows, MainWindowIsLaidOutAsDesigned) {
    ExpectFrame(Main(), {L"Tullor Names Utility", 552, 406,
                         WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, kResizing});
    for (const Expected& control : kMainControls) ExpectControl(Main(), control, 96);
    const std::vector<int> order{TForm1::kCheckBox1, TForm1::kButton1,   TForm1::kButton3,
                                 TForm1::kButton4,   TForm1::kMemo1,     TForm1::kCheckListBox1,
                                 TForm1::kCheckBox2, TForm1::kCheckBox3, TForm1::kButton2,
                                 TForm1::kButton5};
    EXPECT_EQ(TabOrder(Main()), order);
}

TEST_F(Windows, MainWindowIsCentredOnTheScreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT window{};
    GetWindowRect(Main(), &window);
    EXPECT_NEAR(window.left + window.right, monitor.rcWork.left + monitor.rcWork.right, 1);
    EXPECT_NEAR(window.top + window.bottom, monitor.rcWork.top + monitor.rcWork.bottom, 1);
}

TEST_F(Windows, FileListHasACheckMarkPerEntryAndMemoTakesAnyLength) {
    HWND list = GetDlgItem(Main(), TForm1::kCheckListBox1);
    const auto extended = static_cast<DWORD>(ListView_GetExtendedListViewStyle(list));
    EXPECT_TRUE(extended & LVS_EX_CHECKBOXES);
    HWND memo = GetDlgItem(Main(), TForm1::kMemo1);
    EXPECT_GT(SendMessageW(memo, EM_GETLIMITTEXT, 0, 0), 0x10000000);
    // Tab types a tab: the edit asks for the Tab key.
    MSG tab{memo, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(SendMessageW(memo, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) &
                DLGC_WANTTAB);
}

// Runs the thread's waiting messages as the program's loop does, with the
// main window's keyboard navigation.
void RunWaitingMessages(HWND main) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (IsDialogMessageW(main, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A key pressed and let go on the focused control, with `held` down.
void Press(HWND main, WORD key, std::initializer_list<BYTE> held = {}) {
    BYTE keys[256] = {};
    for (const BYTE modifier : held) keys[modifier] = 0x80;
    SetKeyboardState(keys);
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, scan | 1);
    PostMessageW(focus, WM_KEYUP, key, scan | 1 | (LPARAM{3} << 30));
    RunWaitingMessages(main);
    const BYTE none[256] = {};
    SetKeyboardState(const_cast<BYTE*>(none));
}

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
    Press(Main(), VK_TAB, {VK_CONTROL});
    ASSERT_EQ(GetFocus(), list);
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 0);
    Press(Main(), VK_SPACE);
    EXPECT_TRUE(form1_->IsTicked(0));
    EXPECT_FALSE(form1_->IsTicked(1));
    // The entry focused last is focused again, and a new listing starts at
    // the first.
    Press(Main(), VK_DOWN);
    SetFocus(GetDlgItem(Main(), TForm1::kButton4));
    Press(Main(), VK_TAB);
    ASSERT_EQ(GetFocus(), GetDlgItem(Main(), TForm1::kMemo1));
    Press(Main(), VK_TAB, {VK_CONTROL});
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 1);
    form1_->ShowDataFiles({L"c.dat"});
    EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 0);
}

TEST_F(Windows, DialogsAreLaidOutAsDesigned) {
    struct Case {
        const wchar_t* caption;
        int clientWidth, clientHeight;
        std::span<const Expected> controls;
        std::vector<int> tabOrder;
    };
    const Case dialogs[] = {
        {L"Select Duplicate Correction",
         256,
         58,
         kDuplicateControls,
         {TForm2::kEdit1, TForm2::kButton2}},
        {L"About Tullor Names", 263, 110, kAboutControls, {}},
    };
    for (const Case& c : dialogs) {
        SCOPED_TRACE(Utf8(c.caption));
        HWND dialog = Dialog(c.caption);
        ASSERT_NE(dialog, nullptr);
        // Fixed borders, a close box and nothing else; hidden until asked for.
        ExpectFrame(dialog, {c.caption, c.clientWidth, c.clientHeight, WS_CAPTION | WS_SYSMENU,
                             kResizing | WS_MINIMIZEBOX | WS_VISIBLE});
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), Main());
        for (const Expected& control : c.controls) ExpectControl(dialog, control, 96);
        EXPECT_EQ(TabOrder(dialog), c.tabOrder);
    }
    HWND edit1 = GetDlgItem(Dialog(L"Select Duplicate Correction"), TForm2::kEdit1);
    EXPECT_EQ(SendMessageW(edit1, EM_GETLIMITTEXT, 0, 0), 1);
    HWND image1 = GetDlgItem(Dialog(L"About Tullor Names"), TForm3::kImage1);
    EXPECT_NE(SendMessageW(image1, STM_GETICON, 0, 0), 0);
}

TEST_F(Windows, ProgressIsModalToTheMainWindowAndCancels) {
    ASSERT_TRUE(form1_->ShowProgress(1, 3, L"C:\\data\\b.dat"));
    HWND progress = FindWindowW(L"TTullorProgress", nullptr);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(IsWindowVisible(progress));
    EXPECT_FALSE(IsWindowEnabled(Main()));
    EXPECT_EQ(TextOf(GetDlgItem(progress, win32ui::TProgress::kLabel)), L"Fixing b.dat");
    EXPECT_EQ(TextOf(GetDlgItem(progress, win32ui::TProgress::kCount)), L"1 of 3 files");
    EXPECT_EQ(SendMessageW(GetDlgItem(progress, win32ui::TProgress::kBar), PBM_GETPOS, 0, 0), 1);

    SendMessageW(GetDlgItem(progress, win32ui::TProgress::kCancel), BM_CLICK, 0, 0);
    EXPECT_FALSE(form1_->ShowProgress(2, 3, L"C:\\data\\c.dat"));
    form1_->EndProgress();
    EXPECT_FALSE(IsWindowVisible(progress));
    EXPECT_TRUE(IsWindowEnabled(Main()));
    // A later batch starts afresh.
    EXPECT_TRUE(form1_->ShowProgress(0, 1, L"C:\\data\\a.dat"));
    form1_->EndProgress();
}

TEST_F(Windows, AnotherDpiScalesEveryControlAndFont) {
    for (const int dpi : {144, 96}) {
        SCOPED_TRACE(dpi);
        RECT suggested{};
        GetWindowRect(Main(), &suggested);
        SendMessageW(Main(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        for (const Expected& control : kMainControls) ExpectControl(Main(), control, dpi);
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
        if (message == WM_APP) throw std::runtime_error("The handler failed");
        return Form::HandleMessage(message, wParam, lParam);
    }
};

// The text of the next error box that opens within 10 s, which it then
// closes with OK; empty when none came.
std::future<std::wstring> ReadNextErrorBox() {
    return std::async(std::launch::async, [] {
        for (int tries = 0; tries < 200; ++tries) {
            if (HWND box = FindWindowW(L"#32770", L"Tullor Names Utility")) {
                Sleep(100);                                           // let it finish opening
                std::wstring text = TextOf(GetDlgItem(box, 0xFFFF));  // the box's message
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
    EXPECT_EQ(SendMessageW(window.Handle(), WM_APP, 0, 0), 0);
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
    std::future<std::wstring> box = ReadNextErrorBox();
    form1_->ShowNotice(behaviour::BatchStoppedText(1, 2));
    EXPECT_EQ(box.get(), win32ui::Widen(behaviour::BatchStoppedText(1, 2)));
}

// What a screen reader reads as the name of `control`, through the
// system's accessibility (oleacc).
std::wstring AccessibleNameOf(HWND control) {
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                          win32ui::kIidAccessible,
                                          reinterpret_cast<void**>(&accessible))))
        return L"(no accessible object)";
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring read;
    if (accessible->get_accName(self, &name) == S_OK && name) read = name;
    SysFreeString(name);
    accessible->Release();
    return read;
}

TEST_F(Windows, ScreenReadersReadANameForEveryControlThatTakesTheFocus) {
    struct Case {
        const wchar_t* window;
        int id;
        const wchar_t* name;
    };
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
        HWND window = c.window == std::wstring(L"Tullor Names Utility") ? Main() : Dialog(c.window);
        EXPECT_EQ(AccessibleNameOf(GetDlgItem(window, c.id)), c.name);
    }
}

// Run by at_dpi.py with the system at another DPI from the start: the
// windows are laid out at it before any DPI change.
TEST(StartDpi, WindowsAreLaidOutAtTheSystemsDpiFromTheStart) {
    const char* asked = std::getenv("TULLOR_START_DPI");
    if (!asked) GTEST_SKIP() << "run by at_dpi.py only";
    const int dpi = std::atoi(asked);
    TForm1 form1;
    form1.Create();
    form1.Show(SW_SHOWNORMAL);
    ASSERT_EQ(win32ui::DpiOf(form1.Handle()), static_cast<UINT>(dpi));
    EXPECT_EQ(ClientSize(form1.Handle()).cx, Scaled(552, dpi));
    EXPECT_EQ(ClientSize(form1.Handle()).cy, Scaled(406, dpi));
    for (const Expected& control : kMainControls) ExpectControl(form1.Handle(), control, dpi);
    HWND duplicate = FindWindowW(nullptr, L"Select Duplicate Correction");
    for (const Expected& control : kDuplicateControls) ExpectControl(duplicate, control, dpi);
    HWND about = FindWindowW(nullptr, L"About Tullor Names");
    for (const Expected& control : kAboutControls) ExpectControl(about, control, dpi);
}

// Where the loaded comctl32.dll comes from, in lower case.
std::wstring LoadedCommonControls() {
    wchar_t file[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"comctl32.dll"), file, MAX_PATH);
    std::wstring path(file);
    for (wchar_t& c : path) c = static_cast<wchar_t>(towlower(c));
    return path;
}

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
        win32ui::RegisterLargeTextView();
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr,
                                  nullptr, nullptr);
        memo_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 280,
                                280, parent_, nullptr, nullptr, nullptr);
        large_ = CreateWindowExW(0, win32ui::kLargeTextViewClass, L"", WS_CHILD | WS_VSCROLL, 0, 0,
                                 280, 280, parent_, nullptr, nullptr, nullptr);
        view_.Attach(memo_, large_);
    }
    void TearDown() override { DestroyWindow(parent_); }

    bool Shows(HWND control) const { return (StyleOf(control) & WS_VISIBLE) != 0; }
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
        EXPECT_EQ(TextOf(memo_), L"");
        EXPECT_EQ(Rows(), c.rows - 1);  // the last row's position
    }

    view_.Show(nullptr);
    view_.Flush();
    EXPECT_TRUE(Shows(memo_));
    EXPECT_FALSE(Shows(large_));
    EXPECT_EQ(Rows(), 0);
}

// Memo1 keeps a tab's tab stop and shows every other control byte as its
// picture, as the large view and the dialogs show all of them.
TEST_F(TextViewTest, ControlBytesShowAsPicturesAndOnlyMemoKeepsTabs) {
    const std::string_view bytes("a\tb\x01\x7F\0\xE9", 7);
    view_.Show(LinesOf(bytes));
    view_.Flush();
    EXPECT_EQ(TextOf(memo_), L"a\tb\x2401\x2421\x2400\xE9");

    const std::wstring pictured =
        L"a\x2409"
        L"b\x2401\x2421\x2400\xE9";
    EXPECT_EQ(win32ui::DecodeData(bytes), pictured);
    EXPECT_EQ(win32ui::Widen(bytes), pictured);  // not UTF-8: shown as data
    EXPECT_EQ(win32ui::Widen("caf\xC3\xA9 \xF0\x9F\x98\x80"), L"caf\xE9 \xD83D\xDE00");
    // What the duplicate question reads back: a picture gives its byte.
    std::string readBack;
    for (const wchar_t c : pictured) readBack += win32ui::EncodeDataChar(c).value_or('?');
    EXPECT_EQ(readBack, bytes);
    EXPECT_EQ(win32ui::EncodeDataChar(L'\x03A9'), std::nullopt);  // no Greek in the code page
}

}  // namespace
