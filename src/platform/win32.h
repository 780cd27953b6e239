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

namespace zv::platform::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// narrow into a buffer the caller keeps, so that a loop need not allocate.
void narrowInto(std::wstring_view utf16, std::string& out);

// The system's message for an error code, read into room for `room`
// UTF-16 units, without the line break at its end; none when the system
// has no message (GetLastError then says why).
std::optional<std::string> systemMessage(DWORD code, DWORD room = 512);

// Owns a kernel handle; INVALID_HANDLE_VALUE (and null) own nothing.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            close();
            h_ = other.release();
        }
        return *this;
    }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    bool close() {
        if (!valid()) return true;
        BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != 0;
    }

private:
    HANDLE h_;
};

// The system's message for an error code, or "error <code>".
std::string errorText(DWORD code);

}  // namespace zv::platform::win32
