// What loading and saving either configuration file have in common.
#pragma once

#include <optional>
#include <string>

#include "util/result.h"

namespace zv::cfg {

inline constexpr const char kFileName[] = ".nookery.yaml";

// A configuration file is a few lines; anything near this is no such file.
inline constexpr size_t kMaxFileBytes = size_t(16) << 20;

// The file's text, or nothing when the file does not exist (after logging
// that it will be created). Any other read failure is an error.
Result<std::optional<std::string>> readConfigText(const std::string& path);

// Writes the encoded text; a failed encoding or write is an error.
Status writeConfigText(const std::string& path, const Result<std::string>& text);

// The record a load gives: the decoded text, or, when the file does not
// exist, `current` after saving it there.
template <class T, class Decode, class Save>
Result<T> loadRecord(const std::string& path, const T& current, Decode decode, Save save) {
    auto text = readConfigText(path);
    if (!text) return text.error();
    if (!*text) {
        if (auto saved = save(); !saved) return saved.error();
        return current;
    }
    return decode(**text);
}

}  // namespace zv::cfg
