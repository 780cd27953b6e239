/*
 * Finds programs on PATH, starts child processes and waits for them. The run functions share one
 * path: prepare inheritable standard handles, hand them to startProcess, close the tool's copies
 * of the child's pipe ends, drain the output, then wait for the exit code. That order matters,
 * since a pipe reports its end only after the last write handle is closed, and a child blocks on a
 * full pipe that nobody reads. Helper threads serve a second pipe while the calling thread reads
 * standard output. System failures come back as an Error that starts with the program's name.
 */
#include <array>
#include <optional>

#include "util/cmdline.h"
#include "platform/process.h"
#include "platform/spawn_win32.h"
#include "platform/win32.h"

namespace zv::platform {
namespace {

// Takes the code as an argument so that a caller can save GetLastError before cleanup calls
// overwrite it.
Error sysError(const std::string& name, DWORD code) {
    return Error{name + ": " + win32::errorText(code)};
}

// Gives an empty string for a variable that is unset, so callers cannot tell unset from empty.
std::wstring envVar(const wchar_t* name) {
    // With no buffer the call returns the size including the terminating null, while the second
    // call returns the length without it. A value of 4 characters gives 5, then 4, and the resize
    // drops the extra null.
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring v(n, L'\0');
    n = GetEnvironmentVariableW(name, v.data(), n);
    v.resize(n);
    return v;
}

// Splits at semicolons and drops empty parts: "a;;b" gives "a" and "b", and an empty list gives no
// parts.
std::vector<std::wstring> split(const std::wstring& list) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    // Start may equal the size once, after a trailing ';' or for an empty list; that yields an
    // empty part, which is dropped. For "a;;b" start goes 0, 2, 3, 5 and the loop ends, as 5 is
    // past the size 4.
    while (start <= list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring part = list.substr(start, end - start);
        // PATH entries may be quoted to hold a ';'-free path with blanks.
        if (part.size() >= 2 && part.front() == L'"' && part.back() == L'"')
            part = part.substr(1, part.size() - 2);
        if (!part.empty()) parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Accepts "C:\x", "C:/x" and "\\server\share". "C:x" and "\x" are refused because they depend on
// the current folder or drive. Whatever passes has at least two characters.
bool isAbsolute(const std::wstring& dir) {
    return (dir.size() >= 3 && dir[1] == L':' && (dir[2] == L'\\' || dir[2] == L'/')) ||
           (dir.size() >= 2 && dir[0] == L'\\' && dir[1] == L'\\');
}

// Ignores letter case by ordinal rules, so the user's locale has no effect. The lengths are passed
// because a view need not end with a null.
bool sameText(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// A folder does not count, even when its name ends like a program's.
bool isFile(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

namespace win32 {

// The handle must be inheritable, since startProcess puts it in the child's handle list. On
// failure the result is not valid(), and callers test that before use.
win32::Handle openNull() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return win32::Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                                     nullptr));
}

// `name` serves only for error texts. On success the caller owns both handles in the result,
// process and thread, and must close them; on failure there is nothing to close.
Result<PROCESS_INFORMATION> startProcess(const std::string& name, const std::string& program,
                                         const std::vector<std::string>& args, StdHandles handles,
                                         DWORD flags, const wchar_t* environment,
                                         const wchar_t* dir,
                                         const std::vector<HANDLE>& also) {
    // A batch file is run by the system's cmd.exe, on a command line with
    // nothing in it that cmd.exe would take as its own.
    std::wstring application = win32::widen(program);
    std::string line;
    if (util::isBatchFile(program)) {
        auto batch = util::batchCommandLine(program, args);
        if (!batch) return batch.error();
        line = std::move(*batch);
        wchar_t system[MAX_PATH];
        // Returns the length without the null, or the needed size when the buffer is too small,
        // hence the test against MAX_PATH. "C:\Windows\system32" gives 19, and "\cmd.exe" is
        // appended to those 19 characters.
        UINT n = GetSystemDirectoryW(system, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return sysError(name, GetLastError());
        application = std::wstring(system, n) + L"\\cmd.exe";
    } else {
        line = util::commandLine(args);
    }
    std::vector<HANDLE> list;
    // Keeps each handle once, because the system rejects a handle list with duplicates.
    // startDetached passes the null device three times, which makes a list of one.
    auto add = [&](HANDLE h) {
        bool seen = false;
        for (HANDLE had : list) seen = seen || had == h;
        if (!seen) list.push_back(h);
    };
    for (HANDLE h : {handles.in, handles.out, handles.err}) add(h);
    for (HANDLE h : also) add(h);
    const size_t count = list.size();
    SIZE_T size = 0;
    // This first call is expected to fail: it only stores the needed buffer size for one attribute
    // in `size`.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attrBuf(size);
    auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &size))
        return sysError(name, GetLastError());
    // The attribute list keeps a pointer to the handles and does not copy them, so `list` must
    // stay alive and unchanged until the process is created.
    if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list.data(),
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
        DWORD e = GetLastError();
        DeleteProcThreadAttributeList(attrs);
        return sysError(name, e);
    }

