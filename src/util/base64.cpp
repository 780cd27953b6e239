/*
 * Turns bytes into base64 text and back, three bytes against four characters. The encoder walks
 * the input in threes, pads the last group with '=', and only then cuts the finished text into
 * lines. The decoder drops line breaks first, so a group of four may straddle them, and gives up
 * on the whole text at the first fault it meets.
 */
#include "util/base64.h"

#include <cstdint>

namespace zv::util {

// Standard base64, broken into lines of 70 characters when longer.
std::string encodeBase64(std::string_view in) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string enc;
    for (size_t i = 0; i < in.size(); i += 3) {
        // Without the cast to unsigned char, a byte from 0x80 up could sign-extend and fill the
        // bits above its own.
        uint32_t n = uint32_t(static_cast<unsigned char>(in[i])) << 16;
        if (i + 1 < in.size()) n |= uint32_t(static_cast<unsigned char>(in[i + 1])) << 8;
        if (i + 2 < in.size()) n |= uint32_t(static_cast<unsigned char>(in[i + 2]));
        enc += kAlphabet[n >> 18 & 63];
        enc += kAlphabet[n >> 12 & 63];
        enc += i + 1 < in.size() ? kAlphabet[n >> 6 & 63] : '=';
        enc += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
    }
    constexpr size_t kLine = 70;
    // A text of 68 characters comes back bare; one of 72 gives lines of 70 and 2, each ended by a
    // line break, the last too.
    if (enc.size() / kLine + 1 <= 1) return enc;
    std::string out;
    for (size_t i = 0; i < enc.size(); i += kLine) {
        out += enc.substr(i, kLine);
        out += '\n';
    }
    return out;
}

// Base64 as in RFC 4648 with padding; line breaks are ignored.
std::optional<std::string> decodeBase64(std::string_view in) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string clean;
    for (char c : in)
        if (c != '\n' && c != '\r') clean += c;
    if (clean.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < clean.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; k++) {
            char c = clean[i + k];
            if (c == '=') {
                // Padding only at the very end, in the last two places.
                if (i + 4 != clean.size() || k < 2) return std::nullopt;
                pad++;
                v[k] = 0;
            } else {
                if (pad) return std::nullopt;
                v[k] = value(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        uint32_t n = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        out += char(n >> 16 & 0xFF);
        // "TWE=" has one pad and gives two bytes; "TQ==" has two and gives one.
        if (pad < 2) out += char(n >> 8 & 0xFF);
        if (pad < 1) out += char(n & 0xFF);
    }
    return out;
}

}  // namespace zv::util
