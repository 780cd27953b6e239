#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#elif defined(__APPLE__)
#include <sys/mount.h>
#include <sys/param.h>
#endif
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/fd_posix.h"
#include "platform/fs.h"
#include "util/path_text.h"

namespace zv::platform {
namespace {

// The code is an argument, not read from errno here, so that a caller can pass one of its own:
// statDir() passes ENOTDIR for a plain file, which sets notFound.
Error sysError(std::string_view op, const std::string& path, int err) {
    Error e{std::string(op) + " " + path + ": " + std::strerror(err)};
    e.notFound = err == ENOENT || err == ENOTDIR;
    e.otherVolume = err == EXDEV;
    return e;
}

// On false, errno is still that of the failed write, and callers read it at once.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take less than it was given: of 10000 bytes with 4096 taken, the next turn
        // offers the other 5904.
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
    // A link that leads nowhere comes back as itself, so the rename in writeFileAtomic() then
    // replaces the link.
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
}

}  // namespace

Result<std::string> readFile(const std::string& path, size_t maxBytes, Links links) {
    // Not blocking on the open keeps a FIFO from holding the tool.
    const int noFollow = links == Links::follow ? 0 : O_NOFOLLOW;
    // O_NOCTTY keeps a terminal at the path from becoming the controlling terminal of the process.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow));
    // With O_NOFOLLOW, ELOOP is how the system reports a link at the path. When links are followed
    // it means a loop of links, which the next line reports as a system error.
    if (fd.get() < 0 && errno == ELOOP && noFollow) return Error{"open " + path + ": not a regular file"};
    if (fd.get() < 0) return sysError("open", path, errno);
    struct stat st;
    // Asked of the open descriptor, not of the path, so that type and size belong to the very file
    // that is read below, even if the path is renamed over meanwhile.
    if (::fstat(fd.get(), &st) != 0) return sysError("stat", path, errno);
    if (!S_ISREG(st.st_mode)) return Error{"open " + path + ": not a regular file"};
    // The bound is inclusive: with maxBytes 100, a file of 100 bytes passes and one of 101 is
    // refused.
    if (uint64_t(st.st_size) > maxBytes)
        return Error{"open " + path + ": larger than " + std::to_string(maxBytes) + " bytes"};
    std::string out;
    // Only a first guess at the space: the loop goes on until read() gives 0, whatever size was
    // reported.
    out.reserve(size_t(st.st_size));
    char buf[16384];
    while (true) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("read", path, errno);
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (out.size() + size_t(n) > maxBytes)
            return Error{"read " + path + ": larger than " + std::to_string(maxBytes) + " bytes"};
        out.append(buf, size_t(n));
    }
    return out;
}

