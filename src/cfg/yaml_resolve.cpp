/*
 * Decides which YAML type a scalar's text has and checks it against the explicit tag. resolve()
 * returns text under a tag it does not handle as it stands; otherwise resolveText() narrows the
 * candidates by the first character, looks in the word table, tries date, integer and float in
 * that order, and falls back to text. The take helpers cut what they recognise off the front of a
 * string_view, and a longer piece that fails can leave it half consumed. readsBackAsText() runs
 * the same rules for the writer and also rules out base 60 numbers. Calls share no mutable state.
 */
#include "cfg/yaml_resolve.h"

#include "util/words.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace zv::cfg::yaml {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
using util::lower;

// A fixed spelling and what it stands for. The type says which value counts: b for a boolean, f
// for a float, neither for a null.
struct MapEntry {
    std::string_view text;
    Resolved::Type type;
    double f;
    bool b;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Spellings are listed one by one because the match is exact: "True" is a boolean, "tRUE" stays
// text. A new word also needs its first character handled in hintOf(), or resolveText() returns
// text before it looks here. The array size must grow with the list.
constexpr std::array<MapEntry, 39> kWords{{
    {"y", Resolved::Type::Bool, 0, true},       {"Y", Resolved::Type::Bool, 0, true},
    {"yes", Resolved::Type::Bool, 0, true},     {"Yes", Resolved::Type::Bool, 0, true},
    {"YES", Resolved::Type::Bool, 0, true},     {"true", Resolved::Type::Bool, 0, true},
    {"True", Resolved::Type::Bool, 0, true},    {"TRUE", Resolved::Type::Bool, 0, true},
    {"on", Resolved::Type::Bool, 0, true},      {"On", Resolved::Type::Bool, 0, true},
    {"ON", Resolved::Type::Bool, 0, true},      {"n", Resolved::Type::Bool, 0, false},
    {"N", Resolved::Type::Bool, 0, false},      {"no", Resolved::Type::Bool, 0, false},
    {"No", Resolved::Type::Bool, 0, false},     {"NO", Resolved::Type::Bool, 0, false},
    {"false", Resolved::Type::Bool, 0, false},  {"False", Resolved::Type::Bool, 0, false},
    {"FALSE", Resolved::Type::Bool, 0, false},  {"off", Resolved::Type::Bool, 0, false},
    {"Off", Resolved::Type::Bool, 0, false},    {"OFF", Resolved::Type::Bool, 0, false},
    {"", Resolved::Type::Null, 0, false},       {"~", Resolved::Type::Null, 0, false},
    {"null", Resolved::Type::Null, 0, false},   {"Null", Resolved::Type::Null, 0, false},
    {"NULL", Resolved::Type::Null, 0, false},   {".nan", Resolved::Type::Float, kNaN, false},
    {".NaN", Resolved::Type::Float, kNaN, false},
    {".NAN", Resolved::Type::Float, kNaN, false},
    {".inf", Resolved::Type::Float, kInf, false},   {".Inf", Resolved::Type::Float, kInf, false},
    {".INF", Resolved::Type::Float, kInf, false},   {"+.inf", Resolved::Type::Float, kInf, false},
    {"+.Inf", Resolved::Type::Float, kInf, false},  {"+.INF", Resolved::Type::Float, kInf, false},
    {"-.inf", Resolved::Type::Float, -kInf, false}, {"-.Inf", Resolved::Type::Float, -kInf, false},
    {"-.INF", Resolved::Type::Float, -kInf, false},
}};

// Returns a pointer into the constant table, so it stays valid after the call; null means no such
// word.
const MapEntry* lookupWord(std::string_view s) {
    for (const auto& e : kWords)
        if (e.text == s) return &e;
    return nullptr;
}

// What the first character says a plain scalar may be.
enum class Hint {
    text,     // nothing but a text
    empty,    // the empty text: null
    signed_,  // "+" or "-": a number
    digit,    // a number, a date or a sexagesimal number
    word,     // a word of the table: null, a boolean, ".inf" and the like
    dot,      // ".": a float such as .5, or a word such as .nan
};

// A cheap filter that rules types out but settles none except the empty text: "yellow" gets the
// hint word, misses the table and ends as text. The empty check must come first, since in[0] is
// read next.
Hint hintOf(std::string_view in) {
    if (in.empty()) return Hint::empty;
    char c = in[0];
    if (c == '+' || c == '-') return Hint::signed_;
    if (isDigit(c)) return Hint::digit;
    switch (c) {
    case 'y': case 'Y': case 'n': case 'N': case 't': case 'T':
    case 'f': case 'F': case 'o': case 'O': case '~':
        return Hint::word;
    case '.':
        return Hint::dot;
    default:
        return Hint::text;
    }
}

// Underscores may stand only between digits, or between a base prefix and
// a digit.
bool underscoreOK(std::string_view s) {
    // What the character before the current one was.
    enum class Before { start, digit, underscore, other };
    Before before = Before::start;
    size_t i = 0;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    bool hex = false;
    // After the prefix the scan starts at index 2 as if a digit had just passed, which is what
    // lets "0x_1F" through.
    if (s.size() >= 2 && s[0] == '0' &&
        (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
        i = 2;
        before = Before::digit;  // a base prefix counts as a digit here
        hex = lower(s[1]) == 'x';
    }
    for (; i < s.size(); i++) {
        char c = s[i];
        // Letters count as digits in hexadecimal alone. Without this, "0xA_B" would fail, as the
        // underscore would follow a character of kind other.
        if (isDigit(c) || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
            before = Before::digit;
            continue;
        }
        if (c == '_') {
            if (before != Before::digit) return false;
            before = Before::underscore;
            continue;
        }
        if (before == Before::underscore) return false;
        before = Before::other;
    }
    // A trailing underscore, as in "1_", has no later character to expose it, so it is caught
    // here.
    return before != Before::underscore;
}

// Unsigned integer with base 0 (prefix 0b, 0o, 0x or a leading 0 for octal)
// or an explicit base.
std::optional<uint64_t> parseUint(std::string_view s, int base) {
    if (s.empty()) return std::nullopt;
    // Keeps the prefix for underscoreOK(), which has to see it to know whether letters are digits.
    const std::string_view s0 = s;
    const bool base0 = base == 0;
    if (base0) {
        base = 10;
        if (s[0] == '0') {
            // A prefix needs at least one character after it. A bare "0x" falls to the octal case,
            // where "x" is no digit, and is refused.
            if (s.size() >= 3 && lower(s[1]) == 'b') {
                base = 2;
                s.remove_prefix(2);
            } else if (s.size() >= 3 && lower(s[1]) == 'o') {
                base = 8;
                s.remove_prefix(2);
            } else if (s.size() >= 3 && lower(s[1]) == 'x') {
                base = 16;
                s.remove_prefix(2);
            } else {
                // A lone "0" leaves nothing to loop over and yields 0; "010" yields 8.
                base = 8;
                s.remove_prefix(1);
            }
        }
    }
    uint64_t n = 0;
    bool underscores = false;
    for (char c : s) {
        // With an explicit base an underscore is not skipped but refused below as no digit.
        if (c == '_' && base0) {
            underscores = true;
            continue;
        }
        int d;
        if (isDigit(c)) d = c - '0';
        else if (lower(c) >= 'a' && lower(c) <= 'z') d = lower(c) - 'a' + 10;
        else return std::nullopt;
        // Refuses digits too large for the base, such as the 8 in "08" when read as octal.
        if (d >= base) return std::nullopt;
        // Tests for overflow before it can happen. In base 10 with n = 1844674407370955161, the
        // digit 5 gives a limit equal to n and passes, making the largest uint64_t; the digit 6
        // lowers the limit by one and is refused.
        if (n > (std::numeric_limits<uint64_t>::max() - uint64_t(d)) / uint64_t(base))
            return std::nullopt;
        n = n * uint64_t(base) + uint64_t(d);
    }
    if (underscores && !underscoreOK(s0)) return std::nullopt;
    return n;
}

// Takes the sign off and leaves the digits to parseUint(), which accepts no sign itself, so "--5"
// and a lone "-" both fail.
std::optional<int64_t> parseInt(std::string_view s, int base) {
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s[0] == '+') {
        s.remove_prefix(1);
    } else if (s[0] == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    auto un = parseUint(s, base);
    if (!un) return std::nullopt;
    // The negative range reaches one further than the positive: 9223372036854775808 is refused,
    // the same digits with a minus are accepted.
    constexpr uint64_t cutoff = uint64_t(1) << 63;
    if (!neg && *un >= cutoff) return std::nullopt;
    if (neg && *un > cutoff) return std::nullopt;
    // Negates while still unsigned, where wrapping is defined. Negating as int64_t would overflow
    // for a magnitude of 2^63.
    return neg ? int64_t(0 - *un) : int64_t(*un);
}

// A decimal floating-point number; digits may be separated by underscores.
// Out of range (an overflow to infinity) is no number.
std::optional<double> parseFloat(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    bool sawDigits = false, sawDot = false, underscores = false;
    for (; i < s.size(); i++) {
        char c = s[i];
        if (c == '_') {
            underscores = true;
        } else if (c == '.') {
            // A second dot ends the scan, and the length check further down then refuses the text,
            // so "1.2.3" is no number.
            if (sawDot) break;
            sawDot = true;
        } else if (isDigit(c)) {
            sawDigits = true;
        } else {
            break;
        }
    }
    if (!sawDigits) return std::nullopt;
    if (i < s.size() && lower(s[i]) == 'e') {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
        if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
        for (; i < s.size() && (isDigit(s[i]) || s[i] == '_'); i++)
            if (s[i] == '_') underscores = true;
    }
    if (i != s.size()) return std::nullopt;
    if (underscores && !underscoreOK(s)) return std::nullopt;
    // strtod needs a terminated string and knows no underscores, hence the copy.
    std::string plain;
    plain.reserve(s.size());
    for (char c : s)
        if (c != '_') plain += c;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(plain.c_str(), &end);
    if (end != plain.c_str() + plain.size()) return std::nullopt;
    if (std::isinf(v)) return std::nullopt;
    return v;
}

// ^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$
bool isYamlStyleFloat(std::string_view s) {
    size_t i = 0;
    // Moves i past a run of digits and returns its length, so a caller can insist on one, as after
    // "e", or accept none, as after the dot in "1.".
    auto digits = [&] {
        size_t start = i;
        while (i < s.size() && isDigit(s[i])) i++;
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    if (i < s.size() && s[i] == '.') {
        i++;
        if (digits() == 0) return false;
    } else {
        if (digits() == 0) return false;
        if (i < s.size() && s[i] == '.') {
            i++;
            digits();
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

// One or two digits, as a date or time field is written.
bool takeNumber(std::string_view& v, int& out) {
    if (v.empty() || !isDigit(v[0])) return false;
    if (v.size() < 2 || !isDigit(v[1])) {
        out = v[0] - '0';
        v.remove_prefix(1);
        return true;
    }
    out = (v[0] - '0') * 10 + (v[1] - '0');
    v.remove_prefix(2);
    return true;
}

// Consumes the character on a match alone, so calls can be chained with && and stop at the first
// mismatch.
bool takeLiteral(std::string_view& v, char c) {
    if (v.empty() || v[0] != c) return false;
    v.remove_prefix(1);
    return true;
}

bool isLeap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The month must already be within 1 to 12, as it indexes the table.
int daysIn(int month, int year) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeap(year)) return 29;
    return kDays[month - 1];
}

// "2006-1-2": four-digit year, month and day of one or two digits.
bool takeDate(std::string_view& v) {
    if (v.size() < 4) return false;
    int year = 0;
    for (int k = 0; k < 4; k++) {
        if (!isDigit(v[k])) return false;
        year = year * 10 + (v[k] - '0');
    }
    v.remove_prefix(4);
    int month = 0, day = 0;
    if (!takeLiteral(v, '-') || !takeNumber(v, month) || !takeLiteral(v, '-') ||
        !takeNumber(v, day))
        return false;
    // Has to precede the day check, which calls daysIn(). With it 2024-02-29 passes and 2023-02-29
    // does not. Whatever follows the date stays in v for the caller.
    if (month < 1 || month > 12) return false;
    return day >= 1 && day <= daysIn(month, year);
}

// "15:4:5" with an optional fraction of a second.
bool takeTime(std::string_view& v) {
    int h = 0, m = 0, s = 0;
    if (!takeNumber(v, h) || !takeLiteral(v, ':') || !takeNumber(v, m) ||
        !takeLiteral(v, ':') || !takeNumber(v, s))
        return false;
    if (h >= 24 || m >= 60 || s >= 60) return false;
    // A dot or comma with no digit after it is left in v, so the caller's test for an empty rest
    // refuses it.
    if (v.size() >= 2 && (v[0] == '.' || v[0] == ',') && isDigit(v[1])) {
        v.remove_prefix(1);
        while (!v.empty() && isDigit(v[0])) v.remove_prefix(1);
    }
    return true;
}

// "Z" or "+hh:mm" / "-hh:mm".
bool takeZone(std::string_view& v) {
    if (takeLiteral(v, 'Z')) return true;
    // The length is checked before the fixed positions up to v[5] are read.
    if (v.size() < 6 || v[3] != ':') return false;
    if (v[0] != '+' && v[0] != '-') return false;
    if (!isDigit(v[1]) || !isDigit(v[2]) || !isDigit(v[4]) || !isDigit(v[5])) return false;
    int hh = (v[1] - '0') * 10 + (v[2] - '0');
    int mm = (v[4] - '0') * 10 + (v[5] - '0');
    if (hh > 24 || mm > 60) return false;
    v.remove_prefix(6);
    return true;
}

std::string stripUnderscores(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '_') out += c;
    return out;
}

// The tags whose fit resolve() checks. Binary is not among them, so base64 text passes through
// undecoded under its own tag.
bool resolvable(std::string_view tag) {
    return tag.empty() || tag == kStrTag || tag == kBoolTag || tag == kIntTag ||
           tag == kFloatTag || tag == kNullTag || tag == kTimestampTag;
}

// Sets tag and type and leaves the value fields at their defaults. For a null or a timestamp
// nothing more is filled in, so a caller that needs the date must keep the input text.
Resolved make(std::string_view tag, Resolved::Type type) {
    Resolved r;
    r.tag = std::string(tag);
    r.type = type;
    return r;
}

Resolved makeInt(int64_t v) {
    Resolved r = make(kIntTag, Resolved::Type::Int);
    r.i = v;
    return r;
}

Resolved makeUint(uint64_t v) {
    Resolved r = make(kIntTag, Resolved::Type::Uint);
    r.u = v;
    return r;
}

Resolved makeFloat(double v) {
    Resolved r = make(kFloatTag, Resolved::Type::Float);
    r.f = v;
    return r;
}

Resolved makeString(std::string_view tag, std::string_view in) {
    Resolved r = make(tag, Resolved::Type::String);
    r.s = std::string(in);
    return r;
}

// What the text is, before the explicit tag is checked.
Resolved resolveText(std::string_view tag, std::string_view in) {
    const Hint hint = hintOf(in);
    // An explicit !!str stops here, so a tagged 123 or yes keeps its text.
    if (hint == Hint::text || tag == kStrTag || tag == kBinaryTag) return makeString(kStrTag, in);

    // Words go before numbers because "-.inf" and ".nan" share their first character with numbers,
    // and parseFloat() refuses them for lack of digits.
    if (const MapEntry* e = lookupWord(in)) {
        if (e->type == Resolved::Type::Bool) {
            Resolved r = make(kBoolTag, Resolved::Type::Bool);
            // Resolved has no boolean field; the value travels in i as 1 or 0.
            r.i = e->b ? 1 : 0;
            return r;
        }
        if (e->type == Resolved::Type::Null) return make(kNullTag, Resolved::Type::Null);
        return makeFloat(e->f);
    }

    if (hint == Hint::dot) {
        // The text still holds its underscores here, so their placement is checked: ".5_0" is 0.5,
        // "._5" stays text.
        if (auto f = parseFloat(in)) return makeFloat(*f);
    } else if (hint == Hint::digit || hint == Hint::signed_) {
        // Under another tag, such as !!int, a date is not recognised and ends as text, so the
        // error from resolve() calls it a !!str.
        if ((tag.empty() || tag == kTimestampTag) && parseTimestamp(in))
            return make(kTimestampTag, Resolved::Type::Timestamp);
        // Stripped after the date attempt, which must see the text as written. "1_000" becomes
        // 1000.
        const std::string plain = stripUnderscores(in);
        if (auto i = parseInt(plain, 0)) return makeInt(*i);
        // Reached by unsigned values from 2^63 up to 2^64 - 1. Larger ones, or signed ones outside
        // int64_t, go on to the float attempt.
        if (auto u = parseUint(plain, 0)) return makeUint(*u);
        // Also catches what failed as octal: "08" is no integer but becomes the float 8.
        if (isYamlStyleFloat(plain)) {
            if (auto f = parseFloat(plain)) return makeFloat(*f);
        }
        std::string_view p = plain;
        if (p.substr(0, 2) == "0b") {
            if (auto i = parseInt(p.substr(2), 2)) return makeInt(*i);
            if (auto u = parseUint(p.substr(2), 2)) return makeUint(*u);
        } else if (p.substr(0, 3) == "-0b") {
            std::string neg = "-" + std::string(p.substr(3));
            if (auto i = parseInt(neg, 2)) return makeInt(*i);
        }
    }
    return makeString(kStrTag, in);
}

}  // namespace

std::string shortTag(std::string_view tag) {
    // substr() clamps its length, so a tag shorter than the prefix compares unequal and is
    // returned unchanged.
    if (tag.substr(0, kTagPrefix.size()) == kTagPrefix)
        return "!!" + std::string(tag.substr(kTagPrefix.size()));
    return std::string(tag);
}

bool isBase60Float(std::string_view s) {
    if (s.empty()) return false;
    char c = s[0];
    if (!(c == '+' || c == '-' || isDigit(c)) || s.find(':') == std::string_view::npos)
        return false;
    // ^[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?$
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') i++;
    if (i >= s.size() || !isDigit(s[i])) return false;
    i++;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) i++;
    int groups = 0;
    while (i < s.size() && s[i] == ':') {
        i++;
        // Later groups run from 0 to 59, and two digits are tried before one. In "1:60" the 6 is
        // taken alone, the 0 remains, and the final length check refuses it.
        if (i + 1 < s.size() && s[i] >= '0' && s[i] <= '5' && isDigit(s[i + 1])) i += 2;
        else if (i < s.size() && isDigit(s[i])) i++;
        else return false;
        groups++;
    }
    if (groups == 0) return false;
    if (i < s.size() && s[i] == '.') {
        i++;
        while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) i++;
    }
    return i == s.size();
}

