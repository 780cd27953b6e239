/*
 * Walks a document's tree and stores its values through the sinks of a record. unmarshal() picks a
 * handler by node kind, and the handlers call it again for their children, following aliases in
 * place. Two sorts of failure are kept apart: a value that does not fit is noted and the walk goes
 * on, while an unresolvable scalar, an anchor inside itself or an exceeded bound sets fatal_,
 * after which no further node is entered. decode() parses, walks once with a fresh Decoder, and
 * reports a fatal error ahead of the noted ones.
 */
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "cfg/yaml.h"
#include "cfg/yaml_events.h"
#include "cfg/yaml_resolve.h"
#include "util/base64.h"

namespace zv::cfg::yaml {
namespace {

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

// What a null does to a field: it leaves an empty text, 0, an empty record or an empty list.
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
        if (!enterNode()) return false;
        // False without fatal_ set means a value that did not fit: sequence() then drops the entry
        // and mapping() skips the key. Callers must test fatal_ to learn whether to stop.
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
    const std::vector<std::string>& typeErrors() const { return typeErrors_; }

private:
    // The decoder recurses once a level (aliases included): this bounds
    // its use of the call stack.
    static constexpr int kMaxDepth = 1000;

    // Aliases let a small text expand into a huge tree (the "billion
    // laughs"). Decoding stops when, after kMinAliasCount aliased and
    // kMinDecodeCount decoded nodes, the share of aliased nodes passes a
    // bound that falls from 99% at kRatioLow decoded nodes to 10% at
    // kRatioHigh: a real file never comes near, a bomb soon does.
    static constexpr long kMinAliasCount = 100, kMinDecodeCount = 1000;
    static constexpr long kRatioLow = 400000, kRatioHigh = 4000000;

    static double allowedAliasRatio(long decodeCount) {
        if (decodeCount <= kRatioLow) return 0.99;
        if (decodeCount >= kRatioHigh) return 0.10;
        // Halfway, at 2200000 decoded nodes, the bound is 0.99 - 0.89 * 0.5 = 0.545.
        return 0.99 - 0.89 * (double(decodeCount - kRatioLow) / double(kRatioHigh - kRatioLow));
    }

    // Records the first error that ends decoding; gives false to return.
    bool failFatal(std::string msg) {
        if (!fatal_) fatal_ = "yaml: " + std::move(msg);
        return false;
    }

    // Records a value that cannot be stored in its field; decoding goes on,
    // and every such value is reported together at the end.
    void noteTypeError(const Node* n, std::string_view tag, const Sink& out) {
        if (!n->tag.empty()) tag = n->tag;
        std::string value;
        if (tag != kSeqTag && tag != kMapTag) {
            // Up to 10 bytes are shown whole; "abcdefghijk" becomes "abcdefg...".
            if (n->value.size() > 10) value = " `" + n->value.substr(0, 7) + "...`";
            else value = " `" + n->value + "`";
        }
        typeErrors_.push_back("line " + std::to_string(n->line + 1) + ": cannot unmarshal " +
                           shortTag(tag) + value + " into " + typeNameOf(out));
    }

    bool alias(const Node* n, const Sink& out) {
        // active_ holds the alias nodes now being followed. In "&x [*x]" following *x leads back
        // to the same alias node, which would recurse until a bound stopped it.
        if (active_.count(n)) return failFatal("anchor '" + n->value + "' value contains itself");
        active_.insert(n);
        aliasDepth_++;
        bool good = unmarshal(n->alias, out);
        aliasDepth_--;
        // Removed again, since the same alias node may rightly be met twice, when the collection
        // around it is itself aliased.
        active_.erase(n);
        return good;
    }

    bool scalar(const Node* n, const Sink& out) {
        Resolved r;
        std::string tag;
        // A quoted scalar without a tag is text whatever it looks like, so "5" in quotes does not
        // fit an int64 field.
        if (n->tag.empty() && !n->implicit) {
            r.tag = std::string(kStrTag);
            r.type = Resolved::Type::String;
            r.s = n->value;
        } else {
            auto res = resolve(n->tag, n->value);
            if (!res) return failFatal(res.error().text);
            r = std::move(*res);
            if (r.tag == kBinaryTag) {
                auto data = util::decodeBase64(r.s);
                if (!data) return failFatal("!!binary value contains invalid base64 data");
                r.s = std::move(*data);
            }
        }
        tag = r.tag;
        if (r.type == Resolved::Type::Null) {
            resetSink(out);
            return true;
        }
        // A string field takes any scalar. One that is not a string keeps its spelling in the
        // file, so 1.50 stays "1.50" instead of being rewritten from the number.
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
            // The bounds are -2^63, which fits, and 2^63, which does not. NaN fails both
            // comparisons. The test comes before the cast because casting a double outside the
            // range is undefined; -2.7 gives -2.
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
        // Also reached by any scalar but null that is meant for a record or a list.
        noteTypeError(n, tag, out);
        return false;
    }

