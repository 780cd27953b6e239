// A space in memory for the commands: a System that keeps files, folders
// and links in a map, records what was changed and which children ran, and
// fails where a test says so. Paths use "/" as the native build does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/system.h"
#include "platform/child_schedule.h"
#include "shortcut/shortcut.h"

namespace zv::test {

class FakeSystem final : public app::System {
public:
    // `special`: a FIFO, a device or a socket, which the listing shows as
    // a file, as the platform does.
    enum class Kind { file, dir, link, special };
    struct Node {
        Kind kind = Kind::file;
        // Fixed by the test and handed out as it is; no clock runs here.
        int64_t age = 0;  // seconds since written
        std::string content = {};
    };

    // Adds the entry and the folders on its way.
    void dir(const std::string& path) { add(path, {Kind::dir}); }
    void file(const std::string& path, int64_t age = 0) { add(path, {Kind::file, age}); }
    void link(const std::string& path) { add(path, {Kind::link}); }
    void special(const std::string& path) { add(path, {Kind::special}); }
    // A file that holds the text.
    void text(const std::string& path, const std::string& content) {
        add(path, {Kind::file, 0, content});
    }

    // True for a file, a folder or a link; the link is not followed.
    bool has(const std::string& path) const { return nodes.count(plain(path)) != 0; }
    bool isDir(const std::string& path) const {
        auto it = nodes.find(plain(path));
        return it != nodes.end() && it->second.kind == Kind::dir;
    }
    // Every operation on the path fails with this text from now on.
    void fail(const std::string& path, const std::string& text) { failing[plain(path)] = text; }
    // Only copying the tree fails (at its start).
    void failCopying(const std::string& path, const std::string& text) {
        // The operation's name is part of the key, so a lookup by the path alone does not find it
        // and other operations still work.
        failing["copy " + plain(path)] = text;
    }
    // Only making the folder fails.
    void failMaking(const std::string& path, const std::string& text) {
        failing["mkdir " + plain(path)] = text;
    }

    // Only renaming the folder fails.
    void failRenaming(const std::string& path, const std::string& text) {
        failing["rename " + plain(path)] = text;
    }

    std::map<std::string, Node> nodes;
    std::map<std::string, std::string> failing;
    // What changed, in order: "mkdir P", "rm P", "rmdir P", "rmtree P",
    // "rename A B".
    std::vector<std::string> done;
    // The children started, each its argument vector, and how they end.
    std::vector<std::vector<std::string>> children;
    uint32_t childStatus = 0;
    std::string childOutput;
    // Run by a child as it runs, e.g. to leave the clone it made.
    std::function<void(const std::vector<std::string>&)> childDoes;
    // Standard input is a console, and the lines typed there, in order.
    bool consoleIn = false;
    std::deque<std::string> typed;
    // What another program holds open below a folder.
    std::map<std::string, std::string> held;
    // Folders where another file system is mounted.
    std::set<std::string> mounts;
    // How each child of runChildren ends: by default with childStatus and
    // childOutput. The specs of the run, in the order started, are kept.
    std::function<app::ChildResult(const app::ChildSpec&)> childAnswers;
    std::vector<app::ChildSpec> started;
    // Whether runChildren is interrupted before the child at this index
    // of `started` would start.
    std::optional<size_t> interruptAt;
    // Paths below `otherVolume` are on another volume than the rest.
    std::string otherVolume;
    // Run after a copy of a tree, with where it went.
    std::function<void(const std::string&)> copied;
    // The folders whose file systems were waited for, in order.
    std::vector<std::string> synced;
    // For each of those, how many steps of `done` came before it.
    std::vector<size_t> syncedAfter;

