// Every recorded vector of the two configuration files: the text written for
// a record, byte for byte, and the record or error read from a text.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cfg/config.h"
#include "cfg/project_config.h"
#include "util/base64.h"

using nlohmann::json;
using namespace zv::cfg;
using zv::Result;

namespace {

// A byte string: a JSON string, or {"base64": ...} for bytes that are not UTF-8.
std::string bytes(const json& j) {
    // Both forms end as raw bytes, so callers compare without knowing which one a vector used.
    if (j.is_string()) return j.get<std::string>();
    auto decoded = zv::util::decodeBase64(j.at("base64").get<std::string>());
    // Throwing fails the running test; returning an empty string could let a broken vector match
    // an empty result.
    if (!decoded) throw std::runtime_error("a vector's base64 does not decode");
    return *decoded;
}

// The file is parsed on the first call and the same object is handed to each test after that, so
// it must stay const. A missing file gives an empty text, on which json::parse throws.
const json& vectors() {
    static const json all = [] {
        std::ifstream in(ZV_TEST_DATA "/yaml-vectors.json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return json::parse(ss.str());
    }();
    return all;
}

std::vector<openMethod> openList(const json& j) {
    std::vector<openMethod> out;
    // An entry is an array of two byte strings, name first and method second; at() throws if
    // either is absent.
    for (const auto& e : j) out.push_back({bytes(e.at(0)), bytes(e.at(1))});
    return out;
}

// The type name after " into " is ours to choose; everything before it is
// fixed.
std::string withoutTypeNames(const std::string& s) {
    // The match runs from the first " into " on a line to the end of that line, so "cannot
    // unmarshal !!float `-1e19` into int64" keeps everything up to and including " into ". The
    // lookahead leaves the next "  line N: " in place, so line numbers are still compared.
    static const std::regex into(" into [^\\n]*(?=\\n  line [0-9]+: |$)");
    return std::regex_replace(s, into, " into ");
}

// Compares errors as strictly as their kind allows. Unmarshal errors must agree in full apart from
// type names, errors with a line number must agree on that number, and the rest need only the
// "yaml: " start.
void expectSameError(const std::string& actual, const std::string& expected) {
    static const std::regex linePrefix("^yaml: line [0-9]+: ");
    if (expected.rfind("yaml: unmarshal errors:", 0) == 0) {
        EXPECT_EQ(withoutTypeNames(actual), withoutTypeNames(expected));
        return;
    }
    std::smatch m;
    if (std::regex_search(expected, m, linePrefix)) {
        EXPECT_EQ(actual.substr(0, m.length()), m.str()) << actual;
        return;
    }
    EXPECT_EQ(actual.rfind("yaml: ", 0), 0u) << actual;
    // When the vector records no line number, reporting one is a mismatch too.
    EXPECT_FALSE(std::regex_search(actual, linePrefix)) << actual;
}

// Shared by both decode tests: the vector says whether an error or a value is due, and checkValue
// compares the fields of the record type. A failed ASSERT here returns from this function only, so
// the caller's loop goes on to the next vector.
template <class Decoded, class Check>
void checkDecode(const json& v, const Result<Decoded>& got, Check checkValue) {
    const json& expect = v.at("expect");
    if (expect.contains("error")) {
        ASSERT_FALSE(got.ok()) << "decoded, but expected " << bytes(expect.at("error"));
        expectSameError(got.error().text, bytes(expect.at("error")));
    } else {
        ASSERT_TRUE(got.ok()) << got.error().text;
        checkValue(*got, expect.at("value"));
    }
}



// The other tests skip kinds that are not theirs, so a file lacking a kind would let them pass
// without checking anything. Comparing the whole set also catches a new kind that no test handles.
TEST(YamlVectors, AllKindsArePresent) {
    std::set<std::string> kinds;
    for (const auto& v : vectors()) kinds.insert(v.at("kind").get<std::string>());
    EXPECT_EQ(kinds, (std::set<std::string>{"encode_project", "encode_user", "decode_project",
                                            "decode_user"}));
}

TEST(YamlVectors, Encode) {
    for (const auto& v : vectors()) {
        const std::string kind = v.at("kind");
        // Just two kinds start with encode_, which is why the else branch below can take whatever
        // is not encode_user as a project.
        if (kind.rfind("encode_", 0) != 0) continue;
        SCOPED_TRACE(v.at("note").get<std::string>());
        const json& in = v.at("input");
        Result<std::string> text = zv::Error{"not run"};
        if (kind == "encode_user") {
            Config c;
            c.SpaceLocation = bytes(in.at("spacelocation"));
            text = encodeConfig(c);
        } else {
            ProjectConfig c;
            c.A = bytes(in.at("a"));
            c.B = in.at("b").get<int64_t>();
            c.Open = openList(in.at("open"));
            text = encodeProjectConfig(c);
        }
        // Unlike in checkDecode, a failed ASSERT here ends the whole test, and later vectors are
        // not tried.
        ASSERT_TRUE(text.ok()) << text.error().text;
        EXPECT_EQ(*text, bytes(v.at("expect").at("text")));
    }
}

TEST(YamlVectors, DecodeProject) {
    for (const auto& v : vectors()) {
        if (v.at("kind") != "decode_project") continue;
        SCOPED_TRACE(v.at("note").get<std::string>());
        checkDecode(v, decodeProjectConfig(bytes(v.at("input").at("text"))),
                    [](const ProjectConfig& c, const json& want) {
                        EXPECT_EQ(c.A, bytes(want.at("a")));
                        EXPECT_EQ(c.B, want.at("b").get<int64_t>());
                        auto open = openList(want.at("open"));
                        // The sizes must agree before the loop, which indexes c.Open by the
                        // expected length.
                        ASSERT_EQ(c.Open.size(), open.size());
                        for (size_t i = 0; i < open.size(); i++) {
                            EXPECT_EQ(c.Open[i].Name, open[i].Name) << "entry " << i;
                            EXPECT_EQ(c.Open[i].Method, open[i].Method) << "entry " << i;
                        }
                    });
    }
}

TEST(YamlVectors, DecodeUser) {
    for (const auto& v : vectors()) {
        if (v.at("kind") != "decode_user") continue;
        SCOPED_TRACE(v.at("note").get<std::string>());
        checkDecode(v, decodeConfig(bytes(v.at("input").at("text"))),
                    [](const Config& c, const json& want) {
                        EXPECT_EQ(c.SpaceLocation, bytes(want.at("spacelocation")));
                    });
    }
}

// What is written reads back as the same record.
TEST(YamlVectors, EncodedTextsReadBack) {
    // Uses only the input of the encode vectors, not their recorded text, so it checks that writer
    // and reader agree with each other even where both differ from the recording.
    for (const auto& v : vectors()) {
        if (v.at("kind") != "encode_project") continue;
        SCOPED_TRACE(v.at("note").get<std::string>());
        const json& in = v.at("input");
        ProjectConfig c;
        c.A = bytes(in.at("a"));
        c.B = in.at("b").get<int64_t>();
        c.Open = openList(in.at("open"));
        auto text = encodeProjectConfig(c);
        ASSERT_TRUE(text.ok());
        auto back = decodeProjectConfig(*text);
        ASSERT_TRUE(back.ok()) << back.error().text;
        EXPECT_EQ(back->A, c.A);
        EXPECT_EQ(back->B, c.B);
        ASSERT_EQ(back->Open.size(), c.Open.size());
        for (size_t i = 0; i < c.Open.size(); i++) {
            EXPECT_EQ(back->Open[i].Name, c.Open[i].Name);
            EXPECT_EQ(back->Open[i].Method, c.Open[i].Method);
        }
    }
}

}  // namespace