    STARTUPINFOEXW si{};
    // The size must be that of the extended structure; together with EXTENDED_STARTUPINFO_PRESENT
    // it makes the system read lpAttributeList.
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = handles.in;
    si.StartupInfo.hStdOutput = handles.out;
    si.StartupInfo.hStdError = handles.err;
    si.lpAttributeList = attrs;

    // The program's full path goes first, so the system searches nothing.
    std::wstring cmd = win32::widen(line);
    PROCESS_INFORMATION pi{};
    // The command line is passed as a writable buffer because CreateProcessW may modify it.
    // Inheritance must be TRUE for the handle list to work; the list then narrows it to the named
    // handles.
    BOOL ok = CreateProcessW(application.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                             flags | EXTENDED_STARTUPINFO_PRESENT |
                                 (environment ? CREATE_UNICODE_ENVIRONMENT : 0),
                             const_cast<wchar_t*>(environment), dir, &si.StartupInfo, &pi);
    // Saved before the cleanup below, which could change the last error.
    DWORD e = GetLastError();
    DeleteProcThreadAttributeList(attrs);
    if (!ok) return sysError(name, e);
    return pi;
}

}  // namespace win32

// Folders are tried in PATH order and, within a folder, extensions in PATHEXT order, so an earlier
// folder wins over an earlier extension. A name with a folder or a colon is refused, as it is not
// a bare name to search for.
std::optional<std::string> findOnPath(std::string_view name) {
    if (name.empty() || hasFolder(name) || name.find(':') != std::string_view::npos)
        return std::nullopt;
    const std::wstring wname = win32::widen(name);
    std::wstring extList = envVar(L"PATHEXT");
    if (extList.empty()) extList = L".COM;.EXE;.BAT;.CMD";
    const auto exts = split(extList);

    // A name that already ends with a listed extension is tried as it is.
    bool hasExt = false;
    // The dot stays in the compared text, as PATHEXT entries carry it too. "tool.exe" matches
    // ".EXE"; "tool.txt" normally matches nothing and is then tried only with an extension added,
    // such as "tool.txt.EXE".
    if (size_t dot = wname.rfind(L'.'); dot != std::wstring::npos)
        for (const auto& ext : exts) hasExt = hasExt || sameText(wname.substr(dot), ext);

    for (auto dir : split(envVar(L"PATH"))) {
        // A relative entry would search the current folder.
        if (!isAbsolute(dir)) continue;
        // isAbsolute has ensured that the entry is not empty, so back() has a character to look
        // at.
        if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
        if (hasExt && isFile(dir + wname)) return win32::narrow(dir + wname);
        for (const auto& ext : exts)
            if (isFile(dir + wname + ext)) return win32::narrow(dir + wname + ext);
    }
    return std::nullopt;
}

namespace {

// Keeps the end of what a program writes to its standard error, read on a
// thread of its own while the caller reads the standard output.
class ErrorTailReader {
public:
    // The thread gets `this` and writes through the `tail` reference, so the object must not move,
    // and the caller must leave the string alone until join() returns.
    ErrorTailReader(HANDLE pipe, std::string& tail) : pipe_(pipe), tail_(tail) {
        thread_ = CreateThread(nullptr, 0, &ErrorTailReader::main, this, 0, nullptr);
    }
    ~ErrorTailReader() { join(); }
    ErrorTailReader(const ErrorTailReader&) = delete;
    ErrorTailReader& operator=(const ErrorTailReader&) = delete;
    bool started() const { return thread_ != nullptr; }
    // May be called again: the handle is cleared after the first wait, so the destructor does
    // nothing after an explicit join.
    void join() {
        if (!thread_) return;
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }

private:
    static DWORD WINAPI main(void* self) {
        auto* r = static_cast<ErrorTailReader*>(self);
        char buf[4096];
        DWORD n = 0;
        // Ends when the last write handle of the pipe is closed or a read fails.
        while (ReadFile(r->pipe_, buf, sizeof buf, &n, nullptr) && n > 0)
            keepTail(r->tail_, std::string_view(buf, n));
        return 0;
    }

