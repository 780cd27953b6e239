// Whole-file reads and writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zv::platform {

// What a read or a write does with a link at the path (on Windows also a
// junction, and under Wine a Unix link, which shows as a plain file).
enum class Links : uint8_t {
    follow,   // the file it leads to: a user's file linked into place
    refuse,   // a link is no regular file: an error, nothing read or written
    replace,  // a write replaces the link itself; what it leads to is untouched
};

// What a write does when a file is already at the path.
enum class Existing : uint8_t {
    replace,
    keep,  // the file stays as it is: an error with `exists` set
};

// The whole content of a regular file of at most `maxBytes`. A missing
// file (or folder on the way) gives an error with notFound set. Anything
// else at the path (a folder, a FIFO, a device, a link that is refused) and
// a larger file are errors found before reading: nothing blocks and nothing
// is read whole.
Result<std::string> readFile(const std::string& path, size_t maxBytes,
                             Links links = Links::follow);

// The names of the tool's own temporary files and folders begin with this:
// no listing takes them for a project or a tag, and tidy knows them.
inline constexpr std::string_view kTemporaryPrefix = ".zv-tmp-";

// The names of the tool's lock files begin with this: no listing takes them
// for a project or a tag, and tidy leaves them alone (a run may hold one).
inline constexpr std::string_view kLockPrefix = ".zv-lock-";

// Replaces the file's content with `content`: written whole to a temporary
// file in the same folder, then renamed over the file (or, keeping an
// existing file, linked into place only while none is there). A new file
// gets permission bits 0644; an existing one keeps its own. Something at
// the path that is not a regular file is never replaced. On failure the old
// file is untouched and no temporary file is left.
//
// With Sync::later the file is not waited for before its rename (on POSIX;
// Windows always waits): for many files written in one run, which then
// waits once, in syncWrites(). A crash in between may leave such a file
// empty.
enum class Sync : uint8_t { now, later };
Status writeFileAtomic(const std::string& path, std::string_view content,
                       Links links = Links::follow, Existing existing = Existing::replace,
                       Sync sync = Sync::now);

// Waits until what was written in the folders' file systems is on the disk
// (on Linux those file systems alone; elsewhere every one).
void syncWrites(const std::vector<std::string>& folders);

// Whether the entry at the path is a link (or a junction), one that leads
// nowhere too; nothing at the path is no link. Under Wine, where a Unix link
// shows as what it leads to, this costs a test file in the folder when
// nothing is found: ask it before making a file there, not to read.
Result<bool> isLink(const std::string& path);

// Whether the path `base` + `steps` passes through a link (or a junction)
// below `base`: each step that exists is tested without following it, up
// to the first that does not exist. `steps` is relative, its steps joined
// by the family's separators.
Result<bool> linkBelow(const std::string& base, std::string_view steps);

// What a folder entry is, as the listing tells without following it.
enum class EntryKind : uint8_t {
    file,  // a file, or anything else that is there but no folder or link
    dir,   // a real folder
    link,  // a link (to a folder, a file or nothing); only a test tells
};

struct DirEntry {
    std::string_view name;
    EntryKind kind = EntryKind::file;
    // A real folder; a link to one is not, so nothing follows it.
    bool isDir() const { return kind == EntryKind::dir; }
};

// A folder's entries, read once: the names in one buffer and a compact
// index, so that a listing of many thousands costs a few allocations, not
// one per entry, and sorting moves small records, not strings.
class DirListing {
public:
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    DirEntry operator[](size_t i) const {
        const Item& it = items_[i];
        return {nameOf(it), it.kind};
    }

    class iterator {
    public:
        iterator(const DirListing* l, size_t i) : l_(l), i_(i) {}
        DirEntry operator*() const { return (*l_)[i_]; }
        iterator& operator++() {
            i_++;
            return *this;
        }
        bool operator!=(const iterator& o) const { return i_ != o.i_; }

    private:
        const DirListing* l_;
        size_t i_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

    // The entry of exactly that name, by the byte order the listing is in.
    std::optional<DirEntry> find(std::string_view name) const;

    // For readers of folders (and their fakes): adds an entry, then puts
    // all in ascending byte order of name.
    void add(std::string_view name, EntryKind kind);
    void sort();

    // Set when the read failed; the entries are then those read before.
    std::optional<Error> error;

private:
    struct Item {
        uint32_t at, size;
        EntryKind kind;
    };
    std::string_view nameOf(const Item& it) const { return {names_.data() + it.at, it.size}; }

