// Output set aside for later, and the lock files git leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <string>

#include "git/git_locks.h"
#include "platform/children.h"
#include "platform/lock.h"
#include "temp_folder.h"

namespace zv {
namespace {

std::string replayed(platform::Spool& spool) {
    std::string all;
    spool.replay([&](std::string_view piece) { all.append(piece); });
    return all;
}

TEST(Spool, GivesBackEverythingInOrderAndEmptiesItself) {
    platform::Spool spool;
    EXPECT_EQ(replayed(spool), "");
    std::string expected;
    // Pieces of every size, more than one read's worth in all.
    for (size_t i = 0; i < 300; i++) {
        const std::string piece(i * 7 % 5000, char('a' + i % 26));
        spool.append(piece);
        expected += piece;
    }
    spool.append("");
    EXPECT_EQ(replayed(spool), expected);
    EXPECT_EQ(replayed(spool), "");
    spool.append("again");
    platform::Spool moved(std::move(spool));
    EXPECT_EQ(replayed(moved), "again");
}

class LockFiles : public test::TempFolderTest {
protected:
    void file(const std::string& relative) {
        const auto p = dir_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
};

TEST_F(LockFiles, AreFoundInGitsOwnFoldersOnly) {
    const char sep = std::filesystem::path::preferred_separator;
    auto shown = [&](std::string path) {
        for (auto& c : path)
            if (c == '/') c = sep;
        return path;
    };
    file("p/.git/HEAD");
    file("p/.git/index.lock");
    file("p/.git/refs/remotes/origin/main.lock");
    file("p/.git/refs/heads/main");
    file("p/.git/objects/pack/x.lock");  // the object store is not looked into
    file("p/.git/lfs/tmp/y.lock");
    file("p/src/Cargo.lock");  // the project's own files are not git's
    file("p/.git/lockless");
    EXPECT_EQ(app::lockFilesIn(app::realSystem(), path("p")),
              (std::vector<std::string>{shown(".git/index.lock"),
                                        shown(".git/refs/remotes/origin/main.lock")}));
    file("q/.git");  // a linked work tree's pointer: nothing to look into
    EXPECT_TRUE(app::lockFilesIn(app::realSystem(), path("q")).empty());
    EXPECT_TRUE(app::lockFilesIn(app::realSystem(), path("missing")).empty());
}

#ifndef _WIN32
// A lock given to a child is held while the child runs, by it and no
// other: not by what it leaves running, and no child holds another's.
class HeldLocks : public test::TempFolderTest {
protected:
    static platform::ChildSpec shell(const std::string& script) {
        platform::ChildSpec c;
        c.program = "/bin/sh";
        c.args = {"sh", "-c", script};
        c.endLeftovers = false;
        return c;
    }
};

TEST_F(HeldLocks, GoWithTheChildAndNotWithWhatItLeftRunning) {
    auto a = platform::tryChildLock(path("a.lock"));
    auto b = platform::tryChildLock(path("b.lock"));
    ASSERT_TRUE(a && *a && b && *b);
    // The first holds a while it runs and leaves a program running; the
    // second ends at once, while the first still runs.
    platform::ChildSpec first = shell(
        "/bin/sleep 30 </dev/null >/dev/null 2>&1 & echo $!; /bin/sleep 1");
    first.holds = {(*a)->handle()};
    std::vector<platform::ChildSpec> specs{first, shell("true")};
    std::string left;
    bool aWhileRunning = true, bWhileRunning = false;
    platform::runChildren(std::move(specs), 2,
                          [&](size_t i, platform::ChildResult&& r) -> std::optional<platform::ChildSpec> {
                              EXPECT_EQ(r.status, 0u) << i;
                              if (i == 0) {
                                  left = r.out;
                                  return std::nullopt;
                              }
                              // The first still runs: a is its, b nobody's once let go.
                              b->reset();
                              auto again = platform::tryChildLock(path("b.lock"));
                              bWhileRunning = again && *again;
                              std::unique_ptr<platform::ChildLock> own = std::move(*a);
                              own.reset();
                              auto taken = platform::tryChildLock(path("a.lock"));
                              aWhileRunning = taken && *taken;
                              return std::nullopt;
                          });
    EXPECT_TRUE(bWhileRunning);
    EXPECT_FALSE(aWhileRunning);
    ASSERT_FALSE(left.empty());
    const pid_t sleeper = pid_t(std::stol(left));
    // Once the child ended, a is free though what it started still runs.
    auto after = platform::tryChildLock(path("a.lock"));
    EXPECT_TRUE(after && *after);
    EXPECT_EQ(::kill(sleeper, 0), 0);
    ::kill(sleeper, SIGKILL);
}

TEST_F(HeldLocks, AChildThatCannotStartSaysWhyAndEndsAsItEnded) {
    auto a = platform::tryChildLock(path("a.lock"));
    ASSERT_TRUE(a && *a);
    platform::ChildSpec missing;
    missing.program = path("no-such-program");
    missing.args = {"no-such-program"};
    missing.holds = {(*a)->handle()};
    platform::ChildSpec killed = shell("kill -TERM $$");
    killed.holds = missing.holds;
    platform::ChildSpec exits = shell("exit 3");
    exits.holds = missing.holds;
    std::vector<platform::ChildResult> results(3);
    platform::runChildren({missing, killed, exits}, 1,
                          [&](size_t i, platform::ChildResult&& r) -> std::optional<platform::ChildSpec> {
                              results[i] = std::move(r);
                              return std::nullopt;
                          });
    ASSERT_TRUE(results[0].startError);
    EXPECT_NE(results[0].startError->text.find("No such file"), std::string::npos)
        << results[0].startError->text;
    EXPECT_EQ(results[1].status, 128u + SIGTERM);
    EXPECT_EQ(results[2].status, 3u);
}
#endif

}  // namespace
}  // namespace zv
