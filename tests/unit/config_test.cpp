#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "cfg/config.h"
#include "cfg/config_file.h"
#include "cfg/project_config.h"
#include "platform/lock.h"
#include "temp_folder.h"

using namespace zv::cfg;

TEST(OpenMethods, FirstEntryWithTheNameCounts) {
    ProjectConfig c;
    c.Open = {{"demo", "vscode"}, {"Demo", "web"}, {"demo", "go"}};
    EXPECT_EQ(c.GetOpenMethod("demo"), "vscode");
    EXPECT_EQ(c.GetOpenMethod("Demo"), "web");
    EXPECT_EQ(c.GetOpenMethod("demo "), "");

    c.SetOpenMethod("demo", "idea");
    ASSERT_EQ(c.Open.size(), 3u);
    EXPECT_EQ(c.Open[0].Method, "idea");
    EXPECT_EQ(c.Open[2].Method, "go");

    c.SetOpenMethod("web-shop", "");
    ASSERT_EQ(c.Open.size(), 4u);
    EXPECT_EQ(c.Open[3].Name, "web-shop");
    EXPECT_EQ(c.GetOpenMethod("web-shop"), "");
}

TEST(ProjectConfigFile, TheWrittenExample) {
    ProjectConfig c;
    c.SetOpenMethod("demo", "vscode");
    c.SetOpenMethod("web-shop", "idea");
    auto text = encodeProjectConfig(c);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text,
              "a: \"\"\nb: 0\nOpen:\n- Name: demo\n  Method: vscode\n- Name: web-shop\n"
              "  Method: idea\n");
    EXPECT_EQ(*encodeProjectConfig(ProjectConfig{}), "a: \"\"\nb: 0\nOpen: []\n");
}

TEST(ManySettings, PositiveWholeNumbersOnly) {
    struct Case {
        std::string value;
        int64_t want;  // 0: an error naming the key
    } cases[] = {
        {"", 4}, {"1", 1}, {"8", 8}, {"0120", 120}, {"1000000000", 1000000000},
        {"0", 0}, {"-3", 0}, {"+3", 0}, {"2.5", 0}, {"abc", 0}, {"3 ", 0},
        {"true", 0}, {"1000000001", 0}, {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        auto got = positiveSetting("fetchjobs", c.value, 4);
        if (c.want) {
            ASSERT_TRUE(got.ok()) << c.value;
            EXPECT_EQ(*got, c.want) << c.value;
        } else {
            ASSERT_FALSE(got.ok()) << c.value;
            EXPECT_NE(got.error().text.find("fetchjobs"), std::string::npos) << c.value;
        }
    }
}

TEST(ManySettings, ReadAsWrittenAndKeptWhenSaved) {
    auto c = decodeConfig("spacelocation: /w/\njobs: 6\nfetchjobs: abc\ntimeout: 30\n"
                          "stalltime: ~\n");
    ASSERT_TRUE(c.ok()) << c.error().text;
    EXPECT_EQ(c->many.jobs, "6");
    EXPECT_EQ(c->many.fetchjobs, "abc");
    EXPECT_EQ(c->many.timeout, "30");
    EXPECT_EQ(c->many.stalltime, "");
    c->SpaceLocation = "/other/";
    EXPECT_EQ(*encodeConfig(*c),
              "spacelocation: /other/\njobs: 6\nfetchjobs: abc\ntimeout: 30\n");
    EXPECT_EQ(*encodeConfig(Config{}), "spacelocation: \"\"\n");
}

// Keys this version does not know go back after the known ones, in the
// file's order, each with the value it had: a text stays a text, a number
// a number, a tag its tag.
TEST(UnknownKeys, KeptWithTheirValuesAfterTheKnownOnes) {
    struct Case {
        const char* note;
        const char* in;
        const char* out;  // after setting the location to /new/
    } cases[] = {
        {"none", "spacelocation: /w/\n", "spacelocation: /new/\n"},
        {"scalars of every kind, in order, around the known keys",
         "editor: vim\nspacelocation: /w/\ncount: 5\nquoted: '5'\nflag: yes\nnothing:\n"
         "jobs: 3\nSpaceLocation: /typo/\n",
         "spacelocation: /new/\njobs: 3\neditor: vim\ncount: 5\nquoted: \"5\"\nflag: yes\n"
         "nothing:\nSpaceLocation: /typo/\n"},
        {"collections, flow or block, in block style",
         "spacelocation: /w/\nlist: [a, 1, 'b c']\nmap: {x: 1, y: [z]}\nempty: []\n",
         "spacelocation: /new/\nlist:\n- a\n- 1\n- b c\nmap:\n  x: 1\n  y:\n  - z\nempty: []\n"},
        {"tags stay", "spacelocation: /w/\nn: !!str 12\nc: !mine x\nq: ! 7\n",
         "spacelocation: /new/\nn: !!str 12\nc: !mine x\nq: \"7\"\n"},
        {"aliases are written out", "spacelocation: /w/\na: &x [1, 2]\nb: *x\n",
         "spacelocation: /new/\na:\n- 1\n- 2\nb:\n- 1\n- 2\n"},
        {"a key given twice keeps its place and its later value",
         "x: 1\ny: 2\nx: 3\nspacelocation: /w/\n", "spacelocation: /new/\nx: 3\ny: 2\n"},
        {"a text that needs quotes keeps them", "spacelocation: /w/\nk: 'a: b'\nm: \"x\\ny\"\n",
         "spacelocation: /new/\nk: 'a: b'\nm: |-\n  x\n  y\n"},
    };
    for (const auto& c : cases) {
        auto config = decodeConfig(c.in);
        ASSERT_TRUE(config.ok()) << c.note << ": " << config.error().text;
        config->SpaceLocation = "/new/";
        auto text = encodeConfig(*config);
        ASSERT_TRUE(text.ok()) << c.note << ": " << text.error().text;
        EXPECT_EQ(*text, c.out) << c.note;
        // What was written reads back to the same record.
        auto again = decodeConfig(*text);
        ASSERT_TRUE(again.ok()) << c.note;
        EXPECT_EQ(*encodeConfig(*again), *text) << c.note;
    }
}

TEST(UnknownKeys, ABombOrALoopInAnUnknownKeyIsStillRefused) {
    std::string bomb = "spacelocation: /w/\na: &a [x,x,x,x,x,x,x,x,x,x]\n";
    for (char c = 'b'; c <= 'i'; c++) {
        std::string prev(1, char(c - 1));
        bomb += std::string(1, c) + ": &" + c + " [*" + prev;
        for (int i = 0; i < 9; i++) bomb += ",*" + prev;
        bomb += "]\n";
    }
    auto config = decodeConfig(bomb);
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().text, "yaml: document contains excessive aliasing");

    auto loop = decodeConfig("spacelocation: /w/\na: &a [*a]\n");
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error().text, "yaml: anchor 'a' value contains itself");
}

