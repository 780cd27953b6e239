#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/child_schedule.h"
#include "platform/children.h"
#include "platform/fd_posix.h"
#include "platform/process.h"

extern char** environ;

namespace zv::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How long an ended child's group has between SIGTERM and SIGKILL: git
// removes its lock files on SIGTERM.
constexpr auto kGrace = std::chrono::seconds(1);

// The write ends of the pipes that a signal wakes the loop by (see
// SignalPipe), one per signal that the loop waits for.
int interruptFd = -1;  // SIGINT
int endedFd = -1;      // SIGCHLD

int& wakeFdOf(int sig) { return sig == SIGINT ? interruptFd : endedFd; }

void onSignal(int sig) {
    const int saved = errno;
    const char c = 1;
    (void)!::write(wakeFdOf(sig), &c, 1);
    errno = saved;
}

std::string envName(const char* entry) {
    const char* eq = std::strchr(entry, '=');
    return eq ? std::string(entry, size_t(eq - entry)) : std::string(entry);
}

struct Running {
    size_t index = 0;
    pid_t pid = -1;  // also its process group
    Fd out, err;
    ChildResult result;
    std::function<void(std::string_view)> output;
    bool endLeftovers = true;
    std::optional<Clock::duration> stall;
    Clock::time_point lastOutput;  // its start, or when it last wrote
    std::optional<Clock::time_point> deadline;
    // Once it is being ended: when its group gets SIGKILL.
    std::optional<Clock::time_point> killAt;
    bool exited = false;  // its own process has ended and is reaped
    // Nothing of its group is left to wait for: it ended with its own
    // process, was left alone, or got SIGKILL.
    bool groupDone = false;
    // Once that is so, how long its pipes are read: a process it started in
    // another group can hold them open for ever.
    std::optional<Clock::time_point> pipesUntil;
};

