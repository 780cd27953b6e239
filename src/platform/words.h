// Small helpers for words and names.
#pragma once

#include <string>
#include <string_view>

namespace zv::platform {

// Command words, tag words and setting names match in any letter case.
inline std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

inline bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// `s` less its last `end.size()` bytes; for a text that endsWith `end`.
inline std::string withoutEnd(std::string_view s, std::string_view end) {
    return std::string(s.substr(0, s.size() - end.size()));
}

}  // namespace zv::platform
