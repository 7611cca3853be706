/*
 * Gives a control a chosen accessible name by subclassing its window. SetAccessibleName stores the
 * name with the subclass; when a client asks for the control's client object, AnswersWithName
 * wraps the system's object in a NamedAccessible and returns that. The stored string lives until
 * the control is destroyed, while each wrapper lives by its own reference count and may outlast
 * the control.
 */
#include "win32ui/Accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <memory>
#include <utility>

namespace win32ui {
namespace {

// The system's accessible object of a control, with another name. Every
// call but the control's own name goes to the system's object.
class NamedAccessible final : public IAccessible {
public:
    // Takes over the caller's reference to `inner`, which the destructor releases. The name is
    // copied, because a client may still hold this object after AnswersWithName has deleted the
    // original.
    NamedAccessible(IAccessible* inner, const std::wstring& name) : inner_(inner), name_(name) {}
    NamedAccessible(const NamedAccessible&) = delete;
    NamedAccessible& operator=(const NamedAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        // These three must be answered here: passed on, they would hand the client the system's
        // object, with the system's name.
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) ||
            IsEqualIID(id, kIidAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // A pointer from here belongs to the system's object and is counted there, not in
        // references_.
        return inner_->QueryInterface(id, object);  // the window behind it, say
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // The decremented value is kept in a local, since references_ is gone after the delete.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return inner_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return inner_->GetTypeInfo(index, locale, info);
    }
    // The ids come from the same object that Invoke passes them to, so the two agree.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return inner_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* wrong) override {
        return inner_->Invoke(member, id, locale, flags, parameters, result, exception, wrong);
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name) return E_POINTER;
        // Only the control itself is renamed; a child element, such as an item of a list, keeps
        // the name the system gives it.
        if (child.vt != VT_I4 || child.lVal != CHILDID_SELF)
            return inner_->get_accName(child, name);
        *name = SysAllocString(name_.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return inner_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return inner_->get_accChildCount(count);
    }
    // The child's object is handed on unwrapped, so it too keeps its own name.
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** found) override {
        return inner_->get_accChild(child, found);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return inner_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return inner_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return inner_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return inner_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return inner_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return inner_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return inner_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return inner_->get_accFocus(focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return inner_->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return inner_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long how, VARIANT child) override {
        return inner_->accSelect(how, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return inner_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return inner_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return inner_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return inner_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return inner_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return inner_->put_accValue(child, value);
    }

private:
    // Private, so that the object can only live on the heap and end through Release.
    ~NamedAccessible() { inner_->Release(); }

    IAccessible* inner_;
    std::wstring name_;
    // Starts at 1 for the creator, which must call Release once.
    LONG references_ = 1;
};

// Runs ahead of the control's own procedure; `data` is the string that SetAccessibleName handed
// over. Messages not answered here go on down the chain.
LRESULT CALLBACK AnswersWithName(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
    const auto* name = reinterpret_cast<const std::wstring*>(data);
    // Compared as 32 bits, because lParam may arrive without its sign extended: 0x00000000FFFFFFFC
    // cut to a LONG is -4, which is OBJID_CLIENT.
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
        IAccessible* standard = nullptr;
        // If the system's object can't be made, the message falls through to the control's default
        // answer, under its usual name.
        if (SUCCEEDED(CreateStdAccessibleObject(control, OBJID_CLIENT, kIidAccessible,
                                                reinterpret_cast<void**>(&standard)))) {
            auto* named = new NamedAccessible(standard, *name);
            const LRESULT result = LresultFromObject(kIidAccessible, wParam, named);
            named->Release();  // the result holds its own reference
            return result;
        }
    } else if (message == WM_NCDESTROY) {
        // WM_NCDESTROY is the last message a window gets, so the subclass comes off and the string
        // is freed here. The call below no longer needs the name.
        RemoveWindowSubclass(control, &AnswersWithName, 0);
        delete name;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

// Call it on the thread that owns the control, as SetWindowSubclass requires.
void SetAccessibleName(HWND control, std::wstring name) {
    auto owned = std::make_unique<std::wstring>(std::move(name));
    // The string is let go only once the subclass holds it; on failure unique_ptr frees it and the
    // control keeps its usual name. The id 0 must match the one given to RemoveWindowSubclass.
    if (SetWindowSubclass(control, &AnswersWithName, 0, reinterpret_cast<DWORD_PTR>(owned.get())))
        owned.release();  // freed with the control
}

}  // namespace win32ui