Status writeFileAtomic(const std::string& requested, std::string_view content, Links links,
                       Existing existing, Sync sync) {
    // `path` is where the bytes go; `requested` is kept for the messages, so that an error names
    // what the caller asked for.
    const std::string path = links == Links::follow ? resolveLink(requested) : requested;
    struct stat old;
    // Unless links are followed, lstat() must look at the entry itself: stat() would describe what
    // the link leads to, and the link test below could not succeed.
    bool exists = (links == Links::follow ? ::stat(path.c_str(), &old)
                                          : ::lstat(path.c_str(), &old)) == 0;
    const Error notRegular{"open " + requested + ": not a regular file"};
    if (exists && S_ISLNK(old.st_mode)) {
        if (links == Links::refuse) return notRegular;
        exists = false;  // the link goes; a new file takes its place
    } else if (exists && !S_ISREG(old.st_mode)) {
        return notRegular;
    }
    // Built before it is needed because two places return it: the test just below, and the link()
    // near the end that finds a file made in the meantime.
    const Error alreadyThere = [&] {
        Error e = sysError("create", requested, EEXIST);
        e.exists = true;
        return e;
    }();
    if (exists && existing == Existing::keep) return alreadyThere;

    // A name of the tool's own, short whatever the file's name, so that no
    // listing takes a leftover for a project or a tag.
    const size_t slash = path.find_last_of('/');
    // It must be the target's own folder, since rename() and link() do not work across file
    // systems. "a/b.txt" gives "a/.zv-tmp-XXXXXX", and a bare "b.txt" gives ".zv-tmp-XXXXXX".
    std::string tmp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                      std::string(kTemporaryPrefix) + "XXXXXX";
    // mkstemp() writes the chosen letters over the X's in `tmp` itself, so from here on `tmp` is
    // the real name to rename or unlink.
    Fd fd(::mkstemp(tmp.data()));
    if (fd.get() < 0) return sysError("open", requested, errno);
    // The code arrives by value, read from errno before unlink() can change it. Failures between
    // mkstemp() and the last step go through here, so that no temporary file stays behind.
    auto failWith = [&](std::string_view op, int err) {
        ::unlink(tmp.c_str());
        return sysError(op, requested, err);
    };
    // mkstemp makes the file 0600; give it what a new file gets, or what
    // the old one had.
    mode_t mode = exists ? (old.st_mode & 07777) : mode_t(0644);
    if (!exists) {
        // umask() can only be read by setting it, so it is put back at once. fchmod() does not
        // apply the mask, hence the step by hand: 0644 under a mask of 0027 becomes 0640.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd.get(), mode) != 0) return failWith("chmod", errno);
    if (!writeAll(fd.get(), content)) return failWith("write", errno);
    // This has to come before the rename: otherwise a crash could leave the new name on a file
    // whose content never reached the disk.
    if (sync == Sync::now && ::fsync(fd.get()) != 0) return failWith("sync", errno);
    // Released first, so that the Fd does not close the same number again. The result counts
    // because some file systems report a failed write only on close.
    if (::close(fd.release()) != 0) return failWith("close", errno);
    if (existing == Existing::keep) {
        // A link fails where a file appeared since the test above; rename
        // would replace it.
        const int linked = ::link(tmp.c_str(), path.c_str()) == 0 ? 0 : errno;
        ::unlink(tmp.c_str());
        // The temporary name is already gone here, whether or not the link was made, so these
        // returns need no failWith().
        if (linked == EEXIST) return alreadyThere;
        if (linked != 0) return sysError("create", requested, linked);
        return okStatus();
    }
    // Takes the place of the old file in one step, with no moment in which the path is empty.
    if (::rename(tmp.c_str(), path.c_str()) != 0) return failWith("rename", errno);
    return okStatus();
}

void syncWrites(const std::vector<std::string>& folders) {
#ifdef __linux__
    // One file system's writes, not every disk's: a run beside a machine
    // full of unrelated dirty data need not wait for it.
    std::set<dev_t> synced;
    bool all = true;
    for (const auto& folder : folders) {
        Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
            all = false;
            continue;
        }
        if (!synced.insert(st.st_dev).second) continue;
        if (::syncfs(fd.get()) != 0) all = false;
    }
    if (all) return;
#else
    (void)folders;
#endif
    ::sync();
}

Result<bool> isLink(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        return sysError("stat", path, errno);
    }
    return S_ISLNK(st.st_mode);
}

