#include "win32ui/Home.h"

#include "win32ui/Accessible.h"
#include "win32ui/Dialogs.h"
#include "win32ui/Text.h"

#include <commctrl.h>
#include <shellapi.h>

#include <array>

namespace win32ui {
namespace {

// There is no sizing border or maximize box, so the controls need placing again only when the DPI
// changes.
constexpr WindowLayout kWindow{
    L"TTullorForm1",
    L"Tullor Names Utility",
    552,
    406,
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
    0};

// Columns line up only in a fixed-pitch font, whichever replaces a missing one.
constexpr FontStyle kMemoFont{L"Courier New", 11, FW_NORMAL, false, false, FIXED_PITCH | FF_MODERN};
constexpr FontStyle kHeadingFont{L"MS Sans Serif", 11, FW_NORMAL, false, true};

// The system itself toggles an automatic check box on a click; the code just reads or sets its
// state.
constexpr DWORD kCheckBox = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// SS_NOPREFIX shows an ampersand as it is instead of underlining the character after it.
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
// With ES_AUTOHSCROLL long lines are not wrapped, and ES_NOHIDESEL keeps the selection visible
// while another control has the focus.
constexpr DWORD kMemo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                        ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL;

// In tab order; the frame last, so that it lies below what it frames.
constexpr std::array<ControlRow, 15> kControls{{
    {TForm1::kCheckBox1, WC_BUTTONW, L"Prompt on Duplicate", 8, 8, 121, 17, kCheckBox, 0,
     &kWindowFont},
    {TForm1::kButton1, WC_BUTTONW, L"Go!", 108, 32, 75, 25, kButton, 0, &kWindowFont},
    {TForm1::kButton3, WC_BUTTONW, L"Open", 8, 32, 75, 25, kButton, 0, &kWindowFont},
    {TForm1::kButton4, WC_BUTTONW, L"About", 208, 32, 75, 25, kButton, 0, &kWindowFont},
    {TForm1::kMemo1, WC_EDITW, L"", 8, 72, 273, 329, kMemo, WS_EX_CLIENTEDGE, &kMemoFont},
    {TForm1::kLargeMemo1, kLargeTextViewClass, L"", 8, 72, 273, 329,
     WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, &kMemoFont},
    {TForm1::kCheckListBox1, WC_LISTVIEWW, L"", 304, 96, 233, 297,
     WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
     WS_EX_CLIENTEDGE, &kWindowFont},
    {TForm1::kCheckBox2, WC_BUTTONW, L"Auto Encrypt", 128, 8, 81, 17, kCheckBox, 0, &kWindowFont},
    {TForm1::kCheckBox3, WC_BUTTONW, L"Auto Fix", 216, 8, 65, 17, kCheckBox, 0, &kWindowFont},
    {TForm1::kButton2, WC_BUTTONW, L"Change Dir", 360, 30, 75, 17, kButton, 0, &kWindowFont},
    {TForm1::kButton5, WC_BUTTONW, L"Fix Selected", 448, 30, 75, 17, kButton, 0, &kWindowFont},
    {TForm1::kLabel1, WC_STATICW, L"Select .DAT files to Fix", 304, 11, 107, 13, kLabel, 0,
     &kWindowFont, true},
    {TForm1::kLabel2, WC_STATICW, L"Directory", 304, 32, 42, 13, kLabel, 0, &kHeadingFont, true},
    {TForm1::kLabel3, WC_STATICW, L"", 304, 48, 225, 41, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0,
     &kWindowFont},
    {TForm1::kBevel1, WC_STATICW, L"", 296, 16, 249, 385,
     WS_VISIBLE | WS_CLIPSIBLINGS | SS_ETCHEDFRAME, 0, nullptr},
}};

// A shared system cursor, which must not be destroyed.
HCURSOR WaitCursor() {
    return LoadCursorW(nullptr, IDC_WAIT);
}

// The frame draws only its edges: its inside is painted here, since the
// main window clips its children out of what it paints itself.
LRESULT CALLBACK FilledFrame(HWND frame, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR) {
    if (message == WM_ERASEBKGND) {
        RECT client{};
        GetClientRect(frame, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        // Tells the system the background is done; passing the message on could paint over it.
        return TRUE;
    }
    return DefSubclassProc(frame, message, wParam, lParam);
}

// The one column fills the list but for its vertical scroll bar.
void FitColumn(HWND list) {
    RECT client{};
    GetClientRect(list, &client);
    // The bar's width is left free even while no bar shows, so that its appearing later does not
    // cover the end of the column.
    ListView_SetColumnWidth(list, 0, client.right - GetSystemMetrics(SM_CXVSCROLL));
}

}  // namespace

TForm1::TForm1() : Form(kWindow, kControls) {}

void TForm1::Create(const std::filesystem::path& start) {
    RegisterLargeTextView();
    Form::Create(nullptr);
    textView_.Attach(Control(kMemo1), Control(kLargeMemo1));
    SetUpFileList();
    // No label comes just before these for the system to name them by.
    AnswerScreenReaders(Control(kMemo1), L"Data file");
    AnswerScreenReaders(Control(kLargeMemo1), L"Data file");
    AnswerScreenReaders(Control(kCheckListBox1), TextOf(Control(kLabel1)));
    SetWindowSubclass(Control(kBevel1), &FilledFrame, 0, 0);
    // A folder or a data file dropped anywhere on the window, the text view
    // included, is taken as the behaviour says.
    DragAcceptFiles(Handle(), TRUE);
    behaviour_.FormCreate(start);
    form2_.Create(Handle());
    form3_.Create(Handle());
    progress_.Create(Handle());
}

void TForm1::SetUpFileList() {
    HWND list = Control(kCheckListBox1);
    const DWORD extended = LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    // The first value is the mask: only these three styles are touched.
    ListView_SetExtendedListViewStyleEx(list, extended, extended);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    // A list in report view shows no entries until it has a column, even with the header hidden.
    ListView_InsertColumn(list, 0, &column);
    FitColumn(list);
}

// Form::Create calls this before SetUpFileList has inserted the column, when there is nothing to
// size yet; hence the FitColumn there. Later calls follow a DPI change, which alters the list's
// width.
void TForm1::ControlsPlaced(UINT) {
    FitColumn(Control(kCheckListBox1));
}

void TForm1::Show(int how) {
    CentreOn(nullptr);
    ShowWindow(Handle(), how);
    // Paints at once instead of waiting for the message loop to get to WM_PAINT.
    UpdateWindow(Handle());
}

bool TForm1::IsChecked(int id) const {
    return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm1::Command(int id, int code) {
    // Other notifications, such as the edit control's EN_CHANGE, also arrive as WM_COMMAND and are
    // left out here.
    if (code != BN_CLICKED) return;
    switch (id) {
        case kButton1:
            behaviour_.Button1Click();
            break;
        case kButton2:
            behaviour_.Button2Click();
            break;
        case kButton3:
            behaviour_.Button3Click();
            break;
        case kButton4:
            behaviour_.Button4Click();
            break;
        case kButton5:
            behaviour_.Button5Click();
            break;
        // A click changes an automatic check box before it is reported;
        // setting one from ShowOptions reports nothing.
        case kCheckBox1:
            behaviour_.CheckBox1Click(IsChecked(kCheckBox1));
            break;
        case kCheckBox2:
            // This box and kCheckBox3 share one handler; the Option tells it which setting
            // changed.
            behaviour_.CheckBox2Click(behaviour::Option::AutoEncrypt, IsChecked(kCheckBox2));
            break;
        case kCheckBox3:
            behaviour_.CheckBox2Click(behaviour::Option::AutoFix, IsChecked(kCheckBox3));
            break;
        default:
            break;
    }
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETCURSOR:
            // A control's default procedure offers WM_SETCURSOR to its parent first, so the wait
            // cursor also covers controls that leave the message to it. TRUE stops them from
            // setting their own cursor afterwards.
            if (waiting_) {
                SetCursor(WaitCursor());
                return TRUE;
            }
            break;
        case WM_NOTIFY: {
            const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
            // Without a focused entry the keyboard user would see no focus mark on entering the
            // list.
            if (notice->idFrom == kCheckListBox1 && notice->code == NM_SETFOCUS) FocusAnEntry();
            break;
        }
        case WM_DROPFILES:
            Drop(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_CLOSE:
            // Replaces Form's handling of the message. The destruction sends WM_DESTROY, whose
            // WM_QUIT ends RunMessageLoop, or first a modal loop, which posts it again.
            DestroyWindow(Handle());
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return Form::HandleMessage(message, wParam, lParam);
}

void TForm1::Drop(HDROP drop) {
    std::vector<std::filesystem::path> paths;
    // This index asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length excludes the terminating null, hence the one more; the count then returned
        // excludes it too. A path of 8 characters gets a buffer of 9 and is cut back to 8.
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
        paths.emplace_back(std::move(path));
    }
    // Frees the system's memory for the drop; the handle is invalid from here on, and the names
    // have been copied out before.
    DragFinish(drop);
    behaviour_.FormDragDrop(paths);  // refuses what FormDragOver refuses
}

void TForm1::ShowLines(std::shared_ptr<const correction::Lines> lines) {
    textView_.Show(std::move(lines));
}

void TForm1::ShowDataDir(const std::filesystem::path& folder) {
    // This label wraps its text over the height it has and is not marked as fitting it, so SetText
    // has nothing to add.
    SetWindowTextW(Control(kLabel3), folder.c_str());
}

// Replaces the whole list. Entry i is names[i], and the list is not sorted, so IsTicked can be
// asked by the same index; ticks from the previous filling are lost with the old entries.
void TForm1::ShowDataFiles(const std::vector<std::filesystem::path>& names) {
    HWND list = Control(kCheckListBox1);
    // Drawing is off while the list is filled, so that each insertion is not painted singly; the
    // whole list is invalidated once it is on again.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    ListView_DeleteAllItems(list);
    ListView_SetItemCountEx(list, static_cast<int>(names.size()), LVSICF_NOINVALIDATEALL);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // pszText wants a writable pointer, so the name is copied; the copy need only last for the
        // insertion.
        std::wstring text = names[i].native();
        item.iItem = static_cast<int>(i);
        item.pszText = text.data();
        ListView_InsertItem(list, &item);
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    // NM_SETFOCUS comes only when the focus arrives, so a list that already has it must be given
    // its entry here.
    if (GetFocus() == list) FocusAnEntry();
}

void TForm1::FocusAnEntry() {
    // The list remembers the entry focused last; at first, or after the list
    // was filled anew, that is the first.
    HWND list = Control(kCheckListBox1);
    // The search from -1 covers all entries and answers -1 if none is focused. Entry 0 then gets
    // the focus mark without being selected; an empty list is left alone.
    if (ListView_GetItemCount(list) > 0 && ListView_GetNextItem(list, -1, LVNI_FOCUSED) < 0)
        ListView_SetItemState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
}

bool TForm1::IsTicked(std::size_t index) const {
    return ListView_GetCheckState(Control(kCheckListBox1), static_cast<UINT>(index)) != 0;
}

void TForm1::Untick(std::size_t index) {
    ListView_SetCheckState(Control(kCheckListBox1), static_cast<UINT>(index), FALSE);
}

void TForm1::Present() {
    textView_.Flush();
}

// The flag governs later WM_SETCURSOR messages, which come as the mouse moves; setting the cursor
// here as well shows the change while the mouse is still.
void TForm1::SetBusy(bool busy) {
    waiting_ = busy;
    SetCursor(busy ? WaitCursor() : LoadCursorW(nullptr, IDC_ARROW));
}

void TForm1::ShowOptions(const correction::CorrectionOptions& options) {
    const auto check = [this](int id, bool on) {
        SendMessageW(Control(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    };
    check(kCheckBox1, options.PromptOnDuplicate);
    check(kCheckBox2, options.AutoEncrypt);
    check(kCheckBox3, options.AutoFix);
}

std::optional<std::filesystem::path> TForm1::ChooseFolder(const std::string& title,
                                                          const std::filesystem::path& start) {
    // The qualification is needed: inside the class the bare name finds this method, not the free
    // function. The same holds for ChooseDataFile and ShowError.
    return win32ui::ChooseFolder(Handle(), title, start);
}

std::optional<std::filesystem::path> TForm1::ChooseDataFile(
    const behaviour::OpenFileRequest& request) {
    return win32ui::ChooseDataFile(Handle(), request);
}

// Blocks until the dialog is closed. The result is one data byte, or empty if the field was
// emptied; a reply that no data byte stands for makes Resolve throw.
std::string TForm1::AskDuplicate(const std::string& name, char initial) {
    return form2_.Resolve(name, initial);
}

void TForm1::ShowError(const std::string& text) {
    win32ui::ShowError(Handle(), text);
}

void TForm1::ShowNotice(const std::string& text) {
    win32ui::ShowNotice(Handle(), text);
}

void TForm1::ShowAbout() {
    form3_.ShowModal();
}

bool TForm1::ShowProgress(const behaviour::ProgressReport& report) {
    return progress_.Update(report);
}

void TForm1::EndProgress() {
    progress_.End();
}

}  // namespace win32ui
