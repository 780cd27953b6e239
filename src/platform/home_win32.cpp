/*
 * Sizes the value with one call, reads it with a second, then narrows it.
 */
#include "platform/home.h"
#include "platform/win32.h"

namespace zv::platform {

Result<std::string> homeFolder() {
    DWORD n = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (n <= 1) return Error{"%userprofile% is not defined"};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(L"USERPROFILE", value.data(), n);
    // This count leaves out the ending null: C:\me gives 6 above, 5 here.
    value.resize(n);
    if (value.empty()) return Error{"%userprofile% is not defined"};
    return win32::narrow(value);
}

}  // namespace zv::platform