class Attrs {
public:
    Attrs() {
        posix_spawnattr_init(&a_);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigmask(&a_, &none);
        posix_spawnattr_setsigdefault(&a_, &defaults);
        // A group of its own, which the deadline ends as one; where the
        // system can, a session of its own too, without the terminal: a
        // program that opens the terminal to ask something then fails at
        // once instead of being stopped, unseen, in a background group.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
        flags |= POSIX_SPAWN_SETSID;
#else
        posix_spawnattr_setpgroup(&a_, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
#endif
        posix_spawnattr_setflags(&a_, flags);
    }
    ~Attrs() { posix_spawnattr_destroy(&a_); }
    Attrs(const Attrs&) = delete;
    Attrs& operator=(const Attrs&) = delete;
    const posix_spawnattr_t* get() const { return &a_; }

private:
    posix_spawnattr_t a_;
};

bool nonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Wakes the loop's poll when a signal comes: its handler writes a byte
// into a pipe that the loop polls. The handler before it comes back when
// it goes. Without a pipe the signal keeps its old handler.
class SignalPipe {
public:
    SignalPipe(int sig, int flags) : sig_(sig) {
        if (!pipe_.open() || !nonBlocking(pipe_.read.get()) || !nonBlocking(pipe_.write.get()))
            return;
        wakeFdOf(sig) = pipe_.write.get();
        struct sigaction on {};
        on.sa_handler = onSignal;
        on.sa_flags = flags;
        sigemptyset(&on.sa_mask);
        set_ = ::sigaction(sig, &on, &old_) == 0;
    }
    ~SignalPipe() {
        if (set_) ::sigaction(sig_, &old_, nullptr);
        wakeFdOf(sig_) = -1;
    }
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    bool valid() const { return set_; }
    int fd() const { return pipe_.read.get(); }
    // Whether the signal came since the last call.
    bool take() {
        char buf[64];
        bool came = false;
        while (set_ && ::read(pipe_.read.get(), buf, sizeof buf) > 0) came = true;
        return came;
    }

private:
    const int sig_;
    Pipe pipe_;
    struct sigaction old_ {};
    bool set_ = false;
};

Error sysError(const std::string& name, int code) {
    return Error{name + ": " + std::strerror(code)};
}

// In the process that holds a child's descriptors: the child, to which
// a signal that would end a group is passed on.
volatile sig_atomic_t heldChild = 0;

void passOn(int sig) {
    const int saved = errno;
    if (heldChild > 0) ::kill(pid_t(heldChild), sig);
    errno = saved;
}

// Closes every descriptor from `low` up, in a process about to end or
// exec: nothing it has no use for is kept open by it.
void closeFrom(int low) {
#if defined(__linux__) && defined(SYS_close_range)
    if (::syscall(SYS_close_range, unsigned(low), ~0U, 0) == 0) return;
#endif
    rlimit limit{};
    int top = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        top = int(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    for (int fd = low; fd < top; fd++) ::close(fd);
}

// Starts a child that holds descriptors of the tool (ChildSpec::holds):
// a process of the tool's own, in a session of its own, keeps them and
// starts the program without them, waits for it and ends as it ended.
// So the program holds the lock for as long as it runs, also when the
// tool is killed, and what it leaves running (a credential cache that
// git starts lives on for its timeout) holds nothing. That process
// passes the signals that end a group on to the program and waits for
// it; SIGKILL ends both. Only calls that are safe after a fork are
// made in the new processes (and posix_spawn, which takes no lock and
// allocates no memory of the process's). The process id, or the error of
// the start.
Result<pid_t> startHolding(const std::string& name, const std::string& program,
                           char* const* argv, char* const* envp, const std::string& dir,
                           const std::vector<intptr_t>& holds, int out, int err) {
    // The start's failure comes back through a pipe that a successful exec
    // closes.
    Pipe report;
    if (!report.open()) return sysError(name, errno);
    const pid_t middle = ::fork();
    if (middle < 0) return sysError(name, errno);
    if (middle == 0) {
        int fail = 0;
        ::setsid();
        // Ended by anyone, it passes the signal on and ends once the
        // program has: it never lets the lock go while the program runs.
        struct sigaction on {};
        on.sa_handler = passOn;
        on.sa_flags = SA_RESTART;
        sigemptyset(&on.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &on, nullptr);
        ::signal(SIGCHLD, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Standard streams, the report pipe at 3, the held descriptors at
        // 4, 5, … by way of numbers above all of them (none is overwritten
        // before it is copied), and nothing else: the tool's other pipes
        // and locks (another clone's) stay the tool's.
        int reportFd = report.write.get();
        const int null = ::open("/dev/null", O_RDONLY);
        if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            fail = errno;
        int above = std::max(reportFd, 3);
        for (intptr_t h : holds) above = std::max(above, int(h));
        const int n = int(holds.size());
        for (int k = 0; k < n && !fail; k++)
            if (::dup2(int(holds[size_t(k)]), above + 1 + k) < 0) fail = errno;
        if (!fail && ::dup2(reportFd, above + 1 + n) < 0) fail = errno;
        if (!fail) reportFd = above + 1 + n;
        for (int k = 0; k < n && !fail; k++)
            if (::dup2(above + 1 + k, 4 + k) < 0) fail = errno;
        if (!fail && ::dup2(reportFd, 3) < 0) fail = errno;
        if (!fail) {
            reportFd = 3;
            closeFrom(4 + n);
            // The report pipe and the held descriptors close as the
            // program starts: it never has them.
            for (int fd = 3; fd < 4 + n; fd++) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            if (!dir.empty() && ::chdir(dir.c_str()) != 0) fail = errno;
        }
        // posix_spawn, not a second fork: it shares this process's memory
        // until the exec instead of copying it (a fork per clone is most of
        // what a clone costs the tool), sets the handlers back to the
        // defaults before the exec, and allocates nothing here. The start's
        // error is its result.
        pid_t pid = -1;
        if (!fail) fail = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp);
        if (!fail) heldChild = sig_atomic_t(pid);
        if (fail) {
            (void)!::write(reportFd, &fail, sizeof fail);
            ::_exit(127);
        }
        ::close(3);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status)) {
            ::signal(WTERMSIG(status), SIG_DFL);
            ::kill(::getpid(), WTERMSIG(status));
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
    }
    report.write.close();
    int e = 0;
    ssize_t got;
    while ((got = ::read(report.read.get(), &e, sizeof e)) < 0 && errno == EINTR) {
    }
    if (got == ssize_t(sizeof e)) {
        int status = 0;
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
        return sysError(name, e);
    }
    return middle;
}

// Starts the child; its result carries the error when it cannot be.
Running start(size_t index, const ChildSpec& spec, const Attrs& attrs) {
    Running r;
    r.index = index;
    const std::string name = spec.args.empty() ? spec.program : spec.args[0];
    Pipe out, err;
    if (!out.open() || (!spec.mergeErr && !err.open())) {
        r.result.startError = sysError(name, errno);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, spec.mergeErr ? out.write.get() : err.write.get(),
                                     2);
    if (!spec.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.dir.c_str());

    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        const std::string n = envName(*e);
        bool replaced = false;
        for (const auto& kv : spec.env) replaced = replaced || kv.first == n;
        for (const auto& name : spec.unset) replaced = replaced || name == n;
        if (!replaced) env.emplace_back(*e);
    }
    for (const auto& kv : spec.env) env.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (!spec.holds.empty()) {
        posix_spawn_file_actions_destroy(&actions);
        auto started = startHolding(name, spec.program, argv.data(), envp.data(), spec.dir,
                                    spec.holds, out.write.get(),
                                    spec.mergeErr ? out.write.get() : err.write.get());
        if (!started) {
            r.result.startError = started.error();
            return r;
        }
        pid = *started;
    } else {
        const int rc = posix_spawn(&pid, spec.program.c_str(), &actions, attrs.get(),
                                   argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            r.result.startError = sysError(name, rc);
            return r;
        }
    }
    r.pid = pid;
    r.out = std::move(out.read);
    nonBlocking(r.out.get());
    if (!spec.mergeErr) {
        r.err = std::move(err.read);
        nonBlocking(r.err.get());
    }
    r.endLeftovers = spec.endLeftovers;
    r.output = spec.output;
    r.lastOutput = Clock::now();
    if (spec.deadlineMs) r.deadline = r.lastOutput + std::chrono::milliseconds(spec.deadlineMs);
    if (spec.stallMs) r.stall = std::chrono::milliseconds(spec.stallMs);
    return r;
}

