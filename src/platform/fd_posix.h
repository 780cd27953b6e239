// An owned POSIX file descriptor, for the POSIX implementation files only.
#pragma once

#include <cerrno>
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
//
// POSIX has no pipe that is born close-on-exec (pipe2 is not on every
// system), so the flag is set just after. That leaves a moment in which a
// child started from another thread would inherit the ends: the tool
// starts its children from its one thread only, and must keep doing so.
struct Pipe {
    Fd read, write;
    // False (errno says why) when the system has no pipe to give.
    bool open() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        read = Fd(fds[0]);
        write = Fd(fds[1]);
        if (closeOnExec(fds[0]) && closeOnExec(fds[1])) return true;
        const int err = errno;
        read.close();
        write.close();
        errno = err;
        return false;
    }

private:
    static bool closeOnExec(int fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
    }
};

}  // namespace zv::platform
