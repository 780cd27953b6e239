// The system DLLs only some commands need: COM with its automation types
// (shortcuts) and user32 (the clipboard). They are loaded from the system
// folder when a command first needs them, not when the program starts, so
// that a run pays for no more than kernel32 and the C runtime unless it uses
// them. The one place their functions are resolved.
#pragma once

#include "platform/win32.h"

#include <objbase.h>
#include <oleauto.h>

namespace zv::platform::win32 {

// ole32 and oleaut32.
struct ComApi {
    decltype(&::CoInitialize) CoInitialize;
    decltype(&::CoUninitialize) CoUninitialize;
    decltype(&::CLSIDFromProgID) CLSIDFromProgID;
    decltype(&::CLSIDFromString) CLSIDFromString;
    decltype(&::CoCreateInstance) CoCreateInstance;
    decltype(&::SysAllocStringLen) SysAllocStringLen;
    decltype(&::SysFreeString) SysFreeString;
    decltype(&::SysStringLen) SysStringLen;
    decltype(&::VariantInit) VariantInit;
    decltype(&::VariantClear) VariantClear;
};

// user32's clipboard.
struct ClipboardApi {
    decltype(&::OpenClipboard) OpenClipboard;
    decltype(&::EmptyClipboard) EmptyClipboard;
    decltype(&::SetClipboardData) SetClipboardData;
    decltype(&::CloseClipboard) CloseClipboard;
};

// The functions, loaded by the first call; null when a DLL or a function
// could not be loaded, with GetLastError giving the system's code for it
// (at every call, not only the first).
const ComApi* comApi();
const ClipboardApi* clipboardApi();

}  // namespace zv::platform::win32
