// Whole-file reads and writes meet things that are no regular files.
#include <gtest/gtest.h>

#include "temp_folder.h"

#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs.h"

namespace fs = std::filesystem;
using zv::platform::readFile;
using zv::platform::writeFileAtomic;

namespace {

class Files : public zv::test::TempFolderTest {};

}  // namespace

TEST_F(Files, AFifoIsNeitherReadNorReplaced) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink(fifo, path("link"));
    for (const std::string& p : {fifo, path("link")}) {
        auto read = readFile(p, 100);  // would block for ever if it opened for real
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().text, "open " + p + ": not a regular file");
        auto written = writeFileAtomic(p, "text");
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error().text, "open " + p + ": not a regular file");
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(Files, ReadsHaveABound) {
    std::ofstream(path("f")) << std::string(100, 'x');
    EXPECT_EQ(readFile(path("f"), 100)->size(), 100u);
    auto tooLarge = readFile(path("f"), 99);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().text, "open " + path("f") + ": larger than 99 bytes");
    EXPECT_FALSE(readFile("/dev/zero", 100).ok());
    EXPECT_TRUE(readFile(path("none"), 100).error().notFound);
}

// A remote or an alternates path counts as inside a project by its real
// path: a link into the project is inside, a sibling that shares the
// project's name as a prefix is not.
TEST_F(Files, RealPathsAndWhatLiesWithin) {
    using zv::platform::pathWithin;
    using zv::platform::realPath;
    fs::create_directories(path("p/sub"));
    fs::create_directories(path("p2"));
    fs::create_directory_symlink(path("p/sub"), path("into"));
    const auto project = realPath(path("p"));
    ASSERT_TRUE(project.ok());
    const auto viaLink = realPath(path("into"));
    ASSERT_TRUE(viaLink.ok());
    EXPECT_TRUE(pathWithin(*viaLink, *project));
    EXPECT_TRUE(pathWithin(*project, *project));
    EXPECT_TRUE(pathWithin(*realPath(path("p/sub/..")), *project));
    EXPECT_FALSE(pathWithin(*realPath(path("p2")), *project));
    EXPECT_FALSE(pathWithin(*project, *viaLink));
    EXPECT_TRUE(pathWithin("/a/b", "/a/"));
    EXPECT_TRUE(pathWithin("/a", "/"));
    EXPECT_FALSE(realPath(path("missing")).ok());
}

// A copy across volumes keeps what git looks at: content, permission bits,
// times, links as links, and read-only folders with what is in them.
TEST_F(Files, ACopiedTreeKeepsModesTimesAndLinks) {
    fs::create_directories(path("from/sub/locked"));
    std::ofstream(path("from/run.sh")) << "#!/bin/sh\n";
    ::chmod(path("from/run.sh").c_str(), 0751);
    std::ofstream(path("from/sub/locked/data")) << std::string(3000, 'x');
    fs::create_symlink("../run.sh", path("from/sub/link"));
    fs::create_symlink("nowhere", path("from/dangling"));
    ::chmod(path("from/sub/locked").c_str(), 0555);
    ASSERT_TRUE(zv::platform::copyTree(path("from"), path("to/")).ok());
    struct stat a, b;
    ASSERT_EQ(::stat(path("to/run.sh").c_str(), &b), 0);
    ASSERT_EQ(::stat(path("from/run.sh").c_str(), &a), 0);
    EXPECT_EQ(b.st_mode & 07777, 0751u);
    EXPECT_EQ(b.st_mtim.tv_sec, a.st_mtim.tv_sec);
    EXPECT_EQ(b.st_mtim.tv_nsec, a.st_mtim.tv_nsec);
    EXPECT_EQ(fs::read_symlink(path("to/sub/link")), "../run.sh");
    EXPECT_EQ(fs::read_symlink(path("to/dangling")), "nowhere");
    EXPECT_EQ(*zv::platform::entrySize(path("to/sub/locked/data")), 3000u);
    EXPECT_EQ(*zv::platform::entrySize(path("to/sub/link")), 9u);  // the link's own size
    ASSERT_EQ(::stat(path("to/sub/locked").c_str(), &b), 0);
    EXPECT_EQ(b.st_mode & 07777, 0555u);
    ::chmod(path("from/sub/locked").c_str(), 0755);
    ::chmod(path("to/sub/locked").c_str(), 0755);
}

// A copy left to wait later is whole all the same; the wait runs the work
// beside it, and says when the folder to wait for is not there.
TEST_F(Files, ACopyWaitedForLaterRunsTheWorkBesideTheWait) {
    fs::create_directories(path("from/sub"));
    std::ofstream(path("from/sub/f")) << "f\n";
    ASSERT_TRUE(zv::platform::copyTree(path("from"), path("to"), zv::platform::Sync::later).ok());
    int ran = 0;
    EXPECT_TRUE(zv::platform::syncTreeDuring(path("to"), [&] { ran++; }).ok());
    EXPECT_EQ(*zv::platform::entrySize(path("to/sub/f")), 2u);
    auto missing = zv::platform::syncTreeDuring(path("nowhere"), [&] { ran++; });
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(ran, 2);
}

