/*
 * Turns a list of projects into YAML or JSON text and reads such text back into a list. Reading
 * parses the text into a node tree, finds the `projects` list, passes one entry at a time to an
 * EntryReader and then drops names already taken. A bad entry becomes a line in `refused` and the
 * rest go on, while a fault of the document as a whole ends the read with an error. One count of
 * walked nodes runs through the whole document, so aliases that repeat large parts cannot make the
 * work explode. Writing leaves out what is empty, or gives null in JSON, and the reader takes both
 * as empty.
 */
#include "repos/manifest.h"

#include <set>

#include "space/names.h"
#include "core/texts.h"
#include "cfg/yaml.h"
#include "cfg/yaml_events.h"
#include "util/json.h"
#include "util/words.h"

namespace zv::app {
namespace {

using cfg::yaml::Node;

// More than this many nodes walked (aliases repeat theirs) is no manifest
// a person wrote.
constexpr size_t kMaxNodes = 1'000'000;

// The bytes are taken as unsigned: with a signed char the first byte of "é" (0xC3) would be
// negative, fall below 0x20 and pass for a control character.
bool hasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Follows an alias to the node it stands for. After 64 hops that still end on an alias the result
// is null, so a chain that loops ends too; callers must handle null.
const Node* deref(const Node* n) {
    for (int i = 0; n && n->kind == Node::Kind::Alias && i < 64; i++) n = n->alias;
    return n && n->kind == Node::Kind::Alias ? nullptr : n;
}

// The first key of a mapping that an earlier key of it repeats. A mapping
// holds each key once: a manifest put together from two, or edited by hand,
// would otherwise lose one of the values without a word.
const Node* repeatedKey(const Node* mapping) {
    std::set<std::string> seen;
    for (size_t i = 0; i < mapping->children.size(); i += 2) {
        // Keys are compared after following aliases, so `*a` repeats `name` when it stands for
        // that word. A key that is no scalar is passed over here, and the entry and remote loops
        // refuse it themselves.
        const Node* k = deref(mapping->children[i]);
        if (k && k->kind == Node::Kind::Scalar && !seen.insert(k->value).second)
            return mapping->children[i];
    }
    return nullptr;
}

// Takes the key as it stands in the mapping, not what an alias points to, so the position is where
// the repeat was written. Nodes count lines and columns from 0, people from 1.
std::string repeatedKeyText(const Node* key) {
    const Node* k = deref(key);
    return text::mfRepeatedKey(k ? k->value : std::string(), key->line + 1, key->column + 1);
}

// Reads one entry of the `projects` list, refusing with a reason.
class EntryReader {
public:
    // Holds a reference to the caller's count: the limit is for all entries together, not for each
    // one.
    explicit EntryReader(size_t& walked) : walked_(walked) {}

    // Returns the reason for a refusal, or nothing when the entry is good. After a refusal `p` may
    // be half filled and must not be used as a project. The rules on values wait for check() at
    // the end, since keys may come in any order.
    std::optional<std::string> read(const Node* entry, ManifestProject& p) {
        entry = deref(entry);
        if (!entry || entry->kind != Node::Kind::Mapping) return std::string(text::mfNotEntry);
        if (const Node* twice = repeatedKey(entry)) return repeatedKeyText(twice);
        bool named = false;
        for (size_t i = 0; i + 1 < entry->children.size(); i += 2) {
            if (++walked_ > kMaxNodes) return std::string(text::mfTooLarge);
            const Node* k = deref(entry->children[i]);
            const Node* v = deref(entry->children[i + 1]);
            if (!k || k->kind != Node::Kind::Scalar) return std::string(text::mfNotEntry);
            const std::string& key = k->value;
            if (key == "name") {
                if (auto why = scalar(v, key, p.name)) return why;
                // `name:` with nothing after it, or with null, leaves the name empty and counts as
                // no name at all.
                named = !p.name.empty();
            } else if (key == "branch") {
                if (auto why = scalar(v, key, p.branch)) return why;
            } else if (key == "editor") {
                if (auto why = scalar(v, key, p.editor)) return why;
            } else if (key == "tags") {
                if (auto why = tags(v, p.tags)) return why;
            } else if (key == "submodules") {
                if (auto why = boolean(v, key, p.submodules)) return why;
            } else if (key == "remotes") {
                if (auto why = remotes(v, p.remotes)) return why;
            } else {
                // A key that is not known refuses the entry, so a misspelt `brnach` is reported
                // instead of the branch being silently dropped.
                return text::mfUnknownKey(key);
            }
        }
        if (!named) return std::string(text::mfNoName);
        return check(p);
    }

private:
    // A text value; null (or nothing) is empty.
    static std::optional<std::string> scalar(const Node* v, std::string_view key, std::string& out) {
        out.clear();
        if (!v) return text::mfNotText(key);
        if (v->kind != Node::Kind::Scalar) return text::mfNotText(key);
        // Only an unquoted word can be null: `branch: null` gives an empty branch, while `branch:
        // "null"` names a branch called null.
        const bool null = v->implicit && (v->value.empty() || v->value == "~" ||
                                          v->value == "null" || v->value == "Null" ||
                                          v->value == "NULL");
        if (!null) out = v->value;
        return std::nullopt;
    }

