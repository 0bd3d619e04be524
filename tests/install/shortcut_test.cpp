/*
 * Runs the shortcut, uninstall entry and program start functions against sandboxed drives, then
 * checks the files, the registry store or the child process they leave behind. The shortcut tests
 * share a fixture that calls ShortcutInit before the test body and ShortcutDone after it, because
 * the group calls work only between the two. Paths go in with a drive letter and backslashes,
 * while results are checked through the host path that the sandbox gives for the same place. The
 * last two tests need no shortcut session, so they are plain tests with a sandbox of their own.
 */
#include "install/shortcut.h"
#include "install/runprog.h"
#include "install/uninstentry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/registry.h"
#include "platform/remover.h"
#include "platform/shell.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

using testsupport::SandboxDrives;
using testsupport::ScopedEnv;
namespace fs = std::filesystem;

namespace {

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without an open shortcut session.
        ASSERT_EQ(ShortcutInit(), 0u);
        programs = PlatGetShellFolder(PlatShellFolder::Programs, false);
        desktop = PlatGetShellFolder(PlatShellFolder::Desktop, false);
    }
    void TearDown() override { ShortcutDone(); }

    static TShortcut Record(const char* name, const char* target, const char* group, bool onDesktop)
    {
        TShortcut s;
        // Zeroing the record leaves chArgs and chWorkDir as empty strings, so a test sets them
        // only when it needs them.
        std::memset(&s, 0, sizeof(s));
        std::strcpy(s.chDescr, name);
        std::strcpy(s.chPath, target);
        std::strcpy(s.chGroup, group);
        s.dwDesktop = onDesktop;
        return s;
    }

    SandboxDrives sb;
    std::string programs, desktop;
};

// The link passes only if the validator exits with 0 and prints nothing, so a mere warning fails
// too. The ASSERT leaves this helper alone; the calling test goes on.
void Validate(const std::string& file)
{
    ASSERT_TRUE(testsupport::OnPath("desktop-file-validate")) << "install desktop-file-utils";
    std::string out = file + ".txt";
    EXPECT_EQ(testsupport::RunProgram({"desktop-file-validate", file}, {}, 60000, out, true), 0)
        << SandboxDrives::Get(out);
    EXPECT_EQ(SandboxDrives::Get(out), "") << SandboxDrives::Get(file);
    // The output file lies beside the link, so it is removed to leave the folder as it was.
    fs::remove(out);
}

}  // namespace

TEST_F(ShortcutTest, GroupsAreMadeFolderByFolderAndRemovedUpToPrograms)
{
    fs::create_directories(programs);  // the machine's own, not made for a link
    EXPECT_EQ(ShortcutMakeGroup("Games\\Kids"), 0u);
    EXPECT_TRUE(fs::is_directory(programs + "/Games/Kids"));
    EXPECT_EQ(ShortcutMakeGroup("\\\\Games\\Kids\\"), SCT_FAILED) << "the last folder existed already";
    EXPECT_EQ(ShortcutMakeGroup(""), SCT_FAILED);
    // The result has three values: TRUE when the group was removed, FALSE when its folder was not
    // there, and SCT_FAILED for a name that is refused, such as the empty one below.
    EXPECT_EQ(ShortcutRemoveGroup("Games\\Kids", TRUE), static_cast<u32>(TRUE));
    EXPECT_FALSE(fs::exists(programs + "/Games"));
    // Nothing the test made is left in Programs now, so it stays because the removal stops there,
    // not because the folder is in use.
    EXPECT_TRUE(fs::is_directory(programs));

    // A parent that holds another group stays.
    ASSERT_EQ(ShortcutMakeGroup("Games\\Kids"), 0u);
    // Games exists by now and the call still returns 0: only an existing last folder counts as a
    // failure.
    ASSERT_EQ(ShortcutMakeGroup("Games\\Other"), 0u);
    // The leading backslash is ignored, so this names the group made above without one.
    EXPECT_EQ(ShortcutRemoveGroup("\\Games\\Kids", TRUE), static_cast<u32>(TRUE));
    EXPECT_TRUE(fs::is_directory(programs + "/Games/Other"));
    EXPECT_EQ(ShortcutRemoveGroup("Games\\Kids", TRUE), static_cast<u32>(FALSE));
    EXPECT_EQ(ShortcutRemoveGroup("", TRUE), SCT_FAILED);
}

