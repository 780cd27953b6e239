// A space in memory for the commands: a System that keeps files, folders
// and links in a map, records what was changed and which children ran, and
// fails where a test says so. Paths use "/" as the native build does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/system.h"
#include "shortcut/shortcut.h"

namespace zv::test {

class FakeSystem final : public app::System {
public:
    enum class Kind { file, dir, link };
    struct Node {
        Kind kind = Kind::file;
        int64_t age = 0;  // seconds since written
    };

    // Adds the entry and the folders on its way.
    void dir(const std::string& path) { add(path, {Kind::dir}); }
    void file(const std::string& path, int64_t age = 0) { add(path, {Kind::file, age}); }
    void link(const std::string& path) { add(path, {Kind::link}); }

    bool has(const std::string& path) const { return nodes.count(plain(path)) != 0; }
    bool isDir(const std::string& path) const {
        auto it = nodes.find(plain(path));
        return it != nodes.end() && it->second.kind == Kind::dir;
    }
    // Every operation on the path fails with this text from now on.
    void fail(const std::string& path, const std::string& text) { failing[plain(path)] = text; }
    // Only making the folder fails.
    void failMaking(const std::string& path, const std::string& text) {
        failing["mkdir " + plain(path)] = text;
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
    Status removeTree(const std::string& path) override {
        if (auto e = failure(path)) return *e;
        if (!has(path)) return okStatus();
        const std::string p = plain(path);
        std::erase_if(nodes, [&](const auto& n) {
            return n.first == p || n.first.starts_with(p + "/");
        });
        done.push_back("rmtree " + p);
        return okStatus();
    }
    Status removeEmptyDir(const std::string& path) override {
        if (!isDir(path)) return missing(path);
        return removePath(path);
    }
    Status renameDir(const std::string& from, const std::string& to) override {
        if (auto e = failure(from)) return *e;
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
    Result<std::string> homeFolder() override { return std::string("/home/me"); }
    bool isConsole(app::Stream) override { return false; }
    std::optional<std::string> readLine() override { return std::nullopt; }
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
    // Children run one after the other. Each is recorded (its arguments in
    // `children`, its whole spec in `specs`) and ends as `childRuns` says
    // (by default with childStatus and childOutput); `childDoes` runs as
    // it runs. What it writes goes to its `output` when it has one.
    std::vector<platform::ChildSpec> specs;
    std::function<platform::ChildResult(const platform::ChildSpec&)> childRuns;
    bool runChildren(std::vector<platform::ChildSpec> run, size_t,
                     const platform::ChildDone& done,
                     const platform::ChildProgress& progress) override {
        for (size_t i = 0; i < run.size(); i++) {
            std::optional<platform::ChildSpec> spec = std::move(run[i]);
            while (spec) {
                children.push_back(spec->args);
                specs.push_back(*spec);
                platform::ChildResult r;
                if (childRuns) {
                    r = childRuns(*spec);
                } else {
                    r.status = childStatus;
                    r.out = childOutput;
                }
                if (childDoes) childDoes(spec->args);
                if (spec->output && !r.out.empty()) {
                    spec->output(r.out);
                    r.out.clear();
                }
                if (progress) progress(i, {});
                spec = done(i, std::move(r));
            }
        }
        return false;
    }
    size_t processorCount() override { return 2; }
    // Files read whole: their text by path.
    std::map<std::string, std::string> texts;
    Result<std::string> readFile(const std::string& path, size_t maxBytes) override {
        if (auto e = failure(path)) return *e;
        auto it = texts.find(plain(path));
        if (it == texts.end()) return missing(path);
        if (it->second.size() > maxBytes) return Error{"too large: " + path};
        return it->second;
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
    static Error missing(const std::string& path) { return Error{"missing: " + path, true}; }
    std::optional<Error> failure(const std::string& path) const {
        auto it = failing.find(plain(path));
        if (it == failing.end()) return std::nullopt;
        return Error{it->second};
    }
    void add(const std::string& path, Node node) {
        const std::string p = plain(path);
        for (size_t at = p.find('/', 1); at != std::string::npos; at = p.find('/', at + 1))
            nodes.try_emplace(p.substr(0, at), Node{Kind::dir});
        nodes[p] = node;
    }
    Status move(const std::string& from, const std::string& to) {
        const std::string a = plain(from), b = plain(to);
        if (!nodes.count(a)) return missing(from);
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
        made.emplace_back(shortcutPath, targetPath);
        if (system_.failing.count(shortcutPath)) return false;
        system_.file(shortcutPath);
        return true;
    }
    std::string LoadShortcutTarget(const std::string&) override { return {}; }
    void Close() override {}
    std::vector<std::pair<std::string, std::string>> made;

private:
    FakeSystem& system_;
};

// A space at /s with its `_home`, on the fake.
struct FakeSpace {
    FakeSystem fs;
    FakeShortcuts* shortcuts = nullptr;
    app::State state;
    FakeSpace() {
        fs.dir("/s/_home");
        auto made = std::make_unique<FakeShortcuts>(fs);
        shortcuts = made.get();
        state.Shortcuter = std::move(made);
        state.system = &fs;
        state.spacePath = "/s/";
        state.spaceHomePath = "/s/_home/";
    }
    // A project with a folder and the shortcuts of its tags.
    void project(const std::string& name, std::initializer_list<std::string> tags = {}) {
        fs.dir("/s/_home/" + name);
        for (const auto& tag : tags) fs.file("/s/" + tag + "/" + name + ".lnk");
    }
};

}  // namespace zv::test
