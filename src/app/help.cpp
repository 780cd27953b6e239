#include "app/command_table.h"
#include "core/embedded.h"
#include "core/handlers.h"

namespace zv::app {

// `zv help <command>` is that command's help; words that name none give
// the whole help, as `zv help` alone does; so does the shells' own word,
// which the help does not show.
Outcome helpCommand(State&, const Words& words) {
    Args line{"zv"};
    line.insert(line.end(), words.begin(), words.end());
    const Found found = findCommand(line);
    if (!words.empty() && found.row && !found.row->help.empty()) {
        out::text(commandHelp(*found.row));
        return Outcome::done;
    }
    out::text(helpText() + "\n");
    return Outcome::done;
}

Outcome versionCommand(State&, const Words&) {
    out::line("zv " + std::string(kVersion));
    return Outcome::done;
}

}  // namespace zv::app
