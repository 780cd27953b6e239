/* Stand-in for the programs the tool starts, named after the one it
 * replaces (git, code, idea, explorer, ...). Every run appends one JSON
 * line to the file named by ZV_FAKE_LOG:
 *
 *   {"name": "git", "program": "/path/git", "args": [...], "pid": N,
 *    "ppid": N, "sid": N, "std": ["/dev/null", ...]}
 *
 * (pid, ppid, sid and std on POSIX only). As git it also logs "env": the
 * variables that keep git from asking anyone and from looking above the
 * space, each as its text, "" when set empty, or null when not set. As git it then follows the
 * script named by ZV_FAKE_GIT_SCRIPT, one step per line:
 *
 *   out TEXT        TEXT and a line feed on standard output
 *   crlf TEXT       TEXT, a carriage return and a line feed
 *   raw TEXT        TEXT alone
 *   fill N C        N bytes C, no line feed
 *   lines N LEN     N lines of LEN bytes each, with line feeds
 *   err TEXT        TEXT and a line feed on standard error
 *   errlines N LEN  N lines of LEN bytes each on standard error, numbered
 *   mkdir           creates the clone's folder (the last argument)
 *   touch FILE      creates FILE (empty)
 *   await FILE      waits until FILE exists
 *   exit N          ends with status N
 *   sleep MS        waits MS milliseconds
 *   late MS FILE    starts a copy of itself that creates FILE after MS
 *                   milliseconds, unless it is ended before
 *   when WORDS      the steps up to the next `when` run only in a call whose
 *                   arguments, joined by blanks, begin with WORDS; `when`
 *                   alone ends such a part (steps before any `when` run
 *                   in every call)
 *
 * A file ".fake-git-script" in the current folder is the script there in
 * place of ZV_FAKE_GIT_SCRIPT. As git does, with GIT_TRACE_SETUP set it
 * first writes its setup trace on standard error, and `git rev-parse
 * --show-toplevel` prints the work tree and ends: the work tree is the
 * current folder (with "/", as git for Windows writes it), or the text of
 * the file ".fake-git-worktree" there. Options before the command word ("-c
 * name=value") are passed over by `when`. `git config` only logs and
 * prints one setting: a remote "origin". Without a script, git creates the folder and ends
 * with status 0. Other names sleep ZV_FAKE_SLEEP seconds after logging,
 * when it is set. Each log line also has "t", a clock in milliseconds that
 * all the runs share. */
#ifdef _MSC_VER
#define _CRT_SECURE_NO_WARNINGS
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

static char** args;
static int count;

static void json_string(FILE* f, const char* s) {
    fputc('"', f);
    for (; *s; s++) {
        unsigned char c = (unsigned char)*s;
        if (c == '"' || c == '\\')
            fprintf(f, "\\%c", c);
        else if (c < 0x20)
            fprintf(f, "\\u%04x", c);
        else
            fputc(c, f);
    }
    fputc('"', f);
}

static const char* base_name(const char* path) {
    const char* b = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') b = p + 1;
    return b;
}

#ifdef _WIN32
static char* utf8(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, NULL, 0, NULL, NULL);
    char* s = malloc((size_t)n);
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s, n, NULL, NULL);
    return s;
}

static wchar_t* wide(const char* s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, NULL, 0);
    wchar_t* w = malloc((size_t)n * sizeof(wchar_t));
    MultiByteToWideChar(CP_UTF8, 0, s, -1, w, n);
    return w;
}

/* For appending, a handle that may only append: each write then lands at
 * the end as one piece, however many fake programs log at once (the C
 * runtime's own append mode seeks to the end first, and two runs can seek
 * to the same end). */
static FILE* open_utf8(const char* path, const char* mode) {
    if (mode[0] != 'a') return _wfopen(wide(path), L"rb");
    HANDLE h = CreateFileW(wide(path), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return NULL;
    int fd = _open_osfhandle((intptr_t)h, _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        return NULL;
    }
    FILE* f = _fdopen(fd, "ab");
    /* a whole log line in one write */
    if (f) setvbuf(f, NULL, _IOFBF, 1 << 16);
    return f;
}

/* The program's name without ".exe", in lower case; the arguments as the
 * system splits the command line. */
static char* own_path(void) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(NULL, path, MAX_PATH);
    return utf8(path);
}

static char* own_name(void) {
    char* name = (char*)base_name(own_path());
    for (char* p = name; *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
    size_t n = strlen(name);
    if (n > 4 && strcmp(name + n - 4, ".exe") == 0) name[n - 4] = 0;
    return name;
}

static void read_args(void) {
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &count);
    args = malloc(sizeof(char*) * (size_t)count);
    for (int i = 0; i < count; i++) args[i] = utf8(w[i]);
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
}

