/*
 * Prints the help text or the program's version; both handlers ignore state and words and report
 * done.
 */
#include "app/command_table.h"
#include "core/embedded.h"
#include "core/handlers.h"

namespace zv::app {

Outcome helpCommand(State&, const Words&) {
    out::text(helpText() + "\n");
    return Outcome::done;
}

Outcome versionCommand(State&, const Words&) {
    out::line("zv " + std::string(kVersion));
    return Outcome::done;
}

}  // namespace zv::app
