/*
 * Finds the projects a typed word may stand for. The word is tried on the space's project names by
 * rules running from strict to loose, and the first rule with a hit settles the result. One hit
 * becomes the match, several are listed for the user, and none returns without a message.
 */
#include "space/matching.h"

#include "core/texts.h"
#include "space/space.h"
#include "util/words.h"

namespace zv::app {
namespace {

bool equalAnyCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (util::lower(a[i]) != util::lower(b[i])) return false;
    return true;
}

}  // namespace

Match matchProject(const State& s, std::string_view typed) {
    const auto found = projectsMatching(typed, spaceOf(s).projects());
    if (found.empty()) return {};
    if (found.size() == 1) {
        // Said on standard error, as is the list below, so that JSON on standard output stays
        // whole.
        out::errLine(text::matchedProject(typed, found[0]));
        return {Match::Kind::one, found[0]};
    }
    std::string lines = text::ambiguous(typed) + "\n";
    for (const std::string& n : found) lines.append(n).push_back('\n');
    out::err(lines);
    return {Match::Kind::several, {}};
}

std::vector<std::string> projectsMatching(std::string_view typed,
                                          std::span<const std::string> projects, Family family) {
    using Rule = bool (*)(std::string_view name, std::string_view typed, Family family);
    // The order matters: among "app", "App2" and "myapp", typing "app" gives "app" alone, where
    // the last rule would find all three.
    static constexpr Rule kRules[] = {
        [](std::string_view n, std::string_view t, Family f) {
            return f == Family::windows ? equalAnyCase(n, t) : n == t;
        },
        [](std::string_view n, std::string_view t, Family) { return equalAnyCase(n, t); },
        [](std::string_view n, std::string_view t, Family) {
            // An empty word begins every name, so it matches all projects here.
            return n.size() >= t.size() && equalAnyCase(n.substr(0, t.size()), t);
        },
        [](std::string_view n, std::string_view t, Family) {
            return util::lower(std::string(n)).find(util::lower(std::string(t))) !=
                   std::string::npos;
        },
    };
    std::vector<std::string> out;
    for (Rule rule : kRules) {
        for (const std::string& name : projects)
            if (rule(name, typed, family)) out.push_back(name);
        if (!out.empty()) break;
    }
    return out;
}

}  // namespace zv::app
