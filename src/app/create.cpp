#include "app/create.h"

#include "app/app.h"
#include "app/names.h"
#include "app/space.h"
#include "app/texts.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "util/words.h"

namespace zv::app {
namespace {

// Runs git to clone the URL into the folder, echoing its output. True when
// git ran and succeeded; any failure has been printed.
bool clone(const std::string& url, const std::string& path) {
    platform::printLine(text::cloning);
    auto git = platform::programPath("git");
    if (!git) {
        platform::printLine(git.error().text);
        return false;
    }
    LineEcho echo;
    std::string lines, errorTail;
    // On a console git shows its progress there as it goes; elsewhere its
    // end is kept to say why it failed.
    const auto errorTo = platform::isConsole(platform::Stream::err) ? platform::ErrorTo::console
                                                                     : platform::ErrorTo::tail;
    auto status = platform::runReadingOutput(
        *git, {"git", "clone", "--", url, path},
        [&](std::string_view chunk) {
            lines.clear();
            bool more = echo.feed(chunk, lines);
            platform::writeOut(lines);
            return more;
        },
        [](const Error& e) { platform::printLine(e.text); }, &errorTail, errorTo);
    platform::writeOut(echo.finish());
    if (!status) {
        platform::printLine(status.error().text);
        return false;
    }
    if (*status != 0) {
        platform::printLine(std::string(text::cloneFailed) + std::to_string(*status));
        // What git said last tells why.
        if (!errorTail.empty() && errorTail.back() != '\n') errorTail += '\n';
        platform::writeErr(errorTail);
        return false;
    }
    return true;
}

// The folder a project is cloned into before it takes its name: inside
// `_home`, one name per project (so that the next create of the project
// finds what a killed clone left), and a name no listing takes.
std::string cloneFolderOf(const State& s, std::string_view project) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : project) hash = (hash ^ c) * 1099511628211ull;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(platform::kTemporaryPrefix);
    name += "clone-";
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
    return s.spaceHomePath + name;
}

// Clones into a folder of its own and gives it the project's name only
// once git is done, so that a clone that was ended halfway is never taken
// for a project.
bool cloneNew(const State& s, const std::string& url, const std::string& project) {
    const std::string partial = cloneFolderOf(s, project);
    if (auto removed = platform::removeTree(partial); !removed) {
        platform::printLine(removed.error().text);
        return false;
    }
    if (!clone(url, partial + std::string(platform::kSep))) {
        // git removes what it made when it fails; what it leaves goes here.
        [[maybe_unused]] auto removed = platform::removeTree(partial);
        return false;
    }
    auto renamed = platform::renameDir(partial, s.spaceHomePath + project);
    if (!renamed) platform::printLine(renamed.error().text);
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
Outcome createCommand(State& s, const Args& args) {
    if (args.size() < 3) {
        platform::printLine(text::askUrl);
        return Outcome::failed;
    }
    const std::string& gitUrl = args[2];
    const std::string repoName = getNameFromGitUrl(gitUrl);
    // A name that is no single folder of _home would clone into _home
    // itself or outside it.
    if (!isProjectName(repoName)) {
        platform::printLine(std::string(text::noNameInUrl) + gitUrl);
        return Outcome::failed;
    }
    platform::printLine(std::string(text::repositoryName) + repoName);
    const std::string folder = s.spaceHomePath + repoName + std::string(platform::kSep);
    // A failed clone leaves nothing for a shortcut or an editor, unless the
    // project was there before (a shortcut lost since is made again); git
    // then says why it cannot clone into it.
    auto there = pathExists(s.spaceHomePath + repoName);
    if (!there) {
        platform::printLine(there.error().text);
        return Outcome::failed;
    }
    Outcome outcome = outcomeOf(*there ? clone(gitUrl, folder) : cloneNew(s, gitUrl, repoName));
    if (outcome == Outcome::failed && !isFileExist(folder)) return outcome;
    outcome &= outcomeOf(
        s.Shortcuter->CreateShortcut(s.spacePath + repoName + ".lnk", s.spaceHomePath + repoName));
    if (args.size() >= 4) outcome &= outcomeOf(editors(s).Open(args[3], folder));
    return outcome;
}

}  // namespace zv::app
