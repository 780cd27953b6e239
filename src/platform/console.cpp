/*
 * Sends text to the sink if one is set, else to the system's writers, escaping control characters
 * first when the stream is a console. The raw variants take the same path without the escaping.
 * The reason for lost output is also kept here, noted through noteOutputLost and read through
 * outputLost.
 */
#include "platform/console.h"

#include <utility>

namespace zv::platform {
namespace {

// Not owned: whoever sets a sink must keep it alive until it is replaced.
ConsoleSink* sink = nullptr;
std::optional<std::string> lost;

// Asked once: the streams do not change while the tool runs.
bool consoleAt(Stream stream) {
    static const bool out = isConsole(Stream::out), err = isConsole(Stream::err);
    return stream == Stream::out ? out : err;
}

}  // namespace

std::string shownOnConsole(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned code) {
        out += "\\u00";
        out += kHex[code >> 4];
        out += kHex[code & 0xF];
    };
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The 0 past the end fails the range test below, so a final lone 0xC2 is copied as it is.
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if ((c < 0x20 && c != '\n') || c == 0x7F) {
            escape(c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
            escape(next);
            i++;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::optional<std::string> outputLost() { return lost; }

void noteOutputLost(std::string why) {
    // The first reason stays; later ones are dropped.
    if (!lost) lost = std::move(why);
}

ConsoleSink* setConsoleSink(ConsoleSink* s) {
    ConsoleSink* old = sink;
    sink = s;
    return old;
}

bool outIsConsole() { return !sink && isConsole(Stream::out); }
bool errIsConsole() { return !sink && isConsole(Stream::err); }

void writeOut(std::string_view text) {
    // A sink gets the text unescaped.
    if (sink)
        sink->out(text);
    else if (consoleAt(Stream::out))
        writeConsoleOut(shownOnConsole(text));
    else
        writeConsoleOut(text);
}

void writeErr(std::string_view text) {
    if (sink)
        sink->err(text);
    else if (consoleAt(Stream::err))
        writeConsoleErr(shownOnConsole(text));
    else
        writeConsoleErr(text);
}

void writeOutRaw(std::string_view text) {
    if (sink)
        sink->out(text);
    else
        writeConsoleOut(text);
}

void writeErrRaw(std::string_view text) {
    if (sink)
        sink->err(text);
    else
        writeConsoleErr(text);
}

}  // namespace zv::platform
