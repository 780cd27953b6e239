#include "platform/win32.h"

namespace zv::platform::win32 {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

void narrowInto(std::wstring_view utf16, std::string& out) {
    out.clear();
    if (utf16.empty()) return;
    // At most three UTF-8 bytes for each UTF-16 unit: one call, no sizing.
    out.resize(utf16.size() * 3);
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(),
                                int(out.size()), nullptr, nullptr);
    out.resize(size_t(n > 0 ? n : 0));
}

std::string narrow(std::wstring_view utf16) {
    std::string out;
    narrowInto(utf16, out);
    return out;
}

std::optional<std::string> systemMessage(DWORD code, DWORD room) {
    std::wstring buf(room, L'\0');
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf.data(), room, nullptr);
    if (n == 0) return std::nullopt;
    // Without the line break and the full stop the system ends it with
    // ("." or, in Chinese, "。"): the caller adds its own punctuation.
    while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) n--;
    if (n > 0 && (buf[n - 1] == L'.' || buf[n - 1] == L'\u3002')) n--;
    return narrow(std::wstring_view(buf.data(), n));
}

std::string errorText(DWORD code) {
    return systemMessage(code).value_or("error " + std::to_string(code));
}

}  // namespace zv::platform::win32
