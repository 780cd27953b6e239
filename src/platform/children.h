// Running many programs at once, each with its output kept: the commands
// that work in every project of the space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace zv::platform {

struct ChildSpec {
    std::string program;            // a full path
    std::vector<std::string> args;  // args[0] is the name it sees
    std::string dir;                // its working folder
    // Set in its environment on top of the tool's own.
    std::vector<std::pair<std::string, std::string>> env;
    // Taken out of its environment.
    std::vector<std::string> unset;
    // Standard error into the same pipe as standard output, in the order
    // written; otherwise only its last kErrorTailBytes are kept.
    bool mergeErr = false;
    // Milliseconds after its start at which it and every process it started
    // are ended (a process group on POSIX, a job object on Windows); 0 for
    // none.
    uint64_t deadlineMs = 0;
    // Milliseconds in which it may write nothing at all (on standard output
    // or error) before it is ended as stalled; 0 for no limit.
    uint64_t stallMs = 0;
    // Whether what it left running ends too when its own process ends by
    // itself. Without, what it left is neither ended nor waited for (git
    // keeps an ssh connection open for later ones that way); this is POSIX
    // only: on Windows its job always ends with it.
    //
    // A child ended by the run (deadline, stall, interrupt) ends with all
    // it started either way: on POSIX its group gets SIGTERM and has a
    // moment to finish (git removes its lock files then) before SIGKILL;
    // on Windows its job ends at once.
    bool endLeftovers = true;
    // Descriptors (POSIX) or handles (Windows) of the tool that are kept
    // open for as long as it runs, besides its standard streams: a
    // ChildLock that it holds with the tool, and goes on holding when the
    // tool is killed. On POSIX a process of the tool's own keeps them and
    // waits for the child, which gets none of them; on Windows the child
    // inherits them.
    std::vector<intptr_t> holds;
    // Where its standard output (with standard error when merged) goes, a
    // piece at a time as it comes, instead of into ChildResult::out. Never
    // called at the same time as another call of the run (output, done,
    // progress), though on Windows from another thread.
    std::function<void(std::string_view)> output;
    // The host it talks to (a remote's), empty for none: at most
    // kChildrenPerHost children of a run with the same host run at once,
    // whatever the run allows in all; the others wait their turn while
    // children for other hosts start.
    std::string host;
};

// A self-hosted sshd refuses connections past its MaxStartups (10 by
// default): a run keeps below it, with room for the user's own.
inline constexpr size_t kChildrenPerHost = 8;

struct ChildResult {
    std::optional<Error> startError;  // it could not be started
    // Its exit status (on POSIX 128 + the signal when a signal ended it).
    uint32_t status = 0;
    bool timedOut = false;     // ended at its deadline
    bool stalled = false;      // ended after writing nothing for its stallMs
    bool interrupted = false;  // ended because the run was interrupted
    std::string out;           // all of its standard output (see output)
    std::string errTail;       // the end of its standard error (see mergeErr)
};

// Called on the calling thread as each child ends, with the index of the
// ChildSpec it was started from: none, or the next program to run for the
// same index.
using ChildDone = std::function<std::optional<ChildSpec>(size_t index, ChildResult&& result)>;
// Called whenever a child starts or ends, and about once a second while
// they run: how many indexes are finished and the indexes running.
using ChildProgress = std::function<void(size_t finished, const std::vector<size_t>& running)>;

// Runs the specs in their order, at most `parallel` at once and at most
// kChildrenPerHost for one host (fewer where
// the system could not give each its pipes: the open-file limit on POSIX,
// one wait's handles on Windows), each with its
// standard input on the null device. When the child's own process ends,
// whatever it left running in its group or job is ended too (but see
// endLeftovers). An interrupt
// (Ctrl-C) while they run ends every running child (`interrupted`) and
// starts no more; specs never started get no call. Gives whether the run
// was interrupted.
bool runChildren(std::vector<ChildSpec> specs, size_t parallel, const ChildDone& done,
                 const ChildProgress& progress = {});

// Text set aside for later in a file of its own that the system removes
// as soon as it is closed, or the tool ends however it ends: the output of
// a child waiting for its turn. Where no such file can be had, the text is
// kept in memory.
class Spool {
public:
    Spool() = default;
    ~Spool();
    Spool(Spool&& other) noexcept;
    Spool& operator=(Spool&& other) noexcept;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    void append(std::string_view text);
    // Gives all the text kept, a piece at a time, and empties the spool.
    void replay(const std::function<void(std::string_view)>& sink);

private:
    bool openFile();
    void closeFile();

    intptr_t file_ = -1;  // the system's descriptor or handle; -1 for none
    bool failed_ = false;
    size_t written_ = 0;
    std::string memory_;
};

// How many processors the system has (at least 1).
size_t processorCount();

}  // namespace zv::platform