// Ends the child's whole group: SIGTERM now, SIGKILL after the grace
// unless all of it has ended by then.
void endGroup(Running& r) {
    if (r.killAt) return;
    ::kill(-r.pid, SIGTERM);
    r.killAt = Clock::now() + kGrace;
}

// Reads what the pipe holds now, into the sink, the whole text or its tail;
// closes it at its end. Whether it gave anything.
bool drain(Fd& fd, const std::function<void(std::string_view)>* sink, std::string* whole,
           std::string* tail) {
    static char buf[65536];
    bool got = false;
    while (fd.valid()) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            fd.close();
            break;
        }
        got = true;
        const std::string_view chunk(buf, size_t(n));
        if (sink) (*sink)(chunk);
        if (whole) whole->append(chunk);
        if (tail) keepTail(*tail, chunk);
    }
    return got;
}

void drainBoth(Running& r, Clock::time_point now) {
    const bool out = r.output ? drain(r.out, &r.output, nullptr, nullptr)
                              : drain(r.out, nullptr, &r.result.out, nullptr);
    const bool err = drain(r.err, nullptr, nullptr, &r.result.errTail);
    if (out || err) r.lastOutput = now;
}

// Whether a process of the group is left. Its leader is reaped by then, so
// that a zombie leader does not count; its number is not given to another
// process while the group still has one.
bool groupLeft(pid_t group) { return ::kill(-group, 0) == 0 || errno != ESRCH; }

// Whether the child's own process has ended, seen without reaping it, so
// that its process id and group stay its own while what it left is ended.
bool hasExited(pid_t pid) {
    siginfo_t info{};
    info.si_pid = 0;
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

uint32_t reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return uint32_t(128 + WTERMSIG(status));
    return uint32_t(WEXITSTATUS(status));
}

// How many children the descriptors this process may open leave room for:
// each holds two pipe ends while it runs and four while it starts, and a
// few stay for the tool itself (its standard streams, the signal pipes, a
// file it writes a child's output to). Without a limit, no cap.
size_t descriptorRoom() {
    constexpr rlim_t kOwn = 32, kPerChild = 4;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    return limit.rlim_cur > kOwn + kPerChild ? size_t((limit.rlim_cur - kOwn) / kPerChild) : 1;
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
    if (file_ >= 0) ::close(int(file_));
    file_ = -1;
    written_ = 0;
}

// A file without a name where the system can make one, else one whose
// name goes at once.
bool Spool::openFile() {
    if (file_ >= 0) return true;
    if (failed_) return false;
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        std::string path = dir + "/zv-output-XXXXXX";
        fd = ::mkstemp(path.data());
        if (fd >= 0) {
            ::unlink(path.c_str());
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (fd < 0) {
        failed_ = true;
        return false;
    }
    file_ = fd;
    return true;
}

void Spool::append(std::string_view text) {
    // Once any went to memory, the rest follows it there: the order holds.
    while (memory_.empty() && !text.empty() && openFile()) {
        const ssize_t n = ::write(int(file_), text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        written_ += size_t(n);
        text.remove_prefix(size_t(n));
    }
    memory_.append(text);
}

void Spool::replay(const std::function<void(std::string_view)>& sink) {
    if (file_ >= 0 && ::lseek(int(file_), 0, SEEK_SET) == 0) {
        static char buf[65536];
        size_t left = written_;
        while (left > 0) {
            const ssize_t n = ::read(int(file_), buf, std::min(left, sizeof buf));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sink(std::string_view(buf, size_t(n)));
            left -= size_t(n);
        }
    }
    closeFile();
    if (!memory_.empty()) sink(memory_);
    memory_.clear();
    memory_.shrink_to_fit();
}

// The processors this process may run on: a container or `taskset` gives
// fewer than the system has online.
size_t processorCount() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return size_t(n);
    }
#endif
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? size_t(n) : 1;
}

