#include <yaml.h>

#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "cfg/yaml.h"
#include "cfg/yaml_resolve.h"
#include "util/base64.h"
#include "util/unicode.h"

namespace zv::cfg::yaml {
namespace {

// ---------------------------------------------------------------------------
// The document tree.

struct Node {
    enum class Kind { Document, Scalar, Mapping, Sequence, Alias };
    Kind kind;
    int line = 0;  // counted from 0
    std::string value;  // scalar text, or the anchor name of an alias
    std::string tag;
    bool implicit = false;  // a plain scalar
    std::vector<const Node*> children;
    const Node* alias = nullptr;
};

std::string str(const yaml_char_t* p) {
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
}

class Parser {
public:
    explicit Parser(std::string_view text) {
        yaml_parser_initialize(&parser_);
        // An empty input is read as a single line break.
        input_ = text.empty() ? std::string("\n") : std::string(text);
        yaml_parser_set_input_string(&parser_,
                                     reinterpret_cast<const unsigned char*>(input_.data()),
                                     input_.size());
    }
    ~Parser() {
        if (haveEvent_) yaml_event_delete(&event_);
        yaml_parser_delete(&parser_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The first document's root, or null for a stream without one.
    Result<const Node*> parse() {
        if (!expect(YAML_STREAM_START_EVENT)) return Error{error_};
        if (!peek()) return Error{error_};
        if (event_.type == YAML_STREAM_END_EVENT) return static_cast<const Node*>(nullptr);
        const Node* doc = document();
        if (!doc) return Error{error_};
        return doc;
    }

private:
    bool peek() {
        if (haveEvent_) return true;
        if (!yaml_parser_parse(&parser_, &event_)) {
            fail();
            return false;
        }
        haveEvent_ = true;
        return true;
    }

    void consume() {
        yaml_event_delete(&event_);
        haveEvent_ = false;
    }

    bool expect(yaml_event_type_t type) {
        if (!peek()) return false;
        if (event_.type != type) {
            error_ = "yaml: did not find expected event";
            return false;
        }
        consume();
        return true;
    }

    void fail() {
        int line = 0;
        if (parser_.problem_mark.line != 0) {
            line = int(parser_.problem_mark.line);
            // Scanner errors are found before the line is counted.
            if (parser_.error == YAML_SCANNER_ERROR) line++;
        } else if (parser_.context_mark.line != 0) {
            line = int(parser_.context_mark.line);
        }
        error_ = "yaml: ";
        if (line != 0) error_ += "line " + std::to_string(line) + ": ";
        error_ += parser_.problem ? parser_.problem : "unknown problem parsing YAML content";
    }

    // YAML 1.1 knows no "\/" escape (libyaml reads it as JSON does), so a
    // double-quoted scalar that decoded to a "/" is looked at in the source.
    bool checkEscapes() {
        if (!source_) source_ = decodeSource(input_);
        const size_t from = event_.start_mark.index + 1, to = event_.end_mark.index;
        size_t line = event_.start_mark.line;
        for (size_t i = from; i < to && i < source_->size(); i++) {
            char32_t c = (*source_)[i];
            if (c == '\r' || c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029) {
                if (!(c == '\r' && i + 1 < to && (*source_)[i + 1] == '\n')) line++;
                continue;
            }
            if (c != '\\' || i + 1 >= to) continue;
            if ((*source_)[i + 1] == '/') {
                error_ = "yaml: ";
                if (line != 0) error_ += "line " + std::to_string(line + 1) + ": ";
                error_ += "found unknown escape character";
                return false;
            }
            i++;  // the escaped character
        }
        return true;
    }

    // The input as characters, the way libyaml's marks count them: after
    // the byte-order mark, in UTF-8 or UTF-16.
    static std::u32string decodeSource(std::string_view in) {
        std::u32string out;
        auto byte = [&](size_t i) { return static_cast<unsigned char>(in[i]); };
        if (in.size() >= 2 && (in.substr(0, 2) == "\xFF\xFE" || in.substr(0, 2) == "\xFE\xFF")) {
            const bool le = byte(0) == 0xFF;
            for (size_t i = 2; i + 1 < in.size(); i += 2) {
                char32_t u = le ? char32_t(byte(i) | byte(i + 1) << 8) : char32_t(byte(i) << 8 | byte(i + 1));
                if (u >= 0xD800 && u < 0xDC00 && i + 3 < in.size()) {
                    char32_t lo = le ? char32_t(byte(i + 2) | byte(i + 3) << 8)
                                     : char32_t(byte(i + 2) << 8 | byte(i + 3));
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
                out += u;
            }
            return out;
        }
        size_t i = in.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
        while (i < in.size()) out += util::nextCodePoint(in, i);
        return out;
    }

    Node& newNode(Node::Kind kind) {
        Node& n = nodes_.emplace_back();
        n.kind = kind;
        n.line = int(event_.start_mark.line);
        return n;
    }

    void anchor(const Node& n, const yaml_char_t* name) {
        if (name) anchors_[str(name)] = &n;
    }

    // Builds the document with an explicit stack: nesting depth costs heap,
    // not call stack.
    const Node* document() {
        Node& doc = newNode(Node::Kind::Document);
        anchors_.clear();
        if (!expect(YAML_DOCUMENT_START_EVENT)) return nullptr;

        std::vector<Node*> open{&doc};
        while (true) {
            if (!peek()) return nullptr;
            Node* parent = open.back();
            switch (event_.type) {
            case YAML_SCALAR_EVENT: {
                Node& n = newNode(Node::Kind::Scalar);
                n.value.assign(reinterpret_cast<const char*>(event_.data.scalar.value),
                               event_.data.scalar.length);
                if (event_.data.scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE &&
                    n.value.find('/') != std::string::npos && !checkEscapes())
                    return nullptr;
                n.tag = str(event_.data.scalar.tag);
                n.implicit = event_.data.scalar.plain_implicit != 0;
                anchor(n, event_.data.scalar.anchor);
                parent->children.push_back(&n);
                break;
            }
            case YAML_ALIAS_EVENT: {
                Node& n = newNode(Node::Kind::Alias);
                n.value = str(event_.data.alias.anchor);
                auto it = anchors_.find(n.value);
                if (it == anchors_.end()) {
                    error_ = "yaml: unknown anchor '" + n.value + "' referenced";
                    return nullptr;
                }
                n.alias = it->second;
                parent->children.push_back(&n);
                break;
            }
            case YAML_MAPPING_START_EVENT:
            case YAML_SEQUENCE_START_EVENT: {
                const bool mapping = event_.type == YAML_MAPPING_START_EVENT;
                Node& n = newNode(mapping ? Node::Kind::Mapping : Node::Kind::Sequence);
                n.tag = str(mapping ? event_.data.mapping_start.tag
                                    : event_.data.sequence_start.tag);
                anchor(n, mapping ? event_.data.mapping_start.anchor
                                  : event_.data.sequence_start.anchor);
                parent->children.push_back(&n);
                open.push_back(&n);
                // libyaml's scanner takes time with the square of the
                // nesting depth; no configuration file comes near this.
                if (open.size() > kMaxNesting) {
                    error_ = "yaml: exceeded max depth of " + std::to_string(kMaxNesting);
                    return nullptr;
                }
                break;
            }
            case YAML_MAPPING_END_EVENT:
            case YAML_SEQUENCE_END_EVENT:
                open.pop_back();
                break;
            case YAML_DOCUMENT_END_EVENT:
                consume();
                return &doc;
            default:
                error_ = "yaml: did not find expected event";
                return nullptr;
            }
            consume();
        }
    }

    static constexpr size_t kMaxNesting = 10000;

    yaml_parser_t parser_{};
    yaml_event_t event_{};
    bool haveEvent_ = false;
    std::string input_;
    std::optional<std::u32string> source_;
    std::string error_;
    std::deque<Node> nodes_;
    std::map<std::string, const Node*> anchors_;

};

// ---------------------------------------------------------------------------
// Decoding the tree into records.

const char* typeNameOf(const Sink& out) {
    struct {
        const char* operator()(std::string*) const { return "string"; }
        const char* operator()(int64_t*) const { return "int64"; }
        const char* operator()(RecordSink* r) const { return r->typeName(); }
        const char* operator()(ListSink* l) const { return l->typeName(); }
    } v;
    return std::visit(v, out);
}

void resetSink(const Sink& out) {
    struct {
        void operator()(std::string* s) const { s->clear(); }
        void operator()(int64_t* i) const { *i = 0; }
        void operator()(RecordSink* r) const { r->reset(); }
        void operator()(ListSink* l) const { l->clear(); }
    } v;
    std::visit(v, out);
}


class Decoder {
public:
    // False once a fatal error has been met; the error is then in fatal().
    bool unmarshal(const Node* n, const Sink& out) {
        if (fatal_) return false;
        decodeCount_++;
        if (aliasDepth_ > 0) aliasCount_++;
        if (aliasCount_ > 100 && decodeCount_ > 1000 &&
            double(aliasCount_) / double(decodeCount_) > allowedAliasRatio(decodeCount_))
            return failf("document contains excessive aliasing");
        if (++depth_ > kMaxDepth) return failf("exceeded max depth of " + std::to_string(kMaxDepth));
        bool good = false;
        switch (n->kind) {
        case Node::Kind::Document:
            // The document is fine even when its content did not fit.
            if (n->children.size() == 1) {
                unmarshal(n->children[0], out);
                good = true;
            }
            break;
        case Node::Kind::Alias:
            good = alias(n, out);
            break;
        case Node::Kind::Scalar:
            good = scalar(n, out);
            break;
        case Node::Kind::Mapping:
            good = mapping(n, out);
            break;
        case Node::Kind::Sequence:
            good = sequence(n, out);
            break;
        }
        depth_--;
        return good;
    }

    const std::optional<std::string>& fatal() const { return fatal_; }
    const std::vector<std::string>& typeErrors() const { return terrors_; }

private:
    static constexpr int kMaxDepth = 1000;

    static double allowedAliasRatio(long decodeCount) {
        constexpr long low = 400000, high = 4000000;
        if (decodeCount <= low) return 0.99;
        if (decodeCount >= high) return 0.10;
        return 0.99 - 0.89 * (double(decodeCount - low) / double(high - low));
    }

    bool failf(std::string msg) {
        if (!fatal_) fatal_ = "yaml: " + std::move(msg);
        return false;
    }

    void terror(const Node* n, std::string_view tag, const Sink& out) {
        if (!n->tag.empty()) tag = n->tag;
        std::string value;
        if (tag != kSeqTag && tag != kMapTag) {
            if (n->value.size() > 10) value = " `" + n->value.substr(0, 7) + "...`";
            else value = " `" + n->value + "`";
        }
        terrors_.push_back("line " + std::to_string(n->line + 1) + ": cannot unmarshal " +
                           shortTag(tag) + value + " into " + typeNameOf(out));
    }

    bool alias(const Node* n, const Sink& out) {
        if (active_.count(n)) return failf("anchor '" + n->value + "' value contains itself");
        active_.insert(n);
        aliasDepth_++;
        bool good = unmarshal(n->alias, out);
        aliasDepth_--;
        active_.erase(n);
        return good;
    }

    bool scalar(const Node* n, const Sink& out) {
        Resolved r;
        std::string tag;
        if (n->tag.empty() && !n->implicit) {
            r.tag = std::string(kStrTag);
            r.type = Resolved::Type::String;
            r.s = n->value;
        } else {
            auto res = resolve(n->tag, n->value);
            if (!res) return failf(res.error().text);
            r = std::move(*res);
            if (r.tag == kBinaryTag) {
                auto data = util::decodeBase64(r.s);
                if (!data) return failf("!!binary value contains invalid base64 data");
                r.s = std::move(*data);
            }
        }
        tag = r.tag;
        if (r.type == Resolved::Type::Null) {
            resetSink(out);
            return true;
        }
        if (auto* s = std::get_if<std::string*>(&out)) {
            **s = r.type == Resolved::Type::String ? r.s : n->value;
            return true;
        }
        if (auto* i = std::get_if<int64_t*>(&out)) {
            switch (r.type) {
            case Resolved::Type::Int:
                **i = r.i;
                return true;
            case Resolved::Type::Uint:
                if (r.u <= uint64_t(INT64_MAX)) {
                    **i = int64_t(r.u);
                    return true;
                }
                break;
            case Resolved::Type::Float:
                // Cut to the whole part; out of the range of int64 is an error.
                if (r.f >= -9223372036854775808.0 && r.f < 9223372036854775808.0) {
                    **i = int64_t(std::trunc(r.f));
                    return true;
                }
                break;
            default:
                break;
            }
        }
        terror(n, tag, out);
        return false;
    }

    static bool isMerge(const Node* n) {
        return n->kind == Node::Kind::Scalar && n->value == "<<" &&
               (n->implicit || n->tag == kMergeTag);
    }

    bool mapping(const Node* n, const Sink& out) {
        auto* rec = std::get_if<RecordSink*>(&out);
        if (!rec) {
            terror(n, kMapTag, out);
            return false;
        }
        for (size_t i = 0; i + 1 < n->children.size(); i += 2) {
            const Node* key = n->children[i];
            if (isMerge(key)) {
                merge(n->children[i + 1], **rec);
                if (fatal_) return false;
                continue;
            }
            std::string name;
            if (!unmarshal(key, Sink{&name})) {
                if (fatal_) return false;
                continue;
            }
            if (auto field = (*rec)->field(name)) unmarshal(n->children[i + 1], *field);
            if (fatal_) return false;
        }
        return true;
    }

    bool failWantMap() { return failf("map merge requires map or sequence of maps as the value"); }

    void merge(const Node* n, RecordSink& rec) {
        const Sink out{&rec};
        switch (n->kind) {
        case Node::Kind::Mapping:
            unmarshal(n, out);
            break;
        case Node::Kind::Alias:
            if (n->alias && n->alias->kind != Node::Kind::Mapping) {
                failWantMap();
                return;
            }
            unmarshal(n, out);
            break;
        case Node::Kind::Sequence:
            // Earlier mappings take precedence, so the last one goes first.
            for (size_t i = n->children.size(); i-- > 0;) {
                const Node* ni = n->children[i];
                if (ni->kind == Node::Kind::Alias) {
                    if (ni->alias && ni->alias->kind != Node::Kind::Mapping) {
                        failWantMap();
                        return;
                    }
                } else if (ni->kind != Node::Kind::Mapping) {
                    failWantMap();
                    return;
                }
                unmarshal(ni, out);
                if (fatal_) return;
            }
            break;
        default:
            failWantMap();
        }
    }

    bool sequence(const Node* n, const Sink& out) {
        auto* list = std::get_if<ListSink*>(&out);
        if (!list) {
            terror(n, kSeqTag, out);
            return false;
        }
        (*list)->clear();
        for (const Node* child : n->children) {
            RecordSink& entry = (*list)->append();
            if (!unmarshal(child, Sink{&entry})) (*list)->dropLast();
            if (fatal_) return false;
        }
        return true;
    }

    std::optional<std::string> fatal_;
    std::vector<std::string> terrors_;
    long decodeCount_ = 0;
    long aliasCount_ = 0;
    int aliasDepth_ = 0;
    int depth_ = 0;
    std::set<const Node*> active_;
};

}  // namespace

Status decode(std::string_view text, RecordSink& top) {
    Parser parser(text);
    auto root = parser.parse();
    if (!root) return root.error();
    if (!*root) return okStatus();

    Decoder d;
    d.unmarshal(*root, Sink{&top});
    if (d.fatal()) return Error{*d.fatal()};
    if (!d.typeErrors().empty()) {
        std::string text = "yaml: unmarshal errors:";
        for (const auto& e : d.typeErrors()) text += "\n  " + e;
        return Error{text};
    }
    return okStatus();
}

}  // namespace zv::cfg::yaml