    // true or false as YAML's core schema writes them; anything else (a
    // quoted "true", yes, null) is refused rather than guessed at.
    static std::optional<std::string> boolean(const Node* v, std::string_view key, bool& out) {
        // With anything but a plain scalar `s` stays empty, matches none of the six spellings and
        // ends in the refusal.
        const bool plain = v && v->kind == Node::Kind::Scalar && v->implicit;
        const std::string_view s = plain ? std::string_view(v->value) : std::string_view();
        if (s == "true" || s == "True" || s == "TRUE") out = true;
        else if (s == "false" || s == "False" || s == "FALSE") out = false;
        else return text::mfNotBoolean(key);
        return std::nullopt;
    }

    // Collects the items with aliases followed. An item can come out null when its alias leads
    // nowhere, so callers check each one. A null value counts as an empty list, which lets `tags:`
    // stand with nothing under it.
    std::optional<std::string> list(const Node* v, std::string_view key,
                                     std::vector<const Node*>& out) {
        out.clear();
        if (v && v->kind == Node::Kind::Scalar && v->implicit &&
            (v->value.empty() || v->value == "~" || v->value == "null"))
            return std::nullopt;
        if (!v || v->kind != Node::Kind::Sequence) return text::mfNotList(key);
        for (const Node* c : v->children) {
            if (++walked_ > kMaxNodes) return std::string(text::mfTooLarge);
            out.push_back(deref(c));
        }
        return std::nullopt;
    }

    // A list or a mapping among the tags refuses the whole entry; scalar() turns it down, and a
    // null item too.
    std::optional<std::string> tags(const Node* v, std::vector<std::string>& out) {
        std::vector<const Node*> items;
        if (auto why = list(v, "tags", items)) return why;
        for (const Node* item : items) {
            std::string tag;
            if (auto why = scalar(item, "tags", tag)) return why;
            out.push_back(std::move(tag));
        }
        return std::nullopt;
    }

    std::optional<std::string> remotes(const Node* v, std::vector<ManifestRemote>& out) {
        std::vector<const Node*> items;
        if (auto why = list(v, "remotes", items)) return why;
        for (const Node* item : items) {
            // An item must be a mapping: a bare URL in the list is refused, as it would leave the
            // remote without a name.
            if (!item || item->kind != Node::Kind::Mapping) return text::mfNotList("remotes");
            if (const Node* twice = repeatedKey(item)) return repeatedKeyText(twice);
            ManifestRemote r;
            for (size_t i = 0; i + 1 < item->children.size(); i += 2) {
                if (++walked_ > kMaxNodes) return std::string(text::mfTooLarge);
                const Node* k = deref(item->children[i]);
                const Node* val = deref(item->children[i + 1]);
                if (!k || k->kind != Node::Kind::Scalar) return text::mfNotList("remotes");
                // Picks the field that the key fills, so the three keys share one read below. A
                // missing `name` or `url` leaves its field empty, which check() then refuses.
                std::string* field = k->value == "name"      ? &r.name
                                     : k->value == "url"     ? &r.url
                                     : k->value == "pushurl" ? &r.pushUrl
                                                             : nullptr;
                if (!field) return text::mfUnknownKey(k->value);
                if (auto why = scalar(val, k->value, *field)) return why;
            }
            out.push_back(std::move(r));
        }
        return std::nullopt;
    }

