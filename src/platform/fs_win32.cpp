#include <algorithm>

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

// Another process may hold the file for a moment (reading it, or replacing
// it with a rename): the system then refuses access. Tried again for up to
// a second before the refusal counts.
template <class Try>
bool retryWhileBusy(Try attempt) {
    for (int i = 0;; i++) {
        if (attempt()) return true;
        const DWORD code = GetLastError();
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || i == 100)
            return false;
        Sleep(10);
        SetLastError(code);
    }
}

// A file on disk, not a folder, pipe, console or other device.
bool isRegularFile(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(h, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

Result<std::string> readFile(const std::string& path, size_t maxBytes, Links) {
    const std::wstring wide = win32::widen(path);
    win32::Handle h(INVALID_HANDLE_VALUE);
    const bool opened = retryWhileBusy([&] {
        h = win32::Handle(CreateFileW(wide.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return h.valid();
    });
    if (!opened) return sysError("open", path, GetLastError());
    if (!isRegularFile(h.get())) return Error{"open " + path + ": not a regular file"};
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h.get(), &size)) return sysError("stat", path, GetLastError());
    const std::string tooLarge = path + ": larger than " + std::to_string(maxBytes) + " bytes";
    if (uint64_t(size.QuadPart) > maxBytes) return Error{"open " + tooLarge};
    std::string out;
    out.reserve(size_t(size.QuadPart));
    char buf[16384];
    while (true) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr))
            return sysError("read", path, GetLastError());
        if (n == 0) break;
        if (out.size() + n > maxBytes) return Error{"read " + tooLarge};
        out.append(buf, n);
    }
    return out;
}