    // A quoted "<<" without the merge tag is an ordinary key.
    static bool isMerge(const Node* n) {
        return n->kind == Node::Kind::Scalar && n->value == "<<" &&
               (n->implicit || n->tag == kMergeTag);
    }

    // The record is not emptied first, which is what lets merge() lay several mappings over one
    // another. Repeated keys are not refused: a text given twice keeps the later value.
    bool mapping(const Node* n, const Sink& out) {
        auto* rec = std::get_if<RecordSink*>(&out);
        if (!rec) {
            noteTypeError(n, kMapTag, out);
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
            // Keys are decoded as text, so an unquoted 5 looks up the field "5". A list or mapping
            // used as a key is noted as a type error and its value skipped.
            if (!unmarshal(key, Sink{&name})) {
                if (fatal_) return false;
                continue;
            }
            if (auto field = (*rec)->field(name)) {
                // The result is not needed: a misfit is already noted, and the remaining keys are
                // still decoded so that one error can list them all.
                unmarshal(n->children[i + 1], *field);
            } else if ((*rec)->keepsUnknown()) {
                Value kept;
                if (copy(n->children[i + 1], kept)) (*rec)->keep(name, std::move(kept));
            }
            if (fatal_) return false;
        }
        return true;
    }

    // The value as it stands, aliases written out, under the same bounds
    // as decoding it.
    bool copy(const Node* n, Value& out) {
        if (!enterNode()) return false;
        bool good = true;
        switch (n->kind) {
        case Node::Kind::Alias:
            if (active_.count(n)) {
                good = failFatal("anchor '" + n->value + "' value contains itself");
                break;
            }
            active_.insert(n);
            aliasDepth_++;
            good = copy(n->alias, out);
            aliasDepth_--;
            active_.erase(n);
            break;
        // Taken undecoded: no tag is resolved and no base64 read, so the text can be written back
        // as it was.
        case Node::Kind::Scalar:
            out.kind = Value::Kind::scalar;
            out.text = n->value;
            out.tag = n->tag;
            out.plain = n->implicit;
            break;
        case Node::Kind::Mapping:
        case Node::Kind::Sequence:
            out.kind = n->kind == Node::Kind::Mapping ? Value::Kind::mapping : Value::Kind::list;
            out.tag = n->tag;
            // Sized before the loop, so the references handed to the recursive calls stay valid.
            out.items.resize(n->children.size());
            for (size_t i = 0; good && i < n->children.size(); i++)
                good = copy(n->children[i], out.items[i]);
            break;
        case Node::Kind::Document:
            good = false;
            break;
        }
        depth_--;
        return good;
    }

    // Counts a node against the bounds of decoding (its aliases, its depth)
    // and goes one level down; false, with the fatal error, past them. The
    // caller goes back up.
    bool enterNode() {
        if (fatal_) return false;
        // Counts visits, not distinct nodes: ten aliases to one list count its entries ten times.
        decodeCount_++;
        if (aliasDepth_ > 0) aliasCount_++;
        if (aliasCount_ > kMinAliasCount && decodeCount_ > kMinDecodeCount &&
            double(aliasCount_) / double(decodeCount_) > allowedAliasRatio(decodeCount_))
            return failFatal("document contains excessive aliasing");
        if (++depth_ > kMaxDepth) return failFatal("exceeded max depth of " + std::to_string(kMaxDepth));
        return true;
    }

    bool failWantMap() { return failFatal("map merge requires map or sequence of maps as the value"); }

    void merge(const Node* n, RecordSink& rec) {
        const Sink out{&rec};
        switch (n->kind) {
        case Node::Kind::Mapping:
            unmarshal(n, out);
            break;
        case Node::Kind::Alias:
            // An alias to a list of mappings is refused too; only a list written in place is
            // accepted.
            if (n->alias && n->alias->kind != Node::Kind::Mapping) {
                failWantMap();
                return;
            }
            unmarshal(n, out);
            break;
        // Each mapping overwrites the fields it shares with those stored before it: for [*a, *b],
        // b is stored first and a on top. The index is tested before it is decremented, so an
        // empty list runs no turn.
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

    // Replaces what the list held. An entry that does not fit is dropped again, so [{Name: x}, 5]
    // leaves one entry and one noted error. A mapping with a misfit field stays, since mapping()
    // still succeeds.
    bool sequence(const Node* n, const Sink& out) {
        auto* list = std::get_if<ListSink*>(&out);
        if (!list) {
            noteTypeError(n, kSeqTag, out);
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
    std::vector<std::string> typeErrors_;
    long decodeCount_ = 0;
    long aliasCount_ = 0;
    // Above 0 while inside an alias's target, where each node entered counts as aliased.
    int aliasDepth_ = 0;
    int depth_ = 0;
    std::set<const Node*> active_;
};

}  // namespace

// On an error `top` may be partly filled, so it should be a record the caller can throw away.
Status decode(std::string_view text, RecordSink& top) {
    Tree tree;
    auto root = tree.parse(text);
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
