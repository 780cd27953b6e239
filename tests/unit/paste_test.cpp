/*
 * Checks the line that takes a shell into a folder, against a table of family, folder and expected
 * text. A folder of plain characters comes back bare, one with special characters comes back
 * quoted, and one that no quoting can carry gives no line at all. The rows do not depend on each
 * other.
 */
#include <gtest/gtest.h>

#include "shell/paste.h"

using namespace zv::app;

TEST(Paste, TheCdLineOfEachFamily) {
    struct Case {
        Family family;
        std::string folder;
        // std::nullopt means that nothing is offered for pasting.
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {Family::posix, "/home/u/ws/_home/", "cd /home/u/ws/_home/"},
        {Family::posix, "/srv/a-b_c.d/x+y:z@w,v%=/_home/", "cd /srv/a-b_c.d/x+y:z@w,v%=/_home/"},
        {Family::posix, "/home/u/中文/_home/", "cd /home/u/中文/_home/"},
        {Family::posix, "/My Work/_home/", "cd '/My Work/_home/'"},
        {Family::posix, "/w/$(touch x)/_home/", "cd '/w/$(touch x)/_home/'"},
        {Family::posix, "/w/it's/_home/", "cd '/w/it'\\''s/_home/'"},
        {Family::posix, "/w/a;b|c&d`e`*?[x]~!#{}\"/", "cd '/w/a;b|c&d`e`*?[x]~!#{}\"/'"},
        // no form sh and fish read alike, or nothing to paste at all
        {Family::posix, "/w/a\\';echo PWNED;#/", std::nullopt},
        {Family::posix, "/w/line\nbreak/", std::nullopt},
        {Family::posix, "/w/\x1b[2J/", std::nullopt},
        {Family::windows, "C:\\x\xE2\x80\x9C;calc;\xE2\x80\x9C\\", std::nullopt},
        {Family::windows, "C:\\x$\xE2\x80\x99;calc;\xE2\x80\x99\\", std::nullopt},
        {Family::windows, "C:\\a\tb\\", std::nullopt},
        {Family::windows, "C:\\ws\\_home\\", "cd C:\\ws\\_home\\"},
        {Family::windows, "C:\\R&D ws\\_home\\", "cd \"C:\\R&D ws\\_home\\\""},
        {Family::windows, "C:\\a (b)\\c,d;e=f!g'h\\", "cd \"C:\\a (b)\\c,d;e=f!g'h\\\""},
        {Family::windows, "C:\\100%\\", "cd 'C:\\100%\\'"},
        {Family::windows, "C:\\$env\\", "cd 'C:\\$env\\'"},
        {Family::windows, "C:\\it's `x`\\", "cd 'C:\\it''s `x`\\'"},
        {Family::windows, "C:\\R&D 100%\\", "cd \"C:\\R&D 100%\\\""},
        // no form is safe in both shells
        {Family::windows, "C:\\R&D $(calc)\\", std::nullopt},
        {Family::windows, "C:\\a|b`c\\", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cdLine(c.folder, c.family), c.line) << c.folder;
}