TEST_F(ShortcutTest, ADesktopShortcutGivesTwoValidLinksAndDeletingTakesBoth)
{
    sb.Put("Games/Prod/readme.txt", "x");
    fs::create_directories(sb.Host("Games/Prod"));
    fs::copy_file(testsupport::BuiltProgram("tests/argprobe"), sb.Host("Games/Prod/game"));
    ASSERT_EQ(ShortcutMakeGroup("Kids Games\\Prod"), 0u);
    TShortcut s = Record("Play v1.0", "C:\\Games\\Prod\\game", "Kids Games\\Prod", true);
    std::strcpy(s.chArgs, "-level 2");
    std::strcpy(s.chWorkDir, "C:\\Games\\Prod");
    ASSERT_EQ(ShortcutCreate(&s), 0u);
    // Messages name each link by its whole path.
    EXPECT_EQ(ShortcutLinkPath(&s), std::string("C:\\Users\\Desktop\\Play v1.0") + SCT_LINK_EXT);
    // The flag decides which link ShortcutLinkPath names: the desktop one when set, the one in the
    // group when clear. Creating again must also succeed while links from the first call exist.
    s.dwDesktop = 0;
    ASSERT_EQ(ShortcutCreate(&s), 0u);
    EXPECT_EQ(ShortcutLinkPath(&s),
              std::string("C:\\Users\\Start Menu\\Programs\\Kids Games\\Prod\\Play v1.0") + SCT_LINK_EXT);
    TShortcut r = Record("Read me", "C:\\Games\\Prod\\readme.txt", "Kids Games\\Prod", false);
    ASSERT_EQ(ShortcutCreate(&r), 0u);
    const std::string group = programs + "/Kids Games/Prod/";
    Validate(desktop + "/Play v1.0.desktop");
    Validate(group + "Play v1.0.desktop");
    Validate(group + "Read me.desktop");
    struct stat st;
    ASSERT_EQ(stat((desktop + "/Play v1.0.desktop").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "desktop launchers are marked trusted";

    // What a kill left of a link's writing goes with the link.
    const std::string part = std::string("Play v1.0.desktop") + PLAT_TEMP_SUFFIX;
    // Each temporary stream closes at the end of its statement, so both leftovers are on disk
    // before the delete. Their contents differ because a write can be cut short at any point.
    std::ofstream(desktop + "/" + part) << "[Desktop Entry]\n";
    std::ofstream(group + part) << "[Desk";
    // The second create left the flag at 0; it must be set again for the delete to take the
    // desktop link as well.
    s.dwDesktop = 1;
    EXPECT_TRUE(ShortcutDelete(&s));
    EXPECT_FALSE(fs::exists(desktop + "/Play v1.0.desktop"));
    EXPECT_FALSE(fs::exists(group + "Play v1.0.desktop"));
    EXPECT_FALSE(fs::exists(desktop + "/" + part));
    EXPECT_FALSE(fs::exists(group + part));
    EXPECT_FALSE(ShortcutDelete(&s)) << "nothing left to delete";
    // Another link in the same group survives, so the delete removes neither the group folder nor
    // its neighbours.
    EXPECT_TRUE(fs::exists(group + "Read me.desktop"));
    EXPECT_TRUE(fs::exists(sb.Host("Games/Prod/game"))) << "a link's target is never touched";
}

TEST_F(ShortcutTest, NamesAndGroupsThatLeaveTheirFolderAreRefused)
{
    // This is where an escape would land: from Users/Start Menu/Programs, the group \..\.. with
    // the name canary leads to Users/canary.desktop.
    sb.Put("Users/canary.desktop", "keep");
    sb.Put("canary/keep.txt", "keep");
    // The group Real exists, so the refusals below come from the name and not from a missing
    // folder.
    fs::create_directories(sb.Host("Users/Start Menu/Programs/Real"));
    for (const char* name : {"", ".", "..", "..\\..\\canary", "../../canary", "a:b", "C:\\canary"}) {
        SCOPED_TRACE(name);
        TShortcut s = Record(name, "C:\\canary\\keep.txt", "Real", true);
        EXPECT_EQ(ShortcutCreate(&s), SCT_FAILED);
        EXPECT_FALSE(ShortcutDelete(&s));
        EXPECT_FALSE(ShortcutNameValid(name));
    }
    for (const char* group : {"..", "\\..\\..", "Real\\..\\..", "../Desktop", "C:\\canary", "a:b", "Real\\..."}) {
        SCOPED_TRACE(group);
        bool dots = std::strcmp(group, "Real\\...") == 0;  // "..." is a name, not a step up
        EXPECT_EQ(ShortcutGroupValid(group), dots ? TRUE : FALSE);
        // The remaining checks expect a refusal, which does not hold for this one valid name.
        if (dots)
            continue;
        EXPECT_EQ(ShortcutMakeGroup(group), SCT_FAILED);
        EXPECT_EQ(ShortcutRemoveGroup(group, TRUE), SCT_FAILED);
        TShortcut s = Record("canary", "C:\\canary\\keep.txt", group, false);
        EXPECT_FALSE(ShortcutDelete(&s));
    }
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Users/canary.desktop")), "keep");
    EXPECT_EQ(SandboxDrives::Get(sb.Host("canary/keep.txt")), "keep");
    EXPECT_TRUE(fs::is_directory(sb.Host("Users/Start Menu/Programs/Real")));
}

TEST_F(ShortcutTest, GroupListAndTheFolderThatShortcutDoneMakes)
{
    // The folder with a leading dot and the loose file below must not appear in the list.
    for (const char* d : {"Accessories", "Games", ".hidden"})
        fs::create_directories(programs + "/" + d);
    sb.Put("Users/Start Menu/Programs/loose.desktop", "x");
    // Ten bytes cannot hold even the 11 letters of Accessories.
    char small[10];
    EXPECT_EQ(ShortcutListGroups(small, sizeof(small)), SCT_NOROOM);
    char buf[64];
    ASSERT_EQ(ShortcutListGroups(buf, sizeof(buf)), 0u);
    // The list is compared by length because it holds NULs: 11 + 1 for Accessories, 5 + 1 for
    // Games and 1 for the closing NUL make 19.
    EXPECT_EQ(std::string(buf, 19), std::string("Accessories\0Games\0\0", 19));

    fs::create_directories(programs + "/d1");
    EXPECT_EQ(ShortcutDone(), 0u);
    EXPECT_EQ(ShortcutDone(), SCT_FAILED);
    EXPECT_TRUE(fs::exists(programs + "/d1")) << "a folder the user had stays";
    EXPECT_FALSE(fs::exists(programs + "/d2"));
    EXPECT_EQ(ShortcutListGroups(buf, sizeof(buf)), SCT_FAILED);
    // The session is opened again so that TearDown has one to close.
    ASSERT_EQ(ShortcutInit(), 0u);
}

TEST(UninstallEntry, WritesTheProductsKeyAndRefusesAnyOtherKey)
{
    SandboxDrives sb;
    const std::string base = std::string(UNINSTALL_KEY) + "\\";
    ASSERT_EQ(PlatRegSetValues((base + "Other").c_str(), {{"DisplayName", "Other product"}}), 0u);
    ASSERT_EQ(RegisterUninstall("Prod", "C:\\Prod\\uninstaller C:\\Prod\\", "Prod"), 0u);
    std::string v;
    // The key was written as Prod and is read as prod: key names are matched without regard to
    // case.
    ASSERT_EQ(PlatRegGetValue((base + "prod").c_str(), "UninstallString", &v), 0u);
    EXPECT_EQ(v, "C:\\Prod\\uninstaller C:\\Prod\\");
    // A copy of the whole store is kept, so the comparison after the loop shows that no refused
    // call changed anything.
    const std::string store = SandboxDrives::Get(PlatRegistryStore());
    // A key must be a single name. Even Prod\Sub, which lies below the product's own key, is
    // refused.
    for (const char* key : {"", ".", "..", "..\\Other", "Prod\\..\\Other", "Other/x", "Prod\\Sub"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(UnregisterUninstall(key), PLATERR_INVALID_NAME);
        EXPECT_EQ(RegisterUninstall(key, "x", "y"), PLATERR_INVALID_NAME);
    }
    EXPECT_EQ(SandboxDrives::Get(PlatRegistryStore()), store);
    EXPECT_EQ(UnregisterUninstall("PROD"), 0u);
    EXPECT_EQ(UnregisterUninstall("Prod"), PLATERR_FILE_NOT_FOUND);
    EXPECT_EQ(PlatRegGetValue((base + "Other").c_str(), "DisplayName", &v), 0u);
}

TEST(RunProgram, StartsTheResolvedProgramWithArgumentsSplitAtBlanks)
{
    SandboxDrives sb;
    fs::create_directories(sb.Host("Games/Prod"));
    fs::copy_file(testsupport::BuiltProgram("tests/argprobe"), sb.Host("Games/Prod/game"));
    const std::string out = sb.Host("out.txt");
    ScopedEnv outVar("ARGPROBE_OUT", out.c_str());
    // The path differs in case from the file on disk and must still be found. The double blank
    // gives no empty argument, and ; and $ arrive unchanged.
    ASSERT_TRUE(RunProgram("C:\\games\\prod\\GAME", "-tool  two;$x"));
    // RunProgram returns without waiting for the child, so the test polls for its output for up to
    // 500 x 10 ms, or 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string got = SandboxDrives::Get(out);
    EXPECT_NE(got.find("\narg " + sb.Host("Games/Prod/game") + "\narg -tool\narg two;$x\n"), std::string::npos) << got;

    EXPECT_FALSE(RunProgram("C:\\Games\\Prod\\missing", ""));
    // The line is the program, a blank and the arguments: 255 characters at most.
    std::string prog = "C:\\Games\\Prod\\game";
    // The program path has 18 characters, so 18 + 1 + 237 makes 256, one too many. The call
    // further down passes 236 and just fits with 255.
    EXPECT_FALSE(RunProgram(prog.c_str(), std::string(255 - prog.size(), 'a').c_str()));
    fs::remove(out);
    EXPECT_TRUE(RunProgram(prog.c_str(), std::string(254 - prog.size(), 'a').c_str()));
    fs::remove(out);
    // The probe now ends with code 3, yet RunAndWait returns true: its result tells whether the
    // program was started, not how it ended.
    ScopedEnv exitCode("ARGPROBE_EXIT", "3");
    EXPECT_TRUE(RunAndWait(prog.c_str()));
    EXPECT_TRUE(fs::exists(out)) << "waited for";
    EXPECT_FALSE(RunAndWait("C:\\Games\\Prod\\missing"));
}
