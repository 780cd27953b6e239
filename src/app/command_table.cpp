/*
 * Describes the commands as constant rows and turns a typed line into a row plus the words its
 * handler gets. findCommand picks the row, by a second word too where the row has subs, and takes
 * `--json` out where the row declares it. parseWords then sorts Found's rest into options, values
 * and positional words, and positional() applies the row's limits on their number. The help
 * functions read the same rows, so the options shown are the ones parsed. Nothing here changes at
 * run time: the built-in table is static, so pointers to its rows and options stay valid for the
 * whole run.
 */
#include "app/command_table.h"

#include <algorithm>

#include "core/texts.h"
#include "util/unicode.h"
#include "util/words.h"

namespace zv::app {
namespace {

// Shared by the option below, takesJson and withoutJson, so a row declares `--json` with the same
// spelling that is taken out of its line.
constexpr std::string_view kJsonWord = "--json";

constexpr Option kJson = {.words = kJsonWord, .help = "输出 JSON"};
// The first spelling is the one recorded, so `-p a --project b` gives two values, both under the
// name `-p`.
constexpr Option kProject = {.words = "-p --project",
                             .arg = Arg::project,
                             .value = "项目",
                             .repeated = true,
                             .help = "只在这些项目中，可重复，逗号隔开几个名字"};
// Recognised by its address in parseWords, so rows must not list a copy of it; optionsOf adds this
// one object to what a row declares.
constexpr Option kHelp = {.words = "-h --help", .help = "显示这个命令的帮助"};

// The rows hold only spans, so the option and setting lists are arrays of static storage that live
// as long as the table.
constexpr Option kListOptions[] = {kJson};
// Not repeated: a second `--as` is refused even when it gives the same name.
constexpr Option kCreateOptions[] = {
    {.words = "--as", .arg = Arg::text, .value = "名字", .help = "另取项目名，不用地址里的名字"},
};
constexpr Option kStatusOptions[] = {
    kProject, {.words = "--dirty", .repeated = true, .help = "只列有自己工作的项目"}, kJson};
constexpr Option kRemoteOptions[] = {kProject, kJson};
// `--compact` and `--no-compact` may both stand on one line; the parser records them in the order
// typed and leaves the choice to the handler.
constexpr Option kEachOptions[] = {
    kProject,
    {.words = "--dirty", .repeated = true, .help = "只在有自己工作的项目中运行"},
    {.words = "--compact", .repeated = true, .help = "正常结束且至多输出一行的项目只占一行：名字: 那一行"},
    {.words = "--no-compact", .repeated = true, .help = "每个项目都用完整的块，设置 eachcompact 为 yes 时也是"}};
constexpr Option kRemoveOptions[] = {
    {.words = "--yes", .help = "不再询问就删除，没有控制台时用它确认"},
    {.words = "--offline", .help = "不问远端，按远端跟踪分支判断"},
};
constexpr Option kAdoptOptions[] = {
    {.words = "--tag", .arg = Arg::tag, .value = "标签", .repeated = true, .help = "给收入的项目加上这个tag，可重复"},
    {.words = "--yes", .repeated = true, .help = "不再询问就移动，没有控制台时用它确认"},
    {.words = "--dry-run", .repeated = true, .help = "只列出会移到哪里，什么都不改"},
    {.words = "--as", .arg = Arg::text, .value = "名字", .help = "只收入一个仓库时，另取项目名，不用目录名"},
    {.words = "--verbose", .repeated = true, .help = "也列出每个创建的快捷方式和每一步"},
};
constexpr Option kImportOptions[] = {
    {.words = "--dry-run", .help = "只列出会克隆、添加、加上 tag 和记住什么，什么都不改"},
    {.words = "--verbose", .help = "也列出每个快捷方式和所有不在清单中的项目"},
};

using cfg::Key;
// The settings lists are read here only by commandHelp, which prints the names in the order given;
// parsing does not depend on them.
constexpr Key kLocalSettings[] = {Key::jobs};
constexpr Key kEachSettings[] = {Key::jobs, Key::eachcompact};
constexpr Key kOpenSettings[] = {Key::editor};
constexpr Key kRemoteSettings[] = {Key::fetchjobs, Key::timeout, Key::stalltime};
constexpr Key kRemoveSettings[] = {Key::timeout, Key::stalltime, Key::fetchjobs};
constexpr Key kAdoptSettings[] = {Key::timeout};
constexpr Key kCloneSettings[] = {Key::stalltime};
constexpr Key kImportSettings[] = {Key::fetchjobs, Key::stalltime};

// Searched only after the first word has named `tag`, so `rm` and `add` can mean something else
// here than in kCommands. `tag add` and `tag rm` have a fewest of 1: a project with no tags after
// it still reaches the handler, while no words at all give the `missing` line.
constexpr Command kTagCommands[] = {
    {.words = "ls list",
     .handler = tagListCommand,
     .help = "> zv tag ls  [tags]        : list projects with given tags\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .dashes = Dashes::kept,
     .options = kListOptions},
    {.words = "add new create",
     .handler = tagAddCommand,
     .help = "> zv tag add name tags     : add tags to project,multi tags split with space\n",
     .args = {Arg::project, Arg::tag},
     .extra = Extra::repeated,
     .fewest = 1,
     .missing = text::askProject,
     .dashes = Dashes::kept},
    {.words = "rm delete remove",
     .handler = tagRemoveCommand,
     .help = "> zv tag rm  name tags     : rm  tags to project,multi tags split with space\n",
     .groupEnd = true,
     .args = {Arg::project, Arg::projectTag},
     .extra = Extra::repeated,
     .fewest = 1,
     .missing = text::askProject,
     .dashes = Dashes::kept},
};

// The order matters twice: help prints the rows as they stand, and configRow takes the row at
// index 0, so `config` must stay first. rowNamed returns the first match, so a word repeated in a
// later row would never reach that row.
constexpr Command kCommands[] = {
    {.words = "config cfg",
     .handler = configCommand,
     .help = "> zv config spaceLocation location   : set the space location\n",
     .groupEnd = true,
     .args = {Arg::setting, Arg::folder},
     .fewest = 2,
     .missing = text::tooFewWords,
     .needs = Needs::config,
     .dashes = Dashes::kept},
    {.words = "settings",
     .handler = settingsCommand,
     .help = "> zv settings [key]         :列出每个设置的值和默认值,给出 key 时只列这一个\n",
     .groupEnd = true,
     .args = {Arg::setting},
     .extra = Extra::refused,
     .missing = text::settingsUsage,
     .usage = text::settingsUsage,
     .needs = Needs::config},
    {.words = "add new create",
     .handler = createCommand,
     .help = "> zv create gitUrl  [openWith]       : create project use the git url with git "
             "clone command\n"
             "> zv create gitUrl --as name -- opts : --as 另取项目名，-- 之后的选项交给 git clone\n",
     .groupEnd = true,
     .args = {Arg::text, Arg::editor},
     // The clone's options after `--`: the handler reads them all.
     .extra = Extra::repeated,
     .fewest = 1,
     .missing = text::askUrl,
     .dashes = Dashes::kept,
     .options = kCreateOptions,
     .settings = kCloneSettings},
    {.words = "open",
     .handler = openCommand,
     .help = "> zv open name [openWith]            : open project, can open with "
             "java.idea.web.go.py.python.e.explorer\n",
     .groupEnd = true,
     .args = {Arg::project, Arg::editor},
     .extra = Extra::onlyFewest,
     .fewest = 1,
     .missing = text::askName,
     .dashes = Dashes::kept,
     .settings = kOpenSettings},
    {.words = "tag",
     .handler = tagsCommand,
     .help = "> zv tag                   : list all tags\n",
     .dashes = Dashes::kept,
     .options = kListOptions,
     .subs = kTagCommands},
    {.words = "ls list all",
     .handler = listCommand,
     .help = "> zv ls                    :list all the project\n"
             "> zv name                  :list project's tags\n",
     .groupEnd = true,
     .args = {Arg::project},
     .dashes = Dashes::kept,
     .options = kListOptions},
    {.words = "tidy",
     .handler = tidyCommand,
     .help = "> zv tidy                  :clear tag which project deleted,只会删除空文件夹和lnk文件\n",
     .groupEnd = true,
     .dashes = Dashes::kept},
    {.words = "path",
     .handler = pathCommand,
     .help = "> zv path [name]           :打印项目目录，name可以是项目名的一部分\n",
     .args = {Arg::project},
     .needs = Needs::nothing,
     .said = SaidOn::standardError},
    {.words = "cd",
     .handler = cdCommand,
     .help = "> zv cd   [name]           :进入项目目录，需先在shell中启用 zv init\n",
     .args = {Arg::project},
     .needs = Needs::nothing,
     .said = SaidOn::standardError},
    {.words = "init",
     .handler = initCommand,
     .help = "> zv init shell            :打印shell的zv函数，shell为bash zsh fish powershell\n",
     .args = {Arg::shell},
     .needs = Needs::nothing,
     .said = SaidOn::standardError},
    // `zv help <command>`: that command's help; its words are the command's.
    {.words = "help --help -h",
     .handler = helpCommand,
     .help = "> zv help                  :显示帮助\n",
     .args = {Arg::command},
     .extra = Extra::repeated,
     .needs = Needs::nothing,
     .dashes = Dashes::raw},
    {.words = "version --version -v",
     .handler = versionCommand,
     .help = "> zv version               :显示版本\n",
     .groupEnd = true,
     .needs = Needs::nothing,
     .dashes = Dashes::kept},
    {.words = "status",
     .handler = statusCommand,
     .help = "> zv status [tags] [-p 项目] [--dirty] :每个项目的分支、领先落后和改动,--dirty 只列有自己工作的项目,--json 输出 JSON\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .options = kStatusOptions,
     .settings = kLocalSettings},
    {.words = "fetch",
     .handler = fetchCommand,
     .help = "> zv fetch  [tags] [-p 项目] :在每个项目中运行 git fetch，不删除标签和分支,--json 输出 JSON\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .options = kRemoteOptions,
     .settings = kRemoteSettings},
    {.words = "pull",
     .handler = pullCommand,
     .help = "> zv pull   [tags] [-p 项目] :fetch 后快进每个干净且有上游的项目,--json 输出 JSON\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .options = kRemoteOptions,
     .settings = kRemoteSettings},
    {.words = "push",
     .handler = pushCommand,
     .help = "> zv push   [tags] [-p 项目] :把领先的分支推送到它的推送目标，从不强推,--json 输出 JSON\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .options = kRemoteOptions,
     .settings = kRemoteSettings},
    {.words = "each",
     .handler = eachCommand,
     .help = "> zv each  [tags] [-p 项目] [--dirty] [--compact] -- 程序 [参数] :在每个项目中运行程序,--dirty 只在有自己工作的项目中\n",
     .groupEnd = true,
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .dashes = Dashes::declaredPassing,
     .options = kEachOptions,
     .settings = kEachSettings},
    {.words = "rm",
     .handler = removeCommand,
     .help = "> zv rm    name [--yes]    :删除项目和它的快捷方式；有未推送的工作时拒绝\n",
     .groupEnd = true,
     .args = {Arg::project},
     .extra = Extra::refused,
     .fewest = 1,
     .missing = text::rmUsage,
     .usage = text::rmUsage,
     .options = kRemoveOptions,
     .settings = kRemoveSettings},
    {.words = "adopt",
     .handler = adoptCommand,
     .help = "> zv adopt 目录... [--tag 标签]... [--as 名字] [--yes] [--dry-run] [--verbose] :把已有的 git 仓库移入 _home,成为项目\n",
     .groupEnd = true,
     .args = {Arg::folder},
     .extra = Extra::repeated,
     .fewest = 1,
     .missing = text::adoptUsage,
     .usage = text::adoptUsage,
     .options = kAdoptOptions,
     .settings = kAdoptSettings},
    {.words = "export",
     .handler = exportCommand,
     .help = "> zv export [tags] [-p 项目] [--json] :打印space的清单(YAML),在另一台机器上用 zv import 重建\n",
     .args = {Arg::tag},
     .extra = Extra::repeated,
     .said = SaidOn::standardError,
     .options = kRemoteOptions,
     .settings = kLocalSettings},
    {.words = "import",
     .handler = importCommand,
     .help = "> zv import 文件|- [--dry-run] [--verbose] :按清单克隆缺少的项目并加上tag,从不删除\n",
     .groupEnd = true,
     .args = {Arg::text},
     .extra = Extra::refused,
     .fewest = 1,
     .missing = text::importUsage,
     .usage = text::importUsage,
     .options = kImportOptions,
     .settings = kImportSettings},
    // For the shells' completion scripts: the candidates for the last word.
    {.words = "__complete",
     .handler = completeCommand,
     .extra = Extra::repeated,
     .needs = Needs::nothing,
     .dashes = Dashes::raw},
};

// The words after the first `from` of the line, less every word `--json`;
// sets `had` when there was one. In zv's own commands the words after
// "--" are never options: there `--json` is a tag, as typed.
Args withoutJson(const Args& args, size_t from, bool& had, Dashes dashes) {
    // A "--" that ends the options is itself kept in the result, because parseWords still has to
    // see it. For `status --json -- --json` the result is `-- --json`, with `had` set by the first
    // one only.
    Args out;
    bool ended = false;
    for (size_t i = from; i < args.size(); i++) {
        ended |= args[i] == "--" && dashes != Dashes::kept;
        if (args[i] == kJsonWord && !ended)
            had = true;
        else
            out.push_back(args[i]);
    }
    return out;
}

// The bound makes a `from` past the end give an empty list instead of an iterator outside args.
Args after(const Args& args, size_t from) {
    return Args(args.begin() + std::min(from, args.size()), args.end());
}

// The views point into `words`, so that text must outlive the result, as the table's literals do.
// Exactly one blank may part two words: two in a row would yield an empty word, which an empty
// argument would then match.
std::vector<std::string_view> blankSeparated(std::string_view words) {
    std::vector<std::string_view> out;
    while (!words.empty()) {
        const size_t blank = words.find(' ');
        out.push_back(words.substr(0, blank));
        if (blank == std::string_view::npos) break;
        words.remove_prefix(blank + 1);
    }
    return out;
}

// Must agree with the spellings of kHelp: findCommand and the rows with kept dashes test for help
// here, without going through the option list.
bool isHelpWord(std::string_view word) { return word == "--help" || word == "-h"; }

// Words that might be options: two or more characters, the first a "-".
bool looksLikeOption(std::string_view word) { return word.size() >= 2 && word[0] == '-'; }

// The positional words as the row lets them through; none when it does
// not run with them.
std::optional<Words> positional(const Command& row, Args rest, std::vector<Words::Given> options) {
    // Options and their values are already out of `rest`, so they do not count towards the fewest:
    // `adopt --tag work` has no positional word and does not run.
    if (rest.size() < row.fewest) return std::nullopt;
    if (row.extra == Extra::repeated) return Words(std::move(rest), std::move(options));
    // For `open`, with two arguments and a fewest of 1, `open a idea` passes both words, but `open
    // a b c` has three and is cut to `a` alone, so the second word is not taken for an editor when
    // more follows it.
    if (row.extra == Extra::onlyFewest && rest.size() > argumentCount(row)) {
        rest.resize(row.fewest);
        return Words(std::move(rest), std::move(options));
    }
    // What is left is `ignored` and `refused`. An ignored surplus is cut off silently: `tidy x`
    // names no arguments, so its handler gets no words. A refused surplus gives none, so the
    // dispatcher can say the row's line.
    const size_t named = std::min(argumentCount(row), rest.size());
    if (row.extra == Extra::refused && rest.size() > named) return std::nullopt;
    rest.resize(named);
    return Words(std::move(rest), std::move(options));
}

}  // namespace

std::span<const Command> commandTable() { return kCommands; }

// Bound to the position in the table, not to the name, so a row put before `config` would take its
// place here.
const Command& configRow() { return kCommands[0]; }

const Option& helpOption() { return kHelp; }

// The pointers lead to the row's own array and to kHelp, not into the vector, so they remain
// usable after the vector is gone.
std::vector<const Option*> optionsOf(const Command& row) {
    std::vector<const Option*> out;
    for (const Option& o : row.options) out.push_back(&o);
    out.push_back(&kHelp);
    return out;
}

std::vector<std::string_view> spellingsOf(const Option& option) {
    return blankSeparated(option.words);
}

// Compares letter case exactly, unlike command names: `--JSON` does not spell `--json`. The caller
// cuts off any "=value" first.
const Option* optionNamed(const Command& row, std::string_view word) {
    for (const Option* o : optionsOf(row))
        for (std::string_view w : spellingsOf(*o))
            if (w == word) return o;
    return nullptr;
}

bool takesJson(const Command& row) { return optionNamed(row, kJsonWord) != nullptr; }

std::vector<std::string_view> wordsOf(const Command& row) { return blankSeparated(row.words); }

// Only the typed word is lowered, so a row whose words held a capital letter could not be matched.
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
    // args[0] is the program, so fewer than two entries hold no command word.
    if (args.size() < 2) return {};
    const Command* row = rowNamed(table, args[1]);
    if (!row) return {};
    // Set by withoutJson. When a second word is found, the answer is worked out again for that
    // row, since its own options decide.
    bool json = false;
    // `--json` before a second word ("tag --json ls") does not hide it.
    const Args rest = takesJson(*row) ? withoutJson(args, 2, json, row->dashes) : after(args, 2);
    // The help of a command with second words is asked as of any other.
    const bool help = rest.size() == 1 && isHelpWord(rest[0]);
    // The row itself is the answer when it has no second words, when none was typed, or when only
    // help was asked for. Without the help test, `tag --help` would look for a second word
    // `--help` and find no command.
    if (row->subs.empty() || rest.empty() || help) return {row, 1, json, rest};
    const Command* sub = rowNamed(row->subs, rest[0]);
    if (!sub) return {};
    // `tag ls` takes `--json` but `tag add` does not. In `tag add --json x` the words are
    // therefore passed on as typed, and `tag --json add x` names no command, because the word
    // before `add` belongs to neither. The comparison with args[2] detects that case.
    if (!takesJson(*sub)) return args[2] == rest[0] ? Found{sub, 2, false, after(args, 3)} : Found{};
    json = false;
    // Scans again from the original line under the second row's rule. For `tag --json ls work`
    // this gives `ls work` with json set, and dropping the first word leaves `work`. There is a
    // first word to drop, as only `--json` can stand before the one that named the row.
    Args subRest = withoutJson(args, 2, json, sub->dashes);
    subRest.erase(subRest.begin());
    return {sub, 2, json, std::move(subRest)};
}

