// Reading and writing the configuration records as YAML 1.1 text.
//
// Reading: libyaml's parser gives the events of the first document, which
// are built into a tree (anchors and aliases resolved) and then decoded into
// a record through the sinks below. Text that is no valid YAML fails with
// "yaml: [line N: ]description"; values that do not fit their fields are
// collected, in the order of the file, into one "yaml: unmarshal errors:"
// error.
//
// Writing: libyaml's emitter, block style, 80 columns; the YAML 1.1 rules
// decide which texts must be quoted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/result.h"

namespace zv::cfg::yaml {

class RecordSink;
class ListSink;

// A value kept as it was read, for a key that a record does not know, so
// that it can be written again. Aliases are written out in full.
struct Value {
    enum class Kind { scalar, list, mapping };
    Kind kind = Kind::scalar;
    std::string text;   // a scalar's text
    std::string tag;    // the explicit tag, in its long form; "" for none
    bool plain = true;  // a scalar written without quotes
    // A list's entries; a mapping's keys and values, one after the other.
    std::vector<Value> items;
};

// Where one decoded value goes.
using Sink = std::variant<std::string*, int64_t*, RecordSink*, ListSink*>;

// A record (a YAML mapping with known keys).
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual const char* typeName() const = 0;
    // Back to the empty record (a null value).
    virtual void reset() = 0;
    // The field for a key, matched exactly; none for an unknown key.
    virtual std::optional<Sink> field(std::string_view key) = 0;
    // Whether the record keeps the values of keys it does not know; those
    // then come to keep(), in the order of the file.
    virtual bool keepsUnknown() const { return false; }
    virtual void keep(std::string_view /*key*/, Value /*value*/) {}
};

// A list of records.
class ListSink {
public:
    virtual ~ListSink() = default;
    virtual const char* typeName() const = 0;
    virtual void clear() = 0;
    // Starts a new, empty entry at the end and gives its sink.
    virtual RecordSink& append() = 0;
    // Drops the entry that append() gave last (it failed to decode).
    virtual void dropLast() = 0;
};

// Decodes a whole file's text into `top`, which starts empty.
Status decode(std::string_view text, RecordSink& top);

// Writes one block mapping at the top of a document.
class Writer {
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void beginMapping();
    void endMapping();
    void beginList();
    void endList();
    void key(std::string_view k);
    void text(std::string_view v);
    void integer(int64_t v);
    // A value as it was read: scalars with their tag and, where they had
    // them, their quotes; collections in block style.
    void value(const Value& v);

    // The whole text, or the emitter's error.
    Result<std::string> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv::cfg::yaml
