// Shortcut files through the shell's automation object "WScript.Shell",
// called late-bound by member name. COM and the object are set up by the
// first shortcut read or written, so that runs without one pay nothing for
// them.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/dlls_win32.h"
#include "platform/fs.h"
#include "shortcut/lnk.h"
#include "shortcut/shortcut.h"

namespace zv::shortcut {
namespace {

using platform::win32::narrow;
using platform::win32::widen;

// COM's functions; only called once comApi() has loaded them, which the
// shell object's existence proves.
const platform::win32::ComApi& com() { return *platform::win32::comApi(); }

// The system's text for a failure code (an HRESULT, or a system error
// code), read into room for 300 UTF-16 units.
std::string failureText(DWORD code) {
    if (auto text = platform::win32::systemMessage(code, 300)) return *text;
    const DWORD lookup = GetLastError();
    return "error " + std::to_string(code) + " (FormatMessage failed with: " +
           platform::win32::errorText(lookup) + ")";
}

// Holds COM initialised on this thread from hold() until released.
class ComApartment {
public:
    ComApartment() = default;
    ~ComApartment() { release(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    void hold() {
        (void)com().CoInitialize(nullptr);
        held_ = true;
    }
    void release() {
        if (held_) com().CoUninitialize();
        held_ = false;
    }

private:
    bool held_ = false;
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
    Variant() { com().VariantInit(&v_); }
    ~Variant() { com().VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* get() { return &v_; }
    const VARIANT& operator*() const { return v_; }

    // A text argument, as a BSTR of the exact length.
    static void text(VARIANT& v, const std::wstring& s) {
        com().VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = com().SysAllocStringLen(s.data(), UINT(s.size()));
    }

private:
    VARIANT v_;
};

// The exception information of a failed call, freed when it goes.
class ExcepInfo {
public:
    ExcepInfo() { ZeroMemory(&e_, sizeof e_); }
    ~ExcepInfo() {
        com().SysFreeString(e_.bstrSource);
        com().SysFreeString(e_.bstrDescription);
        com().SysFreeString(e_.bstrHelpFile);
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
        return narrow(std::wstring_view(e_.bstrDescription, com().SysStringLen(e_.bstrDescription)));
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
        platform::printLine(failureText(DWORD(hr)));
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
    if (argument) com().VariantClear(&arg);
    if (FAILED(hr)) {
        std::string text = failureText(DWORD(hr));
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

// Removes a link (or junction) at the path as itself; true when none is
// left there. A failure is printed.
bool removeLinkAt(const std::string& path) {
    auto link = platform::isLink(path);
    if (link && !*link) return true;
    auto removed = link ? platform::removeTree(path) : Status(link.error());
    if (!removed) platform::printLine(removed.error().text);
    return bool(removed);
}

// Whether two paths name one place as the system reads them: the shell
// object saves a target in its full form ("C:/x/./y" as "C:\\x\\y"), and
// letter case does not tell names apart.
bool samePath(const std::string& a, const std::string& b) {
    auto full = [](const std::string& p) {
        const std::wstring wide = widen(p);
        DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        std::wstring out(n, L'\0');
        n = n ? GetFullPathNameW(wide.c_str(), n, out.data(), nullptr) : 0;
        if (n == 0 || n >= out.size()) return wide;
        out.resize(n);
        return out;
    };
    const std::wstring x = full(a), y = full(b);
    return CompareStringOrdinal(x.data(), int(x.size()), y.data(), int(y.size()), TRUE) ==
           CSTR_EQUAL;
}

// Whether the file at the path is a shortcut to the target, read by our
// own reader; when it is not, it is removed and the line says so.
bool savedAsAsked(const std::string& shortcutPath, const std::string& targetPath) {
    auto bytes = platform::readFile(shortcutPath, kMaxShortcutBytes);
    auto saved = bytes ? lnk::decode(*bytes) : Result<lnk::Link>(bytes.error());
    if (saved && samePath(saved->target, targetPath)) return true;
    platform::printLine(saved ? "shortcut saved with another target (" + saved->target + "): " +
                                    shortcutPath
                              : saved.error().text + ": " + shortcutPath);
    [[maybe_unused]] auto removed = platform::removePath(shortcutPath);
    return false;
}

class ShellShortcuts : public ShortcutCreator {
public:
    // Every step is tried and its failure printed; only a shortcut saved
    // with both paths set is confirmed.
    bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath) override {
        IDispatch* wshell = shell();
        if (!wshell) return false;
        // The shell object saves through a link at the path: the link goes
        // first, and a real shortcut takes its place (one that cannot go as
        // itself stays, and nothing is saved).
        if (!removeLinkAt(shortcutPath)) return false;
        ComPtr<IDispatch> link = shortcutObject(wshell, shortcutPath);
        if (!link) return false;
        const std::wstring target = widen(targetPath);
        Variant ignored1, ignored2, ignored3;
        bool ok = call(link.get(), L"TargetPath", DISPATCH_PROPERTYPUT, &target, ignored1);
        ok = call(link.get(), L"WorkingDirectory", DISPATCH_PROPERTYPUT, &target, ignored2) && ok;
        ok = call(link.get(), L"Save", DISPATCH_METHOD, nullptr, ignored3) && ok;
        // The shell object saves some targets wrong and still succeeds (a
        // path of 260 characters or more): what was saved is read back.
        ok = ok && savedAsAsked(shortcutPath, targetPath);
        if (ok && !quiet_) platform::printLine(createdLine(shortcutPath, targetPath));
        return ok;
    }

    std::string LoadShortcutTarget(const std::string& shortcutPath) override {
        IDispatch* wshell = shell();
        if (!wshell) return {};
        ComPtr<IDispatch> link = shortcutObject(wshell, shortcutPath);
        if (!link) return {};
        Variant value;
        if (!call(link.get(), L"TargetPath", DISPATCH_PROPERTYGET, nullptr, value)) return {};
        if ((*value).vt != VT_BSTR || !(*value).bstrVal) return {};
        return narrow(std::wstring_view((*value).bstrVal, com().SysStringLen((*value).bstrVal)));
    }

    // The shell object goes before COM itself.
    void Close() override {
        wshell_.reset();
        com_.release();
    }
    void Quiet() override { quiet_ = true; }

private:
    // The shell object, made by the first call: loads COM, initialises it
    // and creates the object. A failure is printed then, once, and leaves
    // no object for the rest of the run.
    IDispatch* shell() {
        if (tried_) return wshell_.get();
        tried_ = true;
        if (!platform::win32::comApi()) {
            platform::printLine(failureText(GetLastError()));
            return nullptr;
        }
        com_.hold();
        CLSID clsid;
        HRESULT hr = com().CLSIDFromProgID(L"WScript.Shell", &clsid);
        if (FAILED(hr)) {
            wchar_t text[] = L"WScript.Shell";
            hr = com().CLSIDFromString(text, &clsid);
        }
        ComPtr<IUnknown> object;
        if (SUCCEEDED(hr))
            hr = com().CoCreateInstance(clsid, nullptr, CLSCTX(21), IID_IUnknown, object.out());
        if (FAILED(hr)) {
            platform::printLine(failureText(DWORD(hr)));
            return nullptr;
        }
        hr = object->QueryInterface(IID_IDispatch, wshell_.out());
        if (FAILED(hr)) platform::printLine(failureText(DWORD(hr)));
        return wshell_.get();
    }

    ComApartment com_;  // first made, last gone
    ComPtr<IDispatch> wshell_;
    bool tried_ = false;
    bool quiet_ = false;
};

}  // namespace

std::unique_ptr<ShortcutCreator> NewShortcutCreator() {
    return std::make_unique<ShellShortcuts>();
}

}  // namespace zv::shortcut
