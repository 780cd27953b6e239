/*
 * Quotes arguments for a Windows command line and joins them with blanks.
 */
#include "platform/cmdline.h"

namespace zv::platform {

std::string quoteArg(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    // The current run of backslashes, held back until what follows shows whether they must be
    // doubled.
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        if (c == '"') {
            // One backslash before a quote becomes three: two for itself, one to escape the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string commandLine(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) {
        if (!out.empty()) out += ' ';
        out += quoteArg(a);
    }
    return out;
}

}  // namespace zv::platform
