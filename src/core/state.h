// What every command works with: the run's state, the outcome of a
// command, and the line a message goes out on.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/system.h"
#include "cfg/config.h"
#include "cfg/project_config.h"
#include "jb/jb.h"
#include "shortcut/shortcut.h"

namespace zv::app {

using Args = std::vector<std::string>;

// The words a command's handler is given: those after the words that name
// the command, as its row of the command table lets them through. The
// positional words come by position (the fewest it needs are there; words
// it ignores are gone); the options its row declares are taken out and
// asked for by any of their spellings ("-p" or "--project").
class Words {
public:
    // One option given: its name (the first spelling of its row's entry),
    // its value (empty for one that takes none) and all its spellings,
    // blank-separated, so that a handler may ask for it by any of them.
    struct Given {
        std::string name, value;
        std::string spellings{};
        bool is(std::string_view asked) const {
            if (name == asked) return true;
            for (std::string_view rest = spellings; !rest.empty();) {
                const size_t blank = rest.find(' ');
                if (rest.substr(0, blank) == asked) return true;
                if (blank == std::string_view::npos) break;
                rest.remove_prefix(blank + 1);
            }
            return false;
        }
    };

    Words() = default;
    explicit Words(std::vector<std::string> words, std::vector<Given> options = {})
        : words_(std::move(words)), options_(std::move(options)) {}

    size_t size() const { return words_.size(); }
    bool empty() const { return words_.empty(); }
    const std::string& operator[](size_t i) const {
        assert(i < words_.size());
        return words_[i];
    }
    // The words from position i on; none past the end.
    std::span<const std::string> from(size_t i) const {
        return std::span<const std::string>(words_).subspan(std::min(i, words_.size()));
    }
    auto begin() const { return words_.begin(); }
    auto end() const { return words_.end(); }

    // Whether the option was given (named by any of its spellings).
    bool flag(std::string_view name) const {
        for (const Given& o : options_)
            if (o.is(name)) return true;
        return false;
    }
    // The values given to the option, in the order typed.
    std::vector<std::string> values(std::string_view name) const {
        std::vector<std::string> out;
        for (const Given& o : options_)
            if (o.is(name)) out.push_back(o.value);
        return out;
    }
    // The value of an option given once; none when it was not given.
    std::optional<std::string> value(std::string_view name) const {
        for (const Given& o : options_)
            if (o.is(name)) return o.value;
        return std::nullopt;
    }

    // Which of two options was given last (asked by any spelling); none
    // when neither was, so that the later of a pair that undo each other
    // holds.
    std::optional<std::string_view> later(std::string_view a, std::string_view b) const {
        for (auto o = options_.rbegin(); o != options_.rend(); ++o) {
            if (o->is(a)) return a;
            if (o->is(b)) return b;
        }
        return std::nullopt;
    }

    // The option that ended the line (or stood before "--") without the
    // value it takes, as typed; the handler says what it needed.
    const std::optional<std::string>& missingValue() const { return missing_; }
    void setMissingValue(std::string option) { missing_ = std::move(option); }

    // Where "--" stands among the words, for a command that is given it
    // with the words after it (each's program, create's clone options);
    // size() when there is none.
    size_t dashes() const { return std::min(dashes_, words_.size()); }
    void setDashes(size_t at) { dashes_ = at; }

private:
    std::vector<std::string> words_;
    std::vector<Given> options_;
    std::optional<std::string> missing_;
    size_t dashes_ = SIZE_MAX;
};

// What became of a command: `failed` when it did not do what it was asked
// (a missing argument or project, a refused name, a step that failed).
// Reports about foreign entries and help are no failure.
enum class Outcome { done, failed };

// Failed when either is.
inline Outcome operator&(Outcome a, Outcome b) {
    return a == Outcome::failed || b == Outcome::failed ? Outcome::failed : Outcome::done;
}
inline Outcome& operator&=(Outcome& a, Outcome b) { return a = a & b; }
inline Outcome outcomeOf(bool ok) { return ok ? Outcome::done : Outcome::failed; }

// The run's exit status: the one place that maps outcomes to it.
inline int exitStatus(Outcome o) { return o == Outcome::done ? 0 : 1; }

// Lives for the whole run.
struct State {
    // The records as read; handlers use the paths below, which start-up
    // sets from config.SpaceLocation (or the default folder).
    cfg::Config config;
    cfg::ProjectConfig projectConfig;
    std::string spacePath;
    std::string spaceHomePath;
    bool inited = true;
    // The command's listing goes out as one JSON array (`--json`).
    bool json = false;
    // What the commands ask of the system: the real one, or a test's.
    System* system = &realSystem();
    std::unique_ptr<shortcut::ShortcutCreator> Shortcuter;
    // The editor launcher, made when a command first starts an editor; its
    // findings last for the run.
    std::unique_ptr<jb::System> editorSystem;
    std::unique_ptr<jb::Launcher> launcher;
};

// Where a command says what stops it: among its messages (out::message),
// or on standard error, for a command whose standard output is a file's
// text.
enum class SaidOn { messages, standardError };

namespace out {
// A message of a command: among its lines, or, when the run gives JSON, on
// standard error apart from it.
inline void message(const State& s, std::string_view line) {
    if (s.json)
        errLine(line);
    else
        out::line(line);
}
inline void said(const State& s, SaidOn on, std::string_view line) {
    if (on == SaidOn::standardError)
        errLine(line);
    else
        message(s, line);
}
}  // namespace out

// The run's editor launcher.
jb::Launcher& editors(State& s);

// The log line of a configuration file that cannot be read, decoded or
// written: "error: " and the error's text.
void logError(const Error& e);

}  // namespace zv::app
