#include <cerrno>
#include <unistd.h>

#include "platform/console.h"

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

bool isConsole(Stream stream) {
    return ::isatty(stream == Stream::in ? 0 : stream == Stream::out ? 1 : 2) == 1;
}

std::optional<std::string> readLine() {
    std::string line;
    while (true) {
        char c;
        const ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) {
            if (line.empty()) return std::nullopt;
            break;
        }
        if (c == '\n') break;
        if (line.size() < 4096) line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void writeConsoleOut(std::string_view text) { writeAll(1, text); }
void writeConsoleErr(std::string_view text) { writeAll(2, text); }

}  // namespace zv::platform

namespace zv::platform {

bool consoleShowsColours() { return outIsConsole(); }

}  // namespace zv::platform
