/*
 * Finds programs on PATH and runs them with posix_spawn, or with two forks when the program is to
 * outlive the tool. The runs that wait for the program share one path: open any pipes, describe
 * the child's streams in a FileActions, spawn, close the child's pipe ends in the tool, move the
 * data, and reap through waitFor. Closing those ends before the data moves matters, since a pipe
 * reports its end only once the last write end is gone. While a program shares the console,
 * ConsoleSignals holds back the tool's own reaction to Ctrl+C.
 */
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fd_posix.h"
#include "platform/process.h"

extern char** environ;

namespace zv::platform {

// Takes bare names only. Entries are tried in order and only absolute ones count: with PATH
// "/usr/bin::bin:/opt", just /usr/bin and /opt are looked at.
std::optional<std::string> findOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // An empty entry would mean the current folder: never searched.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = std::string(dir) + "/" + std::string(name);
            struct stat st;
            // A folder can carry the execute bit too, so access alone would accept one; stat
            // follows links, so a link to a program passes.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

namespace {

Error sysError(const std::string& name, int code) {
    return Error{name + ": " + std::strerror(code)};
}

// Owns the list of steps the child carries out, in the order added, before the program starts. Not
// copyable, since the destructor frees what a_ holds.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&a_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&a_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &a_; }
    void toNull(int fd, int flags) {
        posix_spawn_file_actions_addopen(&a_, fd, "/dev/null", flags, 0);
    }
    void dup(int from, int to) { posix_spawn_file_actions_adddup2(&a_, from, to); }
    void chdir(const std::string& folder) {
        posix_spawn_file_actions_addchdir_np(&a_, folder.c_str());
    }

private:
    posix_spawn_file_actions_t a_;
};

// The pointers lead into the strings of args, so args must outlive the result and stay unchanged.
// The closing null is how the program finds the end.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The wait status of the child's end.
Result<int> waitFor(pid_t pid, const std::string& name) {
    int status = 0;
    // A signal handler can interrupt the wait; giving up then would leave the child unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return sysError(name, errno);
    }
    return status;
}

}  // namespace

Status runWithInput(const std::string& program, const std::vector<std::string>& args,
                    std::string_view input) {
    const std::string name = args.empty() ? program : args[0];
    Pipe in;
    if (!in.open()) return sysError(name, errno);

    FileActions actions;
    actions.dup(in.read.get(), 0);
    actions.toNull(1, O_WRONLY);
    actions.toNull(2, O_WRONLY);

    auto argv = argvOf(args);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    // With the tool's copy of the read end gone, a write fails with EPIPE once the program stops
    // reading, instead of filling a pipe nobody empties.
    in.read.close();
    if (rc != 0) return sysError(name, rc);

    // A program that stops reading must not kill the tool with SIGPIPE.
    struct sigaction ignore {}, old {};
    // Set only after the spawn: an ignored signal stays ignored across exec, and the program would
    // inherit that.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    std::string_view rest = input;
    while (!rest.empty()) {
        ssize_t n = ::write(in.write.get(), rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        rest.remove_prefix(size_t(n));
    }
    // This is the end of input, and it has to come before the wait: a program reading to the end
    // would otherwise never exit.
    in.write.close();
    ::sigaction(SIGPIPE, &old, nullptr);

    auto status = waitFor(pid, name);
    if (!status) return status.error();
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return okStatus();
    if (WIFEXITED(*status))
        return Error{name + " exited with status " + std::to_string(WEXITSTATUS(*status))};
    return Error{name + " was ended by signal " + std::to_string(WTERMSIG(*status))};
}

namespace {

// Reads both pipes as their data comes, until both have ended, so that
// the program never blocks on either.
void readBoth(Pipe& out, Pipe& err, const OutputSink& sink, std::string* errorTail) {
    // One static buffer serves every call, so calls must not overlap, and a sink must copy what it
    // wants to keep.
    static char buf[65536];
    bool wanted = true;
    while (out.read.valid() || err.read.valid()) {
        // Built afresh each round because a pipe that has ended drops out; owners maps a slot back
        // to its pipe, so with only err left, slot 0 is err.
        pollfd fds[2];
        Fd* owners[2];
        nfds_t n = 0;
        for (Fd* fd : {&out.read, &err.read}) {
            if (!fd->valid()) continue;
            owners[n] = fd;
            fds[n++] = {fd->get(), POLLIN, 0};
        }
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; i++) {
            if (!fds[i].revents) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            // A read failure ends that pipe; closing it then keeps the
            // program from waiting on it.
            if (got <= 0) {
                owners[i]->close();
                continue;
            }
            const std::string_view chunk(buf, size_t(got));
            if (owners[i] == &out.read) {
                if (wanted) wanted = sink(chunk);
            } else {
                keepTail(*errorTail, chunk);
            }
        }
    }
    // Needed when poll failed and left the loop with pipes still open: the program's writes then
    // fail instead of blocking.
    out.read.close();
    err.read.close();
}

}  // namespace

