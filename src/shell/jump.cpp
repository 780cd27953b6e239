#include "shell/jump.h"

#include <algorithm>

#include "core/embedded.h"
#include "space/matching.h"
#include "shell/paste.h"
#include "space/space.h"
#include "core/system.h"
#include "core/texts.h"
#include "util/words.h"

namespace zv::app {
namespace {

// The folder a found project is, as `path` prints it: no final separator.
std::string folderOf(const State& s, std::string_view project) {
    const SpaceModel space = spaceOf(s);
    return project.empty() ? space.homeFolder() : space.projectFolder(project);
}

// Lets the person choose with fzf when it is there and can talk to them:
// the choice, or none (no fzf, no console, or nothing chosen).
std::optional<std::string> pick(System& system, std::string_view typed,
                                const std::vector<std::string>& names, bool& asked) {
    asked = false;
    if (!system.isConsole(Stream::in) || !system.isConsole(Stream::err)) return std::nullopt;
    auto fzf = system.findOnPath("fzf");
    if (!fzf) return std::nullopt;
    std::string input;
    for (const std::string& n : names) input.append(n).push_back('\n');
    auto run = system.runCapturing(*fzf, {"fzf", "--query", std::string(typed)}, input);
    if (!run) {
        out::errLine(run.error().text);
        return std::nullopt;
    }
    asked = true;
    std::string chosen = run->output;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (run->status != 0 || std::find(names.begin(), names.end(), chosen) == names.end())
        return std::nullopt;
    return chosen;
}

// The project a command line names, its failure said on standard error.
std::optional<std::string> findProject(const State& s, const Words& words) {
    if (!s.inited) {
        out::errLine(text::configureFirst);
        return std::nullopt;
    }
    const SpaceModel space = spaceOf(s);
    if (space.missing()) {
        saySpaceMissing(s.spacePath);
        return std::nullopt;
    }
    if (words.empty()) return std::string();
    const std::string typed = normalizedName(words[0]);
    // A project's exact name costs one look at its folder, not a read of
    // all of `_home`: where names are told apart by their bytes no other
    // project can come before it. On Windows the first rule ignores letter
    // case and the name said is the folder's own: `_home` is read.
    if (kFamily == Family::posix && isProjectName(typed) && !isTemporary(typed)) {
        const auto kind = space.system().entryKind(space.projectFolder(typed));
        if (kind && *kind == EntryKind::dir) return typed;
    }
    std::vector<std::string> found;
    if (isProjectName(typed)) found = projectsMatching(typed, space.projects());
    if (found.size() == 1) return found[0];
    if (found.empty()) {
        out::errLine(text::noProjectOpened);
        return std::nullopt;
    }
    bool asked = false;
    if (auto chosen = pick(space.system(), typed, found, asked)) return chosen;
    if (asked) return std::nullopt;
    std::string lines = text::ambiguous(typed) + "\n";
    for (const std::string& n : found) lines.append(n).push_back('\n');
    out::err(lines);
    return std::nullopt;
}

}  // namespace

std::optional<Shell> shellNamed(std::string_view name) {
    const std::string lower = util::lower(std::string(name));
    if (lower == "bash") return Shell::bash;
    if (lower == "zsh") return Shell::zsh;
    if (lower == "fish") return Shell::fish;
    if (lower == "powershell" || lower == "pwsh") return Shell::powershell;
    return std::nullopt;
}

// zv path [name]: the folder alone on standard output; every failure on
// standard error, so that a shell that takes the output as a folder gets
// nothing else.
Outcome pathCommand(State& s, const Words& words) {
    auto project = findProject(s, words);
    if (!project) return Outcome::failed;
    out::line(folderOf(s, *project));
    return Outcome::done;
}

// zv cd [name] where the shell has no function of zv's: the folder, and
// "cd <folder>" on the clipboard, as help does.
Outcome cdCommand(State& s, const Words& words) {
    auto project = findProject(s, words);
    if (!project) return Outcome::failed;
    const std::string folder = folderOf(s, *project);
    out::line(folder);
    // As help does: the line only ever changes the folder when pasted, and
    // a copy that failed is not claimed.
    copyCdLine(*s.system, folder, text::copiedCd);
    out::line(kFamily == Family::windows ? text::enableJumpWindows
                                                   : text::enableJumpPosix);
    return Outcome::done;
}

// zv init <shell>: only the code on standard output, for the shell to run.
Outcome initCommand(State&, const Words& words) {
    auto shell = words.empty() ? std::nullopt : shellNamed(words[0]);
    if (!shell) {
        out::errLine(text::unknownShell);
        return Outcome::failed;
    }
    out::text(shellCode(*shell));
    return Outcome::done;
}

}  // namespace zv::app