    app::DirListing readDir(const std::string& path, app::Entries which) override {
        app::DirListing listing;
        if (auto e = failure(path)) {
            listing.error = *e;
            return listing;
        }
        if (!isDir(path)) {
            listing.error = Error{"cannot read " + path, true};
            return listing;
        }
        const std::string prefix = plain(path) + "/";
        for (const auto& [p, node] : nodes) {
            if (!p.starts_with(prefix) || p.find('/', prefix.size()) != std::string::npos) continue;
            if (which == app::Entries::dirs && node.kind != Kind::dir) continue;
            listing.add(std::string_view(p).substr(prefix.size()), kindOf(node.kind));
        }
        listing.sort();
        return listing;
    }
    Status openDir(const std::string& path) override { return statDir(path); }
    Status statPath(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        std::string p = path;
        const bool asFolder = p.ends_with("/");
        // "x/." is x itself.
        if (p.ends_with("/.")) p.resize(p.size() - 2);
        if (asFolder ? !isDir(p) : !has(p)) return missing(path);
        return okStatus();
    }
    Status statDir(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        if (!isDir(path)) return missing(path);
        return okStatus();
    }
    Result<bool> linkBelow(const std::string& base, std::string_view steps) override {
        std::string p = plain(base);
        size_t start = 0;
        while (start < steps.size()) {
            size_t end = steps.find('/', start);
            if (end == std::string_view::npos) end = steps.size();
            p.append("/").append(steps.substr(start, end - start));
            if (auto e = failure(p)) return *e;
            auto it = nodes.find(p);
            if (it == nodes.end()) return false;
            if (it->second.kind == Kind::link) return true;
            start = end + 1;
        }
        return false;
    }
    Result<int64_t> secondsSinceWritten(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        auto it = nodes.find(plain(path));
        if (it == nodes.end()) return missing(path);
        return it->second.age;
    }
    Status makeDirs(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        if (auto e = failure("mkdir " + path)) return *e;
        if (has(path) && !isDir(path)) return Error{"not a folder: " + path};
        if (!isDir(path)) done.push_back("mkdir " + plain(path));
        dir(path);
        return okStatus();
    }
    Status removePath(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        if (!has(path)) return missing(path);
        if (isDir(path) && !readDir(path, app::Entries::all).empty())
            return Error{"not empty: " + path};
        nodes.erase(plain(path));
        done.push_back("rm " + plain(path));
        return okStatus();
    }
    // The entries go deepest first, in reverse order of names; the first
    // that fails stops it there.
    Status removeTree(const std::string& path, size_t* removed = nullptr) override {
        if (auto e = failure(path)) return *e;
        if (!has(path)) return okStatus();
        const std::string p = plain(path);
        std::vector<std::string> below;
        for (const auto& [q, node] : nodes)
            if (q == p || q.starts_with(p + "/")) below.push_back(q);
        for (auto it = below.rbegin(); it != below.rend(); ++it) {
            if (auto e = failure(*it)) {
                done.push_back("rmtree " + p + " (stopped)");
                return Error{"cannot remove " + *it + ": " + e->text};
            }
            nodes.erase(*it);
            if (removed) ++*removed;
        }
        done.push_back("rmtree " + p);
        return okStatus();
    }
    Status removeEmptyDir(const std::string& path) override {
        if (!isDir(path)) return missing(path);
        return removePath(path);
    }
    Status renameDir(const std::string& from, const std::string& to) override {
        if (auto e = failure(from)) return *e;
        if (auto e = failure("rename " + from)) return *e;
        if (!otherVolume.empty() && from.starts_with(otherVolume) != to.starts_with(otherVolume)) {
            Error e{"rename " + from + " " + to + ": other volume"};
            e.otherVolume = true;
            return e;
        }
        if (has(to)) return Error{"exists: " + to, false, true};
        return move(from, to);
    }
    Status renameReplace(const std::string& from, const std::string& to) override {
        if (auto e = failure(from)) return *e;
        if (auto e = failure(to)) return *e;
        return move(from, to);
    }
    Result<std::string> absolutePath(const std::string& path) override {
        return path.starts_with("/") ? path : "/cwd/" + path;
    }
    Result<std::string> readFile(const std::string& path, size_t maxBytes) override {
        if (auto e = failure(path)) return *e;
        auto it = nodes.find(plain(path));
        if (it == nodes.end()) return missing(path);
        if (it->second.kind != Kind::file) return Error{"not a file: " + path};
        if (it->second.content.size() > maxBytes) return Error{"too large: " + path};
        return it->second.content;
    }
    // The path in its plain form ("." and ".." steps taken out); links are
    // not followed: a path is where it is.
    Result<std::string> realPath(const std::string& path) override {
        std::vector<std::string> steps;
        for (size_t start = 0; start <= path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            const std::string step = path.substr(start, end - start);
            if (step == "..") {
                if (!steps.empty()) steps.pop_back();
            } else if (!step.empty() && step != ".") {
                steps.push_back(step);
            }
            start = end + 1;
        }
        std::string real;
        for (const auto& step : steps) real += "/" + step;
        if (real.empty()) real = "/";
        if (auto e = failure(real)) return *e;
        if (!has(real)) return missing(path);
        return real;
    }
    std::optional<std::string> heldEntry(const std::string& path) override {
        auto it = held.find(plain(path));
        if (it == held.end()) return std::nullopt;
        return it->second;
    }
    // The first of `mounts` at the path or below it.
    Result<std::optional<std::string>> mountBelow(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        const std::string p = plain(path);
        for (const auto& m : mounts)
            if (m == p || m.starts_with(p + "/")) return std::optional(m);
        return std::optional<std::string>();
    }
    Result<app::EntryKind> entryKind(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        auto it = nodes.find(plain(path));
        if (it == nodes.end()) return missing(path);
        return kindOf(it->second.kind);
    }
    // Entries that belong to another user.
    std::set<std::string> othersOwn;
    Result<bool> ownedByUser(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        if (!has(path)) return missing(path);
        return !othersOwn.contains(plain(path));
    }
    Result<bool> ownedByUserOrSystem(const std::string& path) override { return ownedByUser(path); }
    Result<bool> plainFile(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        auto it = nodes.find(plain(path));
        if (it == nodes.end()) return missing(path);
        return it->second.kind == Kind::file;
    }
    Result<uint64_t> entrySize(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        auto it = nodes.find(plain(path));
        if (it == nodes.end()) return missing(path);
        return uint64_t(it->second.content.size());
    }
    void syncWrites(const std::vector<std::string>& folders) override {
        syncedAfter.insert(syncedAfter.end(), folders.size(), done.size());
        synced.insert(synced.end(), folders.begin(), folders.end());
    }
    Status syncTreeDuring(const std::string& path, const std::function<void()>& work) override {
        work();
        syncedAfter.push_back(done.size());
        synced.push_back(path);
        return okStatus();
    }
    Status copyTree(const std::string& from, const std::string& to, platform::Sync) override {
        if (auto e = failure(from)) return *e;
        if (auto e = failure("copy " + from)) return *e;
        if (has(to)) return Error{"exists: " + to, false, true};
        const std::string a = plain(from), b = plain(to);
        if (!nodes.count(a)) return missing(from);
        std::map<std::string, Node> copies;
        for (const auto& [p, n] : nodes)
            if (p == a || p.starts_with(a + "/")) copies[b + p.substr(a.size())] = n;
        for (auto& [p, n] : copies) add(p, n);
        done.push_back("copy " + a + " " + b);
        if (copied) copied(b);
        return okStatus();
    }
    // A file's stamp changes with its contents; nothing else tells.
    Result<platform::EntryStamp> entryStamp(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        auto it = nodes.find(plain(path));
        if (it == nodes.end()) return missing(path);
        platform::EntryStamp s;
        s.kind = kindOf(it->second.kind);
        s.size = it->second.content.size();
        // Where times are coarse, a write of as many bytes leaves it as it was.
        const bool coarseHere = !coarse.empty() && path.starts_with(coarse);
        if (!coarseHere) s.written = int64_t(std::hash<std::string>{}(it->second.content) >> 1);
        return s;
    }
    // Paths below `coarse` are on a file system with coarse times.
    std::string coarse;
    Result<bool> coarseTimes(const std::string& path) override {
        return !coarse.empty() && path.starts_with(coarse);
    }
    Result<bool> sameContents(const std::string& a, const std::string& b) override {
        auto x = readFile(a, SIZE_MAX);
        if (!x) return x.error();
        auto y = readFile(b, SIZE_MAX);
        if (!y) return y.error();
        return *x == *y;
    }
    Status writeFile(const std::string& path, std::string_view content) override {
        if (auto e = failure(path)) return *e;
        text(path, std::string(content));
        done.push_back("write " + plain(path));
        return okStatus();
    }
    Result<std::string> homeFolder() override { return home; }
    std::string home = "/home/me";
    std::optional<std::string> environmentVariable(const std::string& name) override {
        auto it = environment.find(name);
        if (it == environment.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::string, std::string> environment;
    bool isConsole(app::Stream stream) override {
        return consoleIn && stream == app::Stream::in;
    }
    bool consoleShowsColours() override { return colours; }
    bool colours = false;  // whether standard output is a console with colours
    std::optional<std::string> readLine() override {
        if (typed.empty()) return std::nullopt;
        std::string line = typed.front();
        typed.pop_front();
        return line;
    }
    // Standard input read whole: what `input` holds.
    Result<std::string> readInput(size_t maxBytes) override {
        if (input.size() > maxBytes) return Error{"read standard input: larger"};
        return input;
    }
    std::string input;
    Status setClipboardText(std::string_view text) override {
        clipboard = text;
        return okStatus();
    }
    std::string clipboard;
    std::optional<std::string> findOnPath(std::string_view name) override {
        return "/bin/" + std::string(name);
    }
    Result<std::string> programPath(const std::string& program) override {
        return "/bin/" + program;
    }
    Result<uint32_t> runReadingOutput(const std::string&, const std::vector<std::string>& args,
                                      const platform::OutputSink& sink,
                                      const std::function<void(const Error&)>&, std::string*,
                                      app::ErrorTo) override {
        children.push_back(args);
        if (!childOutput.empty()) (void)sink(childOutput);
        if (childDoes) childDoes(args);
        return childStatus;
    }
    Result<platform::Captured> runCapturing(const std::string&,
                                            const std::vector<std::string>& args,
                                            std::string_view) override {
        children.push_back(args);
        return platform::Captured{childStatus, childOutput};
    }

    // With `concurrent`, runChildren schedules as the systems do (at most
    // `parallel` at once, and kChildrenPerHost for one host), the oldest
    // child ending first whenever no more can start; the most that ran at
    // once, in all and for each host, are kept.
    bool concurrent = false;
    size_t mostAtOnce = 0;
    std::map<std::string, size_t> mostForHost;

    // One child at a time, in order; what a child's end asks for next
    // runs at once.
    bool runChildren(std::vector<app::ChildSpec> specs, size_t parallel, const app::ChildDone& done,
                     const app::ChildProgress& progress) override {
        if (concurrent) return runScheduled(std::move(specs), parallel, done, progress);
        for (size_t i = 0; i < specs.size(); i++) {
            std::optional<app::ChildSpec> next = std::move(specs[i]);
            while (next) {
                if (interruptAt && started.size() >= *interruptAt) return true;
                app::ChildSpec spec = std::move(*next);
                app::ChildResult r = answerOf(spec);
                started.push_back(std::move(spec));
                if (progress) progress(i, {i});
                next = done(i, std::move(r));
            }
        }
        return false;
    }
    size_t processorCount() override { return 2; }

    app::ChildResult answerOf(app::ChildSpec& spec) {
        children.push_back(spec.args);
        app::ChildResult r;
        if (childAnswers) {
            r = childAnswers(spec);
        } else {
            r.status = childStatus;
            r.out = childOutput;
        }
        if (childDoes) childDoes(spec.args);
        if (spec.output) {
            if (!r.out.empty()) spec.output(r.out);
            r.out.clear();
        }
        return r;
    }

    bool runScheduled(std::vector<app::ChildSpec> specs, size_t parallel, const app::ChildDone& done,
                      const app::ChildProgress& progress) {
        struct Running {
            size_t index;
            std::string host;
            app::ChildResult result;
        };
        std::map<std::string, size_t> now;
        platform::ChildSchedule schedule(
            specs, parallel, done, progress,
            [&](size_t index, const app::ChildSpec& spec) {
                app::ChildSpec copy = spec;
                Running r{index, spec.host, answerOf(copy)};
                started.push_back(std::move(copy));
                if (!r.result.startError)
                    mostForHost[spec.host] = std::max(mostForHost[spec.host], ++now[spec.host]);
                return r;
            },
            [](Running& r) -> app::ChildResult& { return r.result; });
        while (true) {
            schedule.fill(false);
            mostAtOnce = std::max(mostAtOnce, schedule.running.size());
            if (schedule.running.empty()) return false;
            now[schedule.running.front().host]--;
            schedule.end(0, false);
        }
    }

    // Locks held by another process, and those this run holds now.
    std::set<std::string> heldElsewhere;
    std::set<std::string> locked;
    class FakeLock : public platform::ChildLock {
    public:
        FakeLock(std::set<std::string>& locks, std::string path)
            : locks_(locks), path_(std::move(path)) {
            locks_.insert(path_);
        }
        ~FakeLock() override { locks_.erase(path_); }
        intptr_t handle() const override { return 7; }

    private:
        std::set<std::string>& locks_;
        std::string path_;
    };
    Result<std::unique_ptr<platform::ChildLock>> tryChildLock(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        if (heldElsewhere.contains(path) || locked.contains(path))
            return std::unique_ptr<platform::ChildLock>();
        if (!has(path)) file(path);
        return std::unique_ptr<platform::ChildLock>(std::make_unique<FakeLock>(locked, path));
    }

private:
    static std::string plain(std::string path) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    }
    static app::EntryKind kindOf(Kind k) {
        return k == Kind::dir ? app::EntryKind::dir
                              : k == Kind::link ? app::EntryKind::link : app::EntryKind::file;
    }
    // The flag set here sets a missing entry apart from other errors; a planned failure does not
    // have it.
    static Error missing(const std::string& path) { return Error{"missing: " + path, true}; }
    // Matches the exact path, so a failure set for a folder does not reach its entries when they
    // are named.
    std::optional<Error> failure(const std::string& path) const {
        auto it = failing.find(plain(path));
        if (it == failing.end()) return std::nullopt;
        return Error{it->second};
    }
    // For "/s/_home/a" the folders "/s" and "/s/_home" are added if new, and entries already there
    // stay as they are. The root is not added. The entry itself replaces what was at its path.
    void add(const std::string& path, Node node) {
        const std::string p = plain(path);
        for (size_t at = p.find('/', 1); at != std::string::npos; at = p.find('/', at + 1))
            nodes.try_emplace(p.substr(0, at), Node{Kind::dir, 0, {}});
        nodes[p] = node;
    }
    Status move(const std::string& from, const std::string& to) {
        const std::string a = plain(from), b = plain(to);
        if (!nodes.count(a)) return missing(from);
        // Taken out under the old names first and put back afterwards, so the pass over the map
        // does not meet the new keys. From "/s/x" to "/s/y", "/s/x/f" becomes "/s/y/f".
        std::map<std::string, Node> moved;
        std::erase_if(nodes, [&](const auto& n) {
            if (n.first != a && !n.first.starts_with(a + "/")) return false;
            moved[b + n.first.substr(a.size())] = n.second;
            return true;
        });
        for (auto& [p, n] : moved) nodes[p] = n;
        done.push_back("rename " + a + " " + b);
        return okStatus();
    }
};

// Shortcuts written into the fake: a file at the path, and the pair kept.
class FakeShortcuts final : public shortcut::ShortcutCreator {
public:
    explicit FakeShortcuts(FakeSystem& system) : system_(system) {}
    bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath) override {
        // Kept before the check, so `made` also has the attempts that failed.
        made.emplace_back(shortcutPath, targetPath);
        if (system_.failing.count(shortcutPath)) return false;
        system_.file(shortcutPath);
        return true;
    }
    std::string LoadShortcutTarget(const std::string&) override { return {}; }
    void Close() override {}
    std::vector<std::pair<std::string, std::string>> made;

private:
    // Not owned: the system has to outlive this object.
    FakeSystem& system_;
};

// A space at /s with its `_home`, on the fake.
struct FakeSpace {
    // Declared before the state, so it is destroyed after it; the state holds a pointer to it and
    // the shortcuts a reference.
    FakeSystem fs;
    FakeShortcuts* shortcuts = nullptr;
    app::State state;
    FakeSpace() {
        fs.dir("/s/_home");
        auto made = std::make_unique<FakeShortcuts>(fs);
        // Taken before the move, which leaves `made` empty. The state owns the object, so the
        // pointer holds as long as the state keeps it.
        shortcuts = made.get();
        state.Shortcuter = std::move(made);
        state.system = &fs;
        // Both paths end in a slash, so names can be appended directly.
        state.spacePath = "/s/";
        state.spaceHomePath = "/s/_home/";
    }
    // A project with a folder and the shortcuts of its tags.
    void project(const std::string& name, std::initializer_list<std::string> tags = {}) {
        fs.dir("/s/_home/" + name);
        // Written straight into the file system, so `made` keeps just the shortcuts a command
        // creates. Project "demo" with tag "a" gives "/s/a/demo.lnk".
        for (const auto& tag : tags) fs.file("/s/" + tag + "/" + name + ".lnk");
    }
};

}  // namespace zv::test