// `base` itself is not tested. With base "/a" and steps "b//./c", the empty and "." steps are
// skipped and lstat() sees "/a/b" and then "/a/b/c".
Result<bool> linkBelow(const std::string& base, std::string_view steps) {
    std::string path = base;
    while (!steps.empty()) {
        const size_t slash = steps.find('/');
        const std::string_view step = steps.substr(0, slash);
        steps.remove_prefix(slash == std::string_view::npos ? steps.size() : slash + 1);
        if (step.empty() || step == ".") continue;
        // An empty base gets no slash, which would turn the relative steps into an absolute path.
        if (!path.empty() && path.back() != '/') path += '/';
        path += step;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            // Nothing can lie below a step that does not exist, so the walk ends here.
            if (errno == ENOENT) return false;
            return sysError("stat", path, errno);
        }
        if (S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

namespace {

// Owns a folder stream; null is allowed and closes nothing. It cannot be copied, since two owners
// would close the same stream twice.
class Dir {
public:
    explicit Dir(DIR* d) : d_(d) {}
    ~Dir() {
        if (d_) ::closedir(d_);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    DIR* get() const { return d_; }

private:
    DIR* d_;
};

}  // namespace

namespace {

EntryKind kindOf(const dirent* e, DIR* dir) {
#ifdef _DIRENT_HAVE_D_TYPE
    // The type that came with the listing saves a system call per entry. Some file systems give
    // DT_UNKNOWN, and only then does the fstatat() below run.
    switch (e->d_type) {
        case DT_DIR:
            return EntryKind::dir;
        case DT_LNK:
            return EntryKind::link;
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::file;
    }
#endif
    struct stat st;
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::link;  // gone or unknown: only a test can tell
    if (S_ISDIR(st.st_mode)) return EntryKind::dir;
    return S_ISLNK(st.st_mode) ? EntryKind::link : EntryKind::file;
}

}  // namespace

DirListing readDir(const std::string& path, Entries which) {
    DirListing out;
    Dir dir(::opendir(path.c_str()));
    if (!dir.get()) {
        out.error = sysError("open", path, errno);
        return out;
    }
    while (true) {
        // readdir() returns null both at the end and on failure, and only errno tells them apart.
        // It is cleared on every turn because kindOf() may have left a value in it.
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
            if (errno != 0) out.error = sysError("readdirent", path, errno);
            break;
        }
        // Points into the record that readdir() may overwrite on its next call; add() copies the
        // bytes before that.
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        const EntryKind kind = kindOf(e, dir.get());
        if (which == Entries::dirs && kind != EntryKind::dir) continue;
        out.add(name, kind);
    }
    // Also done after a failed read, so that find() works on the entries that were got.
    out.sort();
    return out;
}

Status openDir(const std::string& path) {
    // O_DIRECTORY makes the open fail with ENOTDIR on anything but a folder, and sysError() turns
    // that into notFound.
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return sysError("open", path, errno);
    return okStatus();
}

Status statPath(const std::string& path) {
    struct stat st;
    // A link that leads nowhere fails here with ENOENT and so counts as missing.
    if (::stat(path.c_str(), &st) != 0) return sysError("stat", path, errno);
    return okStatus();
}

Status statDir(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return sysError("stat", path, errno);
    if (!S_ISDIR(st.st_mode)) return sysError("stat", path, ENOTDIR);
    return okStatus();
}

Result<std::string> absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    // With a null buffer getcwd() allocates one of the right size, which is ours to free. In
    // "/w/a", the path "../b" is joined to "/w/a/../b" before it is put in its plain form.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return sysError("getcwd", path, errno);
    std::string joined = cwd;
    std::free(cwd);
    joined += '/';
    joined += path;
    return util::normalAbsolutePath(joined);
}

Result<std::string> realPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return sysError("realpath", path, errno);
    std::string out = real;
    std::free(real);
    return out;
}

Result<EntryKind> entryKind(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return sysError("lstat", path, errno);
    if (S_ISLNK(st.st_mode)) return EntryKind::link;
    // A FIFO, socket or device counts as a file here too.
    return S_ISDIR(st.st_mode) ? EntryKind::dir : EntryKind::file;
}

Result<bool> ownedByUser(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return sysError("lstat", path, errno);
    return st.st_uid == ::geteuid();
}

Result<bool> ownedByUserOrSystem(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return sysError("stat", path, errno);
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

Result<bool> plainFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return sysError("lstat", path, errno);
    return S_ISREG(st.st_mode);
}

Result<int64_t> secondsSinceWritten(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return sysError("stat", path, errno);
    // In whole seconds: written at 1000 and asked at 1060 gives 60; a time of 1100 gives -40.
    return int64_t(::time(nullptr)) - int64_t(st.st_mtime);
}

// The folder a path names its entry in: "a//b/" gives "a"; "" when there
// is none to make.
std::string parentOf(const std::string& path) {
    // For "a//b/", `end` is 3 (the b), `slash` is 2 and `cut` is 0, which leaves "a". For "/b"
    // nothing but slashes comes before the name, so `cut` is npos and the result is empty.
    const size_t end = path.find_last_not_of('/');
    const size_t slash = end == std::string::npos ? end : path.find_last_of('/', end);
    const size_t cut = slash == std::string::npos ? slash : path.find_last_not_of('/', slash);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Tries the whole path first and goes up only on ENOENT, so a folder whose parent exists costs one
// call. Each recursion has a shorter path, and an empty parent ends it.
Status makeDirs(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return okStatus();
    int err = errno;
    if (err == ENOENT) {
        if (const std::string parent = parentOf(path); !parent.empty()) {
            if (auto made = makeDirs(parent); !made) return made;
            if (::mkdir(path.c_str(), 0755) == 0) return okStatus();
            err = errno;
        }
    }
    // Also reached when another process made the folder in the meantime. stat() follows links, so
    // a link to a folder is accepted as one.
    if (err == EEXIST) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return okStatus();
        err = ENOTDIR;
    }
    return sysError("mkdir", path, err);
}

