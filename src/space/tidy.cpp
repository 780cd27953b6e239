// zv tidy: removes empty tag folders and the shortcuts of projects that are
// gone, and gives shortcuts named "<name> - Shortcut.lnk" their plain name.
// It removes nothing but empty folders and files named "*.lnk".
#include <vector>

#include "core/handlers.h"
#include "space/names.h"
#include "space/space.h"
#include "core/system.h"
#include "core/texts.h"
#include "util/words.h"

namespace zv::app {
namespace {

constexpr std::string_view kExplorerSuffix = " - Shortcut.lnk";
constexpr std::string_view kLnk = ".lnk";

// Older than this, a temporary file is no run's that is still going.
constexpr int64_t kLeftoverSeconds = 60;

// A temporary file or folder of the tool's own, as it names them. Its lock
// files are not: a run that is still going may hold one, whatever its age.
bool isLeftover(std::string_view name) { return name.starts_with(kTemporaryPrefix); }

// Whether `_home` holds an entry of a name, from one listing of `_home`
// instead of a test per shortcut. A name the listing has as a folder or
// file is there. Every other name (one it lacks, which a file system that
// ignores letter case may still have; a link, which may lead nowhere) is
// tested as before, and so is every name when `_home` could not be read,
// or could be read but not searched (its entries then cannot be tested,
// whatever the listing says).
class HomeIndex {
public:
    explicit HomeIndex(const SpaceModel& space)
        : space_(space),
          listing_(space.system().readDir(space.home())),
          trusted_(!listing_.error && space.system().statPath(space.home() + ".")) {}

    // Whether `_home` was read and holds no folder at all (nor a link,
    // which may lead to one). A removal that was interrupted is a project
    // still going, on a volume that is there: its shortcuts are dangling.
    bool shownEmpty() const {
        if (!trusted_) return false;
        for (const auto e : listing_)
            if (e.kind != EntryKind::file && (!isTemporary(e.name) || isRemovalFolder(e.name)))
                return false;
        return true;
    }

    // The clones and removals that a run left unfinished when it was ended.
    std::vector<std::string_view> unfinishedClones() const {
        std::vector<std::string_view> out;
        for (const auto e : listing_)
            if (isLeftover(e.name) && e.isDir()) out.push_back(e.name);
        return out;
    }

