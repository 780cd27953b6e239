#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/win32.h"

namespace zv::platform {
namespace {

Error sysError(std::string_view op, const std::string& path, DWORD code) {
    Error e{std::string(op) + " " + path + ": " + win32::errorText(code)};
    e.notFound = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
                 code == ERROR_BAD_NETPATH;
    e.otherVolume = code == ERROR_NOT_SAME_DEVICE;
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

// Where a handle to the entry at the path ends up, without a link at the
// path being followed by the system; none when it cannot be opened.
std::optional<std::wstring> finalPath(const std::wstring& path) {
    win32::Handle h(CreateFileW(path.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
    if (!h.valid()) return std::nullopt;
    std::wstring out(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h.get(), out.data(), DWORD(out.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= out.size()) return std::nullopt;
    out.resize(n);
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return out;
}

// Whether the entry at the path is a link or a junction, or leads to
// another place than its folder and name say. Under Wine a Unix link shows
// as a plain file or folder; only where a handle ends up tells. Links above
// the entry's folder are the user's own: only the entry itself counts.
// Whether a path that the system finds nothing at is a link to nothing:
// Wine shows none, but will not create a file there either.
bool danglingLink(const std::wstring& path) {
    win32::Handle probe(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return !probe.valid() && GetLastError() == ERROR_FILE_EXISTS;
}

bool leadsElsewhere(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    std::wstring entry = path;
    while (entry.size() > 3 && (entry.back() == L'\\' || entry.back() == L'/')) entry.pop_back();
    const size_t sep = entry.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return false;
    const std::wstring name = entry.substr(sep + 1);
    if (name.empty() || name == L"." || name == L"..") return false;
    const auto final = finalPath(entry);
    const auto folder = finalPath(entry.substr(0, sep + 1));
    if (!final || !folder) return false;
    const std::wstring expected = *folder + L"\\" + name;
    return CompareStringOrdinal(final->data(), int(final->size()), expected.data(),
                                int(expected.size()), TRUE) != CSTR_EQUAL;
}

Error linkRefused(std::string_view op, const std::string& path) {
    return Error{std::string(op) + " " + path + ": a link or junction, left as it is"};
}

}  // namespace

Result<std::string> readFile(const std::string& path, size_t maxBytes, Links links) {
    const std::wstring wide = win32::widen(path);
    if (links != Links::follow && leadsElsewhere(wide))
        return Error{"open " + path + ": not a regular file"};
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

// Every write waits for the disk: Sync::later is the same as now.
void syncWrites(const std::vector<std::string>&) {}

Status writeFileAtomic(const std::string& path, std::string_view content, Links links,
                       Existing existing, Sync) {
    std::wstring target = win32::widen(path);
    // A link is refused, or replaced as a link (the rename below replaces
    // the entry itself); followed, what it leads to is written, as on POSIX
    // (a user's file that a dotfile manager linked into place).
    if (links == Links::follow && leadsElsewhere(target))
        if (auto final = finalPath(target)) target = *final;
    // (A link that leads nowhere needs no test: the rename below replaces
    // the entry itself, and nothing is written where it leads.)
    const bool link = links != Links::follow && leadsElsewhere(target);
    if (link && links == Links::refuse) return Error{"open " + path + ": not a regular file"};
    // Only a regular file is replaced; a device name or a folder is not.
    if (!link) {
        win32::Handle old(CreateFileW(target.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (old.valid() && !isRegularFile(old.get()))
            return Error{"open " + path + ": not a regular file"};
        if (old.valid() && existing == Existing::keep) {
            Error e = sysError("create", path, ERROR_FILE_EXISTS);
            e.exists = true;
            return e;
        }
    }
    std::wstring tmp;
    HANDLE raw = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        // A name of the tool's own, short whatever the file's name, so that
        // no listing takes a leftover for a project or a tag.
        const size_t sep = target.find_last_of(L"\\/");
        tmp = (sep == std::wstring::npos ? std::wstring() : target.substr(0, sep + 1)) +
              win32::widen(kTemporaryPrefix) + std::to_wstring(GetCurrentProcessId()) + L"-" +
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
    // Keeping an existing file, the rename fails where one appeared since.
    const DWORD replace = existing == Existing::replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!retryWhileBusy([&] {
            return MoveFileExW(tmp.c_str(), target.c_str(), replace | MOVEFILE_WRITE_THROUGH) != 0;
        })) {
        const DWORD code = GetLastError();
        Error e = failWith("rename", code);
        e.exists = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
        return e;
    }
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
    // What is removed is the entry that was listed, never what a link leads to.
    if (leadsElsewhere(wide)) return linkRefused("remove", path);
    if (DeleteFileW(wide.c_str())) return okStatus();
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED && isDir(wide)) {
        if (RemoveDirectoryW(wide.c_str())) return okStatus();
        return sysError("remove", path, GetLastError());
    }
    return sysError("remove", path, code);
}

namespace {

// The path in the form that the system takes as it is, without giving
// device names (such as "aux.c") or names ending in a dot or blank a
// meaning of their own: "\\?\C:\x", "\\?\UNC\server\share\x".
std::string extendedPath(const std::string& path) {
    if (path.starts_with("\\\\?\\")) return path;
    std::string p = path;
    std::replace(p.begin(), p.end(), '/', '\\');
    // The system takes such a path as it is: "." and ".." steps would be
    // names, so a path that has them stays as it was.
    const std::string ends = p + "\\";
    if (ends.find("\\.\\") != std::string::npos || ends.find("\\..\\") != std::string::npos)
        return path;
    // Nor would it take two separators in a row for one.
    for (size_t i = 2; i < p.size();) {
        if (p[i] == '\\' && p[i - 1] == '\\') p.erase(i, 1);
        else i++;
    }
    if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') return "\\\\?\\" + p;
    if (p.size() >= 3 && p[0] == '\\' && p[1] == '\\' && p[2] != '?' && p[2] != '.')
        return "\\\\?\\UNC\\" + p.substr(2);
    return path;
}

// The path as the user knows it, without the prefix above.
std::string plainPath(const std::string& path) {
    if (path.starts_with("\\\\?\\UNC\\")) return "\\" + path.substr(7);
    if (path.starts_with("\\\\?\\")) return path.substr(4);
    return path;
}

Status removeTreeAt(const std::string& extended, size_t* removed);

}  // namespace

namespace {

// Whether the folder at the path is the root of a volume: "C:\\", a volume
// mounted in a folder of another, a share's root; under Wine also a Unix
// mount on another device.
bool isVolumeRoot(const std::string& path) {
    std::wstring wide = win32::widen(path);
    while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    std::wstring root(32768, L'\0');
    if (!GetVolumePathNameW(wide.c_str(), root.data(), DWORD(root.size()))) return false;
    root.resize(wcslen(root.c_str()));
    auto plainText = [](const std::wstring& w) {
        std::wstring t = win32::widen(plainPath(win32::narrow(w)));
        std::replace(t.begin(), t.end(), L'/', L'\\');
        while (t.size() > 3 && t.back() == L'\\') t.pop_back();
        return t;
    };
    const std::wstring a = plainText(root), b = plainText(wide);
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

Error mountRefused(std::string_view op, const std::string& path) {
    return Error{std::string(op) + " " + path + ": another file system is mounted there"};
}

}  // namespace

Status removeTree(const std::string& path, size_t* removed) {
    // Emptying a volume is no removal of a folder.
    if (isVolumeRoot(path)) return mountRefused("remove", path);
    return removeTreeAt(extendedPath(path), removed);
}

Result<std::optional<std::string>> mountBelow(const std::string& given) {
    std::string path = given;
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    const DWORD a = GetFileAttributesW(win32::widen(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return sysError("stat", path, GetLastError());
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return std::optional<std::string>();
    // Below it a mounted volume is a junction, a link that no walk enters
    // (under Wine so is a Unix mount).
    if (isVolumeRoot(path)) return std::optional(path);
    return std::optional<std::string>();
}

namespace {

Status removeTreeAt(const std::string& extended, size_t* removed) {
    const std::string path = plainPath(extended);
    std::wstring wide = win32::widen(extended);
    while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    auto gone = [&] {
        if (removed) ++*removed;
        return okStatus();
    };
    const DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return okStatus();
        return sysError("remove", path, code);
    }
    const bool folder = a & FILE_ATTRIBUTE_DIRECTORY;
    // A link or junction goes as itself: a folder link by RemoveDirectory,
    // a file link by DeleteFile. Something that leads elsewhere without
    // being a reparse point (a Unix link under Wine) cannot be removed as
    // itself: Wine removes what it leads to. It stays.
    if (leadsElsewhere(wide)) {
        if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) return linkRefused("remove", path);
        if ((folder && RemoveDirectoryW(wide.c_str())) || DeleteFileW(wide.c_str())) return gone();
        return sysError("remove", path, GetLastError());
    }
    // Git marks its objects read-only, which DeleteFile refuses; only now,
    // when the entry is shown to be itself, is the mark taken off.
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (!folder) {
        if (!retryWhileBusy([&] { return DeleteFileW(wide.c_str()) != 0; })) {
            const DWORD code = GetLastError();
            // A file that stays keeps its mark.
            if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(wide.c_str(), a);
            return sysError("remove", path, code);
        }
        return gone();
    }
    std::vector<std::string> names;
    {
        WIN32_FIND_DATAW d;
        Find find(FindFirstFileExW(pattern(win32::narrow(wide)).c_str(), FindExInfoBasic, &d,
                                   FindExSearchNameMatch, nullptr, 0));
        if (find.get() == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
        do {
            const std::wstring_view n = d.cFileName;
            if (n != L"." && n != L"..") names.push_back(win32::narrow(n));
        } while (FindNextFileW(find.get(), &d));
    }
    const std::string base = win32::narrow(wide) + "\\";
    for (const std::string& name : names)
        if (auto child = removeTreeAt(base + name, removed); !child) return child;
    if (!retryWhileBusy([&] { return RemoveDirectoryW(wide.c_str()) != 0; }))
        return sysError("remove", path, GetLastError());
    return gone();
}

}  // namespace

namespace {

Status copyTreeAt(const std::string& from, const std::string& to) {
    const std::string shown = plainPath(from);
    const std::wstring wideFrom = win32::widen(from), wideTo = win32::widen(to);
    const DWORD a = GetFileAttributesW(wideFrom.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return sysError("copy", shown, GetLastError());
    // A link is copied as nothing else: it stops the copy.
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) || leadsElsewhere(wideFrom))
        return Error{"copy " + shown + ": a link is not copied"};
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        // Written past the system's cache, so that the copy is on the disk
        // before anyone lets the original go.
        if (!CopyFileExW(wideFrom.c_str(), wideTo.c_str(), nullptr, nullptr, nullptr,
                         COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_NO_BUFFERING))
            return sysError("copy", shown, GetLastError());
        return okStatus();
    }
    if (!CreateDirectoryW(wideTo.c_str(), nullptr))
        return sysError("mkdir", plainPath(to), GetLastError());
    std::vector<std::string> names;
    {
        WIN32_FIND_DATAW d;
        Find find(FindFirstFileExW(pattern(from).c_str(), FindExInfoBasic, &d,
                                   FindExSearchNameMatch, nullptr, 0));
        if (find.get() == INVALID_HANDLE_VALUE) return sysError("open", shown, GetLastError());
        do {
            const std::wstring_view n = d.cFileName;
            if (n != L"." && n != L"..") names.push_back(win32::narrow(n));
        } while (FindNextFileW(find.get(), &d));
    }
    for (const std::string& name : names)
        if (auto copied = copyTreeAt(from + "\\" + name, to + "\\" + name); !copied) return copied;
    SetFileAttributesW(wideTo.c_str(), a);
    return okStatus();
}

std::string withoutEndSeparators(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

}  // namespace

// Every file of a copy is written past the system's cache: nothing is left
// to wait for.
Status syncTreeDuring(const std::string&, const std::function<void()>& work) {
    work();
    return okStatus();
}

Status copyTree(const std::string& from, const std::string& to, Sync) {
    return copyTreeAt(extendedPath(withoutEndSeparators(from)),
                      extendedPath(withoutEndSeparators(to)));
}

Result<uint64_t> entrySize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(win32::widen(path).c_str(), GetFileExInfoStandard, &data))
        return sysError("GetFileAttributesEx", path, GetLastError());
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return uint64_t(0);
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Result<EntryStamp> entryStamp(const std::string& path) {
    const std::wstring wide = win32::widen(path);
    win32::Handle h(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) return sysError("open", path, GetLastError());
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic))
        return sysError("stat", path, GetLastError());
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(h.get(), FileStandardInfo, &standard, sizeof standard))
        return sysError("stat", path, GetLastError());
    EntryStamp s;
    s.kind = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::link
             : (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::dir
                                                                   : EntryKind::file;
    s.size = s.kind == EntryKind::dir ? 0 : uint64_t(standard.EndOfFile.QuadPart);
    s.written = int64_t(basic.LastWriteTime.QuadPart);
    s.changed = int64_t(basic.ChangeTime.QuadPart);
    return s;
}

Result<bool> coarseTimes(const std::string& path) {
    const std::wstring wide = win32::widen(path);
    std::wstring root(32768, L'\0');
    if (!GetVolumePathNameW(wide.c_str(), root.data(), DWORD(root.size())))
        return sysError("GetVolumePathName", path, GetLastError());
    root.resize(wcslen(root.c_str()));
    wchar_t name[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name,
                               MAX_PATH + 1))
        return sysError("GetVolumeInformation", path, GetLastError());
    const std::wstring_view fs = name;
    auto is = [&](std::wstring_view what) {
        return CompareStringOrdinal(fs.data(), int(fs.size()), what.data(), int(what.size()),
                                    TRUE) == CSTR_EQUAL;
    };
    return is(L"FAT") || is(L"FAT32") || is(L"exFAT");
}

Result<bool> sameContents(const std::string& a, const std::string& b) {
    auto open = [](const std::string& path) {
        return win32::Handle(CreateFileW(win32::widen(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                         nullptr));
    };
    win32::Handle ha = open(a);
    if (!ha.valid()) return sysError("open", a, GetLastError());
    win32::Handle hb = open(b);
    if (!hb.valid()) return sysError("open", b, GetLastError());
    if (!isRegularFile(ha.get()) || !isRegularFile(hb.get())) return false;
    LARGE_INTEGER sa, sb;
    if (!GetFileSizeEx(ha.get(), &sa)) return sysError("stat", a, GetLastError());
    if (!GetFileSizeEx(hb.get(), &sb)) return sysError("stat", b, GetLastError());
    if (sa.QuadPart != sb.QuadPart) return false;
    std::vector<char> ba(1 << 18), bb(1 << 18);
    // Reads the whole block asked for, short only at the end.
    auto fill = [](HANDLE h, std::vector<char>& buf) -> int64_t {
        size_t got = 0;
        while (got < buf.size()) {
            DWORD n = 0;
            if (!ReadFile(h, buf.data() + got, DWORD(buf.size() - got), &n, nullptr)) return -1;
            if (n == 0) break;
            got += n;
        }
        return int64_t(got);
    };
    while (true) {
        const int64_t na = fill(ha.get(), ba);
        if (na < 0) return sysError("read", a, GetLastError());
        const int64_t nb = fill(hb.get(), bb);
        if (nb < 0) return sysError("read", b, GetLastError());
        if (na != nb || std::memcmp(ba.data(), bb.data(), size_t(na)) != 0) return false;
        if (na == 0) return true;
    }
}

Status removeEmptyDir(const std::string& path) {
    if (leadsElsewhere(win32::widen(path))) return linkRefused("remove", path);
    if (!RemoveDirectoryW(win32::widen(path).c_str()))
        return sysError("remove", path, GetLastError());
    return okStatus();
}

Status renameDir(const std::string& from, const std::string& to) {
    if (leadsElsewhere(win32::widen(from))) return linkRefused("rename", from);
    if (!retryWhileBusy([&] {
            return MoveFileExW(win32::widen(from).c_str(), win32::widen(to).c_str(), 0) != 0;
        }))
        return sysError("rename", from + " " + to, GetLastError());
    return okStatus();
}

Status renameReplace(const std::string& from, const std::string& to) {
    // Under Wine a rename of a Unix link moves what it leads to.
    if (leadsElsewhere(win32::widen(from))) return linkRefused("rename", from);
    if (leadsElsewhere(win32::widen(to))) return linkRefused("rename", to);
    if (!MoveFileExW(win32::widen(from).c_str(), win32::widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING))
        return sysError("rename", from + " " + to, GetLastError());
    return okStatus();
}

Result<std::string> realPath(const std::string& path) {
    win32::Handle h(CreateFileW(win32::widen(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return sysError("open", path, GetLastError());
    std::wstring out(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h.get(), out.data(), DWORD(out.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= out.size())
        return sysError("GetFinalPathNameByHandle", path, GetLastError());
    out.resize(n);
    if (out.starts_with(L"\\\\?\\UNC\\"))
        out = L"\\\\" + out.substr(8);
    else if (out.starts_with(L"\\\\?\\"))
        out.erase(0, 4);
    while (out.size() > 3 && out.back() == L'\\') out.pop_back();
    return win32::narrow(out);
}

Result<EntryKind> entryKind(const std::string& path) {
    const DWORD a = GetFileAttributesW(win32::widen(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return sysError("GetFileAttributes", path, GetLastError());
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::link;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::dir : EntryKind::file;
}

Result<bool> ownedByUser(const std::string& path) {
    if (GetFileAttributesW(win32::widen(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return sysError("GetFileAttributes", path, GetLastError());
    return false;
}

Result<bool> ownedByUserOrSystem(const std::string& path) {
    if (GetFileAttributesW(win32::widen(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return sysError("GetFileAttributes", path, GetLastError());
    return true;
}

Result<bool> plainFile(const std::string& path) {
    const DWORD a = GetFileAttributesW(win32::widen(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return sysError("GetFileAttributes", path, GetLastError());
    return !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

Result<int64_t> secondsSinceWritten(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(win32::widen(path).c_str(), GetFileExInfoStandard, &data))
        return sysError("GetFileAttributesEx", path, GetLastError());
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& t) {
        return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(now) - ticks(data.ftLastWriteTime)) / 10000000;
}

Result<bool> isLink(const std::string& path) {
    const std::wstring wide = win32::widen(path);
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return leadsElsewhere(wide);
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return danglingLink(wide);
    if (code == ERROR_PATH_NOT_FOUND) return false;
    return sysError("GetFileAttributes", path, code);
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
        if (leadsElsewhere(win32::widen(path))) return true;
    }
    return false;
}

bool pathWithin(std::string_view inside, std::string_view folder) {
    // "C:\" keeps its separator.
    while (folder.size() > 3 && isSeparator(folder.back())) folder.remove_suffix(1);
    if (inside.size() < folder.size() || !sameName(inside.substr(0, folder.size()), folder))
        return false;
    return inside.size() == folder.size() || isSeparator(folder.back()) ||
           isSeparator(inside[folder.size()]);
}

std::optional<std::string> heldEntry(const std::string& path) {
    const std::string ext = extendedPath(path);
    const std::wstring wide = win32::widen(ext);
    // Asked for deletion with every sharing allowed: only a handle that
    // another program opened without allowing deletion refuses it.
    {
        win32::Handle h(CreateFileW(wide.c_str(), DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
        if (!h.valid() && GetLastError() == ERROR_SHARING_VIOLATION) return plainPath(ext);
    }
    const DWORD a = GetFileAttributesW(wide.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) ||
        (a & FILE_ATTRIBUTE_REPARSE_POINT) || leadsElsewhere(wide))
        return std::nullopt;
    std::vector<std::string> names;
    {
        WIN32_FIND_DATAW d;
        Find find(FindFirstFileExW(pattern(ext).c_str(), FindExInfoBasic, &d,
                                   FindExSearchNameMatch, nullptr, 0));
        if (find.get() == INVALID_HANDLE_VALUE) return std::nullopt;
        do {
            const std::wstring_view n = d.cFileName;
            if (n != L"." && n != L"..") names.push_back(win32::narrow(n));
        } while (FindNextFileW(find.get(), &d));
    }
    std::string base = ext;
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    base += "\\";
    for (const std::string& name : names)
        if (auto held = heldEntry(base + name)) return held;
    return std::nullopt;
}

}  // namespace zv::platform
