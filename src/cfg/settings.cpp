#include "cfg/settings.h"

#include <algorithm>
#include <string_view>

namespace zv::cfg {
namespace {

// Defaults that suit a laptop.
constexpr int64_t kFetchJobs = 4;
constexpr int64_t kTimeoutSeconds = 300;
constexpr int64_t kStallSeconds = 30;
constexpr int64_t kMaxDefaultJobs = 8;

}  // namespace

std::string_view keyName(Key k) {
    switch (k) {
    case Key::jobs: return "jobs";
    case Key::fetchjobs: return "fetchjobs";
    case Key::timeout: return "timeout";
    case Key::stalltime: return "stalltime";
    }
    return {};
}

Result<BatchSettings> readBatchSettings(const Config& c, size_t processors,
                                        std::initializer_list<Key> reads) {
    BatchSettings out;
    out.jobs = std::clamp<int64_t>(int64_t(processors), 1, kMaxDefaultJobs);
    out.fetchJobs = kFetchJobs;
    out.timeoutSeconds = kTimeoutSeconds;
    out.stallSeconds = kStallSeconds;
    auto read = [&](std::string_view key, const std::string& value, int64_t& field) -> Status {
        auto n = positiveSetting(key, value, field);
        if (!n) return n.error();
        field = *n;
        return okStatus();
    };
    for (const Key k : reads) {
        Status st = okStatus();
        switch (k) {
        case Key::jobs: st = read("jobs", c.many.jobs, out.jobs); break;
        case Key::fetchjobs: st = read("fetchjobs", c.many.fetchjobs, out.fetchJobs); break;
        case Key::timeout: st = read("timeout", c.many.timeout, out.timeoutSeconds); break;
        case Key::stalltime: st = read("stalltime", c.many.stalltime, out.stallSeconds); break;
        }
        if (!st) return st.error();
    }
    return out;
}

}  // namespace zv::cfg