Result<uint32_t> runReadingOutput(const std::string& program,
                                  const std::vector<std::string>& args, const OutputSink& sink,
                                  const std::function<void(const Error&)>& pipeFailed,
                                  std::string* errorTail, ErrorTo errorTo) {
    const std::string name = args.empty() ? program : args[0];
    Pipe out, err;
    const bool piped = out.open();
    if (!piped) pipeFailed(sysError(name, errno));
    // A failed error pipe is not reported; descriptor 2 then goes to the null device. With
    // ErrorTo::console no action is added for it, so the program inherits the tool's own.
    const bool errPiped = errorTo == ErrorTo::tail && errorTail && err.open();

    FileActions actions;
    actions.toNull(0, O_RDONLY);
    if (piped)
        actions.dup(out.write.get(), 1);
    else
        actions.toNull(1, O_WRONLY);
    if (errPiped)
        actions.dup(err.write.get(), 2);
    else if (errorTo == ErrorTo::tail)
        actions.toNull(2, O_WRONLY);

    auto argv = argvOf(args);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    // The tool's copies of the write ends must go before reading, or readBoth would never see the
    // pipes end.
    out.write.close();
    err.write.close();
    if (rc != 0) return sysError(name, rc);

    readBoth(out, err, sink, errorTail);
    auto status = waitFor(pid, name);
    if (!status) return status.error();
    if (WIFSIGNALED(*status)) return uint32_t(128 + WTERMSIG(*status));
    return uint32_t(WEXITSTATUS(*status));
}

namespace {

// While a program runs on the console, the console's Ctrl+C and Ctrl+\\ are
// for it alone: the tool ignores them until the program has ended, and the
// program gets them as usual.
class ConsoleSignals {
public:
    // Ignoring comes before the spawn, so no Ctrl+C can end the tool while the program starts.
    // Ignored signals stay ignored across exec, so the attributes set both back to default in the
    // child.
    ConsoleSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGINT, &ignore, &int_);
        ::sigaction(SIGQUIT, &ignore, &quit_);
        posix_spawnattr_init(&attr_);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGQUIT);
        posix_spawnattr_setsigdefault(&attr_, &set);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF);
    }
    // Puts the former handling back, so the object has to live until the program has been waited
    // for.
    ~ConsoleSignals() {
        posix_spawnattr_destroy(&attr_);
        ::sigaction(SIGINT, &int_, nullptr);
        ::sigaction(SIGQUIT, &quit_, nullptr);
    }
    ConsoleSignals(const ConsoleSignals&) = delete;
    ConsoleSignals& operator=(const ConsoleSignals&) = delete;
    const posix_spawnattr_t* attr() const { return &attr_; }

private:
    struct sigaction int_ {}, quit_ {};
    posix_spawnattr_t attr_;
};

// Maps a wait status to one number: exit 3 gives 3, an end by SIGTERM (15) gives 143.
uint32_t exitCodeOf(int status) {
    if (WIFSIGNALED(status)) return uint32_t(128 + WTERMSIG(status));
    return uint32_t(WEXITSTATUS(status));
}

}  // namespace

