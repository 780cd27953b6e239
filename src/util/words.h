// Small helpers for words and names.
#pragma once

#include <string>
#include <string_view>

namespace zv::util {

// ASCII letters in lower case; every other byte as it is.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Command words, tag words and setting names match in any letter case.
inline std::string lower(std::string s) {
    for (char& c : s) c = lower(c);
    return s;
}

// Without the blanks and tabs at either end, nor the line end at its end:
// a value as git's files and a typed answer hold it.
constexpr std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Whether `s` ends with `suffix`, ASCII letters in any case.
inline bool endsWithAnyCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    s.remove_prefix(s.size() - suffix.size());
    for (size_t i = 0; i < s.size(); i++)
        if (lower(s[i]) != lower(suffix[i])) return false;
    return true;
}

inline bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// `s` less its last `end.size()` bytes; for a text that endsWith `end`.
constexpr std::string_view withoutEnd(std::string_view s, std::string_view end) {
    return s.substr(0, s.size() - end.size());
}

}  // namespace zv::util
