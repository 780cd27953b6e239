// What loading and saving either configuration file have in common.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "platform/fs.h"
#include "platform/lock.h"
#include "util/result.h"

namespace zv::cfg {

inline constexpr const char kFileName[] = ".nookery.yaml";

// A configuration file is a few lines; anything near this is no such file.
inline constexpr size_t kMaxFileBytes = size_t(16) << 20;

// Long enough for any run's read and save; short enough that a stuck lock
// is an error, not a hang.
inline constexpr std::chrono::milliseconds kLockTimeout{5000};

// The user's file is followed where it is a link (dotfile managers link
// it into place); the space's file is not, so that nothing planted in a
// shared folder can make the tool write elsewhere.
inline constexpr platform::Links kUserFileLinks = platform::Links::follow;
inline constexpr platform::Links kSpaceFileLinks = platform::Links::refuse;

// The file's text, or nothing when the file does not exist (after logging
// that it will be created). Any other read failure is an error.
Result<std::optional<std::string>> readConfigText(const std::string& path, platform::Links links);

// Writes the encoded text; a failed encoding or write is an error.
Status writeConfigText(const std::string& path, const Result<std::string>& text,
                       platform::Links links,
                       platform::Existing existing = platform::Existing::replace);

// The record a load gives: the decoded text, or, when the file does not
// exist, `current` after saving it there with `save(Existing::keep)`. A
// file that another run made in the meantime is never replaced: it is read
// instead.
template <class T, class Decode, class Save>
Result<T> loadRecord(const std::string& path, platform::Links links, const T& current,
                     Decode decode, Save save) {
    for (int attempt = 0;; attempt++) {
        auto text = readConfigText(path, links);
        if (!text) return text.error();
        if (*text) return decode(**text);
        auto saved = save(platform::Existing::keep);
        if (saved) return current;
        if (!saved.error().exists || attempt > 0) return saved.error();
    }
}

// The one way a configuration file is saved: under its lock (the path
// given, a link there or not, with ".lock" added), the file is read again,
// `change` is made to what it holds now (to `current` when it is gone) and
// the result written whole. Runs at the same time thus each add their change
// to what the run before them saved, and lose none of each other's. Gives
// the record as saved; the file is left as it was when any step fails.
template <class T, class Decode, class Encode, class Change>
Result<T> updateRecord(const std::string& path, platform::Links links, const T& current,
                       Decode decode, Encode encode, Change change,
                       std::chrono::milliseconds lockTimeout = kLockTimeout) {
    auto lock = platform::lockFile(path + ".lock", lockTimeout);
    if (!lock) return lock.error();
    auto text = readConfigText(path, links);
    if (!text) return text.error();
    T record = current;
    if (*text) {
        auto decoded = decode(**text);
        if (!decoded) return decoded.error();
        record = std::move(*decoded);
    }
    change(record);
    if (auto saved = writeConfigText(path, encode(record), links); !saved) return saved.error();
    return record;
}

}  // namespace zv::cfg
