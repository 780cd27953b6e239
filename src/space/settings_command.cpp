#include <algorithm>
#include <vector>

#include "cfg/settings.h"
#include "core/handlers.h"
#include "core/system.h"
#include "core/texts.h"
#include "util/words.h"

namespace zv::app {
namespace {

// One setting's line: its key and its value, then the mark that the
// default holds, or the default beside a value that the file has.
struct Shown {
    std::string_view key;
    std::string value;
    std::string mark;
};

Shown shownOf(const State& s, const cfg::Setting& row) {
    const std::string& value = cfg::valueIn(s.config, row);
    const std::string fallback = cfg::defaultValue(row, s.system->processorCount());
    if (value.empty() && fallback.empty()) return {cfg::keyName(row.key), std::string(text::settingUnset), {}};
    if (value.empty()) return {cfg::keyName(row.key), fallback, std::string(text::settingIsDefault)};
    return {cfg::keyName(row.key), value, fallback.empty() ? std::string() : text::settingDefault(fallback)};
}

// The keys in a column, and the marks in one after the values that have
// one (a long folder would push them far out).
std::string lines(const std::vector<Shown>& shown) {
    size_t keys = 0, values = 0;
    for (const Shown& line : shown) {
        keys = std::max(keys, line.key.size());
        if (!line.mark.empty()) values = std::max(values, line.value.size());
    }
    std::string out;
    for (const Shown& line : shown) {
        out += std::string(line.key) + std::string(keys - line.key.size() + 2, ' ') + line.value;
        if (!line.mark.empty()) out += std::string(values - line.value.size() + 2, ' ') + line.mark;
        out += '\n';
    }
    return out;
}

std::string allKeys() {
    std::string out;
    for (const cfg::Setting& row : cfg::settingsTable())
        out += (out.empty() ? "" : " ") + std::string(cfg::keyName(row.key));
    return out;
}

}  // namespace

// zv settings [key]: the settings as the commands find them. A value that
// the commands reading it would stop on is said below the lines, and the
// run fails, as theirs would.
Outcome settingsCommand(State& s, const Words& words) {
    std::vector<const cfg::Setting*> shown;
    if (words.empty()) {
        for (const cfg::Setting& row : cfg::settingsTable()) shown.push_back(&row);
    } else if (const cfg::Setting* row = cfg::settingNamed(util::lower(words[0]))) {
        shown.push_back(row);
    } else {
        out::line(text::noSuchSetting(words[0], allKeys()));
        return Outcome::failed;
    }
    std::vector<Shown> shownLines;
    std::vector<std::string> wrong;
    for (const cfg::Setting* row : shown) {
        shownLines.push_back(shownOf(s, *row));
        if (auto checked = cfg::checkedValue(*row, cfg::valueIn(s.config, *row)); !checked)
            wrong.push_back(checked.error().text);
    }
    out::text(lines(shownLines));
    for (const std::string& line : wrong) out::line(line);
    return wrong.empty() ? Outcome::done : Outcome::failed;
}

}  // namespace zv::app
