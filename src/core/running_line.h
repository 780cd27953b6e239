// The line on standard error that says what runs while children run: a
// head (how far the run got, what it does), then each thing running with
// how long it has run, the longest first. It is redrawn in place, and only
// when standard error is a console.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/system.h"
#include "core/texts.h"
#include "util/unicode.h"

namespace zv::app {

class RunningLine {
public:
    // `names`: what each index of the run is called on the line.
    explicit RunningLine(std::vector<std::string> names)
        : names_(std::move(names)), since_(names_.size()), on_(out::errIsConsole()),
          width_(widthOf(on_ ? out::errColumns() : std::nullopt)) {}

    // One line of a narrow terminal at most, and never wider than the
    // console: a line that wraps could not be drawn over in place.
    static size_t widthOf(std::optional<size_t> columns) {
        constexpr size_t kWidth = 78;
        if (!columns || *columns < 2) return kWidth;
        return std::min(kWidth, *columns - 1);
    }

    void show(const std::string& head, const std::vector<size_t>& running) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::pair<int64_t, size_t>> ran;  // seconds, index
        for (size_t i : running) {
            if (i >= since_.size()) continue;
            if (!since_[i]) since_[i] = now;
            ran.emplace_back(
                std::chrono::duration_cast<std::chrono::seconds>(now - *since_[i]).count(), i);
        }
        std::stable_sort(ran.begin(), ran.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::string line = head;
        // What does not fit is counted at its end.
        const size_t kWidth = width_;
        for (size_t k = 0; k < ran.size(); k++) {
            std::string part = (k ? ", " : "") + text::runningFor(names_[ran[k].second], ran[k].first);
            const std::string more = text::moreRunning(ran.size() - k);
            const size_t room = k + 1 < ran.size() ? util::displayWidth(more) + 1 : 0;
            if (util::displayWidth(line) + util::displayWidth(part) + room > kWidth) {
                line += (k ? " " : "") + more;
                break;
            }
            line += part;
        }
        std::string cut;
        size_t width = 0;
        for (size_t i = 0; i < line.size();) {
            const size_t from = i;
            util::nextCodePoint(line, i);
            const std::string_view cp(line.data() + from, i - from);
            width += util::displayWidth(cp);
            if (width > kWidth) break;
            cut.append(cp);
        }
        draw(cut);
    }
    void clear() { draw(""); }

private:
    // The line, blanks over what is left of the one before, and the cursor
    // back at its start.
    void draw(const std::string& line) {
        if (line.empty() && shown_ == 0) return;
        const size_t w = util::displayWidth(line);
        std::string text = "\r" + out::shown(line);
        for (size_t i = w; i < shown_; i++) text += ' ';
        out::errRaw(text + "\r");
        shown_ = w;
    }

    std::vector<std::string> names_;
    std::vector<std::optional<std::chrono::steady_clock::time_point>> since_;
    bool on_ = false;
    size_t width_;
    size_t shown_ = 0;
};

}  // namespace zv::app
