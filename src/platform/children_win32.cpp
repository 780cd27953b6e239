#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/child_schedule.h"
#include "platform/children.h"
#include "platform/process.h"
#include "platform/spawn_win32.h"
#include "platform/win32.h"

namespace zv::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Set by the console's Ctrl-C while children run.
HANDLE interruptEvent = nullptr;

// Held by a pipe's reader while it gives a piece to its child's output,
// and by the run while it calls `done` or `progress`: the calls of a run
// never overlap.
SRWLOCK callsLock = SRWLOCK_INIT;

class Calls {
public:
    Calls() { AcquireSRWLockExclusive(&callsLock); }
    ~Calls() { ReleaseSRWLockExclusive(&callsLock); }
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;
};

BOOL WINAPI onConsoleCtrl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    if (interruptEvent) SetEvent(interruptEvent);
    return TRUE;
}

// When a child last wrote, as a count of the clock's ticks.
using Seen = std::atomic<Clock::rep>;

using Sink = std::function<void(std::string_view)>;

// Reads one pipe to its end on a thread of its own, into the sink, the
// whole text or its tail, and notes when it last gave anything.
class PipeReader {
public:
    PipeReader(win32::Handle pipe, const Sink* sink, std::string* whole, std::string* tail,
               Seen* seen)
        : pipe_(std::move(pipe)), sink_(sink), whole_(whole), tail_(tail), seen_(seen) {
        thread_ = win32::Handle(CreateThread(nullptr, 0, &PipeReader::main, this, 0, nullptr));
        // Without its thread the pipe closes, so that the child never waits
        // on it.
        if (!thread_.valid()) pipe_.close();
    }
    ~PipeReader() { join(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    void join() {
        if (!thread_.valid()) return;
        WaitForSingleObject(thread_.get(), INFINITE);
        thread_.close();
    }

private:
    static DWORD WINAPI main(void* self) {
        auto* r = static_cast<PipeReader*>(self);
        char buf[16384];
        DWORD n = 0;
        while (ReadFile(r->pipe_.get(), buf, sizeof buf, &n, nullptr) && n > 0) {
            const std::string_view chunk(buf, n);
            r->seen_->store(Clock::now().time_since_epoch().count());
            if (r->sink_) {
                const Calls calls;
                (*r->sink_)(chunk);
            }
            if (r->whole_) r->whole_->append(chunk);
            if (r->tail_) keepTail(*r->tail_, chunk);
        }
        r->pipe_.close();
        return 0;
    }

    win32::Handle pipe_;
    const Sink* sink_;
    std::string* whole_;
    std::string* tail_;
    Seen* seen_;
    win32::Handle thread_;
};

struct Running {
    size_t index = 0;
    win32::Handle job, process;
    // The readers write into the result: it stays at one address.
    std::unique_ptr<ChildResult> result = std::make_unique<ChildResult>();
    std::unique_ptr<Seen> seen = std::make_unique<Seen>(0);
    std::unique_ptr<Sink> output;
    std::unique_ptr<PipeReader> out, err;
    std::optional<Clock::time_point> deadline;
    std::optional<Clock::duration> stall;
    bool ended = false;  // its job was ended by the run

    Clock::time_point lastOutput() const { return Clock::time_point(Clock::duration(seen->load())); }
    // Ends its job: at once, for git for Windows reacts to Ctrl-C only.
    void end() {
        if (ended) return;
        TerminateJobObject(job.get(), 1);
        ended = true;
    }
};

// The tool's environment with the child's own variables set and taken out
// (names in any letter case), as a UTF-16 block.
std::wstring environmentBlock(const ChildSpec& spec) {
    std::wstring block;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* p = env; p && *p; p += wcslen(p) + 1) {
        const std::wstring_view entry(p);
        // Entries such as "=C:=C:\x" begin with '='.
        const size_t eq = entry.find(L'=', 1);
        const std::wstring_view name = entry.substr(0, eq);
        bool replaced = false;
        auto same = [&](const std::string& other) {
            const std::wstring n = win32::widen(other);
            return CompareStringOrdinal(n.data(), int(n.size()), name.data(), int(name.size()),
                                        TRUE) == CSTR_EQUAL;
        };
        for (const auto& kv : spec.env) replaced = replaced || same(kv.first);
        for (const auto& n : spec.unset) replaced = replaced || same(n);
        if (replaced) continue;
        block.append(entry);
        block.push_back(L'\0');
    }
    if (env) FreeEnvironmentStringsW(env);
    for (const auto& kv : spec.env) {
        block += win32::widen(kv.first + "=" + kv.second);
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

Error sysError(const std::string& name, DWORD code) {
    return Error{name + ": " + win32::errorText(code)};
}

// Starts the child in a job of its own, which ends with it; the result
// carries the error when it cannot be started.
Running start(size_t index, const ChildSpec& spec) {
    Running r;
    r.index = index;
    const std::string name = spec.args.empty() ? spec.program : spec.args[0];
    win32::Handle null = win32::openNull();
    win32::Handle outRead(nullptr), outWrite(nullptr), errRead(nullptr), errWrite(nullptr);
    if (!null.valid() || !win32::makePipe(outRead, outWrite) ||
        (!spec.mergeErr && !win32::makePipe(errRead, errWrite))) {
        r.result->startError = sysError(name, GetLastError());
        return r;
    }
    r.job = win32::Handle(CreateJobObjectW(nullptr, nullptr));
    if (!r.job.valid()) {
        r.result->startError = sysError(name, GetLastError());
        return r;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(r.job.get(), JobObjectExtendedLimitInformation, &limits,
                            sizeof limits);

    const std::wstring env = environmentBlock(spec);
    const std::wstring dir = win32::widen(spec.dir);
    std::vector<HANDLE> holds;
    for (intptr_t h : spec.holds) holds.push_back(reinterpret_cast<HANDLE>(h));
    // Suspended until it is in its job, so that nothing it starts escapes.
    auto pi = win32::startProcess(
        name, spec.program, spec.args,
        {null.get(), outWrite.get(), spec.mergeErr ? outWrite.get() : errWrite.get()},
        CREATE_SUSPENDED, env.c_str(), spec.dir.empty() ? nullptr : dir.c_str(), holds);
    outWrite.close();
    errWrite.close();
    if (!pi) {
        r.result->startError = pi.error();
        return r;
    }
    r.process = win32::Handle(pi->hProcess);
    win32::Handle thread(pi->hThread);
    if (!AssignProcessToJobObject(r.job.get(), r.process.get())) {
        const DWORD e = GetLastError();
        TerminateProcess(r.process.get(), 1);
        WaitForSingleObject(r.process.get(), INFINITE);
        r.result->startError = sysError(name, e);
        return r;
    }
    const auto now = Clock::now();
    r.seen->store(now.time_since_epoch().count());
    if (spec.deadlineMs) r.deadline = now + std::chrono::milliseconds(spec.deadlineMs);
    if (spec.stallMs) r.stall = std::chrono::milliseconds(spec.stallMs);
    ResumeThread(thread.get());
    if (spec.output) r.output = std::make_unique<Sink>(spec.output);
    r.out = std::make_unique<PipeReader>(std::move(outRead), r.output.get(),
                                         r.output ? nullptr : &r.result->out, nullptr,
                                         r.seen.get());
    if (!spec.mergeErr)
        r.err = std::make_unique<PipeReader>(std::move(errRead), nullptr, nullptr,
                                             &r.result->errTail, r.seen.get());
    return r;
}

}  // namespace

Spool::~Spool() { closeFile(); }

Spool::Spool(Spool&& other) noexcept
    : file_(std::exchange(other.file_, -1)), failed_(other.failed_),
      written_(std::exchange(other.written_, 0)), memory_(std::move(other.memory_)) {}

Spool& Spool::operator=(Spool&& other) noexcept {
    if (this != &other) {
        closeFile();
        file_ = std::exchange(other.file_, -1);
        failed_ = other.failed_;
        written_ = std::exchange(other.written_, 0);
        memory_ = std::move(other.memory_);
    }
    return *this;
}

void Spool::closeFile() {
    if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
    file_ = -1;
    written_ = 0;
}

// A file in the temporary folder that goes when its handle is closed.
bool Spool::openFile() {
    if (file_ != -1) return true;
    if (failed_) return false;
    wchar_t dir[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(dir, L"zv", 0, path) == 0) {
        failed_ = true;
        return false;
    }
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DeleteFileW(path);
        failed_ = true;
        return false;
    }
    file_ = reinterpret_cast<intptr_t>(h);
    return true;
}

void Spool::append(std::string_view text) {
    // Once any went to memory, the rest follows it there: the order holds.
    while (memory_.empty() && !text.empty() && openFile()) {
        DWORD n = 0;
        const DWORD want = DWORD(std::min<size_t>(text.size(), 1u << 30));
        if (!WriteFile(reinterpret_cast<HANDLE>(file_), text.data(), want, &n, nullptr) ||
            n == 0) {
            failed_ = true;
            break;
        }
        written_ += n;
        text.remove_prefix(n);
    }
    memory_.append(text);
}

void Spool::replay(const std::function<void(std::string_view)>& sink) {
    LARGE_INTEGER start{};
    if (file_ != -1 &&
        SetFilePointerEx(reinterpret_cast<HANDLE>(file_), start, nullptr, FILE_BEGIN)) {
        static char buf[65536];
        size_t left = written_;
        while (left > 0) {
            DWORD n = 0;
            if (!ReadFile(reinterpret_cast<HANDLE>(file_), buf,
                          DWORD(std::min(left, sizeof buf)), &n, nullptr) ||
                n == 0)
                break;
            sink(std::string_view(buf, n));
            left -= n;
        }
    }
    closeFile();
    if (!memory_.empty()) sink(memory_);
    memory_.clear();
    memory_.shrink_to_fit();
}

// The processors this process may run on: a job or `start /affinity`
// gives fewer than the system has. A mask covers one processor group; a
// process that spans the groups (Windows 11 gives a process all of them)
// may span the groups (Windows 11 lets it): with the system's mask it
// may run on every active processor.
size_t processorCount() {
    DWORD_PTR mine = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) && mine != 0) {
        if (mine != system) return size_t(std::popcount(uint64_t(mine)));
        const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        if (all > 0) return size_t(all);
        return size_t(std::popcount(uint64_t(mine)));
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? size_t(info.dwNumberOfProcessors) : 1;
}

bool runChildren(std::vector<ChildSpec> specs, size_t parallel, const ChildDone& done,
                 const ChildProgress& progress) {
    // One wait covers the running children and the interrupt.
    parallel = std::clamp<size_t>(parallel, 1, MAXIMUM_WAIT_OBJECTS - 1);
    win32::Handle interrupt(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    interruptEvent = interrupt.get();
    SetConsoleCtrlHandler(onConsoleCtrl, TRUE);

    ChildSchedule schedule(specs, parallel, done, progress, start,
                           [](Running& r) -> ChildResult& { return *r.result; });
    auto& running = schedule.running;
    bool interrupted = false;
    auto shown = Clock::now();

    while (true) {
        {
            const Calls calls;
            schedule.fill(interrupted);
        }
        if (running.empty()) break;

        std::vector<HANDLE> handles;
        for (const auto& r : running) handles.push_back(r.process.get());
        if (interrupt.valid()) handles.push_back(interrupt.get());
        // The progress shows how long each has run: it is shown again each
        // second.
        DWORD wait = progress ? 1000 : INFINITE;
        const auto now = Clock::now();
        auto until = [&](Clock::time_point at) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - now);
            wait = std::min<DWORD>(wait, DWORD(std::max<int64_t>(0, left.count())));
        };
        for (const auto& r : running) {
            if (r.ended) continue;
            if (r.deadline) until(*r.deadline);
            if (r.stall) until(r.lastOutput() + *r.stall);
        }
        const DWORD got = WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE, wait);
        if (got == WAIT_FAILED) break;
        if (interrupt.valid() && WaitForSingleObject(interrupt.get(), 0) == WAIT_OBJECT_0 &&
            !interrupted) {
            interrupted = true;
            for (auto& r : running) {
                r.result->interrupted = true;
                r.end();
            }
        }
        const auto after = Clock::now();
        for (size_t i = 0; i < running.size();) {
            Running& r = running[i];
            const bool exited = WaitForSingleObject(r.process.get(), 0) == WAIT_OBJECT_0;
            if (!exited && !r.ended) {
                if (r.deadline && after >= *r.deadline) {
                    r.result->timedOut = true;
                    r.end();
                } else if (r.stall && after - r.lastOutput() >= *r.stall) {
                    r.result->stalled = true;
                    r.end();
                }
            }
            if (!exited) {
                i++;
                continue;
            }
            // What it left behind ends with it; its pipes then end.
            TerminateJobObject(r.job.get(), 1);
            DWORD code = 0;
            GetExitCodeProcess(r.process.get(), &code);
            r.result->status = code;
            if (r.out) r.out->join();
            if (r.err) r.err->join();
            const Calls calls;
            schedule.end(i, interrupted);
        }
        if (progress && after - shown >= std::chrono::seconds(1)) {
            const Calls calls;
            schedule.tick();
            shown = after;
        }
    }
    SetConsoleCtrlHandler(onConsoleCtrl, FALSE);
    interruptEvent = nullptr;
    return interrupted;
}

}  // namespace zv::platform