    // The rules on values. They matter because the names become folders in the space and words on
    // git's command line.
    static std::optional<std::string> check(const ManifestProject& p) {
        if (!isNewProjectName(p.name) || hasControl(p.name)) return text::mfBadName(p.name);
        // An empty branch means none is checked out, so only one that is given has to be a word
        // git takes.
        if (!p.branch.empty() && !isRefWord(p.branch)) return text::mfBadBranch(p.branch);
        if (hasControl(p.editor)) return text::mfBadEditor(p.editor);
        for (const auto& tag : p.tags)
            if (!isNewTagName(tag) || hasControl(tag)) return text::mfBadTag(tag);
        std::set<std::string> seen;
        for (const auto& r : p.remotes) {
            // A slash is fine in a branch such as `feature/x` but not in a remote's name, so it is
            // tested here and not in isRefWord().
            if (!isRefWord(r.name) || r.name.find('/') != std::string::npos)
                return text::mfBadRemote(r.name);
            if (!seen.insert(r.name).second) return text::mfTwiceRemote(r.name);
            if (r.url.empty()) return std::string(text::mfNoUrl);
            // Both URLs go through the same test. An empty push URL is skipped, as it stands for
            // the fetch URL; an empty fetch URL was refused just above.
            for (const std::string* url : {&r.url, &r.pushUrl}) {
                if (url->empty()) continue;
                if (auto why = urlRefusal(*url)) return text::mfBadUrl(*url, *why);
            }
        }
        return std::nullopt;
    }

