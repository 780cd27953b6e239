// A fresh folder for each test, gone after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zv::test {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* unit = ::testing::UnitTest::GetInstance();
        // Suite and test names keep the tests of one run apart. The path repeats between runs with
        // the same seed, so SetUp first deletes what a run that ended before TearDown left there;
        // remove_all accepts a missing folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("zv-test-" + std::to_string(unit->random_seed()) + "-" +
                unit->current_test_info()->test_suite_name() + "-" +
                unit->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

}  // namespace zv::test