Status removePath(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return okStatus();
    const int err = errno;
    // unlink() refuses a folder with EISDIR on Linux and with EPERM elsewhere, but EPERM can also
    // concern a file. rmdir() settles it: ENOTDIR means no folder, and then the first error is the
    // one to report.
    if (err == EISDIR || err == EPERM) {
        if (::rmdir(path.c_str()) == 0) return okStatus();
        if (errno != ENOTDIR) return sysError("remove", path, errno);
    }
    return sysError("remove", path, err);
}

namespace {

// ---- where another file system is mounted ----
//
// A folder is a mount's root when its device differs from its folder's or,
// on one device (a bind mount), when Linux says so: statx's mount-root
// attribute, or, on a kernel too old to tell, /proc/self/mountinfo.

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

// The mount points that /proc/self/mountinfo lists now; none where there
// is no such file.
std::set<std::string> readMounts() {
    std::set<std::string> out;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // "id parent major:minor root mount-point ...": the fifth
        // field, with a blank or the like in it written as "\040".
        size_t at = 0;
        for (int field = 0; field < 4 && at != std::string::npos; field++) {
            at = line.find(' ', at);
            if (at != std::string::npos) at++;
        }
        if (at == std::string::npos) continue;
        const std::string raw = line.substr(at, line.find(' ', at) - at);
        std::string path;
        for (size_t i = 0; i < raw.size(); i++) {
            const bool octal = raw[i] == '\\' && i + 3 < raw.size() &&
                               raw.find_first_not_of("01234567", i + 1) >= i + 4;
            if (octal) {
                path += char(std::stoi(raw.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                path += raw[i];
            }
        }
        out.insert(path);
    }
    return out;
}

// The same, read once a run, when statx cannot tell.
const std::set<std::string>& listedMounts() {
    static const std::set<std::string> mounts = readMounts();
    return mounts;
}

// Whether the folder `name` in the open folder `at`, whose device is
// `parentDev`, is a mount's root; `path` is where it is, for the list.
bool isMountAt(int at, const char* name, const std::string& path, dev_t parentDev, dev_t dev) {
    if (dev != parentDev) return true;
#ifdef __linux__
    struct statx sx;
    if (::statx(at, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) == 0 &&
        (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return false;
    const bool listed = listedMounts().count(real) != 0;
    std::free(real);
    return listed;
#else
    (void)at;
    (void)name;
    (void)path;
    return false;
#endif
}

Error mountRefused(std::string_view op, const std::string& path) {
    return Error{std::string(op) + " " + path + ": another file system is mounted there"};
}

// The device of the folder that holds the entry at the path.
Result<dev_t> parentDevice(const std::string& path) {
    struct stat st;
    const std::string parent = path + "/..";
    if (::stat(parent.c_str(), &st) != 0) return sysError("stat", parent, errno);
    return st.st_dev;
}

}  // namespace

namespace {

// `name` in the folder `at` (shown as `path`, on the device `parentDev`),
// and below it. Another file system mounted there is never entered: its
// files are not the tree's.
Status removeTreeAt(int at, const char* name, const std::string& path, size_t* removed,
                    dev_t parentDev) {
    struct stat st;
    if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return okStatus();
        return sysError("stat", path, errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(at, name, 0) != 0) {
            if (errno != ENOENT) return sysError("remove", path, errno);
        } else if (removed) {
            ++*removed;
        }
        return okStatus();
    }
    if (isMountAt(at, name, path, parentDev, st.st_dev)) return mountRefused("remove", path);
    Fd fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return sysError("open", path, errno);
    // A folder without write permission keeps its entries: give it back.
    if (!(st.st_mode & S_IWUSR)) {
        [[maybe_unused]] const int ignored = ::fchmod(fd.get(), st.st_mode | S_IRWXU);
    }
    const int listFd = ::dup(fd.get());
    DIR* raw = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!raw) {
        if (listFd >= 0) ::close(listFd);
        return sysError("open", path, errno);
    }
    Dir dir(raw);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    for (const std::string& child : names)
        if (auto gone = removeTreeAt(fd.get(), child.c_str(), path + "/" + child, removed,
                                     st.st_dev);
            !gone)
            return gone;
    if (::unlinkat(at, name, AT_REMOVEDIR) != 0) {
        if (errno != ENOENT) return sysError("remove", path, errno);
    } else if (removed) {
        ++*removed;
    }
    return okStatus();
}

}  // namespace

Status removeTree(const std::string& path, size_t* removed) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    struct stat st;
    dev_t parentDev = 0;
    if (::lstat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        auto dev = parentDevice(trimmed);
        if (!dev) return dev.error();
        parentDev = *dev;
    }
    return removeTreeAt(AT_FDCWD, trimmed.c_str(), trimmed, removed, parentDev);
}

