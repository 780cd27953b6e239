/*
 * Checks, decodes, converts and measures Unicode text, one code point at a time. validUtf8 only
 * answers yes or no, while the conversions carry on past bad input with U+FFFD in its place.
 * displayWidth steps through the text with nextCodePoint, which expects well-formed input; toUtf16
 * decodes for itself and tests each sequence as it goes. No function keeps state between calls.
 */
#include "util/unicode.h"

#include <cstdint>

namespace zv::util {

bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            i++;
            continue;
        }
        size_t n;
        // lo and hi bound the second byte alone. After E0 it starts at A0, as E0 9F BF would be an
        // overlong U+07FF; after ED it stops at 9F, before the surrogates. F0 and F4 likewise keep
        // out overlong forms and values above U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) n = 1;
        else if (c == 0xE0) n = 2, lo = 0xA0;
        else if (c == 0xED) n = 2, hi = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) n = 2;
        else if (c == 0xF0) n = 3, lo = 0x90;
        else if (c == 0xF4) n = 3, hi = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) n = 3;
        else return false;
        for (size_t k = 1; k <= n; k++) {
            if (i + k >= s.size()) return false;
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if (cc < (k == 1 ? lo : 0x80) || cc > (k == 1 ? hi : 0xBF)) return false;
        }
        i += n + 1;
    }
    return true;
}

// i must be below s.size(), for the first byte is read without a test. Continuation bytes are
// masked, not tested, so the result has meaning only for well-formed text.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    const unsigned char c = uint8_t(s[i]);
    size_t len;
    char32_t cp;
    if (c < 0x80) {
        cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07, len = 4;
    } else {
        i++;
        return U'\uFFFD';
    }
    if (i + len > s.size()) {
        i++;
        return U'\uFFFD';
    }
    for (size_t k = 1; k < len; k++) cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = uint8_t(s[i]);
        uint32_t cp;
        size_t len;
        uint32_t min;
        if (c < 0x80) {
            cp = c, len = 1, min = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, len = 2, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, len = 3, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, len = 4, min = 0x10000;
        } else {
            out += u'\uFFFD';
            i++;
            continue;
        }
        size_t k = 1;
        for (; k < len && i + k < s.size() && (uint8_t(s[i + k]) & 0xC0) == 0x80; k++)
            cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            // Skips the lead byte and the continuation bytes read with it, so E2 82 before a
            // letter gives one U+FFFD and the letter is kept.
            i += k;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the top ten bits give D83D, the low ten DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); i++) {
        uint32_t cp = s[i];
        // i + 1 is tested before s[i + 1] is read. D83D DE00 joins to 0x1F600; a surrogate without
        // its partner falls to the next branch and becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // U+20AC becomes E2 82 AC.
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace zv::util

namespace zv::util {

size_t displayWidth(std::string_view s) {
    size_t width = 0;
    for (size_t i = 0; i < s.size();) {
        const char32_t c = nextCodePoint(s, i);
        // An e followed by U+0301 therefore counts as one column; the characters from U+200B to
        // U+200F add none either.
        if ((c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F)) continue;
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                          (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                          (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                          (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

}  // namespace zv::util
