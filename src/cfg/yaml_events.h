// The event reader: libyaml's events of a stream's first document, built
// into a tree of nodes that the decoding of records walks.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zv::cfg::yaml {

// One node of the tree, as libyaml reported it.
struct Node {
    enum class Kind { Document, Scalar, Mapping, Sequence, Alias };
    Kind kind;
    int line = 0;    // counted from 0
    int column = 0;  // counted from 0, in characters
    std::string value;  // scalar text, or the anchor name of an alias
    std::string tag;
    bool implicit = false;  // a plain scalar
    std::vector<const Node*> children;
    const Node* alias = nullptr;
};

// The nodes of one document, alive as long as the tree.
class Tree {
public:
    // The root of the first document of `text`, or null for a stream
    // without one. The error texts are the reader's ("yaml: line N: ...").
    Result<const Node*> parse(std::string_view text);

    // After parse: the line (from 1) where something follows the first
    // document, another document or what cannot be read; none when the
    // stream ends there.
    std::optional<int> laterDocument() const { return later_; }

private:
    std::deque<Node> nodes_;
    std::optional<int> later_;
};

}  // namespace zv::cfg::yaml
