#include "shell/paste.h"

#include "core/texts.h"

namespace zv::app {
namespace {

bool holdsAny(std::string_view s, std::string_view chars) {
    return s.find_first_of(chars) != std::string_view::npos;
}

// Bytes sh takes as they are anywhere in a word; others (UTF-8 letters
// included) are safe too when they are no ASCII.
bool plainForSh(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) continue;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
        if (std::string_view("/._-+:@,%=").find(char(c)) != std::string_view::npos) continue;
        return false;
    }
    return true;
}

std::string quoted(std::string_view s, char quote, std::string_view quoteInside) {
    std::string out(1, quote);
    for (char c : s) {
        if (c == quote)
            out += quoteInside;
        else
            out += c;
    }
    out += quote;
    return out;
}

// Characters no line to paste should hold: a control character or a line
// break is taken by the terminal or the shell before any quoting.
bool holdsControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// PowerShell takes the typographic quotes (U+2018 to U+201E, UTF-8
// E2 80 98 to E2 80 9E) for quotes of its own.
bool holdsTypographicQuote(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    for (size_t i = 0; i + 2 < s.size(); i++)
        if (byte(i) == 0xE2 && byte(i + 1) == 0x80 && byte(i + 2) >= 0x98 && byte(i + 2) <= 0x9E)
            return true;
    return false;
}

}  // namespace

std::optional<std::string> cdLine(std::string_view folder, Family family) {
    const std::string cd = "cd ";
    if (holdsControl(folder)) return std::nullopt;
    if (family == Family::posix) {
        if (plainForSh(folder)) return cd + std::string(folder);
        // fish reads a backslash inside single quotes as an escape, sh as
        // itself: no quoting is read alike by both.
        if (holdsAny(folder, "\\")) return std::nullopt;
        return cd + quoted(folder, '\'', "'\\''");
    }
    if (holdsTypographicQuote(folder)) return std::nullopt;
    // cmd runs what follows these outside double quotes; PowerShell expands
    // "$" and "`" inside them.
    const bool cmdSpecial = holdsAny(folder, "&|<>^");
    const bool powerShellSpecial = holdsAny(folder, "$`");
    if (cmdSpecial && (powerShellSpecial || holdsAny(folder, "\""))) return std::nullopt;
    if (powerShellSpecial || (!cmdSpecial && holdsAny(folder, "%\"")))
        return cd + quoted(folder, '\'', "''");
    if (cmdSpecial || holdsAny(folder, " \t(),;=!'")) return cd + quoted(folder, '"', "");
    return cd + std::string(folder);
}

void copyCdLine(System& system, std::string_view folder,
                std::string (*copied)(std::string_view cd)) {
    const auto cd = cdLine(folder);
    auto done = cd ? system.setClipboardText(*cd) : Status(Error{std::string(text::unsafeToPaste)});
    if (done) {
        out::line(copied(*cd));
        return;
    }
    out::line(cd ? *cd : "cd " + std::string(folder));
    out::line(done.error().text);
}

}  // namespace zv::app
