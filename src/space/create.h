// Project creation: a git URL cloned into the space.
#pragma once

#include <string>
#include <string_view>

#include "space/names.h"

namespace zv::app {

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
