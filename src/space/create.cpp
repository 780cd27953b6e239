#include "space/create.h"

#include "cfg/config.h"
#include "core/handlers.h"
#include "core/system.h"
#include "core/texts.h"
#include "git/git_config_file.h"
#include "git/git_layout.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "git/git_urls.h"
#include "space/clone_guard.h"
#include "space/names.h"
#include "space/space.h"
#include "util/words.h"

namespace zv::app {
namespace {

// What a clone needs: the space it goes into, git, and the stall time.
struct Cloner {
    const SpaceModel& space;
    const GitRunner& git;
    int64_t stall = 0;  // seconds a clone may go without a word
};

// Runs git to clone the URL into the folder, with git's progress relayed:
// on a console as git draws it, elsewhere its standard output echoed line
// by line and the end of its errors kept to say why it failed. A clone
// that goes silent for the stall time is ended. True when git succeeded;
// any failure has been printed.
// git runs in the user's current folder, as `git clone` typed there does:
// a relative URL means what it means there (git reads no repository's
// settings there for a clone). It holds the name's lock with the tool.
bool clone(const Cloner& c, const CreateWords& words, const std::string& path, intptr_t lock) {
    System& system = c.space.system();
    const bool console = system.isConsole(Stream::err);
    std::vector<std::string> args{"git", "clone", "--progress"};
    args.insert(args.end(), words.cloneOptions.begin(), words.cloneOptions.end());
    args.insert(args.end(), {"--", words.url, path});
    // A clone may take as long as it goes on: only the stall rule ends it.
    ChildSpec spec = c.git.remoteSpec("", std::move(args), quietGitEnv(system, "", c.stall), {0, c.stall});
    spec.holds = {lock};
    spec.mergeErr = console;
    LineEcho echo;
    bool echoing = true;
    spec.output = [&](std::string_view chunk) {
        if (console) {
            out::errProgress(chunk);
            return;
        }
        if (!echoing) return;
        std::string lines;
        echoing = echo.feed(chunk, lines);
        out::text(lines);
    };
    ChildResult result;
    result.interrupted = true;  // until it ends
    system.runChildren({std::move(spec)}, 1,
                       [&](size_t, ChildResult&& r) -> std::optional<ChildSpec> {
                           result = std::move(r);
                           return std::nullopt;
                       },
                       {});
    if (!console) out::text(echo.finish());
    if (result.startError) {
        out::line(result.startError->text);
        return false;
    }
    if (result.interrupted) {
        out::line(text::cloneStopped(text::interrupted));
        return false;
    }
    if (result.stalled) {
        out::line(text::cloneStopped(text::stalledFor(c.stall)));
        return false;
    }
    if (result.status != 0) {
        out::line(std::string(text::cloneFailed) + std::to_string(result.status));
        // What git said last tells why.
        std::string tail = asShownLines(result.errTail);
        if (!tail.empty() && tail.back() != '\n') tail += '\n';
        out::err(tail);
        return false;
    }
    return true;
}

// One git child in the folder, holding the lock; its result.
ChildResult runOne(const Cloner& c, const std::string& folder, std::vector<std::string> args,
                   intptr_t lock) {
    ChildSpec spec = c.git.spec(folder, std::move(args));
    spec.holds = {lock};
    ChildResult result;
    result.interrupted = true;  // until it ends
    c.space.system().runChildren({std::move(spec)}, 1,
                                 [&](size_t, ChildResult&& r) -> std::optional<ChildSpec> {
                                     result = std::move(r);
                                     return std::nullopt;
                                 },
                                 {});
    return result;
}

// Whether the finished clone may take the project's name (CloneCheck);
// why not has been printed.
bool cloneChecked(const Cloner& c, const std::string& partial, intptr_t lock) {
    auto real = c.space.system().realPath(partial);
    if (!real) {
        out::line(real.error().text);
        return false;
    }
    CloneCheck check(*real);
    while (auto args = check.next()) {
        const ChildResult r = runOne(c, partial, std::move(*args), lock);
        if (r.interrupted || r.startError) {
            out::line(childFailureText(r));
            return false;
        }
        check.take(r);
    }
    if (check.refusal()) out::line(*check.refusal());
    return !check.refusal();
}

// Clones into a folder of its own and gives it the project's name only
// once git is done and the clone passed its check, so that a clone that
// was ended halfway is never taken for a project. The folder is one name
// per project, so that the next create of the project finds what a killed
// clone left; only a run that holds the name's lock clears it or clones.
bool cloneNew(const Cloner& c, const CreateWords& words, const std::string& project) {
    System& system = c.space.system();
    auto lock = lockClone(c.space, project);
    if (!lock) {
        out::line(lock.error().text);
        return false;
    }
    if (!*lock) {
        out::line(text::cloneBusy(project));
        return false;
    }
    const intptr_t held = (*lock)->handle();
    const std::string partial = c.space.cloneFolder(project);
    if (auto removed = system.removeTree(partial); !removed) {
        out::line(removed.error().text);
        return false;
    }
    if (!clone(c, words, platform::withEndSeparator(partial), held) || !cloneChecked(c, partial, held)) {
        // git removes what it made when it fails; what it leaves goes here.
        [[maybe_unused]] auto removed = system.removeTree(partial);
        return false;
    }
    auto renamed = system.renameDir(partial, c.space.projectFolder(project));
    if (!renamed) {
        // The name was taken meanwhile (by adopt, or by hand): the clone is
        // nobody's, and no later clone of the name would clear it.
        out::line(renamed.error().text);
        [[maybe_unused]] auto removed = system.removeTree(partial);
    }
    return bool(renamed);
}

// The `origin` URL of the project's repository as its own configuration
// has it (the first, when it has several); empty when it has none or is no
// repository of its own; an error when git could not be asked.
Result<std::string> originOf(const Cloner& c, const std::string& project) {
    constexpr std::string_view kKey = "remote.origin.url";
    ChildSpec spec = c.git.spec(c.space.projectFolder(project),
                                {"git", "config", "--local", "--get-regexp", "^remote\\.origin\\.url$"});
    ChildResult result;
    result.interrupted = true;
    c.space.system().runChildren({std::move(spec)}, 1,
                                 [&](size_t, ChildResult&& r) -> std::optional<ChildSpec> {
                                     result = std::move(r);
                                     return std::nullopt;
                                 },
                                 {});
    if (result.startError) return *result.startError;
    if (result.interrupted) return Error{std::string(text::interrupted)};
    if (result.status != 0) return std::string();
    for (std::string_view line : gitLines(result.out))
        if (line.size() > kKey.size() && line.starts_with(kKey) && line[kKey.size()] == ' ')
            return std::string(line.substr(kKey.size() + 1));
    return std::string();
}

// The projects whose `origin` is the repository of the URL, as create's
// rule for a name taken compares them, read from each repository's own
// configuration file: one git child per project would cost a space of
// many projects more than the clone. What cannot be read names none.
std::vector<std::string> projectsWithOrigin(const SpaceModel& space, const std::string& url) {
    System& system = space.system();
    std::vector<std::string> out;
    auto projects = space.readProjects();
    if (!projects) return out;
    for (const std::string& project : *projects) {
        const std::string folder = space.projectFolder(project);
        const auto dir = commonDirOfTree(system, folder);
        if (!dir) continue;
        auto config = readConfigFile(system, joinedPath(*dir, "config"));
        if (!config) continue;
        const std::string origin = readConfig(*config).originUrl;
        if (!origin.empty() && sameCloneSource(system, folder, origin, url)) out.push_back(project);
    }
    return out;
}

// Whether the short option letter takes a value (the rest of its word or
// the next word): -b branch, -c key=value, -j jobs, -o name, -u program.
bool takesValue(char letter) { return std::string_view("bcjou").find(letter) != std::string_view::npos; }

}  // namespace

Result<CreateWords> readCreateWords(const Words& words) {
    if (words.empty()) return Error{std::string(text::askUrl)};
    CreateWords w;
    w.url = words[0];
    if (auto why = urlRefusal(w.url)) return Error{text::mfBadUrl(w.url, *why)};
    const auto name = words.value("--as");
    if (words.missingValue() || (name && name->empty())) return Error{text::askProjectAfter("--as")};
    if (name) w.name = *name;
    const size_t dashes = words.dashes();
    if (dashes > 1) w.editor = words[1];
    const auto options = words.from(dashes + 1);
    if (dashes < words.size()) w.cloneOptions.assign(options.begin(), options.end());
    if (auto refused = refusedCloneOption(w.cloneOptions))
        return Error{text::cloneOptionRefused(*refused)};
    if (auto refused = silencingCloneOption(w.cloneOptions))
        return Error{text::cloneOptionSilences(*refused)};
    return w;
}

std::optional<std::string> refusedCloneOption(const std::vector<std::string>& options) {
    static constexpr std::string_view refusedLong[] = {"bare", "mirror", "separate-git-dir",
                                                       "no-checkout", "origin"};
    // A setting given to the new repository that leaves it no work tree in
    // its folder, as the options above would.
    auto refusedSetting = [](std::string_view setting) {
        const std::string key = util::lower(std::string(setting.substr(0, setting.find('='))));
        return key == "core.bare" || key == "core.worktree";
    };
    for (size_t i = 0; i < options.size(); i++) {
        const std::string& word = options[i];
        // A second "--" would make the URL and the folder git's options.
        if (word == "--") return word;
        const std::string* next = i + 1 < options.size() ? &options[i + 1] : nullptr;
        if (word.starts_with("--")) {
            const size_t equals = word.find('=');
            const std::string_view name = std::string_view(word).substr(2, equals - 2);
            // git takes any unambiguous beginning of a long option's name.
            for (std::string_view refused : refusedLong)
                if (!name.empty() && refused.starts_with(name)) return word;
            if (name.size() >= 3 && std::string_view("config").starts_with(name)) {
                if (equals != std::string::npos && refusedSetting(word.substr(equals + 1)))
                    return word;
                if (equals == std::string::npos && next && refusedSetting(*next))
                    return word + " " + *next;
            }
            continue;
        }
        if (word.size() < 2 || word[0] != '-') continue;
        for (size_t k = 1; k < word.size(); k++) {
            if (word[k] == 'n' || word[k] == 'o') return word;
            if (!takesValue(word[k])) continue;
            // The rest is its value, or the next word is.
            if (word[k] == 'c' && k + 1 < word.size() && refusedSetting(word.substr(k + 1)))
                return word;
            if (word[k] == 'c' && k + 1 == word.size() && next && refusedSetting(*next))
                return word + " " + *next;
            break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> silencingCloneOption(const std::vector<std::string>& options) {
    constexpr std::string_view kNoProgress = "--no-progress";
    for (const std::string& word : options)
        if (word.size() > 5 && kNoProgress.starts_with(word)) return word;
    return std::nullopt;
}

std::string asShownLines(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const size_t cr = line.rfind('\r'); cr != std::string_view::npos)
            line.remove_prefix(cr + 1);
        out.append(line);
        if (lf != std::string_view::npos) out += '\n';
    }
    return out;
}

std::string getNameFromGitUrl(std::string_view url, Family family) {
    const bool letter = !url.empty() && ((url[0] >= 'a' && url[0] <= 'z') ||
                                         (url[0] >= 'A' && url[0] <= 'Z'));
    const bool drivePath = letter && url.size() >= 3 && url[1] == ':' &&
                           (url[2] == '\\' || url[2] == '/');
    const bool backslashes = family == Family::windows && (drivePath || url.starts_with("\\\\"));
    // As git names the folder: "…/tool/" is "tool".
    std::string_view name =
        util::lastStep(url, backslashes ? util::PathFamily::windows : util::PathFamily::posix);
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

// zv create <url> [editor] [--as <name>] [-- <git clone options>]
Outcome createCommand(State& s, const Words& given) {
    auto read = readCreateWords(given);
    if (!read) {
        out::line(read.error().text);
        return Outcome::failed;
    }
    const CreateWords& words = *read;
    const std::string repoName = words.name.empty() ? getNameFromGitUrl(words.url) : words.name;
    // A name that is no single folder of _home would clone into _home
    // itself or outside it.
    if (!isNewProjectName(repoName)) {
        out::line(words.name.empty() ? std::string(text::noNameInUrl) + words.url
                                     : text::mfBadName(repoName));
        return Outcome::failed;
    }
    out::line(std::string(text::repositoryName) + repoName);
    const SpaceModel space = spaceOf(s);
    System& system = space.system();
    const auto settings = batchSettings(s, {cfg::Key::stalltime});
    if (!settings) return Outcome::failed;
    auto there = space.exists(space.projectFolder(repoName));
    if (!there) {
        out::line(there.error().text);
        return Outcome::failed;
    }
    if (!*there) {
        // Two checkouts of one repository can be wanted; the user hears of
        // those there are before another is made.
        std::string others;
        for (const std::string& name : projectsWithOrigin(space, words.url))
            others += (others.empty() ? "" : "、") + name;
        if (!others.empty()) out::line(text::sameOriginElsewhere(others));
        out::line(text::cloning);
    }
    auto found = gitRunner(s);
    if (!found) {
        out::line(found.error().text);
        return Outcome::failed;
    }
    const GitRunner& git = *found;
    const Cloner cloner{space, git, settings->stallSeconds};
    Outcome outcome = Outcome::done;
    if (*there) {
        // The name is taken: by this repository, whose shortcut and editor
        // follow as after a clone, or by another, which is left as it is.
        auto origin = originOf(cloner, repoName);
        if (!origin) {
            out::line(origin.error().text);
            return Outcome::failed;
        }
        if (origin->empty() ||
            !sameCloneSource(system, space.projectFolder(repoName), *origin, words.url)) {
            out::line(origin->empty() ? text::nameTakenNoOrigin(repoName, words.url)
                                      : text::nameTaken(repoName, *origin, words.url));
            return Outcome::failed;
        }
        out::line(text::sameOrigin(repoName));
        auto shortcut = space.exists(space.shortcutPath({}, repoName));
        if (!shortcut) {
            out::line(shortcut.error().text);
            outcome = Outcome::failed;
        } else if (!*shortcut) {
            outcome &= outcomeOf(s.Shortcuter->CreateShortcut(space.shortcutPath({}, repoName),
                                                              space.projectFolder(repoName)));
        }
    } else {
        // A failed clone leaves nothing for a shortcut or an editor.
        if (!cloneNew(cloner, words, repoName)) return Outcome::failed;
        outcome &= outcomeOf(s.Shortcuter->CreateShortcut(space.shortcutPath({}, repoName),
                                                          space.projectFolder(repoName)));
    }
    if (!words.editor.empty())
        outcome &= outcomeOf(
            editors(s).Open(words.editor, platform::withEndSeparator(space.projectFolder(repoName))));
    return outcome;
}

}  // namespace zv::app
