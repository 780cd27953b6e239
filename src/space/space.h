// The space: the one place that knows its layout. A project is a folder of
// `_home`; a tag is a folder of the space, and a project carries it while
// the folder holds a shortcut named after the project; the tool's own
// temporary files are neither.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cfg/settings.h"
#include "core/state.h"
#include "core/system.h"
#include "git/git_runner.h"
#include "space/names.h"
#include "util/result.h"

namespace zv::app {

class SpaceModel {
public:
    // The paths end with a separator.
    SpaceModel(System& system, std::string spacePath, std::string homePath)
        : system_(system), path_(std::move(spacePath)), home_(std::move(homePath)) {}

    System& system() const { return system_; }
    const std::string& path() const { return path_; }
    const std::string& home() const { return home_; }

    // `_home` of the space at `spacePath` (which ends with a separator),
    // with a separator at its end, as home() gives it.
    static std::string homeOf(const std::string& spacePath);
    // `_home` itself, without a separator at its end.
    std::string homeFolder() const;

    // A project's folder in `_home`, without a separator at its end.
    std::string projectFolder(std::string_view project) const;
    // The `.git` of a project's folder: git's folder, or the file that
    // names it elsewhere.
    std::string gitEntry(std::string_view project) const;
    // The folder of `_home` a project is cloned into before it takes its
    // name (cloneFolderName): a killed clone is never taken for a project,
    // and the next clone of it (or tidy) clears what is left.
    std::string cloneFolder(std::string_view project) const;
    // The lock file of `_home` that every clone of the project holds
    // (cloneLockName).
    std::string cloneLock(std::string_view project) const;
    // The folder of `_home` a project is renamed to while it is removed
    // (removalFolderName).
    std::string removalFolder(std::string_view project) const;
    // A tag's folder, as the tag is written.
    std::string tagFolder(std::string_view tag) const;
    // The shortcut that gives a project a tag: `<tag>/<project>.lnk`; for
    // an empty tag the one at the top of the space.
    std::string shortcutPath(std::string_view tag, std::string_view project) const;
    // The shortcut path relative to the space, as messages name it.
    static std::string shortcutName(std::string_view tag, std::string_view project);
    // An entry of a tag's folder by the name it has there.
    std::string tagEntry(std::string_view tag, std::string_view name) const;
    // An entry at the top of the space by its name.
    std::string topEntry(std::string_view name) const;

    // Whether something exists at the path; an error for a failure other
    // than a missing path. Prints nothing.
    Result<bool> exists(const std::string& path) const;
    // The same, with a failure other than a missing path printed as a line
    // and taken for nothing there.
    bool existsSaying(const std::string& path) const;

    // The one rule: a project exists when its name is a project name and a
    // folder (or a link to one) of that name is in `_home`. An error for a
    // failure other than a missing folder.
    Result<bool> projectExists(std::string_view project) const;

    // The projects: the folders of `_home` but the tool's own, in byte order.
    std::vector<std::string> projects() const;
    // The same, or the error of reading `_home`.
    Result<std::vector<std::string>> readProjects() const;
    // The tags: the folders at the top of the space but `_home` and the
    // tool's own, in byte order.
    std::vector<std::string> tags() const;
    // The tags a project carries: the folders at the top of the space that
    // hold its shortcut, in byte order. A test that fails takes the tag's
    // place as its error; a failed read gives what was read before it.
    std::vector<Result<std::string>> tagsOf(std::string_view project) const;
    // What a tag folder holds but the tool's own temporary files; the read's
    // error is set when it failed.
    DirListing tagEntries(std::string_view tag) const;

    // The lines that refuse a tag word (none when it is taken): one that
    // would reach outside the space or into `_home`, or pass through a link
    // or junction below the space; when `making`, also one that is no single
    // folder at the top of the space (one separator at its end aside).
    std::vector<std::string> tagRefusal(std::string_view word, bool making) const;

    // Whether nothing at all is at the space's location.
    bool missing() const;

    // Whether a name in a folder of the space is one of the tool's own
    // temporary files or lock files, which no listing shows.
    static bool isTemporary(std::string_view name);

private:
    System& system_;
    std::string path_;
    std::string home_;
};

// The run's space.
SpaceModel spaceOf(const State& s);


// The lines that refuse a tag word: SpaceModel::tagRefusal for the run's
// space.
std::vector<std::string> tagRefusal(const State& s, std::string_view word, bool making);

// Whether a tag word is refused, after printing why.
bool refusedTag(const State& s, std::string_view word, bool making);

// Whether a name in a folder of the space is one of the tool's own
// temporary files or lock files, which no listing shows.
bool isTemporary(std::string_view name);

// The runner of the git that PATH finds, for the space; an error (git is
// not found) for the caller to say where its messages go.
Result<GitRunner> gitRunner(const State& s);

// The settings of the many-project commands that `reads` names, read once
// for the command; a wrong one is said (among the command's messages) and
// gives none, and the command stops.
std::optional<cfg::BatchSettings> batchSettings(const State& s,
                                                std::initializer_list<cfg::Key> reads,
                                                SaidOn said = SaidOn::messages);

// Whether nothing at all is at the space's location (a space folder that
// was moved or deleted).
bool spaceFolderMissing(System& system, const std::string& location);

// The line on standard error that says so, with the way to mend it.
void saySpaceMissing(const std::string& location);

// The temporary name of `_home` that belongs to the project for the work
// that `mark` names: the same for every run, so that the next run finds
// what an ended one left, and a name no listing takes.
std::string temporaryFolderName(std::string_view mark, std::string_view project);

// The folder of `_home` a project is cloned into before it takes its name.
std::string cloneFolderName(std::string_view project);

// The lock file of `_home` that every clone of the project holds, with its
// git, for its whole time: `.zv-lock-clone-<hash of the name>`, the hash of
// the clone folder's name (of the name in lower case on Windows, where
// both letter cases name one folder). It stays in `_home` afterwards: a
// lock file that is removed can be locked by one run after another run
// made a new one by its name, and then both clone.
std::string cloneLockName(std::string_view project);

// The name of the folder of `_home` that a project is renamed to while it
// is removed: one per project, a temporary name.
std::string removalFolderName(std::string_view project);

// Whether a name of `_home` is that of a removal that was interrupted.
bool isRemovalFolder(std::string_view name);

// The folder of `_home` a project is copied into from another volume by
// adopt, before it takes its name; the next adopt of the project clears it.
std::string adoptCopyFolderName(std::string_view project);

// Whether a name of `_home` is that of an adopt's copy that was not ended.
bool isAdoptCopyFolder(std::string_view name);

// A project name as typed, with one separator at its end removed, as the
// shell's name completion leaves it.
std::string normalizedName(const std::string& word);

}  // namespace zv::app
