#include "platform/args.h"
#include "platform/win32.h"
#include "util/cmdline.h"

namespace zv::platform {

// The narrow argv is in the ANSI code page; the wide command line is not
// lossy. It is split here rather than by CommandLineToArgvW, whose shell32
// would cost every start far more than the splitting.
std::vector<std::string> commandLineArgs(int, char**) {
    return util::splitCommandLine(win32::narrow(GetCommandLineW()));
}

}  // namespace zv::platform