bool runChildren(std::vector<ChildSpec> specs, size_t parallel, const ChildDone& done,
                 const ChildProgress& progress) {
    // More at once than there are descriptors for would fail every child
    // past the limit.
    parallel = std::min(parallel, descriptorRoom());
    SignalPipe interrupt(SIGINT, 0);
    // A child closes its output a moment before it exits: its end wakes the
    // loop, so that no child costs a wait by the clock.
    SignalPipe ended(SIGCHLD, SA_RESTART | SA_NOCLDSTOP);
    const Attrs attrs;
    ChildSchedule schedule(
        specs, parallel, done, progress,
        [&](size_t index, const ChildSpec& spec) { return start(index, spec, attrs); },
        [](Running& r) -> ChildResult& { return r.result; });
    auto& running = schedule.running;
    bool interrupted = false;
    auto shown = Clock::now();

    while (true) {
        schedule.fill(interrupted);
        if (running.empty()) break;

        std::vector<pollfd> fds;
        if (interrupt.valid()) fds.push_back({interrupt.fd(), POLLIN, 0});
        if (ended.valid()) fds.push_back({ended.fd(), POLLIN, 0});
        const auto now = Clock::now();
        // How often ended children are looked for, and the progress shown.
        auto wait = std::chrono::milliseconds(200);
        auto until = [&](std::optional<Clock::time_point> at) {
            if (!at) return;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at - now);
            wait = std::max(std::chrono::milliseconds(0), std::min(wait, left));
        };
        for (auto& r : running) {
            for (Fd* fd : {&r.out, &r.err})
                if (fd->valid()) fds.push_back({fd->get(), POLLIN, 0});
            if (r.killAt) {
                if (!r.groupDone) until(r.killAt);
            } else {
                until(r.deadline);
                if (r.stall) until(r.lastOutput + *r.stall);
            }
            until(r.pipesUntil);
            // A child whose pipes have ended is looked for soon (at once
            // when its end wakes the loop); a group being ended, often.
            if (!r.out.valid() && !r.err.valid())
                wait = std::min(wait, std::chrono::milliseconds(ended.valid() ? 50 : 5));
            if (r.exited && !r.groupDone) wait = std::min(wait, std::chrono::milliseconds(20));
        }
        if (::poll(fds.data(), nfds_t(fds.size()), int(wait.count())) < 0 && errno != EINTR) break;

        if (interrupt.take()) interrupted = true;
        ended.take();
        const auto after = Clock::now();
        for (size_t i = 0; i < running.size();) {
            Running& r = running[i];
            if (interrupted && !r.result.interrupted && !r.exited) {
                r.result.interrupted = true;
                endGroup(r);
            }
            drainBoth(r, after);
            if (!r.exited && !r.killAt) {
                if (r.deadline && after >= *r.deadline) {
                    r.result.timedOut = true;
                    endGroup(r);
                } else if (r.stall && after - r.lastOutput >= *r.stall) {
                    r.result.stalled = true;
                    endGroup(r);
                }
            }
            if (!r.groupDone && r.killAt && after >= *r.killAt) {
                ::kill(-r.pid, SIGKILL);
                if (r.exited) r.groupDone = true;
            }
            if (!r.exited && hasExited(r.pid)) {
                // Being ended, its group is waited for below; ending by
                // itself, what it left ends with it or is left alone.
                if (!r.killAt && r.endLeftovers) ::kill(-r.pid, SIGKILL);
                r.result.status = reap(r.pid);
                r.exited = true;
                if (!r.killAt) r.groupDone = true;
                if (r.killAt && after >= *r.killAt) r.groupDone = true;  // killed above
            }
            if (r.exited && !r.groupDone && !groupLeft(r.pid)) r.groupDone = true;
            if (r.groupDone && !r.pipesUntil)
                r.pipesUntil = r.endLeftovers || r.killAt ? after + kGrace : after;
            // What a process in another group still holds is not waited for.
            if (r.pipesUntil && (interrupted || after >= *r.pipesUntil)) {
                drainBoth(r, after);
                r.out.close();
                r.err.close();
            }
            if (!r.exited || !r.groupDone || r.out.valid() || r.err.valid())
                i++;
            else
                schedule.end(i, interrupted);
        }
        if (progress && after - shown >= std::chrono::seconds(1)) {
            schedule.tick();
            shown = after;
        }
    }
    return interrupted;
}

}  // namespace zv::platform