    size_t& walked_;
};

// Writes the keys that EntryReader::read() knows, so a key added here must be added there too, or
// import would refuse what export wrote. Empty values get no key and read back as empty.
void writeProject(cfg::yaml::Writer& w, const ManifestProject& p) {
    w.beginMapping();
    w.key("name");
    w.text(p.name);
    if (!p.branch.empty()) {
        w.key("branch");
        w.text(p.branch);
    }
    if (!p.remotes.empty()) {
        w.key("remotes");
        w.beginList();
        for (const auto& r : p.remotes) {
            w.beginMapping();
            w.key("name");
            w.text(r.name);
            w.key("url");
            w.text(r.url);
            if (!r.pushUrl.empty()) {
                w.key("pushurl");
                w.text(r.pushUrl);
            }
            w.endMapping();
        }
        w.endList();
    }
    if (!p.tags.empty()) {
        w.key("tags");
        w.beginList();
        for (const auto& t : p.tags) w.text(t);
        w.endList();
    }
    if (!p.editor.empty()) {
        w.key("editor");
        w.text(p.editor);
    }
    if (p.submodules) {
        w.key("submodules");
        // Goes out as a value and not through text(): boolean() takes only an unquoted true, and a
        // quoted one would refuse the entry on import.
        cfg::yaml::Value yes;
        yes.text = "true";
        w.value(yes);
    }
    w.endMapping();
}

}  // namespace

// The writer collects any failure until finish(), so the calls before it are not checked one by
// one.
Result<std::string> manifestYaml(const std::vector<ManifestProject>& projects) {
    cfg::yaml::Writer w;
    w.beginMapping();
    w.key("projects");
    w.beginList();
    for (const auto& p : projects) writeProject(w, p);
    w.endList();
    w.endMapping();
    return w.finish();
}

// Unlike the YAML, the keys are there even when empty, except `submodules`. A bare project gives
// {"name":"tool","branch":null,"remotes":[],"tags":[],"editor":null}.
std::string manifestJson(const std::vector<ManifestProject>& projects) {
    using util::jsonString;
    std::string out = "{\"projects\":[";
    for (size_t i = 0; i < projects.size(); i++) {
        const ManifestProject& p = projects[i];
        if (i) out += ',';
        out += "{\"name\":" + jsonString(p.name);
        out += ",\"branch\":" + (p.branch.empty() ? std::string("null") : jsonString(p.branch));
        out += ",\"remotes\":[";
        for (size_t k = 0; k < p.remotes.size(); k++) {
            const ManifestRemote& r = p.remotes[k];
            if (k) out += ',';
            out += "{\"name\":" + jsonString(r.name) + ",\"url\":" + jsonString(r.url) +
                   ",\"pushurl\":" + (r.pushUrl.empty() ? std::string("null") : jsonString(r.pushUrl)) +
                   "}";
        }
        out += "],\"tags\":[";
        for (size_t k = 0; k < p.tags.size(); k++) {
            if (k) out += ',';
            out += jsonString(p.tags[k]);
        }
        out += "],\"editor\":" + (p.editor.empty() ? std::string("null") : jsonString(p.editor));
        out += p.submodules ? ",\"submodules\":true}" : "}";
    }
    out += "]}\n";
    return out;
}

Result<ManifestRead> readManifest(std::string_view text) {
    // The nodes belong to the tree, so it must live as long as any Node pointer below. What is
    // returned holds copies of the strings.
    cfg::yaml::Tree tree;
    auto root = tree.parse(text);
    if (!root) return root.error();
    const Node* doc = *root;
    const Node* top = doc && doc->children.size() == 1 ? deref(doc->children[0]) : nullptr;
    if (!top) return Error{std::string(text::mfNoProjects)};
    // Two manifests put one after the other, each with its "---", would
    // lose the second's projects without a word.
    if (const auto later = tree.laterDocument()) return Error{text::mfLaterDocument(*later)};
    const Node* list = nullptr;
    if (top->kind == Node::Kind::Mapping)
        if (const Node* twice = repeatedKey(top)) return Error{repeatedKeyText(twice)};
    if (top->kind == Node::Kind::Mapping)
        for (size_t i = 0; i + 1 < top->children.size(); i += 2) {
            // Other keys at the top are passed over, unlike unknown keys inside an entry, which
            // refuse it.
            const Node* k = deref(top->children[i]);
            if (k && k->kind == Node::Kind::Scalar && k->value == "projects")
                list = deref(top->children[i + 1]);
        }
    if (!list || list->kind != Node::Kind::Sequence) return Error{std::string(text::mfNoProjects)};

    ManifestRead out;
    std::set<std::string> names;
    size_t walked = 0;
    for (const Node* entry : list->children) {
        // Going over the limit here fails the whole read. When it happens inside an entry, that
        // entry is refused first and the next one ends the read here.
        if (++walked > kMaxNodes) return Error{std::string(text::mfTooLarge)};
        ManifestProject p;
        // Taken before any alias is followed, so the line is the one in the list.
        p.line = entry->line + 1;
        EntryReader reader(walked);
        if (auto why = reader.read(entry, p)) {
            out.refused.push_back(text::mfAt(p.line, *why));
            continue;
        }
        // Windows takes two names that differ in letter case for one folder.
        const std::string key = kFamily == Family::windows ? util::lower(p.name) : p.name;
        // The first entry of a name wins and later ones are refused. A refused entry never gets
        // here, so it does not take the name from a good one further down.
        if (!names.insert(key).second) {
            out.refused.push_back(text::mfAt(p.line, text::mfTwice(p.name)));
            continue;
        }
        out.projects.push_back(std::move(p));
    }
    return out;
}

// Beyond characters, this refuses forms git gives a meaning of their own: `a..b` is a range,
// `@{1}` a reflog entry and a lone `@` is HEAD.
bool isRefWord(std::string_view word) {
    if (word.empty() || word[0] == '-' || word[0] == '.' || word[0] == '/') return false;
    if (word.back() == '/' || word.back() == '.' || util::endsWith(word, ".lock")) return false;
    if (word == "@" || word.find("..") != std::string_view::npos ||
        word.find("@{") != std::string_view::npos || word.find("//") != std::string_view::npos ||
        word.find("/.") != std::string_view::npos)
        return false;
    // 0x20 is the blank, so `<=` covers it together with the control characters. Bytes from 0x80
    // up pass, which leaves names in UTF-8 usable.
    for (unsigned char c : word)
        if (c <= 0x20 || c == 0x7f || c == '~' || c == '^' || c == ':' || c == '?' || c == '*' ||
            c == '[' || c == '\\')
            return false;
    return true;
}

}  // namespace zv::app
