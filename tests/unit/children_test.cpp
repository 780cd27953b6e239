// Output set aside for later, and the lock files git leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "git/git_locks.h"
#include "platform/children.h"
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

}  // namespace
}  // namespace zv