Status writeFileAtomic(const std::string& path, std::string_view content, Links, Existing) {
    const std::wstring target = win32::widen(path);
    // Only a regular file is replaced; a device name or a folder is not.
    {
        win32::Handle old(CreateFileW(target.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (old.valid() && !isRegularFile(old.get()))
            return Error{"open " + path + ": not a regular file"};
    }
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
    win32::Handle h(raw);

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
    if (!retryWhileBusy([&] {
            return MoveFileExW(tmp.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        }))
        return failWith("rename", GetLastError());
    return okStatus();
}

namespace {

class Find {
public:
    explicit Find(HANDLE h) : h_(h) {}
    ~Find() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    Find(const Find&) = delete;
    Find& operator=(const Find&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

std::wstring pattern(const std::string& dir) {
    std::wstring p = win32::widen(dir);
    if (!p.empty() && p.back() != L'\\' && p.back() != L'/') p += L'\\';
    return p + L'*';
}

// Links and junctions are no folders or files of their own.
EntryKind kindOf(const WIN32_FIND_DATAW& d) {
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (d.dwReserved0 == IO_REPARSE_TAG_SYMLINK || d.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)
            return EntryKind::link;
    }
    return d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::dir : EntryKind::file;
}

bool isDir(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

DirListing readDir(const std::string& path, Entries which) {
    DirListing out;
    WIN32_FIND_DATAW d;
    Find find(FindFirstFileExW(pattern(path).c_str(), FindExInfoBasic, &d, FindExSearchNameMatch,
                               nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (find.get() == INVALID_HANDLE_VALUE) {
        out.error = sysError("open", path, GetLastError());
        return out;
    }
    std::string name;
    do {
        const std::wstring_view wname = d.cFileName;
        if (wname == L"." || wname == L"..") continue;
        const EntryKind kind = kindOf(d);
        if (which == Entries::dirs && kind != EntryKind::dir) continue;
        win32::narrowInto(wname, name);
        out.add(name, kind);
    } while (FindNextFileW(find.get(), &d));
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) out.error = sysError("readdir", path, code);
    out.sort();
    return out;
}

Status openDir(const std::string& path) {
    WIN32_FIND_DATAW d;
    Find find(FindFirstFileExW(pattern(path).c_str(), FindExInfoBasic, &d, FindExSearchNameMatch,
                               nullptr, 0));
    if (find.get() == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
    return okStatus();
}

Status statPath(const std::string& path) {
    if (GetFileAttributesW(win32::widen(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return sysError("GetFileAttributes", path, GetLastError());
    return okStatus();
}

Status statDir(const std::string& path) {
    DWORD a = GetFileAttributesW(win32::widen(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return sysError("GetFileAttributes", path, GetLastError());
    if (!(a & FILE_ATTRIBUTE_DIRECTORY))
        return sysError("GetFileAttributes", path, ERROR_PATH_NOT_FOUND);
    return okStatus();
}

namespace {

// "C:\x", "C:/x", "\\server\share" and "\\?\..." stand on their own;
// "\x" and "C:x" depend on the current drive or its folder.
bool isAbsolutePath(const std::string& p) {
    auto sep = [](char c) { return c == '\\' || c == '/'; };
    if (p.size() >= 3 && p[1] == ':' && sep(p[2])) return true;
    return p.size() >= 2 && sep(p[0]) && sep(p[1]);
}

}  // namespace

Result<std::string> absolutePath(const std::string& path) {
    if (isAbsolutePath(path)) return path;
    const std::wstring wide = win32::widen(path);
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return sysError("GetFullPathName", path, GetLastError());
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), n, out.data(), nullptr);
    if (n == 0 || n >= out.size()) return sysError("GetFullPathName", path, GetLastError());
    out.resize(n);
    return win32::narrow(out);
}

// The folder a path names its entry in; "" when there is none to make (a
// drive such as "C:" or the top of a share cannot be made).
std::string parentOf(const std::string& path) {
    const size_t end = path.find_last_not_of("\\/");
    const size_t slash = end == std::string::npos ? end : path.find_last_of("\\/", end);
    const size_t cut = slash == std::string::npos ? slash : path.find_last_not_of("\\/", slash);
    if (cut == std::string::npos || path[cut] == ':') return {};
    return path.substr(0, cut + 1);
}

Status makeDirs(const std::string& path) {
    const std::wstring wide = win32::widen(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return okStatus();
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
        if (const std::string parent = parentOf(path); !parent.empty()) {
            if (auto made = makeDirs(parent); !made) return made;
            if (CreateDirectoryW(wide.c_str(), nullptr)) return okStatus();
            code = GetLastError();
        }
    }
    if (code == ERROR_ALREADY_EXISTS && isDir(wide)) return okStatus();
    return sysError("mkdir", path, code);
}

Status removePath(const std::string& path) {
    const std::wstring wide = win32::widen(path);
    if (DeleteFileW(wide.c_str())) return okStatus();
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED && isDir(wide)) {
        if (RemoveDirectoryW(wide.c_str())) return okStatus();
        return sysError("remove", path, GetLastError());
    }
    return sysError("remove", path, code);
}

Status removeEmptyDir(const std::string& path) {
    if (!RemoveDirectoryW(win32::widen(path).c_str()))
        return sysError("remove", path, GetLastError());
    return okStatus();
}

Status renameReplace(const std::string& from, const std::string& to) {
    if (!MoveFileExW(win32::widen(from).c_str(), win32::widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING))
        return sysError("rename", from + " " + to, GetLastError());
    return okStatus();
}

Result<bool> linkBelow(const std::string& base, std::string_view steps) {
    std::string path = base;
    while (!steps.empty()) {
        const size_t sep = steps.find_first_of("\\/");
        const std::string_view step = steps.substr(0, sep);
        steps.remove_prefix(sep == std::string_view::npos ? steps.size() : sep + 1);
        if (step.empty() || step == ".") continue;
        if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
        path += step;
        const DWORD a = GetFileAttributesW(win32::widen(path).c_str());
        if (a == INVALID_FILE_ATTRIBUTES) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
            return sysError("GetFileAttributes", path, code);
        }
        if (a & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    }
    return false;
}

}  // namespace zv::platform
