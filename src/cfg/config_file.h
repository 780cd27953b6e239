// What loading and saving either configuration file have in common.
#pragma once

#include <optional>
#include <string>

#include "platform/result.h"

namespace zv::cfg {

inline constexpr const char kFileName[] = ".nookery.yaml";

// The file's text, or nothing when the file does not exist (after logging
// that it will be created). Any other read failure is fatal.
std::optional<std::string> readConfigText(const std::string& path);

// A failed encoding or write is fatal.
void writeConfigText(const std::string& path, const Result<std::string>& text);

// Logs "error: " and the text, and ends the process with status 1.
[[noreturn]] void fatalError(const std::string& text);

// A text that does not decode is fatal; the file stays as it is.
template <class T>
T decodedOrFatal(Result<T> r) {
    if (!r) fatalError(r.error().text);
    return std::move(*r);
}

}  // namespace zv::cfg
