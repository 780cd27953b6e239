// The settings of the commands that work in many projects at once, as the
// commands use them: checked, with their defaults, read once per command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "cfg/config.h"
#include "util/result.h"

namespace zv::cfg {

// The settings a command may read.
enum class Key : uint8_t { jobs, fetchjobs, timeout, stalltime };

// The key as the file and `zv config` spell it.
std::string_view keyName(Key k);

struct BatchSettings {
    int64_t jobs = 0;            // children at once for status and each
    int64_t fetchJobs = 0;       // children at once that ask a remote
    int64_t timeoutSeconds = 0;  // what one git child that asks a remote may take
    int64_t stallSeconds = 0;    // how long a transfer may stall
    uint64_t timeoutMs() const { return uint64_t(timeoutSeconds) * 1000; }
};

// The settings `reads` names, as the file has them or their defaults; a
// value that is no positive whole number is an error naming its key, so
// that every command stops on a wrong setting it reads. The others keep
// their defaults, so that a wrong one stops only the commands that read it.
Result<BatchSettings> readBatchSettings(const Config& c, size_t processors,
                                        std::initializer_list<Key> reads);

}  // namespace zv::cfg
