// The commands that work in many projects at once: status, fetch, pull,
// push and each. Projects are the folders of `_home`, or those that carry
// every tag named; their children run several at once and their results
// come out in project-name order. Here their words are read and their
// projects chosen; the engine (batch.h) runs them.
#include <algorithm>
#include <string_view>
#include <vector>

#include "core/handlers.h"
#include "core/texts.h"
#include "repos/batch.h"
#include "repos/commands.h"

namespace zv::app {
namespace {

// The tags are the words up to `end` (`--`).
Args tagWords(const Words& words, size_t end) {
    return Args(words.begin(), words.begin() + std::min(end, words.size()));
}

// Takes every `flag` out of the words; whether there was one.
bool takeFlag(Args& words, std::string_view flag) {
    return std::erase(words, flag) > 0;
}

// fetch, pull and push read the same words.
Outcome syncCommand(State& s, const Words& words, Sync what) {
    const auto projects = chooseProjects(s, tagWords(words, words.size()));
    if (!projects) {
        if (s.json) out::text("[]\n");
        return Outcome::failed;
    }
    return runSync(s, *projects, what);
}

}  // namespace

// zv status [--json] [--dirty] [tag...]
Outcome statusCommand(State& s, const Words& words) {
    Args tags = tagWords(words, words.size());
    const bool onlyDirty = takeFlag(tags, "--dirty");
    auto projects = chooseProjects(s, tags);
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
    const auto dashes = std::find(words.begin(), words.end(), "--");
    if (dashes == words.end() || dashes + 1 == words.end() || (dashes + 1)->empty()) {
        out::line(text::askProgram);
        return Outcome::failed;
    }
    const size_t at = size_t(dashes - words.begin());
    Args tags = tagWords(words, at);
    const bool onlyDirty = takeFlag(tags, "--dirty");
    auto projects = chooseProjects(s, tags);
    if (!projects) return Outcome::failed;
    return runEach(s, *projects, onlyDirty, Args(dashes + 1, words.end()));
}

}  // namespace zv::app
