// An owned POSIX file descriptor, for the POSIX implementation files only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "util/unique_handle.h"

namespace zv::platform {

struct FdTraits {
    static int invalid() { return -1; }
    static bool valid(int fd) { return fd >= 0; }
    static bool close(int fd) { return ::close(fd) == 0; }
};

// Closes its descriptor when it goes; -1 owns nothing.
using Fd = util::UniqueHandle<int, FdTraits>;

// A pipe whose two ends close with it; both are closed on exec.
struct Pipe {
    Fd read, write;
    // False (errno says why) when the system has no pipe to give.
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = Fd(fds[0]);
        write = Fd(fds[1]);
        return true;
    }
};

}  // namespace zv::platform
