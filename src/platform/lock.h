// An exclusive lock between processes, held on a lock file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "util/result.h"

namespace zv::platform {

// Held until destroyed. The lock file is made when missing and left in
// place, so that every process locks the same file.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// Takes the lock on the file at `path`, trying until `timeout` has passed;
// an error when it cannot be had by then or the file cannot be opened.
Result<std::unique_ptr<FileLock>> lockFile(const std::string& path,
                                           std::chrono::milliseconds timeout);

// A lock that the children started with it hold too (ChildSpec::holds),
// for as long as any of them runs: a child left running by a tool that
// was killed still holds it, so that no other run takes what that child
// is still writing. Released once the tool and every such child have
// closed it; the file is left in place, as above.
//
// On POSIX a `flock` on a descriptor that a process of the tool's own
// keeps while it waits for the child, which gets none of it: what the
// child leaves running holds nothing (children_posix). On Windows the file opened without
// sharing, by a handle the child inherits: a range lock of LockFileEx
// belongs to the process that took it and goes with it.
class ChildLock {
public:
    virtual ~ChildLock() = default;
    // The descriptor (POSIX) or handle (Windows) that a child keeps open.
    virtual intptr_t handle() const = 0;
};

// Takes the lock on the file at `path` without waiting: none when another
// process (or a child another run left) holds it; an error when the file
// cannot be opened or is no regular file.
Result<std::unique_ptr<ChildLock>> tryChildLock(const std::string& path);

}  // namespace zv::platform
