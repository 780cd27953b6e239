// What loading and saving either configuration file have in common.
#pragma once

#include <optional>
#include <string>

#include "platform/fs.h"
#include "util/result.h"

namespace zv::cfg {

inline constexpr const char kFileName[] = ".nookery.yaml";

// A configuration file is a few lines; anything near this is no such file.
inline constexpr size_t kMaxFileBytes = size_t(16) << 20;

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

}  // namespace zv::cfg
