#include "util/cmdline.h"

#include "util/words.h"

namespace zv::util {

std::string quoteArg(std::string_view arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(arg);
    std::string out = "\"";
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
        if (!out.empty()) out += ' ';
        out += quoteArg(a);
    }
    return out;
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