    HANDLE pipe_;
    std::string& tail_;
    HANDLE thread_ = nullptr;
};

}  // namespace

bool win32::makePipe(win32::Handle& reader, win32::Handle& writer) {
    HANDLE rd = nullptr, wr = nullptr;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // Both ends are created inheritable; the next call takes that from the read end, so only the
    // write end can go to a child.
    if (!CreatePipe(&rd, &wr, &sa, 0)) return false;
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    reader = win32::Handle(rd);
    writer = win32::Handle(wr);
    return true;
}

namespace {

// A copy of one of the tool's standard handles that a child can inherit;
// the null device when the tool has none.
win32::Handle inheritedStd(DWORD which) {
    HANDLE h = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (h != nullptr && h != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS))
        return win32::Handle(copy);
    return win32::openNull();
}

Result<uint32_t> waitForExit(const std::string& name, HANDLE process) {
    // The wait must come first: for a process still running, GetExitCodeProcess gives STILL_ACTIVE
    // in place of an exit code.
    if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED)
        return sysError(name, GetLastError());
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return sysError(name, GetLastError());
    return uint32_t(code);
}

// Writes a text into a pipe on a thread of its own, then closes the pipe.
class InputWriter {
public:
    // The text is only viewed, so it must outlive this object; the destructor waits for the thread
    // for that reason.
    InputWriter(win32::Handle pipe, std::string_view text) : pipe_(std::move(pipe)), text_(text) {
        thread_ = CreateThread(nullptr, 0, &InputWriter::main, this, 0, nullptr);
        // With no thread to write, closing the pipe lets the child see the end of its input where
        // it would otherwise wait.
        if (!thread_) pipe_.close();
    }
    ~InputWriter() {
        if (!thread_) return;
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    InputWriter(const InputWriter&) = delete;
    InputWriter& operator=(const InputWriter&) = delete;

private:
    static DWORD WINAPI main(void* self) {
        auto* w = static_cast<InputWriter*>(self);
        std::string_view rest = w->text_;
        DWORD done = 0;
        // A write may take only part of the text, so the rest is offered again. An empty text
        // skips the loop and the child meets the end of input at once. A child that has closed its
        // input makes the write fail, which ends the loop.
        while (!rest.empty() && WriteFile(w->pipe_.get(), rest.data(), DWORD(rest.size()), &done,
                                          nullptr) &&
               done > 0)
            rest.remove_prefix(done);
        w->pipe_.close();
        return 0;
    }

    win32::Handle pipe_;
    std::string_view text_;
    HANDLE thread_ = nullptr;
};

}  // namespace

Result<uint32_t> runOnConsole(const std::string& program, const std::vector<std::string>& args,
                              const std::string& folder) {
    const std::string name = args.empty() ? program : args[0];
    win32::Handle in = inheritedStd(STD_INPUT_HANDLE), out = inheritedStd(STD_OUTPUT_HANDLE),
                  err = inheritedStd(STD_ERROR_HANDLE);
    if (!in.valid() || !out.valid() || !err.valid()) return sysError(name, GetLastError());
    const std::wstring dir = win32::widen(folder);
    auto pi = win32::startProcess(name, program, args, {in.get(), out.get(), err.get()}, 0,
                                  nullptr, folder.empty() ? nullptr : dir.c_str());
    if (!pi) return pi.error();
    // The thread handle is not used further, but it is owned here so that it gets closed.
    win32::Handle process(pi->hProcess), thread(pi->hThread);
    return waitForExit(name, process.get());
}

