// What running many children is on every system: which ChildSpec starts
// next (at most kChildrenPerHost for one host), what a child's end leads
// to, and what the progress shows. Each
// system's runChildren starts its children and sees them end
// (children_posix.cpp, children_win32.cpp).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/children.h"

namespace zv::platform {

// `start` makes a system's running child of a ChildSpec (a `Running`, with
// its `index`), and `resultOf` gives its ChildResult (where a failed start
// says why).
template <class Start, class ResultOf>
class ChildSchedule {
public:
    using Running = std::invoke_result_t<Start, size_t, const ChildSpec&>;

    ChildSchedule(std::vector<ChildSpec>& specs, size_t parallel, const ChildDone& done,
                  const ChildProgress& progress, Start start, ResultOf resultOf)
        : specs_(specs), parallel_(parallel == 0 ? 1 : parallel), done_(done),
          progress_(progress), start_(std::move(start)), resultOf_(std::move(resultOf)) {}

    std::vector<Running> running;

    // Starts children while there is room, none once interrupted: first
    // those that waited for their host, in the order they came to wait,
    // then the specs not yet taken.
    void fill(bool interrupted) {
        if (interrupted) return;
        while (running.size() < parallel_) {
            size_t k = 0;
            while (k < waiting_.size() && full(waiting_[k].second.host)) k++;
            if (k == waiting_.size()) break;
            auto [index, spec] = std::move(waiting_[k]);
            waiting_.erase(waiting_.begin() + std::ptrdiff_t(k));
            launch(index, std::move(spec));
            report();
        }
        while (running.size() < parallel_ && next_ < specs_.size()) {
            const size_t index = next_++;
            launch(index, std::move(specs_[index]));
            report();
        }
    }

    // The child at `at` in `running` has ended and all it wrote is read:
    // its result goes to `done`, and what `done` gives next for the same
    // index starts in its place (or waits for its host), unless the run
    // was interrupted.
    void end(size_t at, bool interrupted) {
        Running ended = std::move(running[at]);
        running.erase(running.begin() + std::ptrdiff_t(at));
        if (auto host = hostOf_.find(ended.index); host != hostOf_.end()) {
            if (--busy_[host->second] == 0) busy_.erase(host->second);
            hostOf_.erase(host);
        }
        auto more = done_(ended.index, std::move(resultOf_(ended)));
        if (more && !interrupted)
            launch(ended.index, std::move(*more));
        else
            finished_++;
        report();
    }

    // The progress again: the children running have run longer.
    void tick() { report(); }

private:
    // A spec that cannot start is done at once, and what `done` gives next
    // is started in turn; one whose host has its children waits.
    void launch(size_t index, ChildSpec spec) {
        std::optional<ChildSpec> more(std::move(spec));
        while (more) {
            if (full(more->host)) {
                waiting_.emplace_back(index, std::move(*more));
                return;
            }
            Running r = start_(index, *more);
            if (!resultOf_(r).startError) {
                if (!more->host.empty()) {
                    busy_[more->host]++;
                    hostOf_[index] = more->host;
                }
                running.push_back(std::move(r));
                return;
            }
            more = done_(index, std::move(resultOf_(r)));
        }
        finished_++;
    }

    bool full(const std::string& host) const {
        if (host.empty()) return false;
        const auto it = busy_.find(host);
        return it != busy_.end() && it->second >= kChildrenPerHost;
    }

    void report() {
        if (!progress_) return;
        indexes_.clear();
        for (const auto& r : running) indexes_.push_back(r.index);
        progress_(finished_, indexes_);
    }

    std::vector<ChildSpec>& specs_;
    const size_t parallel_;
    const ChildDone& done_;
    const ChildProgress& progress_;
    Start start_;
    ResultOf resultOf_;
    size_t next_ = 0, finished_ = 0;
    std::vector<size_t> indexes_;
    // The specs that wait for their host, with their indexes; the children
    // running for each host, and the host of each index running for one.
    std::vector<std::pair<size_t, ChildSpec>> waiting_;
    std::map<std::string, size_t> busy_;
    std::map<size_t, std::string> hostOf_;
};

}  // namespace zv::platform
