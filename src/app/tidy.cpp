// zv tidy: removes empty tag folders and the shortcuts of projects that are
// gone, and gives shortcuts named "<name> - Shortcut.lnk" their plain name.
// It removes nothing but empty folders and files named "*.lnk".
#include <vector>

#include "app/app.h"
#include "app/names.h"
#include "app/space.h"
#include "app/texts.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "util/words.h"

namespace zv::app {
namespace {

constexpr std::string_view kExplorerSuffix = " - Shortcut.lnk";
constexpr std::string_view kLnk = ".lnk";
const std::string kSep(platform::kSep);

// Older than this, a temporary file is no run's that is still going.
constexpr int64_t kLeftoverSeconds = 60;

// Whether `_home` holds an entry of a name, from one listing of `_home`
// instead of a test per shortcut. A name the listing has as a folder or
// file is there. Every other name (one it lacks, which a file system that
// ignores letter case may still have; a link, which may lead nowhere) is
// tested as before, and so is every name when `_home` could not be read,
// or could be read but not searched (its entries then cannot be tested,
// whatever the listing says).
class HomeIndex {
public:
    explicit HomeIndex(const std::string& homePath)
        : homePath_(homePath),
          listing_(platform::readDir(homePath)),
          trusted_(!listing_.error && platform::statPath(homePath + ".")) {}

    // Whether `_home` was read and holds no folder at all (nor a link,
    // which may lead to one).
    bool shownEmpty() const {
        if (!trusted_) return false;
        for (const auto e : listing_)
            if (e.kind != platform::EntryKind::file && !isTemporary(e.name)) return false;
        return true;
    }

    // The clones and removals that a run left unfinished when it was ended.
    std::vector<std::string_view> unfinishedClones() const {
        std::vector<std::string_view> out;
        for (const auto e : listing_)
            if (isTemporary(e.name) && e.isDir()) out.push_back(e.name);
        return out;
    }

