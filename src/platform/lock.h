// An exclusive lock between processes, held on a lock file.
#pragma once

#include <chrono>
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

}  // namespace zv::platform