bool parseTimestamp(std::string_view s) {
    // Every accepted form starts with a four-digit year and "-".
    size_t i = 0;
    while (i < s.size() && isDigit(s[i])) i++;
    // Stops ordinary numbers early; the length test also guards the read of s[i] for a text like
    // "2024".
    if (i != 4 || i == s.size() || s[i] != '-') return false;

    // With a "T" or "t" the zone is required: "2024-01-02T03:04:05Z" is accepted, the same without
    // "Z" is not.
    for (char sep : {'T', 't'}) {
        // A fresh copy for each try, since a failed one may already have consumed the date.
        std::string_view v = s;
        if (takeDate(v) && takeLiteral(v, sep) && takeTime(v) && takeZone(v) && v.empty())
            return true;
    }
    {
        std::string_view v = s;
        if (takeDate(v) && !v.empty() && v[0] == ' ') {
            while (!v.empty() && v[0] == ' ') v.remove_prefix(1);
            // After spaces the time must end the text, so a zone in this form is refused.
            if (takeTime(v) && v.empty()) return true;
        }
    }
    std::string_view v = s;
    return takeDate(v) && v.empty();
}

Result<Resolved> resolve(std::string_view tag, std::string_view in) {
    if (!resolvable(tag)) return makeString(tag, in);

    Resolved r = resolveText(tag, in);
    // With no tag the finding stands as it is, so an untagged scalar cannot fail.
    if (tag.empty() || tag == r.tag || tag == kStrTag) return r;
    // The one conversion between types: !!float 3 gives 3.0. The reverse, !!int 3.5, is the error
    // "cannot decode !!float `3.5` as a !!int".
    if (tag == kFloatTag && r.type == Resolved::Type::Int) return makeFloat(double(r.i));
    return Error{"cannot decode " + shortTag(r.tag) + " `" + std::string(in) + "` as a " +
                 shortTag(tag)};
}

// "12:30:45" resolves to text here, yet YAML 1.1 also defines base 60 numbers, so it is refused
// and the writer puts it in quotes. Syntax is not judged: "a: b" passes.
bool readsBackAsText(std::string_view s) {
    auto r = resolve("", s);
    return r.ok() && r->tag == kStrTag && !isBase60Float(s);
}

}  // namespace zv::cfg::yaml