namespace {

// Linux waits for the whole copy at once, by its file system (syncfs);
// elsewhere each file and folder waits for itself.
#ifdef __linux__
constexpr bool kSyncEachEntry = false;
#else
constexpr bool kSyncEachEntry = true;
#endif

Status copyFile(const std::string& from, const std::string& to, const struct stat& st) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!in.valid()) return sysError("open", from, errno);
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid()) return sysError("create", to, errno);
    // One buffer for every file of a copy: a tree of thousands of small
    // files would otherwise fill a new one for each.
    static thread_local std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return sysError("read", from, errno);
        if (n == 0) break;
        if (!writeAll(out.get(), std::string_view(buffer.data(), size_t(n))))
            return sysError("write", to, errno);
    }
    if (::fchmod(out.get(), st.st_mode & 07777) != 0) return sysError("chmod", to, errno);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.get(), times) != 0) return sysError("utimens", to, errno);
    // On the disk before anyone lets the original go.
    if (kSyncEachEntry && ::fsync(out.get()) != 0) return sysError("sync", to, errno);
    if (!out.close()) return sysError("write", to, errno);
    return okStatus();
}

// `parentDev`: the device of the folder `from` is in, when it is copied
// too; 0 for the top of the copy.
Status copyEntry(const std::string& from, const std::string& to, dev_t parentDev = 0) {
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return sysError("stat", from, errno);
    // Another file system mounted inside (on a folder, or on a file by a
    // bind mount) is no part of the tree.
    if (!S_ISLNK(st.st_mode) && parentDev != 0 &&
        isMountAt(AT_FDCWD, from.c_str(), from, parentDev, st.st_dev))
        return mountRefused("copy", from);
    if (S_ISLNK(st.st_mode)) {
        std::string target(size_t(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) return sysError("readlink", from, errno);
        if (size_t(n) >= target.size()) return Error{"readlink " + from + ": changed while read"};
        target.resize(size_t(n));
        if (::symlink(target.c_str(), to.c_str()) != 0) return sysError("symlink", to, errno);
        return okStatus();
    }
    if (S_ISREG(st.st_mode)) return copyFile(from, to, st);
    if (!S_ISDIR(st.st_mode)) return Error{"copy " + from + ": not a file, folder or link"};
    if (::mkdir(to.c_str(), 0700) != 0) return sysError("mkdir", to, errno);
    std::vector<std::string> names;
    {
        Dir dir(::opendir(from.c_str()));
        if (!dir.get()) return sysError("open", from, errno);
        while (true) {
            errno = 0;
            const dirent* e = ::readdir(dir.get());
            if (!e) {
                if (errno != 0) return sysError("readdirent", from, errno);
                break;
            }
            const std::string_view n = e->d_name;
            if (n != "." && n != "..") names.emplace_back(n);
        }
    }
    for (const std::string& name : names)
        if (auto copied = copyEntry(from + "/" + name, to + "/" + name, st.st_dev); !copied)
            return copied;
    // The folder's own bits last: a read-only one still took its entries.
    if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return sysError("chmod", to, errno);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return sysError("utimens", to, errno);
    // Its entries too.
    if (!kSyncEachEntry) return okStatus();
    Fd folder(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return sysError("open", to, errno);
    if (::fsync(folder.get()) != 0) return sysError("sync", to, errno);
    return okStatus();
}

// As in removeTree(): a slash at the end would make lstat() follow a link. It also keeps the
// joined child paths free of double slashes.
std::string withoutEndSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

Status copyTree(const std::string& from, const std::string& to, Sync sync) {
    const std::string top = withoutEndSlashes(to);
    if (auto copied = copyEntry(withoutEndSlashes(from), top); !copied) return copied;
    if (sync == Sync::later) return okStatus();
#ifdef __linux__
    // Every file and folder of the copy at once, and its entry in the
    // folder above: since Linux 5.8 syncfs reports a write that failed in
    // any of them, as fsync would.
    Fd folder(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return sysError("open", top, errno);
    if (::syncfs(folder.get()) != 0) return sysError("sync", top, errno);
#endif
    return okStatus();
}

Status syncTreeDuring(const std::string& path, const std::function<void()>& work) {
#ifdef __linux__
    Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        const int err = errno;
        work();
        return sysError("open", path, err);
    }
    struct Wait {
        int fd;
        int err = 0;
    } wait{folder.get()};
    auto syncIt = [](void* w) -> void* {
        auto* me = static_cast<Wait*>(w);
        if (::syncfs(me->fd) != 0) me->err = errno;
        return nullptr;
    };
    // The thread starts with every signal blocked: they stay the main
    // thread's, which the children's loop waits for.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t waiter;
    const bool started = ::pthread_create(&waiter, nullptr, syncIt, &wait) == 0;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    work();
    if (started)
        ::pthread_join(waiter, nullptr);
    else
        syncIt(&wait);  // no thread to be had: after the work, then
    if (wait.err != 0) return sysError("sync", path, wait.err);
    return okStatus();
#else
    (void)path;
    work();
    return okStatus();
#endif
}

Result<uint64_t> entrySize(const std::string& path) {
    struct stat st;
    // For a link this is the length of the path it holds.
    if (::lstat(path.c_str(), &st) != 0) return sysError("lstat", path, errno);
    return uint64_t(st.st_size);
}

Result<EntryStamp> entryStamp(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return sysError("lstat", path, errno);
    EntryStamp s;
    s.kind = S_ISLNK(st.st_mode) ? EntryKind::link : S_ISDIR(st.st_mode) ? EntryKind::dir : EntryKind::file;
    s.size = uint64_t(st.st_size);
#if defined(__APPLE__)
    const struct timespec written = st.st_mtimespec, changed = st.st_ctimespec;
#else
    const struct timespec written = st.st_mtim, changed = st.st_ctim;
#endif
    s.written = int64_t(written.tv_sec) * 1000000000 + written.tv_nsec;
    s.changed = int64_t(changed.tv_sec) * 1000000000 + changed.tv_nsec;
    s.id = uint64_t(st.st_ino);
    return s;
}

Result<bool> coarseTimes(const std::string& path) {
#if defined(__linux__)
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0) return sysError("statfs", path, errno);
    constexpr unsigned long kFat = 0x4d44, kExfat = 0x2011BAB0;
    return (unsigned long)(fs.f_type) == kFat || (unsigned long)(fs.f_type) == kExfat;
#elif defined(__APPLE__)
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0) return sysError("statfs", path, errno);
    const std::string_view name = fs.f_fstypename;
    return name == "msdos" || name == "exfat";
#else
    (void)path;
    return false;
#endif
}