// The list ends at the first Arg::none, which is also what the unset entries hold; a row that
// fills the whole array ends at its size.
size_t argumentCount(const Command& row) {
    size_t n = 0;
    while (n < row.args.size() && row.args[n] != Arg::none) n++;
    return n;
}

// The one reading of a command's options: the words are taken in order
// until "--"; an option's value is the next word (or what follows "=" in
// a long spelling), never "--" itself.
Parsed parseWords(const Command& row, Args rest) {
    Parsed p;
    // Returns before any option is looked at, so even `--help` and "--" are plain words for `help`
    // and `__complete`.
    if (row.dashes == Dashes::raw) {
        p.words = positional(row, std::move(rest), {});
        return p;
    }
    const bool kept = row.dashes == Dashes::kept;
    // `open -h` is help, but in `open a -h` the `-h` stays a positional word: this test wants it
    // alone, and the loop below drops the help option for such rows.
    if (kept && rest.size() == 1 && isHelpWord(rest[0])) {
        p.help = true;
        return p;
    }
    Args words;
    std::vector<Words::Given> given;
    // A missing value does not stop the parse; it is handed to the handler inside Words, beside
    // the options that were read.
    std::optional<std::string> missing;
    // The index in `words` at which the kept "--" stands. It is left unset for `declared` rows,
    // where the "--" is dropped.
    std::optional<size_t> dashes;
    for (size_t i = 0; i < rest.size(); i++) {
        const std::string& word = rest[i];
        // For `each work -- git status`, `dashes` becomes 1 and the words end as `work -- git
        // status`. A `declared` row skips the "--" itself, hence the offset of 1, and what follows
        // is positional even if it begins with "-". Either way the scan ends here.
        if (word == "--") {
            if (row.dashes != Dashes::declared) dashes = words.size();
            words.insert(words.end(), rest.begin() + ptrdiff_t(i) + (dashes ? 0 : 1), rest.end());
            break;
        }
        // Only long spellings can carry "=": `--as=x` looks up `--as`, while `-p=x` is looked up
        // whole and spells no option.
        const size_t equals = word.starts_with("--") ? word.find('=') : std::string::npos;
        const Option* option =
            looksLikeOption(word) ? optionNamed(row, std::string_view(word).substr(0, equals)) : nullptr;
        // Commands whose words are kept take help only as their one word.
        if (option == &kHelp && kept) option = nullptr;
        // An option without a value does not accept one, so `--yes=1` is treated like an unknown
        // word rather than as `--yes`.
        if (option && option->arg == Arg::none && equals != std::string::npos) option = nullptr;
        if (!option) {
            // Rows with kept dashes let an unknown option through as a word, as in `create url
            // --depth`; the others stop at the first one. A lone "-" passes in both, which lets
            // `import -` reach its handler.
            if (looksLikeOption(word) && !kept) {
                p.refused = word;
                return p;
            }
            words.push_back(word);
            continue;
        }
        // The scan goes on after a help word, so an unknown option later in the line is still
        // refused.
        if (option == &kHelp) {
            p.help = true;
            continue;
        }
        // Reduces the spellings to the first one, so the check for repeats catches an option given
        // once short and once long.
        const std::string name(spellingsOf(*option)[0]);
        const bool again = std::any_of(given.begin(), given.end(),
                                       [&](const Words::Given& g) { return g.name == name; });
        if (again && !option->repeated) {
            // Reports the option without its value: a second `--as=x` is refused as `--as`.
            p.refused = word.substr(0, equals);
            p.twice = true;
            return p;
        }
        if (option->arg == Arg::none) {
            given.push_back({name, "", std::string(option->words)});
            continue;
        }
        std::string value;
        // `--as=` counts as given, with an empty value. The separate form takes the next word even
        // if it begins with "-", so `--as --yes` makes `--yes` the name; only "--" is not taken.
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < rest.size() && rest[i + 1] != "--") {
            value = rest[++i];
        } else {
            // This happens only at the end of the line or right before "--", so no further option
            // is read after it.
            if (!missing) missing = word;
            continue;
        }
        given.push_back({name, std::move(value), std::string(option->words)});
    }
    // Help leaves `words` empty without testing their number, so `rm --help` works though `rm`
    // needs a name.
    if (p.help) return p;
    // The number of words is judged only now, after the options are out. When it is wrong there is
    // no Words object, and a missing value or the place of "--" has nothing to be attached to.
    p.words = positional(row, std::move(words), std::move(given));
    if (p.words && missing) p.words->setMissingValue(*missing);
    if (p.words && dashes) p.words->setDashes(*dashes);
    return p;
}