static void log_extra(FILE* f) { fprintf(f, ", \"t\": %llu", (unsigned long long)GetTickCount64()); }
static void current_folder(char* out, size_t size) {
    wchar_t w[4096];
    DWORD n = GetCurrentDirectoryW(4096, w);
    out[0] = 0;
    if (n == 0 || n >= 4096) return;
    char* s = utf8(w);
    snprintf(out, size, "%s", s);
    for (char* c = out; *c; c++)
        if (*c == '\\') *c = '/';
}
static int make_dir(const char* path) { return CreateDirectoryW(wide(path), NULL) ? 0 : -1; }
static int file_exists(const char* path) {
    return GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES;
}
static void pause_seconds(int s) { Sleep((DWORD)s * 1000); }
static void pause_ms(long ms) { Sleep((DWORD)ms); }

static void start_late(const char* ms, const char* file) {
    char line[8192];
    snprintf(line, sizeof line, "\"%s\" --late %s \"%s\"", own_path(), ms, file);
    STARTUPINFOW si;
    PROCESS_INFORMATION pi;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    if (CreateProcessW(NULL, wide(line), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}
#else
/* O_APPEND: each write lands at the end as one piece. */
static FILE* open_utf8(const char* path, const char* mode) {
    FILE* f = fopen(path, mode);
    /* a whole log line in one write */
    if (f && mode[0] == 'a') setvbuf(f, NULL, _IOFBF, 1 << 16);
    return f;
}
static char* own_path(void) { return args[0]; }
static char* own_name(void) { return (char*)base_name(args[0]); }
static void read_args(void) {}

static void log_extra(FILE* f) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(f, ", \"t\": %lld", (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
    fprintf(f, ", \"pid\": %ld, \"ppid\": %ld, \"sid\": %ld, \"std\": [", (long)getpid(),
            (long)getppid(), (long)getsid(0));
    for (int fd = 0; fd < 3; fd++) {
        char link[64], target[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        target[n < 0 ? 0 : n] = 0;
        if (fd) fputs(", ", f);
        json_string(f, target);
    }
    fputc(']', f);
}

static int make_dir(const char* path) { return mkdir(path, 0755); }
static int file_exists(const char* path) { return access(path, F_OK) == 0; }
static void current_folder(char* out, size_t size) {
    if (!getcwd(out, size)) out[0] = 0;
}
static void pause_seconds(int s) { sleep((unsigned)s); }
static void pause_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

static void start_late(const char* ms, const char* file) {
    if (fork() == 0) {
        /* args[0] is the name the tool gave, not a path */
        execl("/proc/self/exe", args[0], "--late", ms, file, (char*)NULL);
        _exit(127);
    }
}
#endif

/* Whether the variable is set (to "" too) and its text. */
#ifdef _WIN32
static int variable(const char* name, char* out, size_t size) {
    wchar_t w[4096];
    SetLastError(0);
    DWORD n = GetEnvironmentVariableW(wide(name), w, 4096);
    out[0] = 0;
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return 0;
    if (n >= 4096) return 1;
    w[n] = 0;
    snprintf(out, size, "%s", utf8(w));
    return 1;
}
#else
static int variable(const char* name, char* out, size_t size) {
    const char* v = getenv(name);
    if (!v) return 0;
    snprintf(out, size, "%s", v);
    return 1;
}
#endif

static const char* const kLoggedVariables[] = {"GIT_ASKPASS", "SSH_ASKPASS_REQUIRE",
                                               "GCM_INTERACTIVE", "GIT_TERMINAL_PROMPT",
                                               "GIT_CEILING_DIRECTORIES"};

static void write_log(const char* name, const char* program) {
    const char* log = getenv("ZV_FAKE_LOG");
    if (!log) return;
    FILE* f = open_utf8(log, "a");
    if (!f) return;
    fputs("{\"name\": ", f);
    json_string(f, name);
    fputs(", \"program\": ", f);
    json_string(f, program);
    fputs(", \"args\": [", f);
    for (int i = 1; i < count; i++) {
        if (i > 1) fputs(", ", f);
        json_string(f, args[i]);
    }
    fputc(']', f);
    if (strcmp(name, "git") == 0) {
        fputs(", \"env\": {", f);
        for (size_t i = 0; i < sizeof kLoggedVariables / sizeof *kLoggedVariables; i++) {
            char value[4096];
            if (i) fputs(", ", f);
            json_string(f, kLoggedVariables[i]);
            fputs(": ", f);
            if (variable(kLoggedVariables[i], value, sizeof value))
                json_string(f, value);
            else
                fputs("null", f);
        }
        fputc('}', f);
    }
    log_extra(f);
    fputs("}\n", f);
    fclose(f);
}

static void fill(size_t n, char c) {
    char buf[4096];
    memset(buf, c, sizeof buf);
    while (n > 0) {
        size_t k = n < sizeof buf ? n : sizeof buf;
        if (fwrite(buf, 1, k, stdout) != k) exit(141);
        n -= k;
    }
}

/* The work tree git would take in the current folder. */
static void worktree(char* out, size_t size) {
    FILE* f = open_utf8(".fake-git-worktree", "r");
    if (f) {
        if (!fgets(out, (int)size, f)) out[0] = 0;
        out[strcspn(out, "\r\n")] = 0;
        fclose(f);
        return;
    }
    current_folder(out, size);
}

static int git(void) {
    const char* target = count > 1 ? args[count - 1] : "";
    /* git's own options before the command word ("-c name=value") are
     * passed over: the script and `git config` look at the command. */
    int first = 1;
    while (first + 1 < count && strcmp(args[first], "-c") == 0) first += 2;
    const char* trace = getenv("GIT_TRACE_SETUP");
    char top[4096], cwd[4096];
    worktree(top, sizeof top);
    current_folder(cwd, sizeof cwd);
    if (trace && *trace)
        fprintf(stderr,
                "00:00:00.000000 trace.c:311             setup: git_dir: .git\n"
                "00:00:00.000000 trace.c:313             setup: worktree: %s\n"
                "00:00:00.000000 trace.c:314             setup: cwd: %s\n"
                "00:00:00.000000 trace.c:315             setup: prefix: (null)\n",
                top, cwd);
    if (count > first + 1 && strcmp(args[first], "rev-parse") == 0 &&
        strcmp(args[first + 1], "--show-toplevel") == 0) {
        printf("%s\n", top);
        return 0;
    }
    if (count > first && strcmp(args[first], "config") == 0) {
        printf("remote.origin.url https://example.invalid/r.git\n");
        return 0;
    }
    FILE* f = open_utf8(".fake-git-script", "r");
    const char* script = getenv("ZV_FAKE_GIT_SCRIPT");
    if (!f && script) f = open_utf8(script, "r");
    if (!f) {
        make_dir(target);
        return 0;
    }
    char line[8192];
    char called[8192] = "";
    for (int i = first; i < count; i++) {
        if (i > first) strncat(called, " ", sizeof called - strlen(called) - 1);
        strncat(called, args[i], sizeof called - strlen(called) - 1);
    }
    int status = 0, taken = 1;
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        char* text = strchr(line, ' ');
        text = text ? text + 1 : line + strlen(line);
        if (strcmp(line, "when") == 0 || strncmp(line, "when ", 5) == 0) {
            taken = strncmp(called, text, strlen(text)) == 0;
            continue;
        }
        if (!taken) continue;
        if (strncmp(line, "out ", 4) == 0) {
            printf("%s\n", text);
        } else if (strncmp(line, "crlf ", 5) == 0) {
            printf("%s\r\n", text);
        } else if (strncmp(line, "raw ", 4) == 0) {
            fputs(text, stdout);
        } else if (strncmp(line, "fill ", 5) == 0) {
            size_t n = strtoul(text, &text, 10);
            fill(n, text[1]);
        } else if (strncmp(line, "lines ", 6) == 0) {
            size_t n = strtoul(text, &text, 10), len = strtoul(text, NULL, 10);
            for (size_t i = 0; i < n; i++) {
                fill(len, 'l');
                fill(1, '\n');
            }
        } else if (strncmp(line, "err ", 4) == 0) {
            fprintf(stderr, "%s\n", text);
        } else if (strncmp(line, "errlines ", 9) == 0) {
            size_t n = strtoul(text, &text, 10), len = strtoul(text, NULL, 10);
            for (size_t i = 0; i < n; i++) {
                int k = fprintf(stderr, "%zu:", i);
                for (size_t j = (size_t)k; j < len; j++) fputc('e', stderr);
                fputc('\n', stderr);
            }
        } else if (strncmp(line, "sleep ", 6) == 0) {
            pause_ms(atol(text));
        } else if (strncmp(line, "late ", 5) == 0) {
            char* file = strchr(text, ' ');
            if (file) {
                *file++ = 0;
                start_late(text, file);
            }
        } else if (strcmp(line, "mkdir") == 0) {
            make_dir(target);
        } else if (strncmp(line, "touch ", 6) == 0) {
            FILE* t = open_utf8(text, "a");
            if (t) fclose(t);
        } else if (strncmp(line, "await ", 6) == 0) {
            while (!file_exists(text)) pause_ms(10);
        } else if (strncmp(line, "exit ", 5) == 0) {
            status = atoi(text);
            break;
        }
        fflush(stdout);
    }
    fclose(f);
    fflush(stdout);
    return status;
}

#ifdef _WIN32
int wmain(void) {
#else
int main(int argc, char** argv) {
    args = argv;
    count = argc;
#endif
    read_args();
    if (count == 4 && strcmp(args[1], "--late") == 0) {
        pause_ms(atol(args[2]));
        FILE* f = open_utf8(args[3], "a");
        if (f) fclose(f);
        return 0;
    }
    const char* name = own_name();
    write_log(name, own_path());
    if (strcmp(name, "git") == 0) return git();
    const char* sleep_for = getenv("ZV_FAKE_SLEEP");
    if (sleep_for) pause_seconds(atoi(sleep_for));
    return 0;
}
