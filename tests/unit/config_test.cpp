#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "cfg/config.h"
#include "cfg/config_file.h"
#include "cfg/project_config.h"
#include "cfg/settings.h"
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

// Each row of the table, read from the file into its field and written
// back as the file had it; a key without a case here fails.
TEST(SettingsTable, EveryRowIsReadIntoItsFieldAndWrittenBack) {
    struct Case {
        Key key;
        const char* in;     // the key's line in the file
        const char* value;  // the record's value
        const char* out;    // the line written again
    } cases[] = {
        {Key::spacelocation, "spacelocation: /w/x/", "/w/x/", "spacelocation: /w/x/"},
        {Key::spacelocation, "spacelocation: '12'", "12", "spacelocation: \"12\""},
        {Key::jobs, "jobs: 6", "6", "jobs: 6"},
        {Key::jobs, "jobs: '6'", "6", "jobs: 6"},  // a number goes back as a number
        {Key::fetchjobs, "fetchjobs: abc", "abc", "fetchjobs: abc"},  // kept as the file had it
        {Key::timeout, "timeout: 600", "600", "timeout: 600"},
        {Key::stalltime, "stalltime: 0120", "0120", "stalltime: 120"},
        // a word that YAML would read as true stays a word
        {Key::eachcompact, "eachcompact: yes", "yes", "eachcompact: \"yes\""},
        {Key::editor, "editor: /opt/ed it/ed", "/opt/ed it/ed", "editor: /opt/ed it/ed"},
    };
    std::vector<bool> covered(settingsTable().size());
    for (const auto& c : cases) {
        const Setting& row = settingOf(c.key);
        covered[size_t(c.key)] = true;
        auto config = decodeConfig(std::string(c.in) + "\n");
        ASSERT_TRUE(config.ok()) << c.in << ": " << config.error().text;
        EXPECT_EQ(valueIn(*config, row), c.value) << c.in;
        EXPECT_TRUE(config->unknown.empty()) << c.in;
        // only this row holds it
        for (const Setting& other : settingsTable()) {
            if (&other == &row) continue;
            EXPECT_EQ(valueIn(*config, other), "") << c.in;
        }
        auto text = encodeConfig(*config);
        ASSERT_TRUE(text.ok()) << c.in;
        const std::string location = c.key == Key::spacelocation ? "" : "spacelocation: \"\"\n";
        EXPECT_EQ(*text, location + c.out + "\n") << c.in;
    }
    for (size_t i = 0; i < covered.size(); i++)
        EXPECT_TRUE(covered[i]) << "no case for " << keyName(Key(i));
}

// A setting that is no number, as a command reads it: its plain form, its
// default when the file has none, an error naming the key when it breaks
// its kind's rule.
TEST(SettingsTable, AWordIsReadInItsPlainFormOrItsDefault) {
    struct Case {
        Key key;
        const char* value;  // the file's
        const char* read;   // none: an error
    } cases[] = {
        {Key::eachcompact, "", "no"},
        {Key::eachcompact, "YES", "yes"},
        {Key::eachcompact, "often", nullptr},
        {Key::editor, "", "idea"},
        {Key::editor, "Vim", "Vim"},
        {Key::editor, "my\ted", nullptr},
    };
    for (const auto& c : cases) {
        Config config;
        valueIn(config, settingOf(c.key)) = c.value;
        auto got = readSetting(config, c.key);
        if (c.read) {
            ASSERT_TRUE(got.ok()) << c.value;
            EXPECT_EQ(*got, c.read) << c.value;
        } else {
            ASSERT_FALSE(got.ok()) << c.value;
            EXPECT_NE(got.error().text.find(keyName(c.key)), std::string::npos) << c.value;
        }
    }
}

TEST(SettingsTable, EachKeyHasItsOwnRowNameAndField) {
    std::vector<std::string_view> names;
    Config c;
    for (const Setting& row : settingsTable()) {
        EXPECT_EQ(&settingOf(row.key), &row);
        EXPECT_EQ(settingNamed(keyName(row.key)), &row);
        EXPECT_FALSE(row.help.empty());
        names.push_back(keyName(row.key));
        valueIn(c, row) = "x";
    }
    // no two rows share a name or a field
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (const Setting& row : settingsTable()) {
        valueIn(c, row) = "";
        size_t set = 0;
        for (const Setting& other : settingsTable()) set += !valueIn(c, other).empty();
        EXPECT_EQ(set, settingsTable().size() - 1) << keyName(row.key);
        valueIn(c, row) = "x";
    }
    // the file's spelling only: config lowers what was typed itself
    EXPECT_EQ(settingNamed("SpaceLocation"), nullptr);
    EXPECT_EQ(settingNamed("bogus"), nullptr);
    EXPECT_EQ(settingNamed(""), nullptr);
}

