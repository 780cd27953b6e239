/*
 * Pins how a scalar's text and tag decide its type. One table asks whether a plain text stays a
 * string when read again, and the second test passes explicit tags to resolve and checks the type,
 * value or error that comes back.
 */
#include <gtest/gtest.h>

#include "cfg/yaml_resolve.h"

using namespace zv::cfg::yaml;

TEST(YamlResolve, PlainTextsThatReadBackAsSomethingElse) {
    struct Case {
        const char* text;
        bool asText;
    };
    // Near misses sit in pairs: 1e400 overflows a double and stays text, while 1e-400 is still
    // taken as a number; 1:30 is a base-60 number, but 1:60 has a part above 59; 2023 has no 29
    // February, 2024 does.
    const Case cases[] = {
        {"demo", true},         {"yes", false},       {"yEs", true},
        {"~", false},           {"", false},          {"0x1F", false},
        {"0o17", false},        {"0b101", false},     {"0b", true},
        {"0b102", true},        {"1_000", false},     {"_1", true},
        {"+5", false},          {"-.inf", false},     {".5_5", false},
        {"._5", true},          {"1e400", true},      {"1e-400", false},
        {"18446744073709551615", false},              {"18446744073709551616", false},
        {"1:30", false},        {"1:60", true},       {"190:20:30.5", false},
        {"2024-02-29", false},  {"2023-02-29", true}, {"2023-7-9", false},
        {"2023-07-29t10:00:00Z", false},              {"2023-07-29T25:00:00Z", true},
        {"2023-07-29T10:00:00", true},                {"2023-07-29   10:00:00", false},
        {"<<", true},           {"0b-101", false},    {"-0b101", false},
    };
    for (const auto& c : cases) EXPECT_EQ(readsBackAsText(c.text), c.asText) << c.text;
}

TEST(YamlResolve, ExplicitTags) {
    auto f = resolve(std::string(kFloatTag), "5");
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f->type, Resolved::Type::Float);
    EXPECT_EQ(f->f, 5.0);

    auto bad = resolve(std::string(kIntTag), "abc");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text, "cannot decode !!str `abc` as a !!int");

    // A date is only a date when unquoted or tagged so.
    auto s = resolve(std::string(kIntTag), "2023-07-29");
    ASSERT_FALSE(s.ok());

    // An application's own tag is kept and makes the value a string, though a plain 5 would be a
    // number.
    auto local = resolve("!ed", "5");
    ASSERT_TRUE(local.ok());
    EXPECT_EQ(local->type, Resolved::Type::String);
    EXPECT_EQ(local->tag, "!ed");
}
