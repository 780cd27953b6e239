#include <gtest/gtest.h>

#include <optional>

#include "repos/manifest.h"
#include "core/texts.h"

using namespace zv::app;

namespace {

std::vector<ManifestProject> sample() {
    ManifestProject a;
    a.name = "tool";
    a.branch = "main";
    a.remotes = {{"origin", "git@host:o/tool.git", ""},
                 {"up", "https://host/u/tool.git", "ssh://git@host/me/tool.git"}};
    a.tags = {"work", "中文"};
    a.editor = "code";
    a.submodules = true;
    ManifestProject b;  // no branch, remote, tag or editor
    b.name = "yes";     // a word YAML would read as a boolean
    ManifestProject c;
    c.name = "lib";
    c.remotes = {{"origin", "../local/path", ""}};
    c.branch = "1.0";
    return {a, b, c};
}

}  // namespace

TEST(Manifest, YamlReadsBackAsWritten) {
    const auto projects = sample();
    auto yaml = manifestYaml(projects);
    ASSERT_TRUE(yaml) << yaml.error().text;
    auto read = readManifest(*yaml);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_TRUE(read->refused.empty());
    ASSERT_EQ(read->projects.size(), projects.size()) << *yaml;
    for (size_t i = 0; i < projects.size(); i++) {
        const auto& w = projects[i];
        const auto& r = read->projects[i];
        EXPECT_EQ(r.name, w.name);
        EXPECT_EQ(r.branch, w.branch);
        EXPECT_EQ(r.tags, w.tags);
        EXPECT_EQ(r.editor, w.editor);
        EXPECT_EQ(r.submodules, w.submodules);
        ASSERT_EQ(r.remotes.size(), w.remotes.size());
        for (size_t k = 0; k < w.remotes.size(); k++) {
            EXPECT_EQ(r.remotes[k].name, w.remotes[k].name);
            EXPECT_EQ(r.remotes[k].url, w.remotes[k].url);
            EXPECT_EQ(r.remotes[k].pushUrl, w.remotes[k].pushUrl);
        }
    }
    EXPECT_EQ(read->projects[0].line, 2);
}

TEST(Manifest, JsonReadsBackAsWell) {
    const auto projects = sample();
    auto read = readManifest(manifestJson(projects));
    ASSERT_TRUE(read) << read.error().text;
    ASSERT_EQ(read->projects.size(), 3u);
    EXPECT_EQ(read->projects[0].remotes[1].pushUrl, "ssh://git@host/me/tool.git");
    EXPECT_EQ(read->projects[1].name, "yes");
    EXPECT_EQ(read->projects[2].branch, "1.0");
    EXPECT_TRUE(read->projects[0].submodules);
    EXPECT_FALSE(read->projects[1].submodules);
}

// Only a boolean says whether the submodules are checked out: anything
// else is refused rather than guessed at, and the key is written only
// when they are.
TEST(Manifest, SubmodulesTakeOnlyABoolean) {
    struct Case {
        const char* value;
        std::optional<bool> read;  // none: refused
    };
    const Case cases[] = {{"true", true}, {"True", true}, {"false", false}, {"FALSE", false},
                          {"'true'", {}}, {"yes", {}},    {"1", {}},         {"~", {}},
                          {"[true]", {}}, {"on", {}}};
    for (const Case& c : cases) {
        auto read = readManifest(std::string("projects:\n- name: a\n  submodules: ") + c.value + "\n");
        ASSERT_TRUE(read) << c.value;
        if (c.read) {
            ASSERT_EQ(read->projects.size(), 1u) << c.value;
            EXPECT_EQ(read->projects[0].submodules, *c.read) << c.value;
        } else {
            EXPECT_TRUE(read->projects.empty()) << c.value;
            ASSERT_EQ(read->refused.size(), 1u) << c.value;
        }
    }
    ManifestProject plain;
    plain.name = "a";
    auto yaml = manifestYaml({plain});
    ASSERT_TRUE(yaml);
    EXPECT_EQ(yaml->find("submodules"), std::string::npos) << *yaml;
    EXPECT_EQ(manifestJson({plain}).find("submodules"), std::string::npos);
}

