// Project creation: a git URL cloned into the space.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "space/names.h"
#include "util/result.h"

namespace zv::app {

// What `zv create <url> [editor] [--as <name>] [-- <clone options>]` asks.
struct CreateWords {
    std::string url;
    std::string editor;  // empty: none named
    std::string name;    // --as; empty: the name the URL gives
    std::vector<std::string> cloneOptions;
};

// Reads the words after `create`, as the command table parsed them: the URL
// first, the value of `--as`, the next word before "--" the editor (more are
// ignored), and every word after "--" an option for git clone. The line
// that refuses them: a URL git must not be given, `--as` without a name, a
// clone option that leaves no work tree.
Result<CreateWords> readCreateWords(const Words& words);

// The first of git clone's options that would leave no work tree in the
// project's folder, or give the first remote another name than `origin`:
// --bare, --mirror, --separate-git-dir, --no-checkout (-n), --origin (-o),
// also abbreviated, with "=value" or in a cluster of short options.
std::optional<std::string> refusedCloneOption(const std::vector<std::string>& options);

// The first of git clone's options that would keep it from showing its
// progress (--no-progress, also abbreviated), by which a stalled clone is
// told from a working one.
std::optional<std::string> silencingCloneOption(const std::vector<std::string>& options);

// The text as a terminal shows it: of each line only what follows its last
// carriage return (a progress line redrawn in place).
std::string asShownLines(std::string_view text);

// The project name of a git URL: its last "/"-separated piece less one
// ".git" at its end. On Windows a drive path ("C:\src\tool.git") or a UNC
// path ("\\server\share\tool.git") is cut at its last "\" as well.
std::string getNameFromGitUrl(std::string_view url, Family family = kFamily);

// Cuts a program's output into lines as it arrives. A line ends at a line
// feed, with one carriage return before it dropped. A line that reaches
// kMaxLine bytes without a line feed ends the echo: it and everything
// after it are dropped.
class LineEcho {
public:
    static constexpr size_t kMaxLine = 65536;

    // Takes the next piece of output and appends the lines it completes,
    // each with a line feed, to `out`. False once the echo has ended.
    bool feed(std::string_view chunk, std::string& out);

    // The last line, when the output ended without a line feed.
    std::string finish() const;

private:
    std::string line_;
    bool ended_ = false;
};

}  // namespace zv::app
