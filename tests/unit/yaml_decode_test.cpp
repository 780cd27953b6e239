// Reading rules beyond the recorded vectors: values the reference reads
// wrongly, and texts built to exhaust the reader.
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "cfg/config.h"
#include "cfg/project_config.h"

using namespace zv::cfg;

namespace {

TEST(YamlDecode, NumbersOutOfRangeOfBAreErrors) {
    struct Case {
        const char* text;
        const char* error;  // empty: decodes to `value`
        int64_t value;
    };
    const Case cases[] = {
        {"b: -1e19\n", "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!float `-1e19` into int64", 0},
        {"b: 9223372036854775807.0\n",
         "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!float `9223372...` into int64", 0},
        {"b: -.inf\n", "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!float `-.inf` into int64", 0},
        {"b: -9223372036854775808.0\n", "", INT64_MIN},
        {"b: 9223372036854775807\n", "", INT64_MAX},
        {"b: 0x7FFFFFFFFFFFFFFF\n", "", INT64_MAX},
        {"b: -1.9\n", "", -1},
        {"b: !!float 3\n", "", 3},
    };
    for (const auto& c : cases) {
        auto r = decodeProjectConfig(c.text);
        if (*c.error) {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error().text, c.error);
        } else {
            ASSERT_TRUE(r.ok()) << c.text << r.error().text;
            EXPECT_EQ(r->B, c.value) << c.text;
        }
    }
}

TEST(YamlDecode, AnchorThatContainsItself) {
    auto r = decodeProjectConfig("Open:\n- &a {Name: x, <<: *a}\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "yaml: anchor 'a' value contains itself");
}

TEST(YamlDecode, AliasExpansionIsBounded) {
    // Each level merges the previous one ten times: 10^9 mappings if expanded.
    std::string text = "l0: &l0 {Name: x}\n";
    for (int i = 1; i <= 9; i++) {
        text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " {<<: [";
        for (int k = 0; k < 10; k++) text += (k ? ", *l" : "*l") + std::to_string(i - 1);
        text += "]}\n";
    }
    text += "Open: [*l9]\n";
    auto start = std::chrono::steady_clock::now();
    auto r = decodeProjectConfig(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "yaml: document contains excessive aliasing");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(YamlDecode, DeepNestingIsAnErrorNotACrash) {
    std::string text = "Open:\n- ";
    for (int i = 0; i < 5000; i++) text += "{<<: ";
    text += "{Name: x}";
    for (int i = 0; i < 5000; i++) text += "}";
    text += "\n";
    auto r = decodeProjectConfig(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "yaml: exceeded max depth of 1000");

    // Nesting under a key the record does not have is never decoded...
    std::string unknown = "x: " + std::string(5000, '[') + std::string(5000, ']') + "\na: y\n";
    auto u = decodeProjectConfig(unknown);
    ASSERT_TRUE(u.ok()) << u.error().text;
    EXPECT_EQ(u->A, "y");
    // ...but reading it costs time with the square of its depth, so the
    // reader stops at a depth no configuration file has.
    std::string deeper = "x: " + std::string(10001, '[') + std::string(10001, ']') + "\n";
    auto d = decodeProjectConfig(deeper);
    ASSERT_FALSE(d.ok());
    EXPECT_EQ(d.error().text, "yaml: exceeded max depth of 10000");
}

// Damaged files: every one either decodes or gives a "yaml: " error.
TEST(YamlDecode, DamagedTextsNeverCrash) {
    std::ifstream in(ZV_TEST_DATA "/yaml-vectors.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string seed = ss.str().substr(0, 4000);
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; round++) {
        std::string text = seed.substr(rng() % seed.size(), 1 + rng() % 300);
        for (int k = rng() % 8; k > 0; k--) {
            if (text.empty()) break;
            text[rng() % text.size()] = char(rng() % 256);
        }
        auto p = decodeProjectConfig(text);
        if (!p.ok()) {
            EXPECT_EQ(p.error().text.rfind("yaml: ", 0), 0u) << text;
        }
        auto u = decodeConfig(text);
        if (!u.ok()) {
            EXPECT_EQ(u.error().text.rfind("yaml: ", 0), 0u) << text;
        }
    }
}

}  // namespace
