#include "platform/dlls_win32.h"

namespace zv::platform::win32 {
namespace {

// From the system folder only, never a DLL of that name lying in the
// program's or the current folder.
HMODULE systemDll(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Sets fn to the DLL's function of that name; false when there is none.
template <class F>
bool resolve(HMODULE dll, const char* name, F& fn) {
    // Through void (*)(), which converts to any function pointer without a
    // warning; GetProcAddress's own type matches no real function.
    fn = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
    return fn != nullptr;
}

// What the first call found: the functions, or the code of the failure.
template <class Api>
struct Loaded {
    Api api{};
    bool ok = false;
    DWORD error = 0;

    const Api* get() const {
        if (ok) return &api;
        SetLastError(error);
        return nullptr;
    }
    // Keeps the outcome of the loading; the failure's code is the last error.
    Loaded& finish(bool loadedAll) {
        ok = loadedAll;
        if (!ok) error = GetLastError();
        return *this;
    }
};

}  // namespace

const ComApi* comApi() {
    static const Loaded<ComApi> loaded = [] {
        Loaded<ComApi> l;
        ComApi& a = l.api;
        HMODULE ole = systemDll(L"ole32.dll");
        HMODULE aut = ole ? systemDll(L"oleaut32.dll") : nullptr;
        return l.finish(aut && resolve(ole, "CoInitialize", a.CoInitialize) &&
                        resolve(ole, "CoUninitialize", a.CoUninitialize) &&
                        resolve(ole, "CLSIDFromProgID", a.CLSIDFromProgID) &&
                        resolve(ole, "CLSIDFromString", a.CLSIDFromString) &&
                        resolve(ole, "CoCreateInstance", a.CoCreateInstance) &&
                        resolve(aut, "SysAllocStringLen", a.SysAllocStringLen) &&
                        resolve(aut, "SysFreeString", a.SysFreeString) &&
                        resolve(aut, "SysStringLen", a.SysStringLen) &&
                        resolve(aut, "VariantInit", a.VariantInit) &&
                        resolve(aut, "VariantClear", a.VariantClear));
    }();
    return loaded.get();
}

const ClipboardApi* clipboardApi() {
    static const Loaded<ClipboardApi> loaded = [] {
        Loaded<ClipboardApi> l;
        ClipboardApi& a = l.api;
        HMODULE user = systemDll(L"user32.dll");
        return l.finish(user && resolve(user, "OpenClipboard", a.OpenClipboard) &&
                        resolve(user, "EmptyClipboard", a.EmptyClipboard) &&
                        resolve(user, "SetClipboardData", a.SetClipboardData) &&
                        resolve(user, "CloseClipboard", a.CloseClipboard));
    }();
    return loaded.get();
}

}  // namespace zv::platform::win32