Result<uint32_t> runOnConsole(const std::string& program, const std::vector<std::string>& args,
                              const std::string& folder) {
    const std::string name = args.empty() ? program : args[0];
    auto argv = argvOf(args);
    // The folder is tried first, so that a folder that is gone is not
    // reported as a program that cannot be started.
    if (!folder.empty()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return sysError(folder, errno);
        if (!S_ISDIR(st.st_mode)) return sysError(folder, ENOTDIR);
    }
    FileActions actions;
    if (!folder.empty()) actions.chdir(folder);
    ConsoleSignals signals;
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), actions.get(), signals.attr(), argv.data(),
                         environ);
    if (rc != 0) return sysError(name, rc);
    auto status = waitFor(pid, name);
    if (!status) return status.error();
    return exitCodeOf(*status);
}

Result<Captured> runCapturing(const std::string& program, const std::vector<std::string>& args,
                              std::string_view input) {
    const std::string name = args.empty() ? program : args[0];
    Pipe in, out;
    if (!in.open() || !out.open()) return sysError(name, errno);
    FileActions actions;
    actions.dup(in.read.get(), 0);
    actions.dup(out.write.get(), 1);
    auto argv = argvOf(args);
    ConsoleSignals signals;
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), actions.get(), signals.attr(), argv.data(),
                         environ);
    in.read.close();
    out.write.close();
    if (rc != 0) return sysError(name, rc);

    // The input is written as the program takes it while its output is
    // read, so that neither side waits on a full pipe.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    ::fcntl(in.write.get(), F_SETFL, ::fcntl(in.write.get(), F_GETFL) | O_NONBLOCK);
    Captured captured;
    std::string_view rest = input;
    if (rest.empty()) in.write.close();
    char buf[4096];
    while (out.read.valid()) {
        pollfd fds[2] = {{out.read.get(), POLLIN, 0}, {in.write.get(), POLLOUT, 0}};
        const nfds_t n = in.write.valid() ? 2 : 1;
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 2 && fds[1].revents) {
            ssize_t put = ::write(in.write.get(), rest.data(), rest.size());
            if (put > 0) rest.remove_prefix(size_t(put));
            // Done when all is sent or the program stopped reading; EAGAIN and EINTR only mean to
            // try again after the next poll.
            if (rest.empty() || (put < 0 && errno != EAGAIN && errno != EINTR))
                in.write.close();
        }
        if (fds[0].revents) {
            ssize_t got = ::read(out.read.get(), buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            // A return of 0 is the end of the output and ends the loop, even when input is still
            // unsent.
            if (got <= 0)
                out.read.close();
            else
                captured.output.append(buf, size_t(got));
        }
    }
    in.write.close();
    ::sigaction(SIGPIPE, &old, nullptr);
    auto status = waitFor(pid, name);
    if (!status) return status.error();
    captured.status = exitCodeOf(*status);
    return captured;
}

Status startDetached(const std::string& program, const std::string& arg) {
    const std::vector<std::string> args{program, arg};
    // Made before the fork, so the child has no memory to allocate between fork and exec.
    auto argv = argvOf(args);
    // The start's failure comes back through a pipe that a successful exec
    // closes.
    Pipe report;
    if (!report.open()) return sysError(program, errno);

    // A middle process makes the new session and starts the program in it,
    // then ends at once: the program is nobody's child to reap.
    pid_t middle = ::fork();
    if (middle < 0) return sysError(program, errno);
    if (middle == 0) {
        const int out = report.write.get();
        ::setsid();
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
                // When open itself returned 0, 1 or 2, that descriptor is one of the three streams
                // and has to stay.
                if (null > 2) ::close(null);
            }
            int e = null < 0 ? errno : 0;
            if (e == 0) {
                ::execv(program.c_str(), argv.data());
                e = errno;
            }
            (void)!::write(out, &e, sizeof e);
            ::_exit(127);
        }
        if (pid < 0) {
            int e = errno;
            (void)!::write(out, &e, sizeof e);
        }
        ::_exit(0);
    }

    // Otherwise the read below would wait forever for the tool's own write end.
    report.write.close();
    // Only reaps the middle process, which ends at once; whether the
    // program started is what the report pipe says, not this wait.
    (void)waitFor(middle, program);
    int e = 0;
    ssize_t n;
    while ((n = ::read(report.read.get(), &e, sizeof e)) < 0 && errno == EINTR) {
    }
    // A whole errno means the start failed; 0 bytes mean that exec closed the pipe, so the program
    // has started.
    if (n == ssize_t(sizeof e)) return sysError(program, e);
    return okStatus();
}

}  // namespace zv::platform
