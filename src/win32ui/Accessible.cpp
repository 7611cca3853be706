#include "win32ui/Accessible.h"

#include "win32ui/Form.h"
#include "win32ui/TextView.h"

#include <commctrl.h>
#include <oleacc.h>

#include <memory>
#include <utility>

namespace win32ui {
namespace {

// IEnumVARIANT's interface id, spelled out for the same reason.
constexpr GUID kIidEnumVariant = {
    0x00020404, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

enum class Kind { PushButton, CheckBox, List, ReadOnlyText, Other };

std::wstring ClassOf(HWND control) {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    return name;
}

Kind KindOf(HWND control) {
    const std::wstring name = ClassOf(control);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
    if (_wcsicmp(name.c_str(), WC_BUTTONW) == 0) {
        switch (style & BS_TYPEMASK) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON:
                return Kind::PushButton;
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE:
                return Kind::CheckBox;
            default:
                return Kind::Other;
        }
    }
    if (name == WC_LISTVIEWW) return Kind::List;
    if (name == kLargeTextViewClass) return Kind::ReadOnlyText;
    return Kind::Other;
}

VARIANT Number(long value) {
    VARIANT number{};
    number.vt = VT_I4;
    number.lVal = value;
    return number;
}

HRESULT Give(const std::wstring& text, BSTR* into) {
    if (!into) return E_POINTER;
    *into = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *into ? S_OK : E_OUTOFMEMORY;
}

// An object of ours in front of the system's accessible object of a
// control. Child 0 is the control; the list's entries are children 1 to n.
class ControlAccessible final : public IAccessible {
public:
    ControlAccessible(HWND control, IAccessible* system, const std::wstring& name)
        : control_(control), kind_(KindOf(control)), system_(system), name_(name) {}
    ControlAccessible(const ControlAccessible&) = delete;
    ControlAccessible& operator=(const ControlAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) ||
            IsEqualIID(id, kIidAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // The system's list of children would be its child windows, not
        // the entries: readers then ask for them one by one.
        if (kind_ == Kind::List && IsEqualIID(id, kIidEnumVariant)) return E_NOINTERFACE;
        return system_->QueryInterface(id, object);  // the window behind it, say
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return system_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return system_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return system_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* wrong) override {
        return system_->Invoke(member, id, locale, flags, parameters, result, exception, wrong);
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (const int entry = Entry(child); entry >= 0) return Give(EntryText(entry), name);
        if (IsSelf(child) && !name_.empty()) return Give(name_, name);
        return system_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role) return E_POINTER;
        const long ours = Role(child);
        if (ours == 0) return system_->get_accRole(child, role);
        *role = Number(ours);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state) return E_POINTER;
        if (const int entry = Entry(child); entry >= 0) {
            *state = Number(EntryState(entry));
            return S_OK;
        }
        if (!IsSelf(child) || kind_ == Kind::Other) return system_->get_accState(child, state);
        *state = Number(State());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (kind_ == Kind::ReadOnlyText && IsSelf(child)) return Give(TextOf(control_), value);
        if (Entry(child) >= 0) return value ? (*value = nullptr, S_FALSE) : E_POINTER;
        return system_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (kind_ != Kind::List) return system_->get_accChildCount(count);
        if (!count) return E_POINTER;
        *count = EntryCount();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** found) override {
        if (kind_ != Kind::List) return system_->get_accChild(child, found);
        if (!found) return E_POINTER;
        *found = nullptr;
        return Entry(child) >= 0 ? S_FALSE : E_INVALIDARG;  // an entry is an element
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (kind_ != Kind::List) return system_->get_accFocus(focus);
        if (!focus) return E_POINTER;
        if (GetFocus() != control_) {
            focus->vt = VT_EMPTY;
            return S_FALSE;
        }
        const int entry = ListView_GetNextItem(control_, -1, LVNI_FOCUSED);
        *focus = Number(entry >= 0 ? entry + 1 : CHILDID_SELF);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (kind_ != Kind::List) return system_->get_accSelection(selection);
        if (!selection) return E_POINTER;
        const int entry = ListView_GetNextItem(control_, -1, LVNI_SELECTED);
        if (entry < 0) {
            selection->vt = VT_EMPTY;
            return S_FALSE;
        }
        *selection = Number(entry + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (const int entry = Entry(child); entry >= 0)
            return Give(IsTicked(entry) ? L"Uncheck" : L"Check", action);
        if (IsSelf(child) && kind_ == Kind::PushButton) return Give(L"Press", action);
        if (IsSelf(child) && kind_ == Kind::CheckBox)
            return Give(State() & STATE_SYSTEM_CHECKED ? L"Uncheck" : L"Check", action);
        return system_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (const int entry = Entry(child); entry >= 0) {
            ListView_SetCheckState(control_, static_cast<UINT>(entry), !IsTicked(entry));
            return S_OK;
        }
        if (IsSelf(child) && (kind_ == Kind::PushButton || kind_ == Kind::CheckBox)) {
            PostMessageW(control_, BM_CLICK, 0, 0);  // the reader does not wait for its handler
            return S_OK;
        }
        return system_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        const int entry = Entry(child);
        if (entry < 0) return system_->accLocation(left, top, width, height, child);
        if (!left || !top || !width || !height) return E_POINTER;
        RECT rect{};
        ListView_GetItemRect(control_, entry, &rect, LVIR_BOUNDS);
        MapWindowPoints(control_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
        *left = rect.left;
        *top = rect.top;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (kind_ != Kind::List) return system_->accNavigate(direction, start, end);
        if (!end) return E_POINTER;
        const int from = Entry(start);
        int to = -1;
        if (IsSelf(start) && direction == NAVDIR_FIRSTCHILD) to = 0;
        if (IsSelf(start) && direction == NAVDIR_LASTCHILD) to = EntryCount() - 1;
        if (from >= 0 && (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN)) to = from + 1;
        if (from >= 0 && (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP)) to = from - 1;
        if (IsSelf(start) && to < 0) return system_->accNavigate(direction, start, end);
        if (to < 0 || to >= EntryCount()) {
            end->vt = VT_EMPTY;
            return S_FALSE;
        }
        *end = Number(to + 1);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        if (kind_ != Kind::List) return system_->accHitTest(left, top, child);
        if (!child) return E_POINTER;
        LVHITTESTINFO hit{};
        hit.pt = {left, top};
        ScreenToClient(control_, &hit.pt);
        const int entry = ListView_HitTest(control_, &hit);
        if (entry >= 0) {
            *child = Number(entry + 1);
            return S_OK;
        }
        return system_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return system_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return system_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return system_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return system_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return system_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long how, VARIANT child) override {
        return system_->accSelect(how, child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return system_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return system_->put_accValue(child, value);
    }

private:
    ~ControlAccessible() { system_->Release(); }

    static bool IsSelf(const VARIANT& child) {
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    }
    int EntryCount() const { return kind_ == Kind::List ? ListView_GetItemCount(control_) : 0; }
    // The list's entry that `child` names, from 0; -1 for none.
    int Entry(const VARIANT& child) const {
        if (child.vt != VT_I4 || child.lVal < 1 || child.lVal > EntryCount()) return -1;
        return static_cast<int>(child.lVal - 1);
    }
    bool IsTicked(int entry) const {
        return ListView_GetCheckState(control_, static_cast<UINT>(entry)) != 0;
    }
    std::wstring EntryText(int entry) const {
        // A file name fits a path's longest.
        std::wstring text(32768, L'\0');
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text.data();
        item.cchTextMax = static_cast<int>(text.size());
        const auto length = SendMessageW(control_, LVM_GETITEMTEXTW, static_cast<WPARAM>(entry),
                                         reinterpret_cast<LPARAM>(&item));
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
        return text;
    }

    long Role(const VARIANT& child) const {
        if (Entry(child) >= 0) return ROLE_SYSTEM_LISTITEM;
        if (!IsSelf(child)) return 0;
        switch (kind_) {
            case Kind::PushButton:
                return ROLE_SYSTEM_PUSHBUTTON;
            case Kind::CheckBox:
                return ROLE_SYSTEM_CHECKBUTTON;
            case Kind::List:
                return ROLE_SYSTEM_LIST;
            case Kind::ReadOnlyText:
                return ROLE_SYSTEM_TEXT;
            case Kind::Other:
                break;
        }
        return 0;
    }

    long WindowState() const {
        long state = 0;
        if (!IsWindowVisible(control_)) state |= STATE_SYSTEM_INVISIBLE;
        if (!IsWindowEnabled(control_)) {
            state |= STATE_SYSTEM_UNAVAILABLE;
        } else {
            state |= STATE_SYSTEM_FOCUSABLE;
        }
        if (GetFocus() == control_) state |= STATE_SYSTEM_FOCUSED;
        return state;
    }

    long State() const {
        long state = WindowState();
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(control_, GWL_STYLE));
        const LRESULT button = SendMessageW(control_, BM_GETSTATE, 0, 0);
        switch (kind_) {
            case Kind::PushButton:
                if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) state |= STATE_SYSTEM_DEFAULT;
                if (button & BST_PUSHED) state |= STATE_SYSTEM_PRESSED;
                break;
            case Kind::CheckBox:
                if (button & BST_CHECKED) state |= STATE_SYSTEM_CHECKED;
                if (button & BST_INDETERMINATE) state |= STATE_SYSTEM_MIXED;
                break;
            case Kind::ReadOnlyText:
                state |= STATE_SYSTEM_READONLY;
                break;
            case Kind::List:
            case Kind::Other:
                break;
        }
        return state;
    }

    long EntryState(int entry) const {
        long state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
        const auto shown =
            static_cast<UINT>(ListView_GetItemState(control_, entry, LVIS_SELECTED | LVIS_FOCUSED));
        if (shown & LVIS_SELECTED) state |= STATE_SYSTEM_SELECTED;
        if ((shown & LVIS_FOCUSED) && GetFocus() == control_) state |= STATE_SYSTEM_FOCUSED;
        if (IsTicked(entry)) state |= STATE_SYSTEM_CHECKED;
        RECT rect{};
        RECT client{};
        ListView_GetItemRect(control_, entry, &rect, LVIR_BOUNDS);
        GetClientRect(control_, &client);
        if (RECT both{}; !IntersectRect(&both, &rect, &client)) state |= STATE_SYSTEM_OFFSCREEN;
        return state;
    }

    HWND control_;
    Kind kind_;
    IAccessible* system_;
    std::wstring name_;
    // Starts at 1 for the creator, which must call Release once.
    LONG references_ = 1;
};

LRESULT CALLBACK AnswersForReaders(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data) {
    const auto* name = reinterpret_cast<const std::wstring*>(data);
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
        IAccessible* system = nullptr;
        if (SUCCEEDED(CreateStdAccessibleObject(control, OBJID_CLIENT, kIidAccessible,
                                                reinterpret_cast<void**>(&system)))) {
            auto* ours = new ControlAccessible(control, system, *name);
            const LRESULT result = LresultFromObject(kIidAccessible, wParam, ours);
            ours->Release();  // the result holds its own reference
            return result;
        }
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(control, &AnswersForReaders, 0);
        delete name;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

void AnswerScreenReaders(HWND control, std::wstring name) {
    auto owned = std::make_unique<std::wstring>(std::move(name));
    if (SetWindowSubclass(control, &AnswersForReaders, 0, reinterpret_cast<DWORD_PTR>(owned.get())))
        owned.release();  // freed with the control
}

}  // namespace win32ui
