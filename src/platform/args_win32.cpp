#include "platform/args.h"
#include "platform/win32.h"

namespace zv::platform {

// The narrow argv is in the ANSI code page; the wide command line is not
// lossy.
std::vector<std::string> commandLineArgs(int argc, char** argv) {
    int n = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wargv) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) out.push_back(win32::narrow(wargv[i]));
    LocalFree(wargv);
    return out;
}

}  // namespace zv::platform
