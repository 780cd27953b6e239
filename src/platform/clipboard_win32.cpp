/*
 * Opens the clipboard, empties it and gives it a movable memory block holding the text as UTF-16.
 * Once the clipboard is open, failures are kept in result instead of returned at once, so that
 * each path reaches CloseClipboard.
 */
#include <cstring>

#include "platform/clipboard.h"
#include "platform/dlls_win32.h"

namespace zv::platform {
namespace {

Error lastError(std::string_view what) {
    return Error{std::string(what) + ": " + win32::errorText(GetLastError())};
}

}  // namespace

Status setClipboardText(std::string_view text) {
    // user32 not loading fails the first step, with the loader's text.
    const win32::ClipboardApi* user = win32::clipboardApi();
    if (!user) return lastError("OpenClipboard");
    const std::wstring w = win32::widen(text);
    // Another program may hold the clipboard for a moment.
    bool open = false;
    // Up to ten tries with 20 ms after each failure, so about 200 ms before giving up.
    for (int attempt = 0; attempt < 10 && !open; attempt++) {
        open = user->OpenClipboard(nullptr) != 0;
        if (!open) Sleep(20);
    }
    if (!open) return lastError("OpenClipboard");

    Status result = okStatus();
    HGLOBAL mem = nullptr;
    if (!user->EmptyClipboard()) {
        result = lastError("EmptyClipboard");
    } else if (!(mem = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t)))) {
        result = lastError("GlobalAlloc");
    } else {
        void* p = GlobalLock(mem);
        // The extra unit is the terminating null: "ab" takes three units, 6 bytes.
        std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(mem);
        if (!user->SetClipboardData(CF_UNICODETEXT, mem)) {
            result = lastError("SetClipboardData");
            // After a success the system owns the block; only a refused one is still ours to free.
            GlobalFree(mem);
        }
    }
    user->CloseClipboard();
    return result;
}

}  // namespace zv::platform
