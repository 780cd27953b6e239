#include "space/create.h"

#include "core/handlers.h"
#include "space/names.h"
#include "space/space.h"
#include "core/system.h"
#include "core/texts.h"
#include "util/words.h"

namespace zv::app {
namespace {

// Runs git to clone the URL into the folder, echoing its output. True when
// git ran and succeeded; any failure has been printed.
bool clone(System& system, const std::string& url, const std::string& path) {
    out::line(text::cloning);
    auto git = system.programPath("git");
    if (!git) {
        out::line(git.error().text);
        return false;
    }
    LineEcho echo;
    std::string lines, errorTail;
    // On a console git shows its progress there as it goes; elsewhere its
    // end is kept to say why it failed.
    const auto errorTo = system.isConsole(Stream::err) ? ErrorTo::console : ErrorTo::tail;
    auto status = system.runReadingOutput(
        *git, {"git", "clone", "--", url, path},
        [&](std::string_view chunk) {
            lines.clear();
            bool more = echo.feed(chunk, lines);
            out::text(lines);
            return more;
        },
        [](const Error& e) { out::line(e.text); }, &errorTail, errorTo);
    out::text(echo.finish());
    if (!status) {
        out::line(status.error().text);
        return false;
    }
    if (*status != 0) {
        out::line(std::string(text::cloneFailed) + std::to_string(*status));
        // What git said last tells why.
        if (!errorTail.empty() && errorTail.back() != '\n') errorTail += '\n';
        out::err(errorTail);
        return false;
    }
    return true;
}

// The folder a project is cloned into before it takes its name: inside
// `_home`, one name per project (so that the next create of the project
// finds what a killed clone left), and a name no listing takes.
std::string cloneFolderOf(const SpaceModel& space, std::string_view project) {
    return space.projectFolder(cloneFolderName(project));
}

// Clones into a folder of its own and gives it the project's name only
// once git is done, so that a clone that was ended halfway is never taken
// for a project.
bool cloneNew(const SpaceModel& space, const std::string& url, const std::string& project) {
    System& system = space.system();
    const std::string partial = cloneFolderOf(space, project);
    if (auto removed = system.removeTree(partial); !removed) {
        out::line(removed.error().text);
        return false;
    }
    if (!clone(system, url, partial + std::string(kSep))) {
        // git removes what it made when it fails; what it leaves goes here.
        [[maybe_unused]] auto removed = system.removeTree(partial);
        return false;
    }
    auto renamed = system.renameDir(partial, space.projectFolder(project));
    if (!renamed) out::line(renamed.error().text);
    return bool(renamed);
}

}  // namespace

std::string getNameFromGitUrl(std::string_view url, Family family) {
    const bool letter = !url.empty() && ((url[0] >= 'a' && url[0] <= 'z') ||
                                         (url[0] >= 'A' && url[0] <= 'Z'));
    const bool drivePath = letter && url.size() >= 3 && url[1] == ':' &&
                           (url[2] == '\\' || url[2] == '/');
    const bool backslashes = family == Family::windows && (drivePath || url.starts_with("\\\\"));
    const std::string_view separators = backslashes ? "/\\" : "/";
    // As git names the folder: "…/tool/" is "tool".
    while (!url.empty() && separators.find(url.back()) != std::string_view::npos)
        url.remove_suffix(1);
    size_t slash = url.find_last_of(separators);
    std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
    if (util::endsWith(name, ".git")) name.remove_suffix(4);
    return std::string(name);
}

bool LineEcho::feed(std::string_view chunk, std::string& out) {
    while (!ended_ && !chunk.empty()) {
        const size_t room = kMaxLine - line_.size();
        const size_t lf = chunk.find('\n');
        if (lf == std::string_view::npos || lf >= room) {
            if (chunk.size() >= room) {
                ended_ = true;
                line_.clear();
                line_.shrink_to_fit();
            } else {
                line_.append(chunk);
            }
            break;
        }
        line_.append(chunk.substr(0, lf));
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        out += line_;
        out += '\n';
        line_.clear();
        chunk.remove_prefix(lf + 1);
    }
    return !ended_;
}

std::string LineEcho::finish() const {
    if (ended_ || line_.empty()) return {};
    return line_ + "\n";
}

// zv create <url> [editor]
Outcome createCommand(State& s, const Words& words) {
    const std::string& gitUrl = words[0];
    const std::string repoName = getNameFromGitUrl(gitUrl);
    // A name that is no single folder of _home would clone into _home
    // itself or outside it.
    if (!isProjectName(repoName)) {
        out::line(std::string(text::noNameInUrl) + gitUrl);
        return Outcome::failed;
    }
    out::line(std::string(text::repositoryName) + repoName);
    const SpaceModel space = spaceOf(s);
    const std::string folder = space.projectFolder(repoName) + std::string(kSep);
    // A failed clone leaves nothing for a shortcut or an editor, unless the
    // project was there before (a shortcut lost since is made again); git
    // then says why it cannot clone into it.
    auto there = space.exists(space.projectFolder(repoName));
    if (!there) {
        out::line(there.error().text);
        return Outcome::failed;
    }
    Outcome outcome = outcomeOf(*there ? clone(space.system(), gitUrl, folder)
                                       : cloneNew(space, gitUrl, repoName));
    if (outcome == Outcome::failed && !space.existsSaying(folder)) return outcome;
    outcome &= outcomeOf(s.Shortcuter->CreateShortcut(space.shortcutPath({}, repoName),
                                                      space.projectFolder(repoName)));
    if (words.size() > 1) outcome &= outcomeOf(editors(s).Open(words[1], folder));
    return outcome;
}

}  // namespace zv::app
