#include "app/man_page.h"

#include <string_view>

#include "app/command_table.h"
#include "cfg/settings.h"
#include "core/embedded.h"

namespace zv::app {
namespace {

// Text as roff shows it: backslashes and hyphens kept, and no line taken
// for a request.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Put in after the loop, or its own backslash would be escaped. Only the start of the text is
    // guarded, so callers pass one line at a time.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// One help line ("> zv tag ls  [tags]   : list ...") as a tagged paragraph:
// the usage in bold, what it does below.
void addEntry(std::string& page, std::string_view line) {
    if (line.starts_with("> ")) line.remove_prefix(2);
    // The blank before the colon is part of the mark, so a colon inside a word does not split the
    // line. With no mark, the whole line is the usage.
    const size_t colon = line.find(" :");
    const std::string_view usage = trimmed(line.substr(0, colon));
    const std::string_view what =
        colon == std::string_view::npos ? std::string_view() : trimmed(line.substr(colon + 2));
    // The help aligns its columns with runs of blanks; one will do here.
    std::string words;
    // A blank is dropped when the last character kept is one: "ls  [tags]" becomes "ls [tags]".
    for (char c : usage)
        if (c != ' ' || words.empty() || words.back() != ' ') words += c;
    page += ".TP\n.B " + roff(words) + "\n" + roff(what) + "\n";
}

void addLines(std::string& page, std::string_view help) {
    while (!help.empty()) {
        const size_t end = help.find('\n');
        const std::string_view line = help.substr(0, end);
        if (!trimmed(line).empty()) addEntry(page, line);
        // The last line may lack a line feed; going on would make end + 1 wrap to 0 and repeat
        // that line for ever.
        if (end == std::string_view::npos) break;
        help.remove_prefix(end + 1);
    }
}

// Each setting of the table: its key in bold, what it sets, its kind and
// its default below.
void addSettings(std::string& page) {
    page +=
        ".SH SETTINGS\n"
        "Keys of the user configuration, set with\n"
        ".B zv config\n"
        ".I key value\n"
        "(an empty value takes the key out, so that its default holds) and listed with\n"
        ".BR \"zv settings\" .\n";
    for (const cfg::Setting& row : cfg::settingsTable()) {
        std::string what = std::string(row.help) + "。" + cfg::kindText(row);
        if (const std::string fallback = cfg::defaultText(row); !fallback.empty())
            what += "，" + fallback;
        page += ".TP\n.B " + roff(cfg::keyName(row.key)) + "\n" + roff(what + "。") + "\n";
    }
}

// The row's own options, indented below its lines.
void addOptions(std::string& page, const Command& row) {
    if (row.options.empty()) return;
    page += ".RS\n";
    for (const Option& option : row.options) {
        std::string words;
        for (std::string_view w : spellingsOf(option)) words.append(words.empty() ? "" : ", ").append(w);
        if (option.arg != Arg::none) words.append(" <").append(option.value).append(">");
        page += ".TP\n.B " + roff(words) + "\n" + roff(option.help) + "\n";
    }
    page += ".RE\n";
}

void addCommand(std::string& page, const Command& row) {
    addLines(page, row.help);
    addOptions(page, row);
}

}  // namespace

std::string manPage() {
    // Left-aligned: a line of Chinese has no blanks between its words, and
    // troff, which breaks and stretches only at blanks, would warn that it
    // cannot fill it to the margin. Without hyphens: an option or a key cut
    // in two ("\-\-com-pact") cannot be typed as shown. groff 1.23's man
    // macros set both again at every paragraph from AD and HY, so those are
    // given before the title; older ones keep the requests after it.
    std::string page = ".ds AD l\n.nr HY 0\n";
    page += ".TH ZV 1 \"\" \"zv " + roff(kVersion) + "\" \"User Commands\"\n";
    page += ".ad l\n.nh\n";
    page +=
        ".SH NAME\n"
        "zv \\- keeps git checkouts in one folder, grouped by tags\n"
        ".SH SYNOPSIS\n"
        ".B zv\n"
        ".RI [ command ] \" \" [ arguments ]\n"
        ".SH DESCRIPTION\n"
        "zv clones projects into the space's\n"
        ".I _home\n"
        "folder, groups them with tags (tag folders of shortcut files), lists them,\n"
        "opens them in an editor, takes you into them, and shows and updates all of\n"
        "them at once. Without a command it prints the help.\n"
        ".SH COMMANDS\n"
        "Every command also takes\n"
        ".B \\-h\n"
        "or\n"
        ".BR \\-\\-help :\n"
        "its usage lines, its options and the settings it reads.\n";
    for (const Command& row : commandTable()) {
        addCommand(page, row);
        for (const Command& sub : row.subs) addCommand(page, sub);
    }
    addSettings(page);
    page +=
        ".SH FILES\n"
        ".TP\n"
        ".I ~/.nookery.yaml\n"
        "The user configuration: where the space is, and the settings of the\n"
        "commands over many repositories.\n"
        ".TP\n"
        ".I <space>/.nookery.yaml\n"
        "The editor remembered for each project.\n"
        ".SH EXIT STATUS\n"
        "0 when the command did what it was asked, 1 otherwise.\n";
    return page;
}

}  // namespace zv::app