Result<Captured> runCapturing(const std::string& program, const std::vector<std::string>& args,
                              std::string_view input) {
    const std::string name = args.empty() ? program : args[0];
    win32::Handle outReader(nullptr), outWriter(nullptr), inReader(nullptr), inWriter(nullptr);
    if (!win32::makePipe(outReader, outWriter) || !win32::makePipe(inReader, inWriter))
        return sysError(name, GetLastError());
    // The input pipe's ends the other way round: the child reads it.
    SetHandleInformation(inWriter.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inReader.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    win32::Handle err = inheritedStd(STD_ERROR_HANDLE);
    if (!err.valid()) return sysError(name, GetLastError());
    auto pi = win32::startProcess(name, program, args, {inReader.get(), outWriter.get(), err.get()}, 0);
    // Closed whether or not the start succeeded. An open outWriter here would keep the read loop
    // from ever ending, and an open inReader would keep the writer's thread blocked after the
    // child has gone.
    inReader.close();
    outWriter.close();
    if (!pi) return pi.error();
    win32::Handle process(pi->hProcess), thread(pi->hThread);
    Captured captured;
    {
        // Input is written on another thread while this one reads output. Doing one after the
        // other could lock both sides: the child stuck on a full output pipe, the tool on a full
        // input pipe.
        InputWriter writer(std::move(inWriter), input);
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(outReader.get(), buf, sizeof buf, &n, nullptr) && n > 0)
            captured.output.append(buf, n);
        // Comes before the writer's destructor waits at the end of the block. After a read failure
        // the child's further writes then fail instead of blocking, so it can go on and release
        // the input pipe.
        outReader.close();
    }
    auto status = waitForExit(name, process.get());
    if (!status) return status.error();
    captured.status = *status;
    return captured;
}

// A missing output pipe does not stop the run: it is reported through pipeFailed, the output goes
// to the null device, and the exit code is still returned.
Result<uint32_t> runReadingOutput(const std::string& program, const std::vector<std::string>& args,
                                  const OutputSink& sink,
                                  const std::function<void(const Error&)>& pipeFailed,
                                  std::string* errorTail, ErrorTo errorTo) {
    const std::string name = args.empty() ? program : args[0];
    win32::Handle null = win32::openNull();
    if (!null.valid()) return sysError(name, GetLastError());
    win32::Handle console =
        errorTo == ErrorTo::console ? inheritedStd(STD_ERROR_HANDLE) : win32::Handle(nullptr);

    win32::Handle reader(nullptr), writer(nullptr), errReader(nullptr), errWriter(nullptr);
    const bool piped = win32::makePipe(reader, writer);
    if (!piped) pipeFailed(sysError(name, GetLastError()));
    // True only when the tail is asked for, there is a string to hold it and the pipe was made.
    // Otherwise the errors go to the console copy if there is one, or else to the null device.
    const bool errPiped = errorTo == ErrorTo::tail && errorTail && win32::makePipe(errReader, errWriter);
    HANDLE errHandle = errPiped ? errWriter.get() : console.valid() ? console.get() : null.get();

    auto pi = win32::startProcess(name, program, args,
                           {null.get(), piped ? writer.get() : null.get(), errHandle}, 0);
    // The child has its own copies by now; while these stayed open, neither read loop would see
    // the end of its pipe.
    writer.close();
    errWriter.close();
    if (!pi) return pi.error();
    win32::Handle process(pi->hProcess), thread(pi->hThread);

    // Declared after errReader, so that on an early return it is destroyed first and its thread is
    // joined before the pipe handle is closed.
    std::optional<ErrorTailReader> errors;
    if (errPiped) errors.emplace(errReader.get(), *errorTail);
    if (piped) {
        static char buf[65536];
        bool wanted = true;
        DWORD n = 0;
        // Ends when the program closes its output, or at a read failure;
        // closing our end then keeps the program from waiting on it.
        while (ReadFile(reader.get(), buf, sizeof buf, &n, nullptr) && n > 0) {
            // Once the sink returns false it is not called again, but reading goes on so that the
            // program can finish its output without blocking.
            if (wanted) wanted = sink(std::string_view(buf, n));
        }
        reader.close();
    }
    // Without its reader thread the error pipe is closed, so that the
    // program does not wait on it.
    if (errors && !errors->started()) errReader.close();
    if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED)
        return sysError(name, GetLastError());
    // Only after this is errorTail complete and free for the caller to read.
    if (errors) errors->join();
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) return sysError(name, GetLastError());
    return uint32_t(code);
}

// Success means only that the program was started; its exit code is not looked at.
Status startDetached(const std::string& program, const std::string& arg) {
    win32::Handle null = win32::openNull();
    if (!null.valid()) return sysError(program, GetLastError());
    // No console window for a console program; a window program makes its
    // own. A group of its own keeps the console's Ctrl+C from it.
    auto pi = win32::startProcess(program, program, {program, arg}, {null.get(), null.get(), null.get()},
                           CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP);
    if (!pi) return pi.error();
    // Closing these handles on return does not end the program, which runs on by itself.
    win32::Handle process(pi->hProcess), thread(pi->hThread);
    return okStatus();
}

}  // namespace zv::platform
