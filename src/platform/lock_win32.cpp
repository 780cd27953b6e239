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

Error lockError(const std::string& path, const std::string& why) {
    return Error{"lock " + path + ": " + why};
}

}  // namespace

Result<std::unique_ptr<FileLock>> lockFile(const std::string& path,
                                           std::chrono::milliseconds timeout) {
    // Never through a link, which could make the tool create or open a
    // file anywhere.
    auto link = isLink(path);
    if (!link) return lockError(path, link.error().text);
    if (*link) return lockError(path, "not a regular file");
    HANDLE h = CreateFileW(win32::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lockError(path, win32::errorText(GetLastError()));
    win32::Handle owned(h);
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

}  // namespace zv::platform
