/*
 * Pulls libyaml's events one at a time and builds the first document into linked nodes.
 * Tree::parse makes a Parser for that one call, but the nodes go into the tree's own deque, so the
 * returned pointers outlive the parser. Inside, peek holds at most one event and consume releases
 * it; the building code copies what it needs in between. A failing step leaves its text in error_
 * and returns false or null, which Parser::parse turns into an Error. Once there is a root, later
 * looks at the next event to see whether the stream goes on.
 */
#include "cfg/yaml_events.h"

#include <yaml.h>

#include <map>
#include <optional>

#include "util/unicode.h"

namespace zv::cfg::yaml {
namespace {

// A null pointer, as libyaml gives for a missing tag, becomes the empty string.
std::string str(const yaml_char_t* p) {
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
}

class Parser {
public:
    Parser(std::string_view text, std::deque<Node>& nodes) : nodes_(nodes) {
        yaml_parser_initialize(&parser_);
        // An empty input is read as a single line break.
        input_ = text.empty() ? std::string("\n") : std::string(text);
        // libyaml keeps the pointer and does not copy the text, so input_ is a member and must not
        // change while parser_ is in use.
        yaml_parser_set_input_string(&parser_,
                                     reinterpret_cast<const unsigned char*>(input_.data()),
                                     input_.size());
    }
    ~Parser() {
        // An early error return can leave an event unconsumed; its memory is released here.
        if (haveEvent_) yaml_event_delete(&event_);
        yaml_parser_delete(&parser_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The first document's root, or null for a stream without one.
    Result<const Node*> parse() {
        if (!expect(YAML_STREAM_START_EVENT)) return Error{error_};
        if (!peek()) return Error{error_};
        // A stream of nothing but blanks or comments ends here: null is a success, not an error.
        if (event_.type == YAML_STREAM_END_EVENT) return static_cast<const Node*>(nullptr);
        const Node* doc = document();
        if (!doc) return Error{error_};
        return doc;
    }

    // Where something follows the document that parse read: the line of
    // another document's start, or of what cannot be read there.
    std::optional<int> later() {
        if (!peek()) return int(parser_.problem_mark.line) + 1;
        if (event_.type == YAML_STREAM_END_EVENT) return std::nullopt;
        // Marks count from 0: for the lines "a: 1", "---", "b: 2" the second document's mark is 1
        // and the result is 2.
        return int(event_.start_mark.line) + 1;
    }

private:
    // Repeated calls leave the same event in event_ until consume. On failure haveEvent_ stays
    // false, so no event is released later.
    bool peek() {
        if (haveEvent_) return true;
        if (!yaml_parser_parse(&parser_, &event_)) {
            fail();
            return false;
        }
        haveEvent_ = true;
        return true;
    }

    // Frees the event's strings too, so whatever a node needs must be copied before this.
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
        // Decoded at most once, and only when a scalar needs the check.
        if (!source_) source_ = decodeSource(input_);
        const size_t from = event_.start_mark.index + 1, to = event_.end_mark.index;
        size_t line = event_.start_mark.line;
        for (size_t i = from; i < to && i < source_->size(); i++) {
            char32_t c = (*source_)[i];
            if (c == '\r' || c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029) {
                // A CR LF pair is one break: the CR is passed over and the LF counted.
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
            // Without this skip, the second backslash of an escaped backslash followed by "/"
            // would be taken for the start of the refused escape.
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
                    // A surrogate pair is one character, as in the marks: D83D DE00 gives 0x10000
                    // + 0xF400 + 0x200 = 0x1F600.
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

    // Needs an event held in event_, whose marks it copies. The deque never moves its elements
    // when it grows at the end, so pointers to earlier nodes stay valid.
    Node& newNode(Node::Kind kind) {
        Node& n = nodes_.emplace_back();
        n.kind = kind;
        n.line = int(event_.start_mark.line);
        n.column = int(event_.start_mark.column);
        return n;
    }

    // A name used again replaces the earlier node for later aliases; aliases already built keep
    // the node they found.
    void anchor(const Node& n, const yaml_char_t* name) {
        if (name) anchors_[str(name)] = &n;
    }

    // Builds the document with an explicit stack: nesting depth costs heap,
    // not call stack.
    const Node* document() {
        // Made before expect releases the start event, since newNode reads that event's marks.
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
                // Copied by length, because a quoted scalar may hold a zero character, where str
                // would stop.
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
                // Only anchors already read are found, so an alias ahead of its anchor is an
                // error.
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
                // Recorded before the children are read, so an alias inside the collection can
                // point back at it: "&a [*a]" gives a cycle that code walking the tree must
                // expect.
                anchor(n, mapping ? event_.data.mapping_start.anchor
                                  : event_.data.sequence_start.anchor);
                parent->children.push_back(&n);
                open.push_back(&n);
                // The document node counts as well, so 9999 nested collections pass and the
                // 10000th stops here.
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
                // Stops without fetching the next event, so an error further on cannot fail this
                // document; later meets it instead.
                consume();
                return &doc;
            default:
                error_ = "yaml: did not find expected event";
                return nullptr;
            }
            consume();
        }
    }

    // libyaml's scanner takes time with the square of the nesting depth;
    // no configuration file comes near this, a hostile one stops here.
    static constexpr size_t kMaxNesting = 10000;

    yaml_parser_t parser_{};
    yaml_event_t event_{};
    // True exactly while event_ holds an event still to be released.
    bool haveEvent_ = false;
    std::string input_;
    std::optional<std::u32string> source_;
    std::string error_;
    std::deque<Node>& nodes_;
    std::map<std::string, const Node*> anchors_;

};

}  // namespace

Result<const Node*> Tree::parse(std::string_view text) {
    Parser parser(text, nodes_);
    // Cleared first, so that a failed or empty parse does not keep the line of an earlier one.
    later_.reset();
    auto root = parser.parse();
    // An unreadable rest only sets the line; the root already read is still returned.
    if (root && *root) later_ = parser.later();
    return root;
}

}  // namespace zv::cfg::yaml
