#include "platform/fs.h"
#include "platform/lock.h"
#include "platform/win32.h"

namespace zv::platform {
namespace {

class RangeLock : public FileLock {
public:
    explicit RangeLock(HANDLE h) : h_(h) {}
    ~RangeLock() override {
        OVERLAPPED at{};
        UnlockFileEx(h_.get(), 0, 1, 0, &at);
    }

private:
    win32::Handle h_;
};

// Open without sharing: no other open for reading, writing or deleting
// succeeds while this handle or one a child inherited stays open.
class UnsharedFile : public ChildLock {
public:
    explicit UnsharedFile(HANDLE h) : h_(h) {}
    intptr_t handle() const override { return reinterpret_cast<intptr_t>(h_.get()); }

private:
    win32::Handle h_;
};

Error lockError(const std::string& path, const std::string& why) {
    return Error{"lock " + path + ": " + why};
}

// Opens the lock file, making it when missing, never through a link: an
// existing one that leads elsewhere is refused, and so is a name where
// nothing is found and yet no file can be made (a link that leads nowhere,
// which Wine does not show). One made by another run in the meantime is
// opened as it is.
Result<win32::Handle> openLockFile(const std::string& path) {
    const std::wstring wide = win32::widen(path);
    for (int attempt = 0; attempt < 20; attempt++) {
        const DWORD how = attempt % 2 == 0 ? OPEN_EXISTING : CREATE_NEW;
        win32::Handle h(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.valid()) {
            if (how == CREATE_NEW) return h;
            auto link = isLink(path);
            if (!link) return lockError(path, link.error().text);
            if (*link) return lockError(path, "not a regular file");
            return h;
        }
        const DWORD code = GetLastError();
        const bool retry = (how == OPEN_EXISTING && code == ERROR_FILE_NOT_FOUND) ||
                           (how == CREATE_NEW && code == ERROR_FILE_EXISTS);
        if (!retry) return lockError(path, win32::errorText(code));
    }
    return lockError(path, "not a regular file");
}

}  // namespace

Result<std::unique_ptr<FileLock>> lockFile(const std::string& path,
                                           std::chrono::milliseconds timeout) {
    // Never through a link, which could make the tool create or open a
    // file anywhere.
    auto opened = openLockFile(path);
    if (!opened) return opened.error();
    win32::Handle owned = std::move(*opened);
    const HANDLE h = owned.get();
    if (GetFileType(h) != FILE_TYPE_DISK) return lockError(path, "not a regular file");
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeout.count());
    while (true) {
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            break;
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING)
            return lockError(path, win32::errorText(code));
        if (GetTickCount64() >= deadline) return lockError(path, "held by another process");
        Sleep(5);
    }
    return std::unique_ptr<FileLock>(std::make_unique<RangeLock>(owned.release()));
}

Result<std::unique_ptr<ChildLock>> tryChildLock(const std::string& path) {
    const std::wstring wide = win32::widen(path);
    // Inheritable, yet only a child whose list of handles names it gets it
    // (win32::startProcess lists each child's handles).
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    for (int attempt = 0; attempt < 20; attempt++) {
        const DWORD how = attempt % 2 == 0 ? OPEN_EXISTING : CREATE_NEW;
        win32::Handle h(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &sa, how,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.valid()) {
            // Never through a link, which could make the tool create or
            // open a file anywhere.
            auto link = isLink(path);
            if (!link) return lockError(path, link.error().text);
            if (*link || GetFileType(h.get()) != FILE_TYPE_DISK)
                return lockError(path, "not a regular file");
            return std::unique_ptr<ChildLock>(std::make_unique<UnsharedFile>(h.release()));
        }
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
            return std::unique_ptr<ChildLock>();
        const bool retry = (how == OPEN_EXISTING && code == ERROR_FILE_NOT_FOUND) ||
                           (how == CREATE_NEW && code == ERROR_FILE_EXISTS);
        if (!retry) return lockError(path, win32::errorText(code));
    }
    return lockError(path, "not a regular file");
}

}  // namespace zv::platform
