/*
 * Writes strings and lists of strings as JSON text, whatever bytes come in. jsonString walks the
 * bytes, escapes ASCII where needed, and asks sequenceAt about a byte from 0x80 up: a well-formed
 * sequence is copied whole, a bad byte is replaced. jsonArray joins such strings with commas.
 */
#include "util/json.h"

namespace zv::util {
namespace {

// The length of the well-formed UTF-8 sequence at byte i, or 0.
size_t sequenceAt(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    size_t len;
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Tested before the loop, so that a sequence cut off by the end of the text reads nothing past
    // it.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; k++) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms fall below min: C0 80 decodes to 0, which is less than 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::string jsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            const size_t len = sequenceAt(text, i);
            if (len == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD
                // Only one byte is passed, so E2 82 before a letter gives two U+FFFD.
                i++;
            } else {
                out.append(text.substr(i, len));
                i += len;
            }
            continue;
        }
        i++;
        switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                out += "\\u00";
                out += kHex[b >> 4];
                out += kHex[b & 0xF];
            } else {
                out += char(b);
            }
        }
    }
    out += '"';
    return out;
}

std::string jsonArray(const std::vector<std::string_view>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); i++) {
        if (i) out += ",";
        out += jsonString(names[i]);
    }
    out += "]";
    return out;
}

}  // namespace zv::util