Result<bool> sameContents(const std::string& a, const std::string& b) {
    Fd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fa.valid()) return sysError("open", a, errno);
    Fd fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fb.valid()) return sysError("open", b, errno);
    struct stat sa, sb;
    if (::fstat(fa.get(), &sa) != 0) return sysError("stat", a, errno);
    if (::fstat(fb.get(), &sb) != 0) return sysError("stat", b, errno);
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) return false;
    if (sa.st_size != sb.st_size) return false;
    std::vector<char> ba(1 << 18), bb(1 << 18);
    // Reads the whole block asked for, short only at the end.
    auto fill = [](int fd, std::vector<char>& buf) -> ssize_t {
        size_t got = 0;
        while (got < buf.size()) {
            const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            got += size_t(n);
        }
        return ssize_t(got);
    };
    while (true) {
        const ssize_t na = fill(fa.get(), ba);
        if (na < 0) return sysError("read", a, errno);
        const ssize_t nb = fill(fb.get(), bb);
        if (nb < 0) return sysError("read", b, errno);
        if (na != nb || std::memcmp(ba.data(), bb.data(), size_t(na)) != 0) return false;
        if (na == 0) return true;
    }
}

Status removeEmptyDir(const std::string& path) {
    if (::rmdir(path.c_str()) != 0) return sysError("remove", path, errno);
    return okStatus();
}

