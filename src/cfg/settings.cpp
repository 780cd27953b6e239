#include "cfg/settings.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "util/words.h"

namespace zv::cfg {
namespace {

// Each key's spelling, here once. A key left out of the switch does not
// compile, whatever the build's warnings; a key with a name and no row in
// the table below does not either.
#pragma GCC diagnostic error "-Wswitch"
constexpr std::string_view nameOf(Key k) {
    switch (k) {
    case Key::spacelocation: return "spacelocation";
    case Key::jobs: return "jobs";
    case Key::fetchjobs: return "fetchjobs";
    case Key::timeout: return "timeout";
    case Key::stalltime: return "stalltime";
    case Key::eachcompact: return "eachcompact";
    case Key::editor: return "editor";
    }
    return {};
}

// The defaults suit a laptop.
constexpr Setting kTable[] = {
    {.key = Key::spacelocation,
     .kind = Kind::folder,
     .field = [](Config& c) { return &c.SpaceLocation; },
     .always = true,
     .help = "space 的位置，存为以分隔符结尾的绝对路径"},
    {.key = Key::jobs,
     .kind = Kind::number,
     .field = [](Config& c) { return &c.many.jobs; },
     .fallback = "8",
     .perProcessor = true,
     .batch = &BatchSettings::jobs,
     .help = "status、each 和 export 同时运行的子进程个数"},
    {.key = Key::fetchjobs,
     .kind = Kind::number,
     .field = [](Config& c) { return &c.many.fetchjobs; },
     // Each child mostly waits on its remote: as many as there are
     // processors, far past what a laptop has only on a big machine.
     .fallback = "32",
     .perProcessor = true,
     .batch = &BatchSettings::fetchJobs,
     .help = "fetch、pull、push 和 import 同时连接远端的 git 个数，也是 rm 同时询问的远端个数"},
    {.key = Key::timeout,
     .kind = Kind::number,
     .field = [](Config& c) { return &c.many.timeout; },
     .fallback = "300",
     .batch = &BatchSettings::timeoutSeconds,
     .help = "fetch、pull、push 中一个 git 最多运行的秒数，adopt 和 rm 的每个本地 git 询问也以此为限"},
    {.key = Key::stalltime,
     .kind = Kind::number,
     .field = [](Config& c) { return &c.many.stalltime; },
     .fallback = "30",
     .batch = &BatchSettings::stallSeconds,
     .help = "传输低于最低速度或毫无输出最多持续的秒数"},
    {.key = Key::eachcompact,
     .kind = Kind::yesNo,
     .field = [](Config& c) { return &c.eachcompact; },
     .fallback = "no",
     .help = "为 yes 时 each 默认 --compact：正常结束且至多输出一行的项目只占一行"},
    {.key = Key::editor,
     .kind = Kind::program,
     .field = [](Config& c) { return &c.editor; },
     .fallback = "idea",
     .help = "open 在项目没有记住编辑器时用的程序"},
};

constexpr std::string_view kYesNo[] = {"yes", "no"};

constexpr bool among(std::span<const std::string_view> words, std::string_view v) {
    return std::find(words.begin(), words.end(), v) != words.end();
}

// A default keeps the rule of its kind, so that a wrong one in the table
// does not compile either: a number has one, a word or yes/no one of its
// words, a folder none.
constexpr bool defaultKeepsItsRule(const Setting& row) {
    switch (row.kind) {
    case Kind::number: {
        const auto n = wholeNumber(row.fallback);
        // in its plain form, as `zv config` would keep it
        return n && *n >= 1 && *n <= kMaxSetting && row.fallback[0] != '0';
    }
    case Kind::word: return among(row.words, row.fallback);
    case Kind::yesNo: return among(kYesNo, row.fallback);
    case Kind::program: return row.fallback.find('\n') == std::string_view::npos;
    case Kind::folder: return row.fallback.empty();
    }
    return false;
}

// Every key has one row, in the order of `Key`, with its field, its help
// and a default that keeps its rule; a number has its place in
// BatchSettings, and only a number has one.
constexpr bool everyKeyHasItsRow() {
    size_t keys = 0;
    for (unsigned v = 0; v <= 0xff; v++) keys += !nameOf(Key(v)).empty();
    if (keys != std::size(kTable)) return false;
    for (size_t i = 0; i < std::size(kTable); i++) {
        const Setting& row = kTable[i];
        if (size_t(row.key) != i || !row.field || row.help.empty()) return false;
        // A number is read through BatchSettings, the one way commands read
        // one: a row without its place there would be saved and never used.
        if (!defaultKeepsItsRule(row) || ((row.batch != nullptr) != (row.kind == Kind::number)))
            return false;
        if (row.perProcessor && row.kind != Kind::number) return false;
    }
    return true;
}
static_assert(everyKeyHasItsRow(), "every key of Key needs its one row in kTable, in order");

// A number's default; the table's check has it one.
int64_t defaultNumber(const Setting& row, size_t processors) {
    const int64_t n = wholeNumber(row.fallback).value_or(1);
    return row.perProcessor ? std::clamp<int64_t>(int64_t(processors), 1, n) : n;
}

std::string lowered(std::string_view v) { return util::lower(std::string(v)); }

// A value that breaks its rule, as the commands say it.
Error badValue(std::string_view key, std::string_view typed, std::string_view what) {
    return Error{"设置 " + std::string(key) + " 的值 \"" + std::string(typed) + "\" " +
                 std::string(what)};
}

Error notOfItsKind(const Setting& row, std::string_view typed, std::string_view what) {
    return badValue(keyName(row.key), typed, what);
}

std::string wordList(std::span<const std::string_view> words) {
    std::string out;
    for (std::string_view w : words) out += (out.empty() ? "" : "、") + std::string(w);
    return out;
}

}  // namespace

Result<int64_t> positiveSetting(std::string_view key, const std::string& value, int64_t fallback) {
    if (value.empty()) return fallback;
    const auto n = wholeNumber(value);
    if (!n || *n < 1 || *n > kMaxSetting)
        return badValue(key, value, "不是正整数");
    return *n;
}

std::string_view keyName(Key k) { return nameOf(k); }

std::span<const Setting> settingsTable() { return kTable; }

const Setting& settingOf(Key k) { return kTable[size_t(k)]; }

const Setting* settingNamed(std::string_view name) {
    for (const Setting& row : kTable)
        if (keyName(row.key) == name) return &row;
    return nullptr;
}

std::string& valueIn(Config& c, const Setting& row) { return *row.field(c); }

// The field is found the same way whether it is read or written.
const std::string& valueIn(const Config& c, const Setting& row) {
    return *row.field(const_cast<Config&>(c));
}

std::span<const std::string_view> choicesOf(const Setting& row) {
    switch (row.kind) {
    case Kind::word: return row.words;
    case Kind::yesNo: return kYesNo;
    case Kind::number:
    case Kind::program:
    case Kind::folder: return {};
    }
    return {};
}

std::string defaultValue(const Setting& row, size_t processors) {
    if (row.kind != Kind::number) return std::string(row.fallback);
    return std::to_string(defaultNumber(row, processors));
}

std::string defaultText(const Setting& row) {
    if (row.perProcessor) return "默认为处理器个数，至多 " + std::string(row.fallback);
    return row.fallback.empty() ? std::string() : "默认 " + std::string(row.fallback);
}

std::string kindText(const Setting& row) {
    switch (row.kind) {
    case Kind::number: return "正整数";
    case Kind::word: return wordList(row.words) + " 之一";
    case Kind::program: return "程序名或编辑器名";
    case Kind::yesNo: return "yes 或 no";
    case Kind::folder: return "文件夹";
    }
    return {};
}

Result<std::string> checkedValue(const Setting& row, std::string_view typed) {
    if (typed.empty()) return std::string();
    switch (row.kind) {
    case Kind::number: {
        auto n = positiveSetting(keyName(row.key), std::string(typed), 0);
        if (!n) return n.error();
        return std::to_string(*n);
    }
    case Kind::word:
        if (!among(row.words, lowered(typed)))
            return notOfItsKind(row, typed, "不是 " + wordList(row.words) + " 之一");
        return lowered(typed);
    case Kind::yesNo:
        if (!among(kYesNo, lowered(typed))) return notOfItsKind(row, typed, "不是 yes 或 no");
        return lowered(typed);
    case Kind::program:
        // The name is a command line's first word: a control character
        // there names no program.
        if (std::any_of(typed.begin(), typed.end(), [](char c) { return c >= 0 && c < ' '; }))
            return notOfItsKind(row, typed, "不是程序名");
        return std::string(typed);
    case Kind::folder: return std::string(typed);
    }
    return std::string(typed);
}

Result<BatchSettings> readBatchSettings(const Config& c, size_t processors,
                                        std::initializer_list<Key> reads) {
    BatchSettings out;
    for (const Setting& row : kTable)
        if (row.batch) out.*row.batch = defaultNumber(row, processors);
    // Every wrong one is said, one line each, so that one run shows all
    // there is to mend.
    std::string wrong;
    for (const Key k : reads) {
        const Setting& row = settingOf(k);
        if (!row.batch) continue;  // no number of theirs
        auto n = positiveSetting(keyName(row.key), valueIn(c, row), out.*row.batch);
        if (!n) {
            wrong += (wrong.empty() ? "" : "\n") + n.error().text;
            continue;
        }
        out.*row.batch = *n;
    }
    if (!wrong.empty()) return Error{wrong};
    return out;
}

Result<std::string> readSetting(const Config& c, Key k) {
    const Setting& row = settingOf(k);
    auto value = checkedValue(row, valueIn(c, row));
    if (!value) return value.error();
    if (value->empty()) return std::string(row.fallback);
    return value;
}

}  // namespace zv::cfg