TEST(UnknownKeys, TheSpaceFileKeepsNone) {
    auto c = decodeProjectConfig("a: x\nextra: 1\nb: 2\nOpen: []\n");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(*encodeProjectConfig(*c), "a: x\nb: 2\nOpen: []\n");
}

// The save every configuration file goes through: a change made to the file
// as it is when the lock is had, never to what this run read at its start.
class LockedSave : public zv::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        file_ = path(".nookery.yaml");
    }
    void put(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
    std::string held() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    template <class Change>
    zv::Result<Config> update(const Config& current, Change change,
                              std::chrono::milliseconds lockTimeout = kLockTimeout) const {
        return updateRecord(file_, zv::platform::Links::follow, current, decodeConfig,
                            encodeConfig, change, lockTimeout);
    }

    std::string file_;
};

TEST_F(LockedSave, TheChangeIsMadeToWhatTheFileHoldsNow) {
    put("spacelocation: /w/\n");
    auto atStart = decodeConfig(held());
    ASSERT_TRUE(atStart.ok());
    // another run saved its settings and a key of the user's own since
    put("spacelocation: /w/\ntimeout: 60\nmine: 1\n");
    auto saved = update(*atStart, [](Config& c) { c.many.jobs = "3"; });
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    EXPECT_EQ(held(), "spacelocation: /w/\njobs: 3\ntimeout: 60\nmine: 1\n");
    EXPECT_EQ(saved->many.timeout, "60");
    // the file gone: the record this run holds stands for it
    std::filesystem::remove(file_);
    saved = update(*atStart, [](Config& c) { c.many.stalltime = "9"; });
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    EXPECT_EQ(held(), "spacelocation: /w/\nstalltime: 9\n");
}

TEST_F(LockedSave, AFileThatCannotBeReadOrLockedIsLeftAsItWas) {
    const std::string bad = "spacelocation: [a]\n";
    put(bad);
    bool changed = false;
    auto saved = update(Config{}, [&](Config&) { changed = true; });
    ASSERT_FALSE(saved.ok());
    EXPECT_FALSE(changed);
    EXPECT_EQ(held(), bad);

    put("spacelocation: /w/\n");
    auto lock = zv::platform::lockFile(file_ + ".lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(lock.ok()) << lock.error().text;
    saved = update(Config{}, [](Config& c) { c.many.jobs = "3"; },
                   std::chrono::milliseconds(50));
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().text.find("held by another process"), std::string::npos)
        << saved.error().text;
    EXPECT_EQ(held(), "spacelocation: /w/\n");
}

TEST_F(LockedSave, SavesAtTheSameTimeLoseNothing) {
    put("spacelocation: /w/\n");
    const Config atStart = *decodeConfig(held());
    constexpr int kRuns = 16;
    std::vector<std::thread> runs;
    std::vector<char> ok(kRuns);
    for (int i = 0; i < kRuns; i++)
        runs.emplace_back([&, i] {
            ok[i] = update(atStart, [i](Config& c) {
                        c.unknown.emplace_back("k" + std::to_string(i), yaml::Value{});
                    }).ok();
        });
    for (auto& t : runs) t.join();
    auto now = decodeConfig(held());
    ASSERT_TRUE(now.ok());
    EXPECT_EQ(now->unknown.size(), size_t(kRuns)) << held();
    for (int i = 0; i < kRuns; i++) EXPECT_TRUE(ok[i]) << i;
}

// import names an editor only for a project that has none remembered: the
// question is asked of the file as it is under the lock, so that an editor
// `open` remembered since import started stays.
TEST_F(LockedSave, AnEditorRememberedSinceTheStartCanBeKept) {
    const std::string space = dir_.string() + "/";
    const ProjectConfig atStart;
    put("a: \"\"\nb: 0\nOpen:\n- Name: p\n  Method: vim\n");
    using R = ProjectConfig::Remembered;
    auto saved = atStart.UpdateOpenMethod(space, "p", "idea", R::keep);
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    saved = atStart.UpdateOpenMethod(space, "q", "idea", R::keep);
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    EXPECT_EQ(held(),
              "a: \"\"\nb: 0\nOpen:\n- Name: p\n  Method: vim\n- Name: q\n  Method: idea\n");
    saved = atStart.UpdateOpenMethod(space, "p", "idea");
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    EXPECT_EQ(saved->GetOpenMethod("p"), "idea");
    EXPECT_EQ(saved->GetOpenMethod("q"), "idea");
}
