#include "git/git_config_file.h"

namespace zv::app {
namespace {

// What ends a line, and the end of the text (git reads it as one more end
// of a line).
constexpr int kEndOfLine = '\n';

bool isAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isKeyChar(int c) { return isAlpha(c) || (c >= '0' && c <= '9') || c == '-'; }
// git's own blanks: a vertical tab or a form feed is text to it.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
char lowered(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// The file's characters as git takes them: a byte order mark at its start
// passed over, CR LF read as LF.
class Chars {
public:
    explicit Chars(std::string_view text) : text_(text) {
        if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
    }
    int next() {
        if (at_ >= text_.size()) {
            end_ = true;
            return kEndOfLine;
        }
        const char c = text_[at_++];
        if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') {
            at_++;
            return kEndOfLine;
        }
        return static_cast<unsigned char>(c);
    }
    // Whether the line ends after what was read last.
    bool atEndOfLine() const {
        const std::string_view rest = text_.substr(at_);
        return rest.empty() || rest.starts_with('\n') || rest.starts_with("\r\n");
    }
    bool ended() const { return end_; }

private:
    std::string_view text_;
    size_t at_ = 0;
    bool end_ = false;
};

// The section a header names, as keys carry it: `[remote "origin"]` is
// "remote.origin", the older `[Remote.Origin]` "remote.origin".
struct Section {
    std::string name;
    bool plain = true;
};

// The subsection of `[section "sub"]`, from the first blank after the
// section's name to the closing bracket.
bool readSubsection(Chars& in, int c, Section& s) {
    do {
        if (c == kEndOfLine) return false;
        c = in.next();
    } while (isSpace(c));
    if (c != '"') return false;
    s.name += '.';
    for (;;) {
        c = in.next();
        if (c == kEndOfLine) return false;
        if (c == '"') break;
        if (c == '\\') {
            c = in.next();
            if (c == kEndOfLine) return false;
            s.plain = false;
        }
        s.name += static_cast<char>(c);
    }
    return in.next() == ']';
}

// A header after its "[".
std::optional<Section> readHeader(Chars& in) {
    Section s;
    for (;;) {
        const int c = in.next();
        if (in.ended()) return std::nullopt;
        if (c == ']') break;
        if (isSpace(c)) {
            if (s.name.empty() || !readSubsection(in, c, s)) return std::nullopt;
            break;
        }
        if (!isKeyChar(c) && c != '.') return std::nullopt;
        if (c == '.') s.plain = false;
        s.name += lowered(c);
    }
    if (s.name.empty()) return std::nullopt;
    return s;
}

// A value after its "=", to the end of its line: blanks around it dropped,
// comments dropped, quotes and escapes read. None where git refuses it, for
// a line continued on the next one (left to git, in a comment too), and for
// a tab or CR between words outside quotes: git before 2.46 reads each as a
// space, later versions keep it, so only the git that runs can tell.
std::optional<std::string> readValue(Chars& in, bool& quoted) {
    std::string v;
    bool inQuotes = false, comment = false;
    size_t blanks = 0;
    bool otherBlank = false;  // a blank between words that is no space
    for (;;) {
        int c = in.next();
        if (c == kEndOfLine) {
            if (inQuotes) return std::nullopt;
            return v;
        }
        if (comment) {
            if (c == '\\' && in.atEndOfLine()) return std::nullopt;
            continue;
        }
        if (isSpace(c) && !inQuotes) {
            if (!v.empty()) {
                blanks++;
                otherBlank = otherBlank || c != ' ';
            }
            continue;
        }
        if (!inQuotes && (c == ';' || c == '#')) {
            comment = true;
            continue;
        }
        if (otherBlank) return std::nullopt;
        v.append(blanks, ' ');
        blanks = 0;
        if (c == '"') {
            quoted = true;
            inQuotes = !inQuotes;
            continue;
        }
        if (c == '\\') {
            quoted = true;
            c = in.next();
            switch (c) {
                case 't': c = '\t'; break;
                case 'b': c = '\b'; break;
                case 'n': c = '\n'; break;
                case '\\':
                case '"': break;
                default: return std::nullopt;  // a continued line, or an escape git refuses
            }
        }
        v += static_cast<char>(c);
    }
}

}  // namespace

Result<std::string> readConfigFile(System& sys, const std::string& path) {
    constexpr size_t kMaxConfig = 1 << 20;
    return sys.readFile(path, kMaxConfig);
}

std::string_view ConfigEntry::section() const { return std::string_view(key).substr(0, key.find('.')); }

std::string_view ConfigEntry::subsection() const {
    const size_t first = key.find('.'), last = key.rfind('.');
    if (first == last) return {};
    return std::string_view(key).substr(first + 1, last - first - 1);
}

std::string_view ConfigEntry::name() const { return std::string_view(key).substr(key.rfind('.') + 1); }

bool ConfigEntry::includes() const {
    const std::string_view s = section();
    return s == "include" || s == "includeif";
}

bool ConfigEntry::readsOtherFiles() const { return includes() || key == "extensions.worktreeconfig"; }

std::optional<std::vector<ConfigEntry>> configEntries(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    Chars in(text);
    std::vector<ConfigEntry> out;
    std::optional<Section> section;
    bool comment = false, lineHasText = false;
    for (;;) {
        int c = in.next();
        if (c == kEndOfLine) {
            if (in.ended()) return out;
            comment = lineHasText = false;
            continue;
        }
        if (comment) {
            // A header's comment continued: stricter than git, which ends it.
            if (lineHasText && c == '\\' && in.atEndOfLine()) return std::nullopt;
            continue;
        }
        if (isSpace(c)) continue;
        if (c == '#' || c == ';') {
            comment = true;
            continue;
        }
        lineHasText = true;
        if (c == '[') {
            section = readHeader(in);
            if (!section) return std::nullopt;
            continue;
        }
        if (!isAlpha(c) || !section) return std::nullopt;
        ConfigEntry e;
        e.key = section->name + '.';
        e.plainHeader = section->plain;
        do {
            e.key += lowered(c);
            c = in.next();
        } while (isKeyChar(c));
        while (c == ' ' || c == '\t') c = in.next();
        if (c != kEndOfLine) {
            if (c != '=') return std::nullopt;
            auto value = readValue(in, e.quoted);
            if (!value) return std::nullopt;
            e.value = std::move(*value);
            e.hasValue = true;
        }
        // The line's end is read: what follows starts a line.
        lineHasText = false;
        out.push_back(std::move(e));
        if (in.ended()) return out;
    }
}

}  // namespace zv::app
