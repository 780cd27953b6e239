/*
 * Builds the ChildSpec of a git command, runs it through System::runChildren and puts its failure
 * into words. spec() is the common base with guards and environment; remoteSpec() adds time limits
 * to it, and runAll() goes through runEach(), which adds a deadline and collects results by index.
 * quietGitEnv() makes the extra variables for remoteSpec(); both should get the same stall time,
 * or git's own limits no longer come just before the runner's.
 */
#include "git/git_runner.h"

#include <optional>

#include "git/git_status.h"
#include "core/texts.h"

namespace zv::app {

// git's low-speed limit, bytes a second, when the user set none.
constexpr std::string_view kLowSpeedLimit = "1000";

EnvVars quietGitEnv(System& system, std::string_view config, int64_t stallSeconds) {
    EnvVars vars;
    const auto set = [&system](const char* name) {
        return system.environmentVariable(name).has_value();
    };
    // the keys come first on their lines, in lower case
    const std::string lines = "\n" + std::string(config);
    // The line end put before the first line lets one search find a key on any line, and the blank
    // after the key keeps longer keys out.
    const bool userSsh = set("GIT_SSH_COMMAND") || set("GIT_SSH") ||
                         lines.find("\ncore.sshcommand ") != std::string::npos;
    const bool userSpeed = set("GIT_HTTP_LOW_SPEED_LIMIT") ||
                           lines.find("\nhttp.lowspeedlimit ") != std::string::npos;
    if (!userSsh)
        vars.emplace_back("GIT_SSH_COMMAND",
                          "ssh -o BatchMode=yes -o ConnectTimeout=" + std::to_string(stallSeconds));
    // The two go together: git gives up a transfer that stays below the limit for that many
    // seconds. A limit of the user's leaves both unset here.
    if (!userSpeed) {
        vars.emplace_back("GIT_HTTP_LOW_SPEED_LIMIT", std::string(kLowSpeedLimit));
        vars.emplace_back("GIT_HTTP_LOW_SPEED_TIME", std::to_string(stallSeconds));
    }
    return vars;
}

std::vector<std::string> quietSettingsArgs() {
    // Anchored and with escaped dots, so that only these two keys match; written in lower case, as
    // quietGitEnv looks for them.
    return {"git", "config", "--get-regexp", "^(core\\.sshcommand|http\\.lowspeedlimit)$"};
}

const std::vector<std::string>& gitGuardOptions() {
    // Built once and kept for the whole run, so the reference stays good.
    static const std::vector<std::string> options{
        "-c", "core.fsmonitor=false", "-c", "gc.auto=0", "-c", "maintenance.auto=false"};
    return options;
}

// Only a pointer to `system` is kept, so it must outlive the runner.
GitRunner::GitRunner(System& system, std::string program, const std::string& home)
    : system_(&system), program_(std::move(program)) {
    const std::string ceiling(platform::withoutEndSeparators(home));
    // With optional locks off, a `git status` does not lock the index to save what it refreshed.
    // The C locale matters to readers such as pushRefusal, which look for English words.
    env_ = {{"GIT_OPTIONAL_LOCKS", "0"},
            {"GIT_TERMINAL_PROMPT", "0"},
            // Empty: git asks no program, not even the one core.askPass names.
            {"GIT_ASKPASS", ""},
            {"SSH_ASKPASS_REQUIRE", "never"},
            {"GCM_INTERACTIVE", "never"},
            {"LC_ALL", "C"},
            {"LANGUAGE", "C"},
            {"GIT_CEILING_DIRECTORIES", ceiling}};
}

ChildSpec GitRunner::spec(const std::string& folder, std::vector<std::string> args,
                                    const EnvVars& extra) const {
    ChildSpec c;
    c.program = program_;
    const auto& guards = gitGuardOptions();
    // git takes `-c` only before its command word, so {"git", "push"} becomes git, the guards,
    // push. An empty list has no place after its first element, hence the test.
    if (!args.empty()) args.insert(args.begin() + 1, guards.begin(), guards.end());
    c.args = std::move(args);
    c.dir = folder;
    c.env = env_;
    // Appended, not merged: a name in both lists stands twice, the extra one last.
    c.env.insert(c.env.end(), extra.begin(), extra.end());
    c.unset = gitLocationVariables();
    // What git leaves when it ends by itself (an ssh connection kept for
    // the next one) is its own business.
    c.endLeftovers = false;
    return c;
}

ChildSpec GitRunner::remoteSpec(const std::string& folder, std::vector<std::string> args,
                                const EnvVars& extra, RemoteLimits limits) const {
    ChildSpec c = spec(folder, std::move(args), extra);
    c.deadlineMs = uint64_t(limits.timeout) * 1000;
    // A stall time of 30 gives 31000 ms, so git's own limit of 30 seconds comes first.
    c.stallMs = uint64_t(limits.stall) * 1000 + 1000;
    return c;
}

std::vector<ChildResult> GitRunner::runAll(
    const std::string& folder, std::vector<std::vector<std::string>> commands,
    uint64_t deadlineMs, size_t parallel) const {
    std::vector<Command> each;
    for (auto& args : commands) each.push_back({folder, std::move(args)});
    return runEach(std::move(each), deadlineMs, parallel);
}

std::vector<ChildResult> GitRunner::runEach(std::vector<Command> commands, uint64_t deadlineMs,
                                            size_t parallel) const {
    std::vector<ChildSpec> specs;
    for (auto& c : commands) {
        specs.push_back(spec(c.folder, std::move(c.args)));
        specs.back().deadlineMs = deadlineMs;
    }
    std::vector<ChildResult> results(specs.size());
    // Set before the start because only children that end replace their result; the others keep
    // the mark, so what run() returns is not needed here.
    for (auto& r : results) r.interrupted = true;  // until it ends
    const size_t n = parallel ? parallel : specs.size();
    run(std::move(specs), n,
        [&](size_t i, ChildResult&& r) -> std::optional<ChildSpec> {
            results[i] = std::move(r);
            return std::nullopt;
        });
    return results;
}

bool GitRunner::run(std::vector<ChildSpec> specs, size_t parallel,
                    const ChildDone& done, const ChildProgress& progress) const {
    return system_->runChildren(std::move(specs), parallel, done, progress);
}

bool childFailed(const ChildResult& r) {
    return r.startError || r.interrupted || r.timedOut || r.stalled || r.status != 0;
}

std::string childFailureText(const ChildResult& r, int64_t timeoutSeconds,
                             int64_t stallSeconds) {
    // The order matters: a child that was ended may also have a status or some error text, which
    // would hide the real cause.
    if (r.startError) return r.startError->text;
    if (r.interrupted) return std::string(text::interrupted);
    if (r.stalled)
        return stallSeconds ? text::stalledFor(stallSeconds) : std::string(text::stalledWord);
    if (r.timedOut)
        return timeoutSeconds ? text::timedOutAfter(timeoutSeconds)
                              : std::string(text::timedOutWord);
    std::string line = lastErrorLine(r.errTail);
    return line.empty() ? text::exitedWith(r.status) : line;
}

std::vector<std::vector<std::string>> inCommandLines(const std::vector<std::string>& items) {
    // Room is left for the program, the options and the quotes of each item.
    constexpr size_t kCharsPerCommand = 24000;
    std::vector<std::vector<std::string>> out;
    // Starts out full so that the first item opens a list; without items there is none.
    size_t used = kCharsPerCommand;
    for (const auto& item : items) {
        // The 3 are two quotes and a blank. Ids of 40 characters count 43 each, so 558 of them
        // (23994) share a command and the next opens another. An item longer than the limit is not
        // split or dropped but gets a list to itself.
        if (used + item.size() + 3 > kCharsPerCommand) {
            out.emplace_back();
            used = 0;
        }
        out.back().push_back(item);
        used += item.size() + 3;
    }
    return out;
}

}  // namespace zv::app
