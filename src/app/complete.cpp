#include "app/complete.h"

#include <algorithm>
#include <string_view>

#include "app/command_table.h"
#include "cfg/settings.h"
#include "space/names.h"
#include "space/space.h"
#include "core/system.h"
#include "jb/jb.h"
#include "util/words.h"

namespace zv::app {
namespace {

constexpr std::string_view kShells[] = {"bash", "zsh", "fish", "powershell"};

// Needs at least one capital and no small letter: "OP" counts, while "Op", "--" and the empty
// string do not. Only ASCII letters are looked at.
bool upperCase(std::string_view s) {
    bool letters = false;
    for (char c : s) {
        if (c >= 'a' && c <= 'z') return false;
        letters |= c >= 'A' && c <= 'Z';
    }
    return letters;
}

// Words that begin with what was typed, in any letter case, completed in
// the case typed: all upper case when the typed letters are.
template <class Words>
void offerWords(const Words& words, const std::string& typed, std::vector<std::string>& out) {
    // "OP" is looked up as "op", finds "open" and is offered as "OPEN"; "Op" becomes "Open". The
    // typed part is put back as it was, so a candidate begins with exactly what the user wrote. An
    // empty word matches the whole list.
    const std::string lower = util::lower(typed);
    const bool upper = upperCase(typed);
    for (std::string_view w : words) {
        if (!w.starts_with(lower)) continue;
        std::string rest(w.substr(typed.size()));
        if (upper)
            for (char& c : rest) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        out.push_back(typed + rest);
    }
}

std::vector<std::string_view> commandWords(std::span<const Command> table) {
    std::vector<std::string_view> out;
    for (const Command& row : table) {
        if (row.help.empty()) continue;  // the shells' own words are not offered
        for (auto w : wordsOf(row)) out.push_back(w);
    }
    return out;
}

// Gives the kind of the argument at position i, counted after the command words. For `tag rm`,
// position 0 is a project, and 1 and everything beyond it a projectTag. The `given > 0` test
// matters for a repeated row that names no arguments, where `given - 1` would wrap around.
Arg argAt(const Command& row, size_t i) {
    size_t given = 0;
    while (given < row.args.size() && row.args[given] != Arg::none) given++;
    if (i < given) return row.args[i];
    if (row.extra == Extra::repeated && given > 0) return row.args[given - 1];
    return Arg::none;
}

// A candidate is one line: a name holding a line break cannot be one.
bool fitsALine(std::string_view name) {
    return name.find('\n') == std::string_view::npos && name.find('\r') == std::string_view::npos;
}


// What the words before the one being typed make of the line: the row
// they name (a second word's, once typed), its positional words, and the
// option whose value is being typed.
struct Line {
    const Command* row = nullptr;
    Args before;
    const Option* value = nullptr;  // the option the typed word is the value of
    bool afterDashes = false;       // past a "--" that ends the options
    bool programWords = false;      // past a "--" after which a program's words come
    bool subPending = false;        // a second word is still to come
};

Line readLine(const Args& words, const Command& first) {
    Line line;
    line.row = &first;
    line.subPending = !first.subs.empty();
    for (size_t i = 1; i + 1 < words.size(); i++) {
        const std::string& w = words[i];
        if (line.afterDashes) {
            line.before.push_back(w);
            continue;
        }
        // An option's value is never "--", as the dispatcher reads it.
        if (line.value && w != "--") {
            line.value = nullptr;
            continue;
        }
        line.value = nullptr;
        if (w == "--" && line.row->dashes != Dashes::raw) {
            if (line.row->dashes != Dashes::declared) {
                line.programWords = true;
                return line;
            }
            line.afterDashes = true;
            continue;
        }
        const size_t equals = w.starts_with("--") ? w.find('=') : std::string::npos;
        const Option* option = line.row->dashes == Dashes::raw || w.size() < 2 || w[0] != '-'
                                   ? nullptr
                                   : optionNamed(*line.row, std::string_view(w).substr(0, equals));
        // A first command takes help only as its one word: a word follows
        // this one, so it is a name, as the dispatcher takes it.
        if (option == &helpOption() && line.row->dashes == Dashes::kept) option = nullptr;
        if (option) {
            if (option->arg != Arg::none && equals == std::string::npos) line.value = option;
            continue;
        }
        if (line.subPending) {
            const Command* sub = rowNamed(line.row->subs, w);
            if (!sub) {
                line.row = nullptr;
                return line;
            }
            line.row = sub;
            line.subPending = false;
            continue;
        }
        line.before.push_back(w);
    }
    return line;
}

// The options of the row that begin with what was typed, as spelt: help
// only where it may stand, the one word of a command whose words are kept.
void offerOptions(const Line& line, const std::string& typed, std::vector<std::string>& out) {
    const bool kept = line.row->dashes == Dashes::kept;
    for (const Option* option : optionsOf(*line.row)) {
        if (option == &helpOption() && kept && !line.before.empty()) continue;
        for (std::string_view w : spellingsOf(*option))
            if (w.starts_with(typed)) out.emplace_back(w);
    }
}

}  // namespace

std::vector<std::string> completions(const Args& words, CompletionSource& source,
                                     std::span<const Command> table) {
    std::vector<std::string> out;
    const std::string typed = words.empty() ? std::string() : words.back();
    if (words.size() <= 1) {
        // Options ("--help") only once a "-" is typed.
        auto offered = commandWords(table);
        if (!typed.starts_with("-"))
            std::erase_if(offered, [](std::string_view w) { return w.starts_with("-"); });
        offerWords(offered, typed, out);
        return out;
    }
    const Command* first = rowNamed(table, words[0]);
    if (!first) return out;
    const Line line = readLine(words, *first);
    // After "--" come a program's own words (each, create): nothing to offer.
    if (!line.row || line.programWords) return out;
    const Command* row = line.row;
    const Args& before = line.before;
    // Where a word that begins with "-" is an option (zv's own commands,
    // before "--"), a name that begins with one is not offered: the line
    // would be refused. It is offered after "--".
    const bool dashIsOption = !line.value && !line.afterDashes &&
                              (row->dashes == Dashes::declared || row->dashes == Dashes::declaredPassing);
    if (!line.value && !line.afterDashes && typed.starts_with("-") && row->dashes != Dashes::raw) {
        offerOptions(line, typed, out);
        // zv's own commands take no positional word that begins with "-"
        // before "--".
        if (row->dashes != Dashes::kept) return out;
    }
    if (line.subPending && !line.value) {
        std::vector<std::string_view> subWords;
        for (const Command& sub : row->subs)
            for (auto w : wordsOf(sub)) subWords.push_back(w);
        offerWords(subWords, typed, out);
        return out;
    }
    const Arg kind = line.value ? line.value->arg : argAt(*row, before.size());
    std::vector<std::string> names;
    switch (kind) {
    case Arg::none:
    case Arg::text:
        return out;
    case Arg::command:
        offerWords(commandWords(table), typed, out);
        return out;
    case Arg::editor:
        offerWords(jb::editorWords(), typed, out);
        return out;
    case Arg::setting: {
        std::vector<std::string_view> keys;
        for (const cfg::Setting& setting : cfg::settingsTable())
            keys.push_back(cfg::keyName(setting.key));
        offerWords(keys, typed, out);
        return out;
    }
    case Arg::shell:
        offerWords(kShells, typed, out);
        return out;
    case Arg::folder:
        // After a setting, what its kind takes.
        if (!before.empty() && argAt(*row, before.size() - 1) == Arg::setting) {
            const cfg::Setting* setting = cfg::settingNamed(util::lower(before.back()));
            if (!setting) return out;
            if (setting->kind == cfg::Kind::program) offerWords(jb::editorWords(), typed, out);
            offerWords(cfg::choicesOf(*setting), typed, out);
            if (setting->kind != cfg::Kind::folder) return out;
        }
        for (std::string& f : source.folders(typed))
            if (!dashIsOption || !f.starts_with("-")) out.push_back(std::move(f));
        return out;
    case Arg::project:
        names = source.projects();
        break;
    case Arg::tag:
        names = source.tags();
        break;
    case Arg::projectTag:
        if (before.empty()) return out;
        names = source.tagsOf(normalizedName(before[0]));
        break;
    }
    for (std::string& name : names) {
        if (!name.starts_with(typed) || !fitsALine(name)) continue;
        if (dashIsOption && name.starts_with("-")) continue;
        bool already = false;
        for (size_t i = 0; i < before.size() && !already && !line.value; i++)
            already = argAt(*row, i) == kind && before[i] == name;
        if (!already) out.push_back(std::move(name));
    }
    return out;
}

std::vector<std::string> completions(const Args& words, CompletionSource& source) {
    return completions(words, source, commandTable());
}

namespace {

// The space as it is on disk; nothing of it when no space is configured.
class SpaceSource : public CompletionSource {
public:
    // Keeps a reference to the state, so it must not outlive it.
    explicit SpaceSource(const State& s) : s_(s) {}

