/*
 * Passes the text as input to the first helper program found, trying candidates in an order set by
 * the platform and the session's environment variables. That helper's status is the final result:
 * if it fails, the next candidate is not tried.
 */
#include <cstdlib>

#include "platform/clipboard.h"
#include "platform/process.h"

namespace zv::platform {
namespace {

// A variable set to the empty string counts as unset.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

struct Candidate {
    const char* program;
    // Starts with the program's own name, as argv does.
    std::vector<std::string> args;
};

}  // namespace

Status setClipboardText(std::string_view text) {
    std::vector<Candidate> candidates;
#ifdef __APPLE__
    candidates.push_back({"pbcopy", {"pbcopy"}});
#endif
    if (envSet("WAYLAND_DISPLAY")) candidates.push_back({"wl-copy", {"wl-copy"}});
    if (envSet("DISPLAY")) {
        candidates.push_back({"xclip", {"xclip", "-selection", "clipboard"}});
        candidates.push_back({"xsel", {"xsel", "--clipboard", "--input"}});
    }
    if (candidates.empty())
        return Error{"no clipboard available (neither WAYLAND_DISPLAY nor DISPLAY is set)"};

    std::string tried;
    for (const auto& c : candidates) {
        if (auto path = findOnPath(c.program)) return runWithInput(*path, c.args, text);
        tried += tried.empty() ? "" : ", ";
        tried += c.program;
    }
    return Error{"no clipboard program found (tried " + tried + ")"};
}

}  // namespace zv::platform
