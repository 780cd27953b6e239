// Completion for the shells: the candidates for the last word of a command
// line, from the command table and the space. The shells' scripts call
// `zv __complete <words typed so far>` once per Tab and offer what it
// prints, one candidate a line.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/handlers.h"

namespace zv::app {

struct Command;

// What the completion asks of the space and the file system; tests give a
// fake. Each gives names in the order they are to be offered.
class CompletionSource {
public:
    virtual ~CompletionSource() = default;
    virtual std::vector<std::string> projects() = 0;
    virtual std::vector<std::string> tags() = 0;
    // The tags whose folder holds the project's shortcut.
    virtual std::vector<std::string> tagsOf(const std::string& project) = 0;
    // The folders that a path typed so far may go on to, each as the typed
    // text would read completed, with a separator at its end.
    virtual std::vector<std::string> folders(const std::string& typed) = 0;
};

// The candidates for the last of `words` (the words after the program; the
// last one is being typed and may be empty). Command words, setting names
// and editor words match in any letter case and come in the case typed so
// far ("OP" gives "OPEN"); names match as they are spelt. A name already
// typed for the same kind of argument is not offered again, nor is a name
// that a line could not hold.
std::vector<std::string> completions(const Args& words, CompletionSource& source,
                                     std::span<const Command> table);
std::vector<std::string> completions(const Args& words, CompletionSource& source);

}  // namespace zv::app
