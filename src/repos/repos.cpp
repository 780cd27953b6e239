// The commands that work in many projects at once: status, fetch, pull,
// push and each. Projects are the folders of `_home`, or those that carry
// every tag named; their children run several at once and their results
// come out in project-name order. Here their words are read and their
// projects chosen; the engine (batch.h) runs them.
#include <optional>
#include <vector>

#include "core/handlers.h"
#include "core/texts.h"
#include "repos/batch.h"
#include "repos/commands.h"

namespace zv::app {
namespace {

// fetch, pull and push read the same words.
Outcome syncCommand(State& s, const Words& words, Sync what) {
    const auto projects = chooseProjects(s, words);
    if (!projects) {
        if (s.json) out::text("[]\n");
        return Outcome::failed;
    }
    return runSync(s, *projects, what);
}

}  // namespace

// zv status [--json] [--dirty] [tag...]
Outcome statusCommand(State& s, const Words& words) {
    const bool onlyDirty = words.flag("--dirty");
    auto projects = chooseProjects(s, words);
    if (!projects) {
        if (s.json) out::text("[]\n");
        return Outcome::failed;
    }
    return showStatus(s, *projects, onlyDirty);
}

// zv fetch [tag...]
Outcome fetchCommand(State& s, const Words& words) { return syncCommand(s, words, Sync::fetch); }

// zv pull [tag...]
Outcome pullCommand(State& s, const Words& words) { return syncCommand(s, words, Sync::pull); }

// zv push [tag...]
Outcome pushCommand(State& s, const Words& words) { return syncCommand(s, words, Sync::push); }

// zv each [tag...] -- <program> [args...]
Outcome eachCommand(State& s, const Words& words) {
    const size_t at = words.dashes();
    if (at + 1 >= words.size() || words[at + 1].empty()) {
        out::line(text::askProgram);
        return Outcome::failed;
    }
    const bool onlyDirty = words.flag("--dirty");
    // The later of the two holds, so that an option of a shell alias can be undone after it.
    std::optional<bool> compact;
    if (const auto said = words.later("--compact", "--no-compact")) compact = *said == "--compact";
    auto projects = chooseProjects(s, words);
    if (!projects) return Outcome::failed;
    const auto program = words.from(at + 1);
    return runEach(s, *projects, onlyDirty, compact, Args(program.begin(), program.end()));
}

}  // namespace zv::app