    Result<bool> holds(std::string_view name) {
        if (trusted_) {
            auto e = listing_.find(name);
            if (e && e->kind != platform::EntryKind::link) return true;
        }
        path_.assign(homePath_).append(name);
        return pathExists(path_);
    }

private:
    const std::string& homePath_;
    const platform::DirListing listing_;
    const bool trusted_;
    std::string path_;
};

Outcome renameShortcut(const std::string& oldPath, const std::string& newPath) {
    auto renamed = platform::renameReplace(oldPath, newPath);
    if (renamed) return Outcome::done;
    platform::printLine(text::renameFailed(oldPath, renamed.error().text));
    return Outcome::failed;
}

// A shortcut in a tag folder. It stays while `_home` holds an entry named
// like it; it goes only when that entry is shown to be missing.
Outcome tidyShortcut(const State& s, HomeIndex& home, const std::string& tag,
                     std::string_view name) {
    Outcome outcome = Outcome::done;
    // From here on the file is taken to have its plain name, renamed or not.
    std::string_view base = util::withoutEnd(name, kLnk);
    if (util::endsWith(name, kExplorerSuffix)) {
        const std::string dir = s.spacePath + tag + kSep;
        base = util::withoutEnd(name, kExplorerSuffix);
        outcome =
            renameShortcut(dir + std::string(name), dir + std::string(base) + std::string(kLnk));
    }
    auto there = home.holds(base);
    if (!there) {  // neither there nor shown missing: the shortcut stays
        platform::printLine(there.error().text);
        return Outcome::failed;
    }
    if (*there) return outcome;
    const std::string shortcut = tag + kSep + std::string(base) + std::string(kLnk);
    if (platform::removePath(s.spacePath + shortcut)) return outcome;
    platform::printLine(text::cannotRemoveShortcut(shortcut));
    return Outcome::failed;
}

// A temporary file of the tool's own that a run left when it was ended:
// removed once it is old enough that no run can still be writing it.
void tidyLeftover(const std::string& path) {
    auto age = platform::secondsSinceWritten(path);
    if (age && *age > kLeftoverSeconds) {
        // A leftover that cannot go now goes another time.
        [[maybe_unused]] auto removed = platform::removePath(path);
    }
}

Outcome tidyTag(const State& s, HomeIndex& home, const std::string& tag) {
    const std::string dir = s.spacePath + tag;
    // A folder that leads elsewhere (Wine shows a Unix link as a folder)
    // is no tag: nothing in it is renamed or removed.
    if (auto link = platform::linkBelow(s.spacePath, tag); !link || *link) {
        platform::printLine(link ? text::linkSkipped(tag) : link.error().text);
        return Outcome::failed;
    }
    Outcome outcome = Outcome::done;
    // Read once: what the steps below rename or remove stays in this list.
    const auto listing = platform::readDir(dir);
    if (listing.error) {
        platform::printLine(text::cannotReadSpace);
        outcome = Outcome::failed;
    }
    if (listing.empty() && !platform::removeEmptyDir(dir)) {
        platform::printLine(text::cannotRemoveEmptyTag(tag));
        outcome = Outcome::failed;
    }
    for (const auto e : listing) {
        if (isTemporary(e.name) && !e.isDir()) {
            tidyLeftover(dir + kSep + std::string(e.name));
        } else if (e.isDir()) {
            platform::printLine(text::foreignFolder(tag, e.name));
        } else if (util::endsWith(e.name, kLnk)) {
            outcome &= tidyShortcut(s, home, tag, e.name);
        } else {
            platform::printLine(text::foreignFile(tag, e.name));
        }
    }
    return outcome;
}

// Whether any tag folder holds a shortcut.
bool anyShortcut(const State& s, const platform::DirListing& space) {
    for (const auto e : space) {
        if (!e.isDir() || isHomeName(e.name)) continue;
        for (const auto f : platform::readDir(s.spacePath + std::string(e.name)))
            if (util::endsWith(f.name, kLnk)) return true;
    }
    return false;
}

}  // namespace

// Without `_home` every shortcut would look dangling: nothing is touched.
Outcome tidyCommand(State& s, const Args&) {
    if (!platform::statDir(s.spaceHomePath)) {
        platform::printLine(text::cannotReadSpace);
        return Outcome::failed;
    }
    HomeIndex home(s.spaceHomePath);
    Outcome outcome = Outcome::done;
    const auto space = platform::readDir(s.spacePath);
    if (space.error) {
        platform::printLine(text::cannotReadSpace);
        outcome = Outcome::failed;
    }
    // An empty `_home` beside tags full of shortcuts is far more likely a
    // volume that is not mounted than projects all deleted.
    if (home.shownEmpty() && anyShortcut(s, space)) {
        platform::printLine(text::homeLooksUnmounted);
        return Outcome::failed;
    }
    for (const auto name : home.unfinishedClones()) {
        const std::string path = s.spaceHomePath + std::string(name);
        if (!isRemovalFolder(name)) {
            platform::printLine(text::unfinishedClone(path));
            continue;
        }
        // The project's shortcut at the top of the space, which tidy never
        // removes, tells its name.
        std::string project;
        for (const auto e : space) {
            if (e.isDir() || !util::endsWith(e.name, kLnk)) continue;
            const std::string stem(util::withoutEnd(e.name, kLnk));
            if (removalFolderName(stem) == name) project = stem;
        }
        platform::printLine(project.empty() ? text::unfinishedRemoval(path)
                                            : text::unfinishedRemovalOf(path, project));
    }
    for (const auto e : space) {
        if (isHomeName(e.name)) continue;
        if (isTemporary(e.name) && !e.isDir()) {
            tidyLeftover(s.spacePath + std::string(e.name));
        } else if (e.isDir()) {
            outcome &= tidyTag(s, home, std::string(e.name));
        } else if (util::endsWith(e.name, kExplorerSuffix)) {
            // Top-level shortcuts are renamed, never tested or removed.
            const std::string_view stem = util::withoutEnd(e.name, kExplorerSuffix);
            outcome &= renameShortcut(s.spacePath + std::string(e.name),
                                      s.spacePath + std::string(stem) + std::string(kLnk));
        }
    }
    return outcome;
}

}  // namespace zv::app