    std::vector<std::string> projects() override {
        if (!s_.inited) return {};
        return spaceOf(s_).projects();
    }
    std::vector<std::string> tags() override {
        if (!s_.inited) return {};
        return spaceOf(s_).tags();
    }
    std::vector<std::string> tagsOf(const std::string& project) override {
        std::vector<std::string> out;
        if (!s_.inited || !isProjectName(project)) return out;
        for (auto& tag : spaceOf(s_).tagsOf(project))
            if (tag && !isHomeName(*tag)) out.push_back(std::move(*tag));
        return out;
    }
    std::vector<std::string> folders(const std::string& typed) override {
        const size_t cut = platform::lastSeparatorAt(typed);
        const std::string shown = cut == std::string::npos ? "" : typed.substr(0, cut + 1);
        const std::string base = typed.substr(shown.size());
        std::string dir = shown.empty() ? "." + std::string(kSep) : shown;
        if (dir.size() >= 2 && dir[0] == '~' && (dir[1] == '/' || dir[1] == kSep[0])) {
            auto home = s_.system->homeFolder();
            if (home) dir = *home + dir.substr(1);
        }
        std::vector<std::string> out;
        System& system = *s_.system;
        for (const auto e : system.readDir(dir)) {
            if (!e.name.starts_with(base) || !fitsALine(e.name)) continue;
            if (e.name.starts_with(".") && !base.starts_with(".")) continue;
            if (e.kind == EntryKind::file) continue;
            if (e.kind == EntryKind::link && !system.statDir(dir + std::string(e.name))) continue;
            out.push_back(shown + std::string(e.name) + std::string(kSep));
        }
        return out;
    }

private:
    const State& s_;
};

}  // namespace

// Gathers the lines and writes them in one call. Finding no candidates is no failure: the text is
// then empty and the outcome still `done`.
Outcome completeCommand(State& s, const Words& words) {
    SpaceSource source(s);
    std::string lines;
    for (const std::string& c : completions(Args(words.begin(), words.end()), source))
        lines.append(c).push_back('\n');
    out::text(lines);
    return Outcome::done;
}

}  // namespace zv::app
