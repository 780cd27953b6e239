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

}  // namespace

std::string getNameFromGitUrl(std::string_view url) {
    // As git names the folder: "…/tool/" is "tool".
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    size_t slash = url.rfind('/');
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
    // project was there before (a shortcut lost since is made again).
    Outcome outcome = outcomeOf(clone(gitUrl, folder));
    if (outcome == Outcome::failed && !isFileExist(folder)) return outcome;
    outcome &= outcomeOf(
        s.Shortcuter->CreateShortcut(s.spacePath + repoName + ".lnk", s.spaceHomePath + repoName));
    if (args.size() >= 4) outcome &= outcomeOf(editors(s).Open(args[3], folder));
    return outcome;
}

}  // namespace zv::app