TEST(Manifest, BadEntriesAreRefusedWithTheirLineAndOthersKept) {
    const std::string text =
        "# my machines\n"
        "projects:\n"
        "- name: good\n"              // 3
        "  remotes: [{name: origin, url: 'https://h/good.git'}]\n"
        "- name: ../up\n"             // 5
        "- name: evil\n"              // 6
        "  remotes: [{name: origin, url: 'ext::sh -c touch% /tmp/x'}]\n"
        "- name: opt\n"               // 8
        "  remotes: [{name: origin, url: '--upload-pack=touch /tmp/x'}]\n"
        "- name: tagged\n"            // 10
        "  tags: [_home]\n"
        "- name: good\n"              // 12
        "- name: br\n"                // 13
        "  branch: -f\n"
        "- name: odd\n"               // 15
        "  colour: red\n"
        "- {remotes: []}\n"           // 17
        "- name: rem\n"               // 18
        "  remotes: [{name: '-x', url: 'https://h/r'}]\n"
        "- plain words\n";            // 20
    auto read = readManifest(text);
    ASSERT_TRUE(read) << read.error().text;
    ASSERT_EQ(read->projects.size(), 1u);
    EXPECT_EQ(read->projects[0].name, "good");
    std::vector<std::string> lines;
    for (const auto& r : read->refused) lines.push_back(r.substr(0, r.find(':')));
    const std::vector<std::string> want = {
        "第 5 行", "第 6 行", "第 8 行", "第 10 行", "第 12 行",
        "第 13 行", "第 15 行", "第 17 行", "第 18 行", "第 20 行"};
    EXPECT_EQ(lines, want);
    ASSERT_EQ(read->refused.size(), want.size());
    EXPECT_NE(read->refused[1].find(zv::app::text::urlCommand), std::string::npos);
    EXPECT_NE(read->refused[2].find(zv::app::text::urlOption), std::string::npos);
}

TEST(Manifest, TextThatIsNoManifestIsAnError) {
    for (const char* text : {"", "projects: 3\n", "- a\n", "projects: [\n", "other: []\n"})
        EXPECT_FALSE(readManifest(text)) << text;
    auto empty = readManifest("projects: []\n");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->projects.empty());
}

TEST(Manifest, ExportedUrlsLoseWhatMayCarryASecret) {
    struct Case {
        const char* url;
        const char* out;
        bool had;
    };
    const Case cases[] = {
        // http(s): no user, password, query or fragment
        {"https://user:tok@host/o/r.git", "https://host/o/r.git", true},
        {"HTTP://tok@host:8080/r", "HTTP://host:8080/r", true},
        {"https://a:b@c@host/r", "https://host/r", true},
        {"https://host/o/r@v2.git", "https://host/o/r@v2.git", false},
        {"https://host/r?x=a@b", "https://host/r", true},
        {"https://host/o/r.git?access_token=s3cret", "https://host/o/r.git", true},
        {"https://host/o/r.git#tok", "https://host/o/r.git", true},
        {"https://me@host?x=1", "https://host", true},
        {"https://host/o/r.git", "https://host/o/r.git", false},
        // other schemes: the password goes, the user stays
        {"ssh://user:s3cret@host/o/r.git", "ssh://user@host/o/r.git", true},
        {"git://user:pw@host/r", "git://user@host/r", true},
        {"ssh://:pw@host:22/r", "ssh://host:22/r", true},
        {"ssh://git@host/o/r.git", "ssh://git@host/o/r.git", false},
        {"git://host/r?x=1", "git://host/r?x=1", false},
        // scp's form
        {"git@host:o/r.git", "git@host:o/r.git", false},
        {"me:pw@host:o/r.git", "me@host:o/r.git", true},
        {"host:o/r@v2", "host:o/r@v2", false},
        // local paths
        {"/srv/git/r.git", "/srv/git/r.git", false},
        {"../a:b@c:d", "../a:b@c:d", false},
        {"C:\\src\\r.git", "C:\\src\\r.git", false},
    };
    for (const auto& c : cases) {
        bool had = !c.had;
        EXPECT_EQ(withoutCredentials(c.url, &had), c.out) << c.url;
        EXPECT_EQ(had, c.had) << c.url;
    }
}

