#include "git/git_ref_files.h"

#include <algorithm>
#include <map>

#include "git/git_config_file.h"
#include "git/git_layout.h"
#include "git/git_status.h"
#include "util/words.h"

namespace zv::app {
namespace {

// Far more than any real packed-refs file of refs.
constexpr size_t kMaxPackedRefs = 256u << 20;
constexpr size_t kMaxLooseRef = 4096;
// Folders of refs nested deeper than any real branch name.
constexpr size_t kMaxDepth = 64;

// Whether git takes the name for a ref's: one it refuses, or the null id,
// makes a broken ref, which its listings pass over (and this reader
// leaves to git).
bool plainRef(std::string_view name, std::string_view id) {
    if (id.find_first_not_of('0') == std::string_view::npos) return false;
    if (name.empty() || name == "@" || name.back() == '.' || name.find("..") != std::string_view::npos ||
        name.find("@{") != std::string_view::npos)
        return false;
    constexpr std::string_view kRefused = " ~^:?*[\\\x7f";
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || kRefused.find(c) != std::string_view::npos) return false;
    for (size_t at = 0; at <= name.size();) {
        const size_t slash = std::min(name.find('/', at), name.size());
        const std::string_view part = name.substr(at, slash - at);
        if (part.empty() || part.front() == '.' || part.ends_with(".lock")) return false;
        at = slash + 1;
    }
    return true;
}

// What a loose ref's file says: its first line, blanks at its end dropped.
// A blank before it makes a broken ref to git, which this reader leaves to
// it.
std::string_view looseContent(std::string_view text) {
    const auto lines = gitLines(text);
    if (lines.empty()) return {};
    std::string_view line = lines[0];
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

// The loose refs below `dir` (the ref `name`), into `refs`; false when
// one is not plain. `remoteTracking`: a ref that names another ref below
// refs/remotes/ stands for that one, and is passed over.
bool readLoose(System& sys, const std::string& dir, const std::string& name, bool remoteTracking,
               size_t depth, std::map<std::string, std::string>& refs, bool& unread) {
    const DirListing listing = sys.readDir(dir);
    if (listing.error) return listing.error->notFound && depth == 0;
    if (depth > kMaxDepth) return false;
    for (const DirEntry e : listing) {
        // git passes these over too: no ref has such a name.
        if (e.name.starts_with(".") || e.name.ends_with(".lock")) continue;
        const std::string path = joinedPath(dir, std::string(e.name));
        const std::string refName = name + "/" + std::string(e.name);
        if (e.kind == EntryKind::dir) {
            if (!readLoose(sys, path, refName, remoteTracking, depth + 1, refs, unread)) return false;
            continue;
        }
        if (e.kind != EntryKind::file) return false;
        if (remoteTracking && depth == 1 && e.name == "HEAD") {
            refs.erase(refName);  // a packed one of the name is hidden by it
            unread = true;
            continue;
        }
        const auto text = sys.readFile(path, kMaxLooseRef);
        if (!text) return false;
        const std::string_view content = looseContent(*text);
        if (isObjectId(content)) {
            if (!plainRef(refName, content)) return false;
            refs[refName] = std::string(content);
        } else if (content.starts_with("ref: ")) {
            if (!remoteTracking || !util::trimmed(content.substr(5)).starts_with("refs/remotes/")) return false;
            refs.erase(refName);  // a packed one of the name is hidden by it
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isObjectId(std::string_view s) {
    if (s.size() != 40 && s.size() != 64) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

ConfiguredRemotes readConfiguredRemotes(std::string_view config) {
    ConfiguredRemotes out;
    const auto entries = configEntries(config);
    if (!entries) {
        // Not even where the refs are kept can be told.
        out.unclear = out.otherRefStorage = true;
        return out;
    }
    std::map<std::string, size_t> urls;  // addresses given of each remote
    for (const ConfigEntry& e : *entries) {
        const std::string_view section = e.section(), name = e.name();
        const std::string subsection(e.subsection());
        // Settings in other files, rewritten addresses.
        if (e.readsOtherFiles() || section == "url") out.unclear = true;
        if (section == "extensions") {
            if (name == "refstorage" && e.value != "files") out.otherRefStorage = true;
            continue;
        }
        const bool plain = e.plainHeader && !e.quoted && e.hasValue;
        if (section == "branch" && name == "remote" && !subsection.empty()) {
            if (plain) out.branchRemotes[subsection] = e.value;
            continue;
        }
        if (section != "remote") continue;
        // The old `[remote.name]`, a name only escapes can write.
        if (!e.plainHeader || subsection.empty()) out.unclear = true;
        if (name != "url" && name != "pushurl") continue;
        if (!plain || e.value.empty() || subsection.empty()) {
            out.unclear = true;
            continue;
        }
        if (name == "pushurl") {
            // Only git says where a remote of two addresses fetches from.
            out.unclear = true;
            out.pushUrls.try_emplace(subsection, e.value);
            continue;
        }
        if (++urls[subsection] > 1) out.unclear = true;
        else out.remotes.push_back({subsection, e.value, e.value});
    }
    return out;
}

std::optional<std::vector<LocalRef>> parsePackedRefs(std::string_view text,
                                                     std::vector<std::string>* others) {
    std::vector<LocalRef> refs;
    bool first = true;
    for (std::string_view line : gitLines(text)) {
        const bool header = first && line.starts_with("# pack-refs with:");
        first = false;
        if (header || line.empty()) continue;
        if (line.front() == '^') {
            if (!isObjectId(line.substr(1))) return std::nullopt;
            continue;  // what the tag above peels to
        }
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos || !isObjectId(line.substr(0, blank))) return std::nullopt;
        const std::string_view name = line.substr(blank + 1);
        if (!plainRef(name, line.substr(0, blank))) return std::nullopt;
        if (name.starts_with("refs/heads/") || name.starts_with("refs/remotes/"))
            refs.push_back({std::string(name), std::string(line.substr(0, blank)), {}, {}});
        else if (others)
            others->emplace_back(name);
    }
    return refs;
}

std::optional<RefFiles> RefFiles::read(System& sys, const std::string& commonDir) {
    RefFiles out;
    out.sys_ = &sys;
    out.common_ = commonDir;
    std::map<std::string, std::string> heads;
    const auto packed = sys.readFile(joinedPath(commonDir, "packed-refs"), kMaxPackedRefs);
    if (!packed && !packed.error().notFound) return std::nullopt;
    if (packed) {
        auto refs = parsePackedRefs(*packed, &out.packedOthers_);
        if (!refs) return std::nullopt;
        for (auto& r : *refs) {
            if (r.name.starts_with("refs/heads/")) heads[r.name] = r.object;
            else out.packedRemoteTracking_.push_back(std::move(r));
        }
    }
    bool unread = false;
    if (!readLoose(sys, joinedPath(joinedPath(commonDir, "refs"), "heads"), "refs/heads", false, 0, heads, unread))
        return std::nullopt;
    for (auto& [name, id] : heads) out.branches_.push_back({name, id, {}, {}});
    return out;
}

std::optional<LocalRef> RefFiles::remoteTrackingRef(const std::string& name) const {
    // A remote's name from the config may make no ref name ("..").
    if (!plainRef(name, "-")) return std::nullopt;
    std::string path = common_;
    for (size_t at = 0; at <= name.size();) {
        const size_t slash = std::min(name.find('/', at), name.size());
        path = joinedPath(path, name.substr(at, slash - at));
        at = slash + 1;
    }
    // git reads a link there as a ref it names, from the repository folder.
    const auto kind = sys_->entryKind(path);
    if (kind && *kind != EntryKind::file) return std::nullopt;
    const auto text = sys_->readFile(path, kMaxLooseRef);
    if (text) {
        const std::string_view content = looseContent(*text);
        if (!isObjectId(content) || !plainRef(name, content)) return std::nullopt;
        return LocalRef{name, std::string(content), {}, {}};
    }
    if (!text.error().notFound) return std::nullopt;
    for (const auto& r : packedRemoteTracking_)
        if (r.name == name) return r;
    return std::nullopt;
}

std::optional<std::vector<LocalRef>> RefFiles::remoteTracking(bool& unread) const {
    std::map<std::string, std::string> remotes;
    for (const auto& r : packedRemoteTracking_) remotes[r.name] = r.object;
    unread = false;
    if (!readLoose(*sys_, joinedPath(joinedPath(common_, "refs"), "remotes"), "refs/remotes", true, 0, remotes,
                   unread))
        return std::nullopt;
    std::vector<LocalRef> out;
    for (auto& [name, id] : remotes) out.push_back({name, id, {}, {}});
    return out;
}

bool RefFiles::mayName(const std::string& name) const {
    if (auto there = sys_->statPath(joinedPath(common_, name)); there || !there.error().notFound)
        return true;
    const bool below = name.ends_with('/');
    const auto named = [&](const std::string& packed) {
        return below ? packed.starts_with(name) : packed == name;
    };
    if (std::any_of(packedOthers_.begin(), packedOthers_.end(), named)) return true;
    for (const auto* refs : {&branches_, &packedRemoteTracking_})
        for (const LocalRef& r : *refs)
            if (named(r.name)) return true;
    return false;
}

namespace {

// The branch checked out in the repository folder, or none.
std::optional<std::string> currentBranch(System& sys, const std::string& gitDir) {
    auto head = sys.readFile(joinedPath(gitDir, "HEAD"), kMaxLooseRef);
    if (!head) return std::nullopt;
    constexpr std::string_view kRef = "ref: refs/heads/";
    const std::string_view h = looseContent(*head);
    if (!h.starts_with(kRef)) return std::nullopt;
    return std::string(h.substr(kRef.size()));
}

}  // namespace

std::string remoteUrlOf(System& sys, const std::string& tree, std::string_view name, bool push) {
    const auto gitDir = gitDirOf(sys, joinedPath(tree, ".git"));
    if (!gitDir) return {};
    const auto text = readConfigFile(sys, joinedPath(commonDirOf(sys, *gitDir), "config"));
    if (!text) return {};
    const ConfiguredRemotes read = readConfiguredRemotes(*text);
    std::string remote(name);
    if (remote.empty()) {
        const auto branch = currentBranch(sys, *gitDir);
        const auto set = branch ? read.branchRemotes.find(*branch) : read.branchRemotes.end();
        if (set != read.branchRemotes.end()) remote = set->second;
        else if (read.remotes.size() == 1) remote = read.remotes.front().name;
        else remote = "origin";
    }
    if (push)
        if (const auto it = read.pushUrls.find(remote); it != read.pushUrls.end()) return it->second;
    for (const RemoteUrls& r : read.remotes)
        if (r.name == remote) return r.fetch;
    return {};
}

}  // namespace zv::app
