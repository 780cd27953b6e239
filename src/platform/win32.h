// The one place windows.h is included, with the conversions every Win32
// implementation file needs.
#pragma once

// UNICODE, WIN32_LEAN_AND_MEAN and NOMINMAX come from the build (the
// zv_win32_api target).
#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <string_view>

#include "util/unique_handle.h"

namespace zv::platform::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// narrow into a buffer the caller keeps, so that a loop need not allocate.
void narrowInto(std::wstring_view utf16, std::string& out);

// The system's message for an error code, read into room for `room`
// UTF-16 units, without the full stop and line break at its end; none when
// the system has no message (GetLastError then says why).
std::optional<std::string> systemMessage(DWORD code, DWORD room = 512);

struct HandleTraits {
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static bool close(HANDLE h) { return CloseHandle(h) != 0; }
};

// Owns a kernel handle; INVALID_HANDLE_VALUE (and null) own nothing.
using Handle = util::UniqueHandle<HANDLE, HandleTraits>;

// The system's message for an error code, or "error <code>".
std::string errorText(DWORD code);

}  // namespace zv::platform::win32
