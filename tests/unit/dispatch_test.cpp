#include <stdexcept>

#include <gtest/gtest.h>

#include "console_capture.h"

#include "app/app.h"

using namespace zv::app;

namespace {

std::string called;

template <const char* Name>
Outcome record(State&, const Args&) {
    called = Name;
    return Outcome::done;
}

constexpr char kConfig[] = "config", kList[] = "list", kTagList[] = "tagList",
               kTagAdd[] = "tagAdd", kTagRemove[] = "tagRemove", kOpen[] = "open",
               kCreate[] = "create", kTidy[] = "tidy";

const Handlers recording{record<kConfig>, record<kList>,   record<kTagList>, record<kTagAdd>,
                         record<kTagRemove>, record<kOpen>, record<kCreate>, record<kTidy>};

std::string route(State& s, const Args& words, std::string* out = nullptr,
                  Outcome* outcome = nullptr) {
    called = "none";
    Args args{"zv"};
    args.insert(args.end(), words.begin(), words.end());
    zv::test::CapturedConsole console;
    const Outcome o = runWithArgs(s, args, recording);
    std::string printed = console.takeOut();
    if (out) *out = printed;
    if (outcome) *outcome = o;
    return called;
}

TEST(Dispatch, CommandAndTagWordsInAnyLetterCase) {
    struct Case {
        Args words;
        std::string handler;
    };
    const Case cases[] = {
        {{"ls"}, kList},           {{"LIST"}, kList},
        {{"All", "demo"}, kList},  {{"tag"}, kTagList},
        {{"Tag", "LS", "a"}, kTagList},                {{"tag", "list"}, kTagList},
        {{"tag", "NEW", "p", "t"}, kTagAdd},           {{"tag", "Add"}, kTagAdd},
        {{"tag", "create"}, kTagAdd},                  {{"tag", "rm"}, kTagRemove},
        {{"tag", "Delete"}, kTagRemove},               {{"tag", "REMOVE"}, kTagRemove},
        {{"tag", "spacelocation", "x"}, kConfig},      {{"tag", "ls2"}, kConfig},
        {{"open", "demo"}, kOpen}, {{"OPEN"}, kOpen},
        {{"add", "u"}, kCreate},   {{"New"}, kCreate}, {{"CREATE"}, kCreate},
        {{"tidy"}, kTidy},         {{"Tidy"}, kTidy},
        {{"config"}, kConfig},     {{"CFG"}, kConfig}, {{"hello"}, kConfig},
        {{"lss"}, kConfig},        {{""}, kConfig},
    };
    for (const auto& c : cases) {
        State s;
        std::string out;
        EXPECT_EQ(route(s, c.words, &out), c.handler) << c.words[0];
        EXPECT_EQ(out, "");
    }
}

TEST(Dispatch, OnlyConfigRunsWithoutASpace) {
    for (const Args& words : {Args{"ls"}, Args{"tag"}, Args{"hello", "a", "b"}, Args{"tidy"}}) {
        State s;
        s.inited = false;
        std::string out;
        Outcome outcome = Outcome::done;
        EXPECT_EQ(route(s, words, &out, &outcome), "none");
        EXPECT_EQ(out, "请先配置项目地址\n");
        EXPECT_EQ(outcome, Outcome::failed);
    }
    State s;
    s.inited = false;
    EXPECT_EQ(route(s, {"Config", "spacelocation", "x"}), kConfig);
    EXPECT_EQ(route(s, {"cfg"}), kConfig);
}

Outcome throwing(State&, const Args&) { throw std::runtime_error("boom"); }
Outcome throwingOther(State&, const Args&) { throw 42; }
Outcome failing(State&, const Args&) { return Outcome::failed; }

TEST(Dispatch, FailuresOfAHandlerAreRecovered) {
    Handlers h = recording;
    h.tidy = throwing;
    h.list = throwingOther;
    State s;
    zv::test::CapturedConsole console;
    EXPECT_EQ(runWithArgs(s, {"zv", "tidy"}, h), Outcome::failed);
    EXPECT_EQ(runWithArgs(s, {"zv", "ls"}, h), Outcome::failed);
    EXPECT_EQ(console.takeOut(),
              "Recover with error boom\nRecover with error unknown failure\n");
}

TEST(Dispatch, TheHandlersOutcomeIsTheRunsExitStatus) {
    Handlers h = recording;
    h.open = failing;
    State s;
    EXPECT_EQ(exitStatus(runWithArgs(s, {"zv", "open", "x"}, h)), 1);
    EXPECT_EQ(exitStatus(runWithArgs(s, {"zv", "tidy"}, h)), 0);
}

}  // namespace
