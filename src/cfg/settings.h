// The settings of the user configuration file, in one table: each setting's
// key, the field of `Config` it lives in, its kind, its default, the rule
// for its value and its help line. The file's reader and writer, `zv
// config`, `zv settings`, the completion, the man page and the commands
// that work in many projects at once all read the table, so that a setting
// is one row here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cfg/config.h"
#include "util/result.h"

namespace zv::cfg {

// The settings, in the order the file and the listings have them. A key
// added here without its name or its row does not compile (settings.cpp).
enum class Key : uint8_t { spacelocation, jobs, fetchjobs, timeout, stalltime, eachcompact, editor };

// The key as the file and `zv config` spell it.
std::string_view keyName(Key k);

// The rule of the table's numbers: `fallback` when the file has none, else
// its value as a positive whole number; anything else is an error naming
// the key.
Result<int64_t> positiveSetting(std::string_view key, const std::string& value, int64_t fallback);

// What a setting's value is, and so the rule it must keep.
enum class Kind : uint8_t {
    number,   // a positive whole number
    word,     // one of the row's words
    program,  // a program's name or path, or an editor word
    yesNo,    // yes or no
    // A folder, stored absolute with a final separator: the space's, which
    // `zv config` makes, with its _home, when it is missing.
    folder,
};

struct BatchSettings {
    int64_t jobs = 0;            // children at once for status and each
    int64_t fetchJobs = 0;       // children at once that ask a remote
    int64_t timeoutSeconds = 0;  // what one git child that asks a remote may take
    int64_t stallSeconds = 0;    // how long a transfer may stall
    uint64_t timeoutMs() const { return uint64_t(timeoutSeconds) * 1000; }
};

struct Setting {
    Key key{};
    Kind kind = Kind::number;
    // Where the record keeps it, as the file spells it; empty when the file
    // has none, so that the default holds.
    std::string* (*field)(Config&) = nullptr;
    // The default, as the file would spell it; none for the space.
    std::string_view fallback{};
    // The default is one per processor, at most `fallback`.
    bool perProcessor = false;
    // Written even when empty: the file has always had it.
    bool always = false;
    // The words a `word` setting takes.
    std::span<const std::string_view> words{};
    // Where the commands that work in many projects at once have it, for a
    // number they read.
    int64_t BatchSettings::*batch = nullptr;
    // What it sets, in a line of the man page.
    std::string_view help{};
};

// Every setting, in the order of `Key`.
std::span<const Setting> settingsTable();
const Setting& settingOf(Key k);
// The setting the file or `zv config` calls `name` (exactly so); none for
// any other word.
const Setting* settingNamed(std::string_view name);

// The setting's value in the record, as the file has it (empty: none).
const std::string& valueIn(const Config& c, const Setting& row);
std::string& valueIn(Config& c, const Setting& row);

// The words the setting takes, when it takes only some (a word of its list,
// yes or no); none otherwise.
std::span<const std::string_view> choicesOf(const Setting& row);

// The default on a machine with `processors` processors, as the file would
// spell it; empty for a setting that has none.
std::string defaultValue(const Setting& row, size_t processors);
// The default in words, for the man page ("默认 300"); empty
// for a setting that has none.
std::string defaultText(const Setting& row);
// What the value must be, in words ("正整数").
std::string kindText(const Setting& row);

// The value kept in the file for what was typed: checked by the rule of
// the row's kind (an error naming the key) and in its plain form (a number
// without leading zeros, a word in lower case). Empty stays empty: the
// setting is taken out, so that its default holds again. A folder is kept
// as given: the command that sets it makes it absolute.
Result<std::string> checkedValue(const Setting& row, std::string_view typed);

// The largest number a setting takes: far beyond any use, and a deadline
// in milliseconds still fits.
inline constexpr int64_t kMaxSetting = 1'000'000'000;

// The value as a whole number when it is one (digits only), else none.
constexpr std::optional<int64_t> wholeNumber(std::string_view v) {
    if (v.empty() || v.size() > 10) return std::nullopt;
    int64_t n = 0;
    for (char ch : v) {
        if (ch < '0' || ch > '9') return std::nullopt;
        n = n * 10 + (ch - '0');
    }
    return n;
}

// The settings `reads` names, as the file has them or their defaults; a
// value that is no positive whole number is an error naming its key (one
// line for each such setting, in the order of `reads`), so that every
// command stops on a wrong setting it reads. The others keep
// their defaults, so that a wrong one stops only the commands that read it.
Result<BatchSettings> readBatchSettings(const Config& c, size_t processors,
                                        std::initializer_list<Key> reads);

// A setting that is no number, as the command that reads it takes it: the
// file's value in its plain form, or the default when the file has none;
// a value that breaks the rule of its kind is an error naming its key, so
// that the command stops on it as on a wrong number.
Result<std::string> readSetting(const Config& c, Key k);

}  // namespace zv::cfg