    Result<bool> holds(std::string_view name) {
        if (trusted_) {
            auto e = listing_.find(name);
            if (e && e->kind != EntryKind::link) return true;
        }
        return space_.exists(space_.projectFolder(name));
    }

private:
    const SpaceModel& space_;
    const DirListing listing_;
    const bool trusted_;
};

Outcome renameShortcut(const SpaceModel& space, const std::string& oldPath,
                       const std::string& newPath) {
    auto renamed = space.system().renameReplace(oldPath, newPath);
    if (renamed) return Outcome::done;
    out::line(text::renameFailed(oldPath, renamed.error().text));
    return Outcome::failed;
}

// A shortcut in a tag folder. It stays while `_home` holds an entry named
// like it; it goes only when that entry is shown to be missing.
Outcome tidyShortcut(const SpaceModel& space, HomeIndex& home, const std::string& tag,
                     std::string_view name) {
    Outcome outcome = Outcome::done;
    // From here on the file is taken to have its plain name, renamed or not.
    std::string_view base = util::withoutEnd(name, kLnk);
    if (util::endsWith(name, kExplorerSuffix)) {
        base = util::withoutEnd(name, kExplorerSuffix);
        outcome = renameShortcut(space, space.tagEntry(tag, name),
                                 space.shortcutPath(tag, base));
    }
    auto there = home.holds(base);
    if (!there) {  // neither there nor shown missing: the shortcut stays
        out::line(there.error().text);
        return Outcome::failed;
    }
    if (*there) return outcome;
    const std::string shortcut = SpaceModel::shortcutName(tag, base);
    if (space.system().removePath(space.shortcutPath(tag, base))) return outcome;
    out::line(text::cannotRemoveShortcut(shortcut));
    return Outcome::failed;
}

// A temporary file of the tool's own that a run left when it was ended:
// removed once it is old enough that no run can still be writing it.
void tidyLeftover(const SpaceModel& space, const std::string& path) {
    auto age = space.system().secondsSinceWritten(path);
    if (age && *age > kLeftoverSeconds) {
        // A leftover that cannot go now goes another time.
        [[maybe_unused]] auto removed = space.system().removePath(path);
    }
}

Outcome tidyTag(const SpaceModel& space, HomeIndex& home, const std::string& tag) {
    const std::string dir = space.tagFolder(tag);
    // A folder that leads elsewhere (Wine shows a Unix link as a folder)
    // is no tag: nothing in it is renamed or removed.
    if (auto link = space.system().linkBelow(space.path(), tag); !link || *link) {
        out::line(link ? text::linkSkipped(tag) : link.error().text);
        return Outcome::failed;
    }
    Outcome outcome = Outcome::done;
    // Read once: what the steps below rename or remove stays in this list.
    const auto listing = space.system().readDir(dir);
    if (listing.error) {
        out::line(text::cannotReadSpace);
        outcome = Outcome::failed;
    }
    if (listing.empty() && !space.system().removeEmptyDir(dir)) {
        out::line(text::cannotRemoveEmptyTag(tag));
        outcome = Outcome::failed;
    }
    for (const auto e : listing) {
        if (isLeftover(e.name) && !e.isDir()) {
            tidyLeftover(space, space.tagEntry(tag, e.name));
        } else if (e.isDir()) {
            out::line(text::foreignFolder(tag, e.name));
        } else if (util::endsWith(e.name, kLnk)) {
            outcome &= tidyShortcut(space, home, tag, e.name);
        } else {
            out::line(text::foreignFile(tag, e.name));
        }
    }
    return outcome;
}

// Whether any tag folder holds a shortcut.
bool anyShortcut(const SpaceModel& space, const DirListing& top) {
    for (const auto e : top) {
        if (!e.isDir() || isHomeName(e.name)) continue;
        for (const auto f : space.system().readDir(space.tagFolder(e.name)))
            if (util::endsWith(f.name, kLnk)) return true;
    }
    return false;
}

}  // namespace

// Without `_home` every shortcut would look dangling: nothing is touched.
Outcome tidyCommand(State& s, const Words&) {
    const SpaceModel space = spaceOf(s);
    if (!space.system().statDir(space.home())) {
        out::line(text::cannotReadSpace);
        return Outcome::failed;
    }
    HomeIndex home(space);
    Outcome outcome = Outcome::done;
    const auto top = space.system().readDir(space.path());
    if (top.error) {
        out::line(text::cannotReadSpace);
        outcome = Outcome::failed;
    }
    // An empty `_home` beside tags full of shortcuts is far more likely a
    // volume that is not mounted than projects all deleted.
    if (home.shownEmpty() && anyShortcut(space, top)) {
        out::line(text::homeLooksUnmounted);
        return Outcome::failed;
    }
    for (const auto name : home.unfinishedClones()) {
        const std::string path = space.projectFolder(name);
        if (isAdoptCopyFolder(name)) {
            out::line(text::unfinishedAdoptCopy(path));
            continue;
        }
        if (!isRemovalFolder(name)) {
            out::line(text::unfinishedClone(path));
            continue;
        }
        // The project's shortcut at the top of the space, which tidy never
        // removes, tells its name.
        std::string project;
        for (const auto e : top) {
            if (e.isDir() || !util::endsWith(e.name, kLnk)) continue;
            const std::string stem(util::withoutEnd(e.name, kLnk));
            if (removalFolderName(stem) == name) project = stem;
        }
        out::line(project.empty() ? text::unfinishedRemoval(path)
                                  : text::unfinishedRemovalOf(path, project));
    }
    for (const auto e : top) {
        if (isHomeName(e.name)) continue;
        if (isLeftover(e.name) && !e.isDir()) {
            tidyLeftover(space, space.topEntry(e.name));
        } else if (e.isDir()) {
            outcome &= tidyTag(space, home, std::string(e.name));
        } else if (util::endsWith(e.name, kExplorerSuffix)) {
            // Top-level shortcuts are renamed, never tested or removed.
            const std::string_view stem = util::withoutEnd(e.name, kExplorerSuffix);
            outcome &= renameShortcut(space, space.topEntry(e.name),
                                      space.shortcutPath({}, stem));
        }
    }
    return outcome;
}

}  // namespace zv::app
