#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/fd_posix.h"
#include "platform/lock.h"

namespace zv::platform {
namespace {

// Closing the descriptor releases the lock.
class FlockLock : public FileLock {
public:
    explicit FlockLock(Fd fd) : fd_(std::move(fd)) {}

private:
    Fd fd_;
};

class InheritedFlock : public ChildLock {
public:
    explicit InheritedFlock(Fd fd) : fd_(std::move(fd)) {}
    intptr_t handle() const override { return fd_.get(); }

private:
    Fd fd_;
};

Error lockError(const std::string& path, const std::string& why) {
    return Error{"lock " + path + ": " + why};
}

// Opens the lock file, making it when missing. Not blocking on the open:
// something planted there (a FIFO) must not hold the tool. Never through a
// link, which could make the tool create or open a file anywhere.
Result<Fd> openLockFile(const std::string& path) {
    Fd fd(::open(path.c_str(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0644));
    if (!fd.valid() && errno == ELOOP) return lockError(path, "not a regular file");
    if (!fd.valid()) return lockError(path, std::strerror(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return lockError(path, "not a regular file");
    return fd;
}

}  // namespace

Result<std::unique_ptr<FileLock>> lockFile(const std::string& path,
                                           std::chrono::milliseconds timeout) {
    auto opened = openLockFile(path);
    if (!opened) return opened.error();
    Fd fd = std::move(*opened);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return lockError(path, std::strerror(errno));
        if (std::chrono::steady_clock::now() >= deadline)
            return lockError(path, "held by another process");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::unique_ptr<FileLock>(std::make_unique<FlockLock>(std::move(fd)));
}

Result<std::unique_ptr<ChildLock>> tryChildLock(const std::string& path) {
    // Close-on-exec stays set: only a child that is given the descriptor
    // keeps it (children_posix).
    auto opened = openLockFile(path);
    if (!opened) return opened.error();
    Fd fd = std::move(*opened);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return std::unique_ptr<ChildLock>();
        return lockError(path, std::strerror(errno));
    }
    return std::unique_ptr<ChildLock>(std::make_unique<InheritedFlock>(std::move(fd)));
}

}  // namespace zv::platform
