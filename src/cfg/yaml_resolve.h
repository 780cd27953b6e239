// YAML 1.1 type resolution of scalars, the rules both configuration files
// are read and written by. libyaml only tokenises; which scalar is a null,
// a boolean, a number or a date is decided here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zv::cfg::yaml {

inline constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";
inline constexpr std::string_view kNullTag = "tag:yaml.org,2002:null";
inline constexpr std::string_view kBoolTag = "tag:yaml.org,2002:bool";
inline constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";
inline constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
inline constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
inline constexpr std::string_view kTimestampTag = "tag:yaml.org,2002:timestamp";
inline constexpr std::string_view kSeqTag = "tag:yaml.org,2002:seq";
inline constexpr std::string_view kMapTag = "tag:yaml.org,2002:map";
inline constexpr std::string_view kBinaryTag = "tag:yaml.org,2002:binary";
inline constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";

// "tag:yaml.org,2002:int" -> "!!int"; other tags unchanged.
std::string shortTag(std::string_view tag);

struct Resolved {
    enum class Type { Null, Bool, Int, Uint, Float, Timestamp, String };
    std::string tag;  // long form
    Type type = Type::String;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    std::string s;  // the text, for Type::String
};

// Resolves a scalar with its explicit tag ("" for a plain scalar without
// one). An explicit tag the value does not fit is an error
// ("cannot decode !!str `abc` as a !!int").
Result<Resolved> resolve(std::string_view tag, std::string_view in);

// True when a plain scalar with this text reads back as this same text:
// no null, boolean, number, date or sexagesimal number.
bool readsBackAsText(std::string_view s);

// Pieces of the rules, exposed for tests.
bool isBase60Float(std::string_view s);
bool parseTimestamp(std::string_view s);

}  // namespace zv::cfg::yaml
