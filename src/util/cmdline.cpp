/*
 * Builds and takes apart Windows command lines. quoteArg holds the quoting rule; commandLine joins
 * its results with blanks, and splitCommandLine reads such lines back, with a simpler rule for the
 * first word. Batch files take a stricter path: batchCommandLine first refuses characters that
 * cmd.exe would act on, then passes each argument through batchArg, which adds quotes where
 * quoteArg sees no need.
 */
#include "util/cmdline.h"

#include "util/words.h"

namespace zv::util {

std::string quoteArg(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
    // Backslashes are held back until what follows them is known: one before a quote becomes
    // three, and one at the end becomes two, so that the closing quote still closes.
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        if (c == '"') {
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
        // quoteArg gives "" in quotes even for an empty argument, so out is empty only before the
        // first one.
        if (!out.empty()) out += ' ';
        out += quoteArg(a);
    }
    return out;
}

std::vector<std::string> splitCommandLine(std::string_view line) {
    size_t i = 0;
    const auto blankAt = [&](size_t at) {
        return at < line.size() && (line[at] == ' ' || line[at] == '\t');
    };
    // The first word exists even for an empty line.
    std::vector<std::string> words(1);
    if (!line.empty() && line[0] == '"') {
        const size_t close = line.find('"', 1);
        words[0] = line.substr(1, close == std::string_view::npos ? close : close - 1);
        i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !blankAt(i)) i++;
        words[0] = line.substr(0, i);
    }
    while (blankAt(i)) i++;
    while (i < line.size()) {
        std::string& word = words.emplace_back();
        size_t backslashes = 0;
        int quotes = 0;  // 1 while quoting; counts a run of quotes up to 3
        for (; i < line.size() && (quotes != 0 || !blankAt(i)); i++) {
            const char c = line[i];
            if (c != '"') {
                backslashes = c == '\\' ? backslashes + 1 : 0;
                word += c;
                continue;
            }
            // Half the backslashes stay; an odd one escapes the quote.
            word.resize(word.size() - (backslashes + 1) / 2);
            // Three backslashes and a quote leave one backslash and a literal quote; two leave one
            // backslash, and the quote counts towards quoting.
            if (backslashes % 2) {
                word += '"';
            } else {
                quotes++;
            }
            backslashes = 0;
            // Inside quotes, a""b reads as a"b: the first quote raises the count to 2, the second
            // to 3, which adds a quote and ends the quoting.
            for (; i + 1 < line.size() && line[i + 1] == '"'; i++) {
                if (++quotes == 3) {
                    word += '"';
                    quotes = 0;
                }
            }
            if (quotes == 2) quotes = 0;
        }
        while (blankAt(i)) i++;
    }
    return words;
}

bool isBatchFile(std::string_view program) {
    return endsWithAnyCase(program, ".bat") || endsWithAnyCase(program, ".cmd");
}

namespace {

// Quoted when it holds anything a batch file splits its arguments at.
std::string batchArg(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t,;=") == std::string_view::npos)
        return std::string(arg);
    std::string quoted = quoteArg(arg);
    // a,b holds no blank, so quoteArg returns it bare, yet a batch file would split it at the
    // comma.
    if (quoted.front() != '"') quoted = '"' + quoted + '"';
    return quoted;
}

}  // namespace

Result<std::string> batchCommandLine(std::string_view script,
                                     const std::vector<std::string>& args) {
    constexpr std::string_view kUnsafe = "&|%^<>()\"!\r\n";
    if (script.find_first_of(kUnsafe) != std::string_view::npos)
        return Error{std::string(script) + ": a batch file whose path cmd.exe would misread"};
    // /d: no AutoRun commands; /v:off: no delayed expansion; /s /c: the
    // outer quotes are cut and the rest is run as it stands.
    std::string line = "cmd.exe /d /e:on /v:off /s /c \"\"" + std::string(script) + "\"";
    // args[0] is skipped, since script stands in its place.
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i].find_first_of(kUnsafe) != std::string::npos)
            return Error{std::string(script) + ": argument refused for a batch file: " + args[i]};
        line += ' ';
        line += batchArg(args[i]);
    }
    line += '"';
    return line;
}

}  // namespace zv::util
