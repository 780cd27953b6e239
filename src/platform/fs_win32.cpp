#include "platform/fs.h"
#include "platform/win32.h"

namespace zv::platform {
namespace {

Error sysError(std::string_view op, const std::string& path, DWORD code) {
    Error e{std::string(op) + " " + path + ": " + win32::errorText(code)};
    e.notFound = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                 code == ERROR_BAD_NETPATH;
    return e;
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    bool close() {
        if (!valid()) return true;
        BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != 0;
    }

private:
    HANDLE h_;
};

}  // namespace

Result<std::string> readFile(const std::string& path) {
    Handle h(CreateFileW(win32::widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return sysError("open", path, GetLastError());
    std::string out;
    char buf[16384];
    while (true) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr))
            return sysError("read", path, GetLastError());
        if (n == 0) break;
        out.append(buf, n);
    }
    return out;
}

Status writeFileAtomic(const std::string& path, std::string_view content) {
    const std::wstring target = win32::widen(path);
    std::wstring tmp;
    HANDLE raw = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        tmp = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(attempt);
        raw = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (raw == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
    Handle h(raw);

    auto failWith = [&](std::string_view op, DWORD code) {
        h.close();
        DeleteFileW(tmp.c_str());
        return sysError(op, path, code);
    };
    std::string_view rest = content;
    while (!rest.empty()) {
        DWORD n = 0;
        if (!WriteFile(h.get(), rest.data(), DWORD(rest.size()), &n, nullptr))
            return failWith("write", GetLastError());
        rest.remove_prefix(n);
    }
    if (!FlushFileBuffers(h.get())) return failWith("sync", GetLastError());
    if (!h.close()) return failWith("close", GetLastError());
    if (!MoveFileExW(tmp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failWith("rename", GetLastError());
    return okStatus();
}

}  // namespace zv::platform
