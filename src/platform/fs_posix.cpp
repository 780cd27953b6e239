#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

namespace zv::platform {
namespace {

Error sysError(std::string_view op, const std::string& path, int err) {
    Error e{std::string(op) + " " + path + ": " + std::strerror(err)};
    e.notFound = err == ENOENT || err == ENOTDIR;
    return e;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

// A link is followed, so that a configuration file kept elsewhere and
// linked into place stays where it is.
std::string resolveLink(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
}

}  // namespace

Result<std::string> readFile(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return sysError("open", path, errno);
    std::string out;
    char buf[16384];
    while (true) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("read", path, errno);
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

Status writeFileAtomic(const std::string& requested, std::string_view content) {
    const std::string path = resolveLink(requested);
    struct stat old;
    const bool exists = ::stat(path.c_str(), &old) == 0;

    std::string tmp = path + ".tmp-XXXXXX";
    Fd fd(::mkstemp(tmp.data()));
    if (fd.get() < 0) return sysError("open", requested, errno);
    auto failWith = [&](std::string_view op, int err) {
        ::unlink(tmp.c_str());
        return sysError(op, requested, err);
    };
    // mkstemp makes the file 0600; give it what a new file gets, or what
    // the old one had.
    mode_t mode = exists ? (old.st_mode & 07777) : mode_t(0644);
    if (!exists) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd.get(), mode) != 0) return failWith("chmod", errno);
    if (!writeAll(fd.get(), content)) return failWith("write", errno);
    if (::fsync(fd.get()) != 0) return failWith("sync", errno);
    if (::close(fd.release()) != 0) return failWith("close", errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return failWith("rename", errno);
    return okStatus();
}

}  // namespace zv::platform