Status renameDir(const std::string& from, const std::string& to) {
    // rename() would replace an empty folder at `to`; a check first keeps it.
    struct stat st;
    // lstat() also finds a link that leads nowhere, so that name counts as taken too.
    if (::lstat(to.c_str(), &st) == 0) return sysError("rename", from + " " + to, EEXIST);
    // Folders on different file systems fail with EXDEV, which the caller sees as otherVolume.
    if (::rename(from.c_str(), to.c_str()) != 0) return sysError("rename", from + " " + to, errno);
    return okStatus();
}

Status renameReplace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return sysError("rename", from + " " + to, errno);
    return okStatus();
}

bool pathWithin(std::string_view inside, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (inside.substr(0, folder.size()) != folder) return false;
    // A matching prefix is not enough: "/a/bc" begins with "/a/b" but goes on with "c", so it is
    // outside, while "/a/b/c" goes on with a slash. "/" already ends in its separator, so nothing
    // more is asked of the next character.
    return inside.size() == folder.size() || folder == "/" || inside[folder.size()] == '/';
}

namespace {

// The first mount below the folder `path` (not the folder itself), whose
// device is `dev`.
Result<std::optional<std::string>> mountInside(const std::string& path, dev_t dev) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return sysError("open", path, errno);
    std::vector<std::string> names;
    {
        const int listFd = ::dup(fd.get());
        DIR* raw = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!raw) {
            if (listFd >= 0) ::close(listFd);
            return sysError("open", path, errno);
        }
        Dir dir(raw);
        while (true) {
            errno = 0;
            const dirent* e = ::readdir(dir.get());
            if (!e) {
                if (errno != 0) return sysError("readdirent", path, errno);
                break;
            }
            const std::string_view n = e->d_name;
            if (n == "." || n == "..") continue;
#ifdef _DIRENT_HAVE_D_TYPE
            if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
#endif
            names.emplace_back(n);
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat st;
        const std::string child = path + "/" + name;
        if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return sysError("stat", child, errno);
        }
        if (!S_ISDIR(st.st_mode)) continue;
        if (isMountAt(fd.get(), name.c_str(), child, dev, st.st_dev)) return std::optional(child);
        auto inner = mountInside(child, st.st_dev);
        if (!inner || *inner) return inner;
    }
    return std::optional<std::string>();
}

}  // namespace

Result<std::optional<std::string>> mountBelow(const std::string& given) {
    const std::string path = withoutEndSlashes(given);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return sysError("stat", path, errno);
    if (!S_ISDIR(st.st_mode)) return std::optional<std::string>();
    auto parent = parentDevice(path);
    if (!parent) return parent.error();
    if (path != "/" && isMountAt(AT_FDCWD, path.c_str(), path, *parent, st.st_dev))
        return std::optional(path);
    auto inside = mountInside(path, st.st_dev);
#ifdef __linux__
    // A file can be mounted on too (a bind mount of a file), which the walk
    // of folders does not look at: the system's list of mount points does.
    if (inside && !*inside) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) return sysError("realpath", path, errno);
        const std::string top = real;
        std::free(real);
        for (const std::string& point : readMounts())
            if (point.size() > top.size() && pathWithin(point, top))
                return std::optional(path + point.substr(top == "/" ? 0 : top.size()));
    }
#endif
    return inside;
}

std::optional<std::string> heldEntry(const std::string&) { return std::nullopt; }

}  // namespace zv::platform
