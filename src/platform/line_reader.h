// A line typed or piped in, read one unit at a time (a byte, or a UTF-16
// unit from a Windows console): the same rules on every system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zv::platform {

enum class Unit { read, end, failed };

// The line up to its break (a "\r" before it dropped, at most 4096 units
// kept), from `next`, which reads one unit into its argument. None when
// reading fails, or when the input ends before anything was read.
template <class Char, class Next>
std::optional<std::basic_string<Char>> readLineBy(Next next) {
    constexpr size_t kMaxUnits = 4096;
    std::basic_string<Char> line;
    while (true) {
        Char c{};
        const Unit got = next(c);
        if (got == Unit::failed) return std::nullopt;
        if (got == Unit::end) {
            if (line.empty()) return std::nullopt;
            break;
        }
        if (c == Char('\n')) break;
        if (line.size() < kMaxUnits) line.push_back(c);
    }
    if (!line.empty() && line.back() == Char('\r')) line.pop_back();
    return line;
}

}  // namespace zv::platform
