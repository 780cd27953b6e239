// Shortcut files through the shell's automation object "WScript.Shell",
// called late-bound by member name.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/win32.h"
#include "shortcut/shortcut.h"

#include <objbase.h>
#include <oleauto.h>

namespace zv::shortcut {
namespace {

using platform::win32::narrow;
using platform::win32::widen;

// The system's text for a failure code, read into room for 300 UTF-16
// units.
std::string failureText(HRESULT hr) {
    const DWORD code = DWORD(hr);
    if (auto text = platform::win32::systemMessage(code, 300)) return *text;
    const DWORD lookup = GetLastError();
    return "error " + std::to_string(code) + " (FormatMessage failed with: " +
           platform::win32::errorText(lookup) + ")";
}

// Holds COM initialised on this thread until released.
class ComApartment {
public:
    ComApartment() { (void)CoInitialize(nullptr); }
    ~ComApartment() { release(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    void release() {
        if (held_) CoUninitialize();
        held_ = false;
    }

private:
    bool held_ = true;
};

// One reference to an interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p) : p_(p) {}
    ~ComPtr() { reset(); }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void** out() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// A VARIANT cleared when it goes.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* get() { return &v_; }
    const VARIANT& operator*() const { return v_; }

    // A text argument, as a BSTR of the exact length.
    static void text(VARIANT& v, const std::wstring& s) {
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
    }

private:
    VARIANT v_;
};

// The exception information of a failed call, freed when it goes.
class ExcepInfo {
public:
    ExcepInfo() { ZeroMemory(&e_, sizeof e_); }
    ~ExcepInfo() {
        SysFreeString(e_.bstrSource);
        SysFreeString(e_.bstrDescription);
        SysFreeString(e_.bstrHelpFile);
    }
    ExcepInfo(const ExcepInfo&) = delete;
    ExcepInfo& operator=(const ExcepInfo&) = delete;
    EXCEPINFO* get() { return &e_; }
    // The description, or "<nil>" when the object gave none.
    std::string description() {
        if (e_.pfnDeferredFillIn) {
            e_.pfnDeferredFillIn(&e_);
            e_.pfnDeferredFillIn = nullptr;
        }
        if (!e_.bstrDescription) return "<nil>";
        return narrow(std::wstring_view(e_.bstrDescription, SysStringLen(e_.bstrDescription)));
    }

private:
    EXCEPINFO e_;
};

// Calls a member by name; on failure prints its text and answers false.
bool call(IDispatch* object, const wchar_t* member, WORD kind, const std::wstring* argument,
          Variant& result) {
    const LCID locale = GetUserDefaultLCID();
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, locale, &id);
    if (FAILED(hr)) {
        platform::printLine(failureText(hr));
        return false;
    }
    VARIANT arg;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    if (argument) {
        Variant::text(arg, *argument);
        params.rgvarg = &arg;
        params.cArgs = 1;
        if (kind == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &named;
            params.cNamedArgs = 1;
        }
    }
    ExcepInfo excep;
    hr = object->Invoke(id, IID_NULL, locale, kind, &params, result.get(), excep.get(), nullptr);
    if (argument) VariantClear(&arg);
    if (FAILED(hr)) {
        std::string text = failureText(hr);
        const std::string description = excep.description();
        if (!description.empty()) text += " (" + description + ")";
        platform::printLine(text);
        return false;
    }
    return true;
}

// The shortcut object for a path, as "CreateShortcut" gives it.
ComPtr<IDispatch> shortcutObject(IDispatch* shell, const std::string& path) {
    Variant result;
    const std::wstring wide = widen(path);
    if (!call(shell, L"CreateShortcut", DISPATCH_METHOD, &wide, result)) return {};
    if ((*result).vt != VT_DISPATCH || !(*result).pdispVal) return {};
    (*result).pdispVal->AddRef();
    return ComPtr<IDispatch>((*result).pdispVal);
}

class ShellShortcuts : public ShortcutCreator {
public:
    ShellShortcuts() {
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(L"WScript.Shell", &clsid);
        if (FAILED(hr)) {
            wchar_t text[] = L"WScript.Shell";
            hr = CLSIDFromString(text, &clsid);
        }
        ComPtr<IUnknown> object;
        if (SUCCEEDED(hr))
            hr = CoCreateInstance(clsid, nullptr, CLSCTX(21), IID_IUnknown, object.out());
        if (FAILED(hr)) {
            platform::printLine(failureText(hr));
            return;
        }
        hr = object->QueryInterface(IID_IDispatch, wshell_.out());
        if (FAILED(hr)) platform::printLine(failureText(hr));
    }

    // Every step is tried and its failure printed; only a shortcut saved
    // with both paths set is confirmed.
    bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath) override {
        if (!wshell_) return false;
        ComPtr<IDispatch> link = shortcutObject(wshell_.get(), shortcutPath);
        if (!link) return false;
        const std::wstring target = widen(targetPath);
        Variant ignored1, ignored2, ignored3;
        bool ok = call(link.get(), L"TargetPath", DISPATCH_PROPERTYPUT, &target, ignored1);
        ok = call(link.get(), L"WorkingDirectory", DISPATCH_PROPERTYPUT, &target, ignored2) && ok;
        ok = call(link.get(), L"Save", DISPATCH_METHOD, nullptr, ignored3) && ok;
        if (ok) platform::printLine("已创建快捷方式:   " + shortcutPath + "      " + targetPath);
        return ok;
    }

    std::string LoadShortcutTarget(const std::string& shortcutPath) override {
        if (!wshell_) return {};
        ComPtr<IDispatch> link = shortcutObject(wshell_.get(), shortcutPath);
        if (!link) return {};
        Variant value;
        if (!call(link.get(), L"TargetPath", DISPATCH_PROPERTYGET, nullptr, value)) return {};
        if ((*value).vt != VT_BSTR || !(*value).bstrVal) return {};
        return narrow(std::wstring_view((*value).bstrVal, SysStringLen((*value).bstrVal)));
    }

    // The shell object goes before COM itself.
    void Close() override {
        wshell_.reset();
        com_.release();
    }

private:
    ComApartment com_;  // first made, last gone
    ComPtr<IDispatch> wshell_;
};

}  // namespace

std::unique_ptr<ShortcutCreator> NewShortcutCreator() {
    return std::make_unique<ShellShortcuts>();
}

}  // namespace zv::shortcut
