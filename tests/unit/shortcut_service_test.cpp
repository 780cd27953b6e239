// The shortcut service where it writes the files itself.
#include <gtest/gtest.h>

#include "temp_folder.h"

#include "console_capture.h"

#include <filesystem>
#include <fstream>

#include "platform/fs.h"
#include "shortcut/lnk.h"
#include "shortcut/shortcut.h"

namespace fs = std::filesystem;
using zv::shortcut::NewShortcutCreator;

namespace {

// Adds nothing to the base class but gives the tests their suite name. Each test works below the
// base's `dir_`, which `path()` turns into the string paths that the service takes.
class ShortcutService : public zv::test::TempFolderTest {};

// The confirmation for one saved shortcut. Whole outputs are compared with it, so the runs of
// spaces and the line end count.
std::string made(const std::string& link, const std::string& target) {
    return "已创建快捷方式:   " + link + "      " + target + "\n";
}

}  // namespace

// Saves one link twice, first over a file that is no shortcut and then over a real one, and both
// saves must end the same way. The names hold spaces and Chinese letters, so the text must come
// through encoding unchanged.
TEST_F(ShortcutService, WritesReadsAndRewrites) {
    auto service = NewShortcutCreator();
    const std::string link = path("标签/demo 1.lnk"), target = "/space/_home/中文 项目";
    fs::create_directories(dir_ / "标签");
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // service opens the path.
    std::ofstream(link) << "not a shortcut";

    zv::test::CapturedConsole console;
    service->CreateShortcut(link, target);
    service->CreateShortcut(link, target);
    // Read before Close, so a saved target has to be readable while the service is still open.
    const std::string target2 = service->LoadShortcutTarget(link);
    service->Close();
    // Two confirmations are the whole output: neither loading nor closing prints a line.
    EXPECT_EQ(console.takeOut(), made(link, target) + made(link, target));
    EXPECT_EQ(target2, target);

    auto decoded = zv::shortcut::lnk::decode(*zv::platform::readFile(link, 1 << 20));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->workingDir, target);
    // no temporary file is left beside it
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "标签"), fs::directory_iterator()), 1);
}

// Many at once wait for the disk once, at the close; each is whole as soon
// as it is written.
TEST_F(ShortcutService, ABatchWritesEachWhole) {
    auto service = NewShortcutCreator();
    // Batch comes before the first save and Close after the last; the saves between them are the
    // ones that share the wait.
    service->Batch();
    zv::test::CapturedConsole console;
    for (const char* name : {"a.lnk", "b.lnk"}) {
        ASSERT_TRUE(service->CreateShortcut(path(name), "/space/_home/x"));
        // Decoded inside the loop, with the batch still open: a file that only became complete at
        // Close would fail here.
        auto decoded = zv::shortcut::lnk::decode(*zv::platform::readFile(path(name), 1 << 20));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->target, "/space/_home/x");
    }
    service->Close();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(ShortcutService, FailuresArePrintedAndTheCallerGoesOn) {
    auto service = NewShortcutCreator();
    zv::test::CapturedConsole console;
    // a failed save: its error line and no confirmation
    EXPECT_FALSE(service->CreateShortcut(path("missing/demo.lnk"), "/t"));
    // only a ".lnk" path names a shortcut (in any letter case)
    EXPECT_FALSE(service->CreateShortcut(path("demo.txt"), "/t"));
    EXPECT_TRUE(service->CreateShortcut(path("DEMO.LNK"), "/t"));
    // Taken once after all three calls, so the comparison also checks that the lines come in the
    // order of the calls.
    const std::string out = console.takeOut();
    const std::string missing = path("missing/demo.lnk");
    EXPECT_EQ(out, "open " + missing + ": No such file or directory\n" +
                       "not a shortcut path: " + path("demo.txt") + "\n" +
                       made(path("DEMO.LNK"), "/t"));
    EXPECT_FALSE(fs::exists(dir_ / "demo.txt"));
}

// Both failures return an empty target, so only the printed line tells a file that cannot be
// opened from one that is no shortcut.
TEST_F(ShortcutService, TargetsThatCannotBeRead) {
    auto service = NewShortcutCreator();
    std::ofstream(path("text.lnk")) << "plain text, no shortcut at all, but long enough to look";
    zv::test::CapturedConsole console;
    EXPECT_EQ(service->LoadShortcutTarget(path("none.lnk")), "");
    EXPECT_EQ(service->LoadShortcutTarget(path("text.lnk")), "");
    EXPECT_EQ(console.takeOut(),
              "open " + path("none.lnk") + ": No such file or directory\n" +
                  "not a shortcut file: " + path("text.lnk") + "\n");
}
