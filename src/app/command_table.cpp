#include "app/command_table.h"

#include <algorithm>

#include "core/texts.h"
#include "util/words.h"

namespace zv::app {
namespace {

constexpr std::string_view kJson = "--json";

constexpr Command kTagCommands[] = {
    {.words = "ls list",
     .handler = tagListCommand,
     .help = "> zv tag ls  [tags]        : list projects with given tags\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .json = true},
    {.words = "add new create",
     .handler = tagAddCommand,
     .help = "> zv tag add name tags     : add tags to project,multi tags split with space\n",
     .args = {Arg::project, Arg::tag},
     .extra = Extra::repeated,
     .fewest = 1,
     .missing = text::askProject},
    {.words = "rm delete remove",
     .handler = tagRemoveCommand,
     .help = "> zv tag rm  name tags     : rm  tags to project,multi tags split with space\n\n",
     .args = {Arg::project, Arg::projectTag},
     .extra = Extra::repeated,
     .fewest = 1,
     .missing = text::askProject},
};

constexpr Option kAdoptOptions[] = {
    {.word = "--tag", .arg = Arg::tag},
    {.word = "--yes"},
    {.word = "--dry-run"},
};

constexpr Command kCommands[] = {
    {.words = "config cfg",
     .handler = configCommand,
     .help = "> zv config spaceLocation location   : set the space location\n\n",
     .args = {Arg::setting, Arg::folder},
     .fewest = 2,
     .missing = text::tooFewWords,
     .needs = Needs::config},
    {.words = "settings",
     .handler = settingsCommand,
     .help = "> zv settings [key]         :列出每个设置的值和默认值,给出 key 时只列这一个\n\n",
     .args = {Arg::setting},
     .extra = Extra::refused,
     .missing = text::settingsUsage,
     .needs = Needs::config},
    {.words = "add new create",
     .handler = createCommand,
     .help = "> zv create gitUrl  [openWith]       : create project use the git url with git "
             "clone command\n"
             "> zv create gitUrl --as name -- opts : --as 另取项目名，-- 之后的选项交给 git clone\n\n",
     .args = {Arg::text, Arg::editor},
     // `--as <name>` anywhere after the URL and the clone's options after
     // `--`: the handler reads them all.
     .extra = Extra::repeated,
     .fewest = 1,
     .missing = text::askUrl},
    {.words = "open",
     .handler = openCommand,
     .help = "> zv open name [openWith]            : open project, can open with "
             "java.idea.web.go.py.python.e.explorer\n\n",
     .args = {Arg::project, Arg::editor},
     .extra = Extra::onlyFewest,
     .fewest = 1,
     .missing = text::askName},
    {.words = "tag",
     .handler = tagsCommand,
     .help = "> zv tag                   : list all tags\n",
     .json = true,
     .subs = kTagCommands},
    {.words = "ls list all",
     .handler = listCommand,
     .help = "> zv ls                    :list all the project\n"
             "> zv name                  :list project's tags\n\n",
     .args = {Arg::project},
     .json = true},
    {.words = "tidy",
     .handler = tidyCommand,
     .help = "> zv tidy                  :clear tag which project deleted,只会删除空文件夹和lnk文件\n\n"},
    {.words = "path",
     .handler = pathCommand,
     .help = "> zv path [name]           :打印项目目录，name可以是项目名的一部分\n",
     .args = {Arg::project},
     .needs = Needs::nothing},
    {.words = "cd",
     .handler = cdCommand,
     .help = "> zv cd   [name]           :进入项目目录，需先在shell中启用 zv init\n",
     .args = {Arg::project},
     .needs = Needs::nothing},
    {.words = "init",
     .handler = initCommand,
     .help = "> zv init shell            :打印shell的zv函数，shell为bash zsh fish powershell\n",
     .args = {Arg::shell},
     .needs = Needs::nothing},
    {.words = "help --help -h",
     .handler = helpCommand,
     .help = "> zv help                  :显示帮助\n",
     .needs = Needs::nothing},
    {.words = "version --version -v",
     .handler = versionCommand,
     .help = "> zv version               :显示版本\n\n",
     .needs = Needs::nothing},
    {.words = "status",
     .handler = statusCommand,
     .help = "> zv status [tags] [-p 项目] [--dirty] :每个项目的分支、领先落后和改动,--dirty 只列有自己工作的项目,--json 输出 JSON\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .json = true},
    {.words = "fetch",
     .handler = fetchCommand,
     .help = "> zv fetch  [tags] [-p 项目] :在每个项目中运行 git fetch，不删除标签和分支,--json 输出 JSON\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .json = true},
    {.words = "pull",
     .handler = pullCommand,
     .help = "> zv pull   [tags] [-p 项目] :fetch 后快进每个干净且有上游的项目,--json 输出 JSON\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .json = true},
    {.words = "push",
     .handler = pushCommand,
     .help = "> zv push   [tags] [-p 项目] :把领先的分支推送到它的推送目标，从不强推,--json 输出 JSON\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .json = true},
    {.words = "each",
     .handler = eachCommand,
     .help = "> zv each  [tags] [-p 项目] [--dirty] -- 程序 [参数] :在每个项目中运行程序,--dirty 只在有自己工作的项目中\n\n",
     .args = {Arg::tag},
     .extra = Extra::repeated},
    {.words = "rm",
     .handler = removeCommand,
     .help = "> zv rm    name [--yes]    :删除项目和它的快捷方式；有未推送的工作时拒绝\n\n",
     .args = {Arg::project},
     .extra = Extra::refused,
     .flags = "--yes --offline",
     .fewest = 1,
     .missing = text::rmUsage},
    {.words = "adopt",
     .handler = adoptCommand,
     .help = "> zv adopt 目录... [--tag 标签]... [--yes] [--dry-run] :把已有的 git 仓库移入 _home,成为项目\n\n",
     .args = {Arg::folder},
     .extra = Extra::repeated,
     .fewest = 1,
     .missing = text::adoptUsage,
     .options = kAdoptOptions},
    {.words = "export",
     .handler = exportCommand,
     .help = "> zv export [tags] [-p 项目] [--json] :打印space的清单(YAML),在另一台机器上用 zv import 重建\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .json = true},
    {.words = "import",
     .handler = importCommand,
     .help = "> zv import 文件|-          :按清单克隆缺少的项目并加上tag,从不删除\n\n",
     .args = {Arg::text},
     .extra = Extra::refused,
     .fewest = 1,
     .missing = text::importUsage},
    // For the shells' completion scripts: the candidates for the last word.
    {.words = "__complete",
     .handler = completeCommand,
     .extra = Extra::repeated,
     .needs = Needs::nothing},
};

// The words after the first `from` of the line, less every word `--json`;
// sets `had` when there was one.
Args withoutJson(const Args& args, size_t from, bool& had) {
    Args out;
    for (size_t i = from; i < args.size(); i++) {
        if (args[i] == kJson)
            had = true;
        else
            out.push_back(args[i]);
    }
    return out;
}

Args after(const Args& args, size_t from) {
    return Args(args.begin() + std::min(from, args.size()), args.end());
}

bool isFlagOf(const Command& row, std::string_view word) {
    std::string_view flags = row.flags;
    while (!flags.empty()) {
        const size_t blank = flags.find(' ');
        if (flags.substr(0, blank) == word) return true;
        if (blank == std::string_view::npos) break;
        flags.remove_prefix(blank + 1);
    }
    return false;
}

}  // namespace

std::span<const Command> commandTable() { return kCommands; }

const Command& configRow() { return kCommands[0]; }

std::vector<std::string_view> wordsOf(const Command& row) {
    std::vector<std::string_view> out;
    std::string_view words = row.words;
    while (!words.empty()) {
        const size_t blank = words.find(' ');
        out.push_back(words.substr(0, blank));
        if (blank == std::string_view::npos) break;
        words.remove_prefix(blank + 1);
    }
    return out;
}

bool names(const Command& row, std::string_view word) {
    const std::string lower = util::lower(std::string(word));
    for (std::string_view w : wordsOf(row))
        if (w == lower) return true;
    return false;
}

const Command* rowNamed(std::span<const Command> table, std::string_view word) {
    for (const Command& row : table)
        if (names(row, word)) return &row;
    return nullptr;
}

Found findCommand(const Args& args, std::span<const Command> table) {
    if (args.size() < 2) return {};
    const Command* row = rowNamed(table, args[1]);
    if (!row) return {};
    bool json = false;
    // `--json` before a second word ("tag --json ls") does not hide it.
    const Args rest = row->json ? withoutJson(args, 2, json) : after(args, 2);
    if (row->subs.empty() || rest.empty()) return {row, 1, json, rest};
    const Command* sub = rowNamed(row->subs, rest[0]);
    if (!sub) return {};
    if (!sub->json) return args[2] == rest[0] ? Found{sub, 2, false, after(args, 3)} : Found{};
    json = false;
    Args subRest = withoutJson(args, 2, json);
    subRest.erase(subRest.begin());
    return {sub, 2, json, std::move(subRest)};
}

size_t argumentCount(const Command& row) {
    size_t n = 0;
    while (n < row.args.size() && row.args[n] != Arg::none) n++;
    return n;
}

std::optional<Words> wordsFor(const Command& row, Args rest) {
    if (rest.size() < row.fewest) return std::nullopt;
    if (row.extra == Extra::repeated) return Words(std::move(rest));
    if (row.extra == Extra::onlyFewest && rest.size() > argumentCount(row)) {
        rest.resize(row.fewest);
        return Words(std::move(rest));
    }
    const size_t named = std::min(argumentCount(row), rest.size());
    std::vector<std::string> flags;
    for (size_t i = named; i < rest.size(); i++) {
        const bool flag = isFlagOf(row, rest[i]);
        const bool twice = flag && std::find(flags.begin(), flags.end(), rest[i]) != flags.end();
        if (flag && !twice)
            flags.push_back(rest[i]);
        else if (row.extra == Extra::refused)
            return std::nullopt;
    }
    rest.resize(named);
    return Words(std::move(rest), std::move(flags));
}

std::string helpText(std::span<const Command> table) {
    std::string help(text::welcome);
    for (const Command& row : table) {
        help += row.help;
        for (const Command& sub : row.subs) help += sub.help;
    }
    return help;
}

}  // namespace zv::app