// A refused word, a request for help and a wrong number of words all come out as none here; a
// caller that must tell them apart uses parseWords. An option with a missing value still gives
// words.
std::optional<Words> wordsFor(const Command& row, Args rest) {
    Parsed p = parseWords(row, std::move(rest));
    if (p.refused || p.help) return std::nullopt;
    return std::move(p.words);
}

// Rows with second words are followed at once by those rows, so the blank line that closes the
// `tag` group comes from `tag rm`. `__complete` has no help text and adds nothing.
std::string helpText(std::span<const Command> table) {
    std::string help(text::welcome);
    auto add = [&](const Command& row) {
        help += row.help;
        if (row.groupEnd) help += "\n";
    };
    for (const Command& row : table) {
        add(row);
        for (const Command& sub : row.subs) add(sub);
    }
    return help;
}

std::string usageOf(std::string_view line) {
    // Cuts in steps: `> zv rm    name [--yes]    :...` loses the prefix, then later lines, then
    // everything from " :" on. The blank before the colon is part of the search, so a colon inside
    // a word does not end the usage.
    if (line.starts_with("> ")) line.remove_prefix(2);
    line = line.substr(0, line.find('\n'));
    line = line.substr(0, line.find(" :"));
    // Leading blanks are dropped and runs become one, which leaves `zv rm name [--yes]`. Going
    // byte by byte is sound for UTF-8, where a blank byte is never part of a longer character.
    std::string out;
    for (char c : line)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string usageLine(const Command& row) {
    // A row's own usage is used whole, as it stands; only the line derived from the help goes
    // through text::usage.
    return row.usage.empty() ? text::usage(usageOf(row.help)) : std::string(row.usage);
}

std::string commandHelp(const Command& row) {
    std::string out(row.help);
    for (const Command& sub : row.subs) out += sub.help;
    std::vector<std::pair<std::string, std::string_view>> lines;
    // The first pass over the options finds the widest left column, since the padding of the first
    // line already depends on it. It is measured with displayWidth, not size(): 项目 is six bytes in
    // UTF-8 but fills four terminal columns.
    size_t width = 0;
    for (const Option* o : optionsOf(row)) {
        std::string words;
        for (std::string_view w : spellingsOf(*o)) words.append(words.empty() ? "" : ", ").append(w);
        if (o->arg != Arg::none) words.append(" <").append(o->value).append(">");
        width = std::max(width, util::displayWidth(words));
        lines.emplace_back(std::move(words), o->help);
    }
    out += text::helpOptions;
    out += "\n";
    for (const auto& [words, help] : lines) {
        out += "  " + words;
        // `width` is the maximum over these same words, so the subtraction cannot wrap below zero;
        // the widest entry is followed by exactly two blanks.
        out.append(width - util::displayWidth(words) + 2, ' ');
        out.append(help).push_back('\n');
    }
    // The heading is left out for a row with no settings, while the options part is printed for
    // any row, since `-h, --help` is there at least.
    if (!row.settings.empty()) {
        std::string names;
        for (cfg::Key k : row.settings) names.append(names.empty() ? "" : ", ").append(cfg::keyName(k));
        out += std::string(text::helpSettings) + names + "\n";
    }
    return out;
}

}  // namespace zv::app