    std::string names_;
    std::vector<Item> items_;
};

// Which entries a read keeps.
enum class Entries { all, dirs };

// The entries of a folder (all, or only its real folders), read once, in
// ascending byte order of name, without "." and "..".
DirListing readDir(const std::string& path, Entries which = Entries::all);

// Whether the folder can be opened for reading, without reading it.
Status openDir(const std::string& path);

// Whether something exists at the path (links followed), with one system
// call. A missing path gives an error with notFound set.
Status statPath(const std::string& path);

// Whether a folder exists at the path (links followed). A missing path, or
// one that names something else, gives an error with notFound set.
Status statDir(const std::string& path);

// The path made absolute against the current folder (on Windows also a
// drive-relative one such as "\x" or "C:x") and then put in its plain form
// by its text, the same on both families: "." steps dropped, a ".." step
// taking away the step before it. An absolute path is given back exactly
// as it is.
Result<std::string> absolutePath(const std::string& path);

// The path with every link (and junction) on it followed and its steps in
// their plain form: where it really is. On Windows without the "\\?\"
// prefix the system gives. A missing path gives an error with notFound set.
Result<std::string> realPath(const std::string& path);

// What is at the path, the path itself not followed when it is a link. A
// missing path (or folder on the way) gives an error with notFound set.
Result<EntryKind> entryKind(const std::string& path);

// Whether the entry at the path (not followed) is a plain file, which a
// reader of it sees end: not a folder, a link, a FIFO, a device or a
// socket. A missing path gives an error with notFound set.
Result<bool> plainFile(const std::string& path);

// Whether the entry at the path (not followed) surely belongs to the user
// the tool runs as, as git judges a repository safe to use without a
// safe.directory setting: on POSIX its owner is the effective user. False
// where that cannot be told (on Windows, whose owners git compares by SID,
// always).
Result<bool> ownedByUser(const std::string& path);

// Whether the file at the path (followed) belongs to the user the tool runs
// as or to the system (root): no other user could have put it there. True
// on Windows, where owners are not read.
Result<bool> ownedByUserOrSystem(const std::string& path);

// How many seconds ago the entry at the path (not followed) was last
// written; negative when its time lies ahead.
Result<int64_t> secondsSinceWritten(const std::string& path);

// Creates the folder and its missing parents (0755 asked for). An existing
// folder is no failure.
Status makeDirs(const std::string& path);

// Removes a file, or a folder only when it is empty.
Status removePath(const std::string& path);

// Removes the entry at the path and, for a folder, everything in it.
// Links inside are removed as links, never followed, and so is the path
// when it is a link; read-only files go too. Stops at the first entry that
// cannot be removed, with an error that names it; what was removed before
// it stays removed. `removed`, when given, is raised by one for each entry
// removed (files, links and folders, the path itself included), so that a
// caller can say how far it got.
Status removeTree(const std::string& path, size_t* removed = nullptr);

// Copies the folder at `from` and everything in it to `to`, where nothing
// may be yet: files with their content, permission bits and times, links
// as links (never followed; on Windows a link stops the copy), folders with
// their permission bits. Stops at the first entry that cannot be copied
// (something that is no file, folder or link, too), with an error that
// names it, and another file system mounted inside it: see mountBelow);
// what was copied before it stays for the caller to remove.
// What it copied is on the disk when it returns, not only in the system's
// cache: a caller may then let the original go. With Sync::later a Linux
// copy is not waited for: syncTreeDuring waits for all of it at once
// (elsewhere each entry waits for itself all the same).
Status copyTree(const std::string& from, const std::string& to, Sync sync = Sync::now);

// Runs `work` while what was written in the file system of the folder at
// `path` goes to the disk (on Linux its syncfs, on a thread of its own that
// takes no signal; elsewhere nothing is left to wait for), and gives how
// that wait ended once both are done.
Status syncTreeDuring(const std::string& path, const std::function<void()>& work);

// The size in bytes of the entry at the path, a link not followed.
Result<uint64_t> entrySize(const std::string& path);

// What the system keeps of an entry besides its contents, the entry not
// followed when it is a link: any write to a file, or change of a folder's
// entries, changes one of them. On Windows `id` is 0 (size, last write and
// change time tell).
struct EntryStamp {
    EntryKind kind = EntryKind::file;
    uint64_t size = 0;
    int64_t written = 0;  // modification time, in the system's finest unit
    int64_t changed = 0;  // change time (inode or metadata change)
    uint64_t id = 0;      // inode number
    bool operator==(const EntryStamp&) const = default;
};
Result<EntryStamp> entryStamp(const std::string& path);

// Whether the file system that holds the path keeps times coarser than a
// millisecond (FAT and exFAT keep two seconds): there a write may leave
// every time as it was, and only the contents tell.
Result<bool> coarseTimes(const std::string& path);

// Whether two regular files hold the same bytes, read a block at a time.
Result<bool> sameContents(const std::string& a, const std::string& b);

// Removes a folder only when it is empty; never a file.
Status removeEmptyDir(const std::string& path);

// Renames a folder; an error when something has the new name already.
Status renameDir(const std::string& from, const std::string& to);

// Renames a file, replacing a file that has the new name.
Status renameReplace(const std::string& from, const std::string& to);

// Whether `inside` is `folder` or lies below it, by the text of two real
// paths: on Windows "/" and "\" alike and letter case ignored.
bool pathWithin(std::string_view inside, std::string_view folder);

// The first folder at the path or below it where another file system is
// mounted, links not followed, by the byte order of names at each level;
// none when there is none (and for a path that is no folder). On POSIX a
// folder whose device differs from its folder's, or the root of a mount on
// the same device (a bind mount: Linux tells by statx, or by
// /proc/self/mountinfo on an older kernel). On Windows a volume mounted in
// a folder is a junction (under Wine so is a Unix mount), which every walk
// takes for a link and never enters: only the path itself counts, when the
// system names it the root of a volume.
Result<std::optional<std::string>> mountBelow(const std::string& path);

// An entry of the tree at the path that another program holds open so that
// it cannot be removed, found by opening each entry for deletion; none
// when there is none or the system removes open files (POSIX).
std::optional<std::string> heldEntry(const std::string& path);

}  // namespace zv::platform
