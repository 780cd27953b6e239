#include "platform/console.h"
#include "platform/win32.h"

namespace zv::platform {
namespace {

// A console gets UTF-16, so that Chinese shows in cmd.exe and PowerShell;
// a file or pipe gets the UTF-8 bytes unchanged (no CR added).
void writeTo(DWORD which, std::string_view text) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD mode;
    if (GetConsoleMode(h, &mode)) {
        std::wstring w = win32::widen(text);
        std::wstring_view rest = w;
        while (!rest.empty()) {
            DWORD done = 0;
            DWORD chunk = DWORD(rest.size() < 8192 ? rest.size() : 8192);
            if (!WriteConsoleW(h, rest.data(), chunk, &done, nullptr) || done == 0) return;
            rest.remove_prefix(done);
        }
        return;
    }
    while (!text.empty()) {
        DWORD done = 0;
        if (!WriteFile(h, text.data(), DWORD(text.size()), &done, nullptr) || done == 0) return;
        text.remove_prefix(done);
    }
}

}  // namespace

bool isConsole(Stream stream) {
    const DWORD which = stream == Stream::in    ? STD_INPUT_HANDLE
                        : stream == Stream::out ? STD_OUTPUT_HANDLE
                                                : STD_ERROR_HANDLE;
    HANDLE h = GetStdHandle(which);
    DWORD mode;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

void writeConsoleOut(std::string_view text) { writeTo(STD_OUTPUT_HANDLE, text); }
void writeConsoleErr(std::string_view text) { writeTo(STD_ERROR_HANDLE, text); }

}  // namespace zv::platform

namespace zv::platform {

bool consoleShowsColours() {
    if (!outIsConsole()) return false;
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace zv::platform
