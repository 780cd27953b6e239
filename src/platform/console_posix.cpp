#include <cerrno>
#include <unistd.h>

#include "platform/console.h"
#include "platform/console_system.h"

namespace zv::platform {
namespace {

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report it
        }
        text.remove_prefix(size_t(n));
    }
}

}  // namespace

void writeConsoleOut(std::string_view text) { writeAll(1, text); }
void writeConsoleErr(std::string_view text) { writeAll(2, text); }

}  // namespace zv::platform

namespace zv::platform {

bool stdoutIsConsole() { return ::isatty(1) == 1; }
bool stderrIsConsole() { return ::isatty(2) == 1; }
bool consoleShowsColours() { return outIsConsole(); }

}  // namespace zv::platform