// The rule of each kind, with the plain form kept in the file; a value
// that breaks it is an error naming the key.
TEST(SettingsTable, EachKindKeepsItsRule) {
    constexpr std::string_view colours[] = {"auto", "always", "never"};
    const auto rowOf = [&](Kind kind) {
        Setting row = settingOf(Key::timeout);
        row.kind = kind;
        row.words = colours;
        return row;
    };
    struct Case {
        Kind kind;
        const char* typed;
        const char* kept;  // nullptr: refused
    } cases[] = {
        {Kind::number, "", ""}, {Kind::number, "0120", "120"}, {Kind::number, "1", "1"},
        {Kind::number, "0", nullptr}, {Kind::number, "-3", nullptr}, {Kind::number, "2.5", nullptr},
        {Kind::number, "abc", nullptr}, {Kind::number, "1000000001", nullptr},
        {Kind::word, "", ""}, {Kind::word, "never", "never"}, {Kind::word, "Always", "always"},
        {Kind::word, "sometimes", nullptr}, {Kind::word, "auto ", nullptr},
        {Kind::yesNo, "", ""}, {Kind::yesNo, "yes", "yes"}, {Kind::yesNo, "NO", "no"},
        {Kind::yesNo, "true", nullptr}, {Kind::yesNo, "y", nullptr},
        {Kind::program, "", ""}, {Kind::program, "vim", "vim"},
        {Kind::program, "C:\\Program Files\\x.exe", "C:\\Program Files\\x.exe"},
        {Kind::program, "vim\n-c", nullptr}, {Kind::program, "a\tb", nullptr},
        {Kind::folder, "", ""}, {Kind::folder, "../ws", "../ws"},
    };
    for (const auto& c : cases) {
        const Setting row = rowOf(c.kind);
        auto got = checkedValue(row, c.typed);
        if (c.kept) {
            ASSERT_TRUE(got.ok()) << c.typed << ": " << got.error().text;
            EXPECT_EQ(*got, c.kept) << c.typed;
        } else {
            ASSERT_FALSE(got.ok()) << c.typed;
            EXPECT_NE(got.error().text.find("timeout"), std::string::npos) << got.error().text;
            EXPECT_NE(got.error().text.find(c.typed), std::string::npos) << got.error().text;
        }
    }
    // what completion offers for each
    EXPECT_EQ(choicesOf(rowOf(Kind::word)).size(), 3u);
    EXPECT_EQ(choicesOf(rowOf(Kind::yesNo)).size(), 2u);
    EXPECT_TRUE(choicesOf(rowOf(Kind::number)).empty());
    EXPECT_TRUE(choicesOf(rowOf(Kind::folder)).empty());
}

TEST(BatchSettingsRead, DefaultsFollowTheProcessors) {
    struct Case {
        size_t processors;
        int64_t jobs, fetchJobs;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {4, 4, 4}, {8, 8, 8}, {15, 8, 15}, {32, 8, 32}, {64, 8, 32}};
    for (const auto& c : cases) {
        auto got = readBatchSettings(Config{}, c.processors,
                                     {Key::jobs, Key::fetchjobs, Key::timeout, Key::stalltime});
        ASSERT_TRUE(got.ok()) << got.error().text;
        EXPECT_EQ(got->jobs, c.jobs) << c.processors;
        EXPECT_EQ(got->fetchJobs, c.fetchJobs) << c.processors;
        EXPECT_EQ(got->timeoutSeconds, 300);
        EXPECT_EQ(got->timeoutMs(), 300'000u);
        EXPECT_EQ(got->stallSeconds, 30);
        EXPECT_EQ(defaultValue(settingOf(Key::jobs), c.processors), std::to_string(c.jobs));
        EXPECT_EQ(defaultValue(settingOf(Key::fetchjobs), c.processors),
                  std::to_string(c.fetchJobs));
    }
    // a value in the file still wins over the machine
    auto set = decodeConfig("fetchjobs: 3\n");
    ASSERT_TRUE(set.ok());
    auto got = readBatchSettings(*set, 64, {Key::fetchjobs});
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(got->fetchJobs, 3);
    EXPECT_EQ(defaultValue(settingOf(Key::spacelocation), 4), "");
}

TEST(BatchSettingsRead, TheFilesValuesAndOneErrorRule) {
    auto c = decodeConfig("spacelocation: /w/\njobs: 3\nfetchjobs: abc\ntimeout: 0120\n");
    ASSERT_TRUE(c.ok());
    // a wrong setting that the command does not read stops nothing
    auto got = readBatchSettings(*c, 4, {Key::jobs, Key::timeout});
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_EQ(got->jobs, 3);
    EXPECT_EQ(got->timeoutSeconds, 120);
    EXPECT_EQ(got->fetchJobs, 4);  // not read: its default
    // one it reads does, naming it
    for (auto reads : {std::initializer_list<Key>{Key::fetchjobs},
                       std::initializer_list<Key>{Key::timeout, Key::fetchjobs}}) {
        got = readBatchSettings(*c, 4, reads);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, readBatchSettings(*c, 4, {Key::fetchjobs}).error().text);
        EXPECT_NE(got.error().text.find("fetchjobs"), std::string::npos);
        EXPECT_NE(got.error().text.find("abc"), std::string::npos);
    }
    // every wrong one it reads is named, in the order it reads them
    auto two = decodeConfig("spacelocation: /w/\nfetchjobs: abc\nstalltime: 0\n");
    ASSERT_TRUE(two.ok());
    got = readBatchSettings(*two, 4, {Key::stalltime, Key::timeout, Key::fetchjobs});
    ASSERT_FALSE(got.ok());
    const std::string& both = got.error().text;
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 1) << both;
    EXPECT_LT(both.find("stalltime"), both.find("fetchjobs")) << both;
    // the space is no number of theirs
    got = readBatchSettings(*c, 4, {Key::spacelocation});
    ASSERT_TRUE(got.ok());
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
