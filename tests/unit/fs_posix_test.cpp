// Whole-file reads and writes meet things that are no regular files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "platform/fs.h"

namespace fs = std::filesystem;
using zv::platform::readFile;
using zv::platform::writeFileAtomic;

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zv-fs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

}  // namespace

TEST_F(Files, AFifoIsNeitherReadNorReplaced) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink(fifo, path("link"));
    for (const std::string& p : {fifo, path("link")}) {
        auto read = readFile(p);  // would block for ever if it opened for real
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
    EXPECT_FALSE(readFile("/dev/zero").ok());
    EXPECT_TRUE(readFile(path("none")).error().notFound);
}