TEST(Manifest, RepeatedKeysAreRefusedWithTheirPlace) {
    // Two manifests put one after the other: the second `projects` would
    // win and the first's projects go without a word.
    auto both = readManifest("projects:\n- name: a\nprojects:\n- name: b\n");
    ASSERT_FALSE(both);
    EXPECT_NE(both.error().text.find("projects"), std::string::npos) << both.error().text;
    EXPECT_NE(both.error().text.find("第 3 行第 1 列"), std::string::npos) << both.error().text;
    auto json = readManifest("{\"projects\": [], \"projects\": []}");
    EXPECT_FALSE(json);

    const std::string text =
        "projects:\n"
        "- name: a\n"                 // 2
        "  name: b\n"
        "- name: c\n"                 // 4
        "  remotes:\n"
        "  - {name: origin, url: 'https://h/c', url: 'https://h/d'}\n"
        "- name: e\n"                 // 7
        "  tags: [x]\n"
        "  tags: [y]\n"
        "- name: ok\n"                // 10
        "  tags: [x, x]\n";           // a list may repeat; a mapping may not
    auto read = readManifest(text);
    ASSERT_TRUE(read) << read.error().text;
    ASSERT_EQ(read->projects.size(), 1u);
    EXPECT_EQ(read->projects[0].name, "ok");
    ASSERT_EQ(read->refused.size(), 3u);
    EXPECT_EQ(read->refused[0], text::mfAt(2, text::mfRepeatedKey("name", 3, 3)));
    EXPECT_EQ(read->refused[1], text::mfAt(4, text::mfRepeatedKey("url", 6, 40)));
    EXPECT_EQ(read->refused[2], text::mfAt(7, text::mfRepeatedKey("tags", 9, 3)));
}

TEST(Manifest, ALaterDocumentIsRefusedWithItsLine) {
    // Two manifests that each begin with "---", put one after the other:
    // the second document's projects would go without a word.
    for (const char* text : {"---\nprojects:\n- name: a\n---\nprojects:\n- name: b\n",
                             "projects:\n- name: a\n...\n---\nprojects: []\n",
                             "projects:\n- name: a\n\n---\n"}) {
        auto both = readManifest(text);
        ASSERT_FALSE(both) << text;
        EXPECT_NE(both.error().text.find("第 4 行"), std::string::npos) << both.error().text;
    }
    // One document, its end marked, is one manifest.
    for (const char* text : {"---\nprojects:\n- name: a\n", "projects:\n- name: a\n...\n"}) {
        auto one = readManifest(text);
        ASSERT_TRUE(one) << text << one.error().text;
        EXPECT_EQ(one->projects.size(), 1u) << text;
    }
}

TEST(Manifest, UrlRules) {
    for (const char* good :
         {"https://host/o/r.git", "git@host:o/r.git", "ssh://git@host:22/o/r", "git://host/r",
          "file:///srv/r", "/srv/git/r.git", "../r", "C:\\src\\r.git", "host:r"})
        EXPECT_FALSE(urlRefusal(good)) << good;
    for (const char* bad :
         {"", "-uhttps://h/r", "--upload-pack=x", "ext::sh -c x", "fd::3", "Ext::x",
          "foo://host/r", "ssh://-oProxyCommand=x/r", "ssh://u@-oProxyCommand=x/r",
          "git@-oProxyCommand=x:r", "https://host/r\nx"})
        EXPECT_TRUE(urlRefusal(bad)) << bad;
}

TEST(Manifest, UrlsCompareAsOneRepository) {
    EXPECT_EQ(comparableUrl("https://u:p@GitHub.com/o/r.git/"), comparableUrl("https://github.com/o/r"));
    EXPECT_EQ(comparableUrl("git@Host:o/r.git"), comparableUrl("host:o/r"));
    EXPECT_NE(comparableUrl("https://host/o/r"), comparableUrl("https://host/O/r"));
    EXPECT_NE(comparableUrl("https://host/o/r"), comparableUrl("https://host/o/s"));
    EXPECT_EQ(comparableUrl("/srv/r.git"), comparableUrl("/srv/r"));
}