TEST_F(Files, ACopyStopsAtWhatItCannotCopyAndNeverWritesOverAnything) {
    fs::create_directories(path("from"));
    ASSERT_EQ(::mkfifo(path("from/fifo").c_str(), 0644), 0);
    auto copied = zv::platform::copyTree(path("from"), path("to"));
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().text, "copy " + path("from/fifo") + ": not a file, folder or link");
    fs::remove(path("from/fifo"));
    auto again = zv::platform::copyTree(path("from"), path("to"));  // "to" is there now
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(again.error().text.starts_with("mkdir " + path("to")));
}

// What adopt compares of a source: a write of as many bytes changes the
// stamp (its change time, at least); the contents tell the rest.
TEST_F(Files, StampsShowAWriteOfAsManyBytesAndContentsAreCompared) {
    using zv::platform::entryStamp;
    using zv::platform::sameContents;
    std::ofstream(path("a")) << "one";
    std::ofstream(path("b")) << "one";
    std::ofstream(path("c")) << "two";
    std::ofstream(path("d")) << "three";
    const auto before = entryStamp(path("a"));
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(before->size, 3u);
    EXPECT_EQ(before->kind, zv::platform::EntryKind::file);
    EXPECT_TRUE(*sameContents(path("a"), path("b")));
    EXPECT_FALSE(*sameContents(path("a"), path("c")));
    EXPECT_FALSE(*sameContents(path("a"), path("d")));
    // The same bytes again, with the old modification time put back.
    struct stat st;
    ASSERT_EQ(::stat(path("a").c_str(), &st), 0);
    std::ofstream(path("a")) << "ONE";
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("a").c_str(), times, 0), 0);
    const auto after = entryStamp(path("a"));
    EXPECT_EQ(after->written, before->written);
    EXPECT_NE(*after, *before);
    fs::create_symlink("a", path("link"));
    EXPECT_EQ(entryStamp(path("link"))->kind, zv::platform::EntryKind::link);
    EXPECT_FALSE(*zv::platform::coarseTimes(path("a")));  // no FAT here
}

#ifdef __linux__
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A tmpfs and a bind mount of a folder on the same device, made in the
// temporary folder where the system lets this process mount (as root);
// the cases are skipped elsewhere.
class Mounted : public zv::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(path("p/src"));
        fs::create_directories(path("p/data"));
        fs::create_directories(path("p/bind"));
        fs::create_directories(path("outside"));
        std::ofstream(path("p/src/main.c")) << "int main;";
        if (::mount("tmpfs", path("p/data").c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "mounting is refused here: " << std::strerror(errno);
        made_.push_back(path("p/data"));
        if (::mount(path("outside").c_str(), path("p/bind").c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "bind mounts are refused here: " << std::strerror(errno);
        made_.push_back(path("p/bind"));
        std::ofstream(path("p/data/keep")) << "keep";
        std::ofstream(path("outside/keep")) << "keep";
    }
    void TearDown() override {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        TempFolderTest::TearDown();
    }
    std::vector<std::string> made_;
};

}  // namespace

// The bind mount shares the device of its folder: only the mount's own
// mark tells it.
TEST_F(Mounted, TheFirstMountBelowAPathIsFound) {
    using zv::platform::mountBelow;
    EXPECT_EQ(mountBelow(path("p")).value(), path("p/bind"));
    EXPECT_EQ(mountBelow(path("p/data/")).value(), path("p/data"));
    EXPECT_EQ(mountBelow(path("p/src")).value(), std::nullopt);
    EXPECT_EQ(mountBelow(path("p/src/main.c")).value(), std::nullopt);
    EXPECT_TRUE(mountBelow(path("none")).error().notFound);
}

TEST_F(Mounted, NeitherARemovalNorACopyCrossesIntoOne) {
    using zv::platform::copyTree;
    using zv::platform::removeTree;
    const std::string refused = ": another file system is mounted there";
    for (const std::string& tree : {path("p"), path("p/data")}) {
        auto removed = removeTree(tree);
        ASSERT_FALSE(removed.ok()) << tree;
        EXPECT_TRUE(removed.error().text.ends_with(refused)) << removed.error().text;
    }
    auto copied = copyTree(path("p"), path("q"));
    ASSERT_FALSE(copied.ok());
    EXPECT_TRUE(copied.error().text.starts_with("copy " + path("p/")) &&
                copied.error().text.ends_with(refused))
        << copied.error().text;
    EXPECT_FALSE(fs::exists(path("q/bind/keep")));
    EXPECT_FALSE(fs::exists(path("q/data/keep")));
    EXPECT_TRUE(fs::exists(path("p/data/keep")));
    EXPECT_TRUE(fs::exists(path("outside/keep")));
}
#endif
