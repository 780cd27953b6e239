#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/line_reader.h"

namespace zv::platform {
namespace {

// All of the text, or why not. A stream that another program made
// non-blocking (it is shared with the one that started the tool) is
// waited for when full, as a blocking one would be.
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n <= 0) {
            // Standard error has nowhere left to report it.
            if (fd == 1) noteOutputLost(n < 0 ? std::strerror(errno) : "nothing written");
            return;
        }
        text.remove_prefix(size_t(n));
    }
}

}  // namespace

bool isConsole(Stream stream) {
    return ::isatty(stream == Stream::in ? 0 : stream == Stream::out ? 1 : 2) == 1;
}

std::optional<size_t> errColumns() {
    winsize ws{};
    if (::ioctl(2, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
    return size_t(ws.ws_col);
}

std::optional<std::string> readLine() {
    return readLineBy<char>([](char& c) {
        while (true) {
            const ssize_t n = ::read(0, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            return n < 0 ? Unit::failed : n == 0 ? Unit::end : Unit::read;
        }
    });
}

Result<std::string> readInput(size_t maxBytes) {
    std::string text;
    char block[65536];
    while (true) {
        const ssize_t n = ::read(0, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{std::string("read standard input: ") + std::strerror(errno)};
        if (n == 0) return text;
        if (text.size() + size_t(n) > maxBytes)
            return Error{"read standard input: larger than " + std::to_string(maxBytes) + " bytes"};
        text.append(block, size_t(n));
    }
}

void writeConsoleOut(std::string_view text) { writeAll(1, text); }
void writeConsoleErr(std::string_view text) { writeAll(2, text); }

}  // namespace zv::platform

namespace zv::platform {

bool consoleShowsColours() { return outIsConsole(); }

}  // namespace zv::platform
