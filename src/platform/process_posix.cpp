#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.h"

extern char** environ;

namespace zv::platform {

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
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

Status runWithInput(const std::string& program, const std::vector<std::string>& args,
                    std::string_view input) {
    const std::string name = args.empty() ? program : args[0];
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return Error{name + ": " + std::strerror(errno)};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipefd[0]);
    if (rc != 0) {
        ::close(pipefd[1]);
        return Error{name + ": " + std::strerror(rc)};
    }

    // A program that stops reading must not kill the tool with SIGPIPE.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    std::string_view rest = input;
    while (!rest.empty()) {
        ssize_t n = ::write(pipefd[1], rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        rest.remove_prefix(size_t(n));
    }
    ::close(pipefd[1]);
    ::sigaction(SIGPIPE, &old, nullptr);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return Error{name + ": " + std::strerror(errno)};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return okStatus();
    if (WIFEXITED(status))
        return Error{name + " exited with status " + std::to_string(WEXITSTATUS(status))};
    return Error{name + " was ended by signal " + std::to_string(WTERMSIG(status))};
}

}  // namespace zv::platform
