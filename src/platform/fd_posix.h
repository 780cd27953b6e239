// An owned POSIX file descriptor, for the POSIX implementation files only.
#pragma once

#include <unistd.h>

namespace zv::platform {

// Closes its descriptor when it goes; -1 owns nothing.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// A pipe whose two ends close with it; both are closed on exec.
struct Pipe {
    Fd read, write;
    // False (errno says why) when the system has no pipe to give.
    bool open();
};

}  // namespace zv::platform
