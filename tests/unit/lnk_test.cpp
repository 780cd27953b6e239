#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "shortcut/lnk.h"

using namespace zv::shortcut::lnk;

namespace {

// Little-endian pieces of a hand-made file.
std::string u16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string u32(unsigned v) { return u16(v & 0xFFFF) + u16(v >> 16); }
std::string wide(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += u16(c);
    return out;
}
std::string zeros(size_t n) { return std::string(n, '\0'); }

const std::string kClsid("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

std::string header(unsigned flags) {
    return u32(0x4C) + kClsid + u32(flags) + u32(0x10) + zeros(24) + u32(0) + u32(0) + u32(1) +
           u16(0) + zeros(10);
}

std::string readData(const std::string& name) {
    std::ifstream in(std::string(ZV_TEST_DATA) + "/lnk/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Link information with an ANSI local base path and suffix only, the form
// older writers use (header of 0x1C bytes).
std::string ansiLinkInfo(const std::string& base, const std::string& suffix) {
    const unsigned volume = 0x1C, volumeSize = 0x11;
    const unsigned baseOff = volume + volumeSize;
    const unsigned suffixOff = baseOff + unsigned(base.size()) + 1;
    const unsigned size = suffixOff + unsigned(suffix.size()) + 1;
    return u32(size) + u32(0x1C) + u32(1) + u32(volume) + u32(baseOff) + u32(0) + u32(suffixOff) +
           u32(volumeSize) + u32(3) + u32(0x1234) + u32(0x10) + std::string(1, '\0') + base +
           std::string(1, '\0') + suffix + std::string(1, '\0');
}

// Item ID list items as the Windows shell writes them for a drive path.
std::string myComputerItem() {
    const std::string clsid("\xE0\x4F\xD0\x20\xEA\x3A\x69\x10\xA2\xD8\x08\x00\x2B\x30\x30\x9D", 16);
    return u16(20) + "\x1F\x50" + clsid;
}
std::string driveItem(const std::string& drive) {
    std::string body = "\x2F" + drive + std::string(1, '\0');
    body += zeros(22 - body.size());
    return u16(unsigned(body.size()) + 2) + body;
}
// A folder entry with its 8.3 name and, in a version 9 extension block,
// its long name.
std::string folderItem(const std::string& shortName, std::u16string_view longName) {
    std::string body = std::string("\x31\x00", 2) + u32(0) + u32(0) + u16(0x10) + shortName +
                       std::string(1, '\0');
    if ((body.size() + 2) % 2) body += '\0';
    std::string ext = u16(0) + u16(9) + u32(0xBEEF0004) + u32(0) + u32(0) + u16(0x2E) +
                      u16(0) + zeros(8) + zeros(8) + u16(0) + u32(0) + u32(0) + wide(longName) +
                      u16(0) + u16(0);
    ext.replace(0, 2, u16(unsigned(ext.size())));
    body += ext;
    return u16(unsigned(body.size()) + 2) + body;
}

}  // namespace

TEST(LnkWriter, ByteLayout) {
    auto bytes = encode("C:\\p", "D:\\w");
    ASSERT_TRUE(bytes.ok());
    const std::string expected =
        // Shell link header
        u32(0x4C) +           // header size
        kClsid +              // link class identifier
        u32(0x02 | 0x10 | 0x80) +  // flags: link info, working directory, Unicode
        u32(0x10) +           // file attributes: a folder
        zeros(24) +           // creation, access and write times
        u32(0) +              // file size
        u32(0) +              // icon index
        u32(1) +              // show command: normal window
        u16(0) +              // hot key
        zeros(10) +           // reserved
        // Link information
        u32(0x48) +           // size
        u32(0x24) +           // header size: with Unicode offsets
        u32(1) +              // flags: volume and local base path
        u32(0x24) +           // volume offset
        u32(0x35) +           // local base path offset
        u32(0) +              // network link offset: none
        u32(0x3A) +           // common path suffix offset
        u32(0x3C) +           // Unicode local base path offset
        u32(0x46) +           // Unicode common path suffix offset
        u32(0x11) +           // volume: size
        u32(3) +              //   drive type: fixed
        u32(0) +              //   serial number
        u32(0x10) +           //   label offset
        std::string(1, '\0') +  // label ""
        std::string("C:\\p", 5) +  // local base path, ANSI, with its zero
        std::string(1, '\0') +     // suffix ""
        std::string(1, '\0') +     // padding to an even offset
        wide(u"C:\\p") + u16(0) +  // local base path, Unicode
        u16(0) +                   // Unicode suffix ""
        // String data: the working directory, counted
        u16(4) + wide(u"D:\\w") +
        // Extra data: the terminal block
        u32(0);
    EXPECT_EQ(*bytes, expected);
}

TEST(LnkWriter, TextsComeBackUnchanged) {
    for (std::string path : {"/home/me/WorkSpace/_home/demo", "C:\\WorkSpace\\_home\\中文 项目",
                             "Z:\\tmp\\a b\\😀", "", "x"}) {
        auto bytes = encode(path, path);
        ASSERT_TRUE(bytes.ok()) << path;
        auto link = decode(*bytes);
        ASSERT_TRUE(link.ok()) << path << ": " << link.error().text;
        EXPECT_EQ(link->target, path);
        EXPECT_EQ(link->workingDir, path);
    }
}

TEST(LnkWriter, NonAsciiIsAQuestionMarkInTheAnsiPath) {
    auto bytes = encode("C:\\中", "C:\\中");
    ASSERT_TRUE(bytes.ok());
    EXPECT_NE(bytes->find(std::string("C:\\?\0", 5)), std::string::npos);
}

TEST(LnkWriter, AWorkingDirectoryBeyondTheCountIsAnError) {
    EXPECT_FALSE(encode("C:\\p", std::string(0x10000, 'a')).ok());
    EXPECT_TRUE(encode("C:\\p", std::string(0xFFFF, 'a')).ok());
}

TEST(LnkReader, ShortcutsWrittenUnderTheWindowsShell) {
    // Written by the Windows build's shell object under Wine: an item ID
    // list, link information with a UTF-8 ANSI path, a working directory.
    auto chinese = decode(readData("wine-chinese.lnk"));
    ASSERT_TRUE(chinese.ok()) << chinese.error().text;
    EXPECT_EQ(chinese->target, "Z:\\tmp\\t2\\ws\\_home\\中文");
    EXPECT_EQ(chinese->workingDir, "Z:\\tmp\\t2\\ws\\_home\\中文");
    auto demo = decode(readData("wine-demo.lnk"));
    ASSERT_TRUE(demo.ok()) << demo.error().text;
    EXPECT_EQ(demo->target, "Z:\\tmp\\t2\\ws\\_home\\demo");
}

TEST(LnkReader, TargetSources) {
    const std::string idList = myComputerItem() + driveItem("C:\\") +
                               folderItem("USERS", u"Users") + folderItem("PROJEC~1", u"项目 one") +
                               u16(0);
    const std::string idListBlock = u16(unsigned(idList.size())) + idList;
    const std::string relative = u16(10) + wide(u"..\\_home\\x");
    const std::string workDir = u16(4) + wide(u"C:\\w");

    struct Case {
        const char* what;
        std::string bytes;
        std::string target;
    };
    const Case cases[] = {
        {"link information wins over the ID list",
         header(0x01 | 0x02 | 0x10 | 0x80) + idListBlock + ansiLinkInfo("C:\\a", "b") + workDir +
             u32(0),
         "C:\\ab"},
        {"ID list alone, long names from the extension blocks",
         header(0x01 | 0x80) + idListBlock + u32(0), "C:\\Users\\项目 one"},
        {"relative path as the last resort", header(0x08 | 0x80) + relative + u32(0),
         "..\\_home\\x"},
        {"ANSI string data", header(0x08) + u16(3) + "a\\b" + u32(0), "a\\b"},
        {"ANSI bytes that are not UTF-8 read as Latin-1",
         header(0x02) + ansiLinkInfo("C:\\caf\xE9", "") + u32(0), "C:\\caf\xC3\xA9"},
        {"nothing known: no target", header(0x10 | 0x80) + workDir + u32(0), ""},
        {"no extra data at all", header(0x02) + ansiLinkInfo("C:\\a", ""), "C:\\a"},
    };
    for (const auto& c : cases) {
        auto link = decode(c.bytes);
        ASSERT_TRUE(link.ok()) << c.what << ": " << link.error().text;
        EXPECT_EQ(link->target, c.target) << c.what;
    }
}

TEST(LnkReader, NetworkShare) {
    // Network link: size, flags, share name offset, device name offset,
    // provider type, then the share name.
    const std::string net =
        u32(0x14 + 16) + u32(0) + u32(0x14) + u32(0) + u32(0x20000) + std::string("\\\\srv\\dev", 9) +
        std::string(7, '\0');
    const unsigned netOff = 0x1C, suffixOff = netOff + unsigned(net.size());
    const std::string info = u32(suffixOff + 5) + u32(0x1C) + u32(2) + u32(0) + u32(0) +
                             u32(netOff) + u32(suffixOff) + net + std::string("proj", 5);
    auto link = decode(header(0x02) + info + u32(0));
    ASSERT_TRUE(link.ok()) << link.error().text;
    EXPECT_EQ(link->target, "\\\\srv\\dev\\proj");
}

TEST(LnkReader, BrokenFilesAreErrors) {
    const std::string path = "C:\\WorkSpace\\_home\\demo";
    const std::string good = *encode(path, path);
    const size_t workDirCount = good.size() - 4 - 2 * path.size() - 2;
    // Every shorter prefix fails cleanly.
    for (size_t n = 0; n + 4 < good.size(); n++) {
        auto link = decode(good.substr(0, n));
        EXPECT_FALSE(link.ok()) << n;
    }
    auto patched = [&](size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const size_t info = 76;
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "", "not a shortcut file"},
        {"a text file", "just some text, long enough to hold a whole header of a shortcut.....",
         "not a shortcut file"},
        {"wrong header size", patched(0, u32(0x4D)), "not a shortcut file"},
        {"wrong class", patched(4, "\x02"), "not a shortcut file"},
        {"header only", good.substr(0, 60), "truncated shortcut file"},
        {"link information larger than the file", patched(info, u32(0x10000)),
         "truncated shortcut file"},
        {"link information size below its header", patched(info, u32(2)),
         "corrupt shortcut file (link information size)"},
        {"link information header size 0", patched(info + 4, u32(0)),
         "corrupt shortcut file (link information header size)"},
        {"base path offset outside", patched(info + 16, u32(0x7FFF)),
         "corrupt shortcut file (local base path outside the link information)"},
        {"Unicode base path offset outside", patched(info + 28, u32(0x7FFF)),
         "corrupt shortcut file (local base path outside the link information)"},
        {"suffix offset inside the header", patched(info + 24, u32(4)),
         "corrupt shortcut file (path suffix outside the link information)"},
        {"working directory count past the end", patched(workDirCount, u16(0xFFFF)),
         "truncated shortcut file"},
        {"ID list past the end", header(0x01) + u16(500) + zeros(10), "truncated shortcut file"},
        {"string data past the end", header(0x04 | 0x80) + u16(10) + "ab",
         "truncated shortcut file"},
    };
    for (const auto& c : cases) {
        auto link = decode(c.bytes);
        ASSERT_FALSE(link.ok()) << c.what;
        EXPECT_EQ(link.error().text, c.error) << c.what;
    }
}

TEST(LnkReader, BrokenItemIdListsGiveNoTarget) {
    const std::string cases[] = {
        u16(1) + u16(0),                               // an item shorter than its size field
        u16(40) + "\x1F" + zeros(37) + u16(0),         // another root than "My Computer"
        driveItem("C:\\") + u16(0),                    // no root
        myComputerItem() + folderItem("A", u"A") + u16(0),  // a folder without a drive
        myComputerItem() + u16(300) + "\x2F" + u16(0),  // an item past the list's end
    };
    for (const auto& list : cases) {
        auto link = decode(header(0x01) + u16(unsigned(list.size())) + list + u32(0));
        ASSERT_TRUE(link.ok()) << link.error().text;
        EXPECT_EQ(link->target, "");
    }
}
