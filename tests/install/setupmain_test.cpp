#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "install/productlock.h"
#include "install/setupmain.h"
#include "platform/msgbox.h"
#include "platform/automation.h"
#include "setupfixture.h"
#include "support/filelayer.h"
#include "support/testsupport.h"

namespace {

using testsupport::ChildProcess;

constexpr char kBuiltInText[] = "Please close other applications of this product before running this program.";

std::string LockPath() { return std::string(g_pSysVol->chPath) + SETUP_LOCK_NAME; }

bool LockFileExists()
{
    std::unique_ptr<CFile> f(g_pfnFileOpen(LockPath().c_str(), FM_READ | FM_SHAREREAD | FM_SHAREWRITE, nullptr));
    return f != nullptr;
}

// Another program of the product (the game, setup or the uninstaller, by
// the argument) holds the lock until it is killed.
CHILD_ROLE(hold_lock)
{
    if (FSInit(5) != ERR_NOERR || WinFSInit() != ERR_NOERR)
        return 10;
    FSInitVolumes();
    const EProductProgram who = arg == "setup"         ? EProductProgram::Setup
                                : arg == "uninstaller" ? EProductProgram::Uninstaller
                                                       : EProductProgram::Game;
    if (!TakeProductLock(nullptr, who))
        return 11;
    std::printf("held\n");
    std::fflush(stdout);
    for (;;)
        sleep(60);
}

class SetupLock : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        FSInitVolumes();
        AutoReset();
        ASSERT_NE(g_pSysVol, nullptr);
    }
    void TearDown() override
    {
        RemoveSetupLock();
        AutoReset();
        FileLayerTest::TearDown();
    }
};

TEST_F(SetupLock, IsHeldForTheRunAndGoneAfterIt)
{
    ASSERT_TRUE(CreateSetupLock());
    std::unique_ptr<CFile> taker(
        g_pfnFileOpen(LockPath().c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE | FM_SHAREREAD, nullptr));
    EXPECT_EQ(taker, nullptr) << "held: nobody else takes it";
    // Only its holder's name can be read.
    EXPECT_EQ(ProductLockHolder(), EProductProgram::Setup);
    RemoveSetupLock();
    EXPECT_FALSE(LockFileExists());
    // Taken again once it was given back.
    ASSERT_TRUE(CreateSetupLock());
    RemoveSetupLock();
}

TEST_F(SetupLock, ABoxTellsThatAnotherProgramRunsInTheTextsOfInstallIni)
{
    const std::string longText(256, 'x');
    struct Case {
        const char* name;
        std::string ini;  // empty: no install.ini in the current folder
        bool packed;
        const char* title;
        std::string text;
    } cases[] = {
        {"no install.ini", "", false, "Setup", kBuiltInText},
        {"plain", "[Messages]\r\nError = Oops\r\nAlreadyRunning = Close the game first.\r\n", false, "Oops",
         "Close the game first."},
        {"packed", "[Messages]\r\nError = Oops\r\nAlreadyRunning = Close the game first.\r\n", true, "Oops",
         "Close the game first."},
        {"only a title", "[Messages]\r\nError = Oops\r\n", false, "Oops", kBuiltInText},
        {"a text too long", "[Messages]\r\nAlreadyRunning = " + longText + "\r\n", false, "Setup", kBuiltInText},
        {"a text of 255", "[Messages]\r\nAlreadyRunning = " + longText.substr(1) + "\r\n", false, "Setup",
         longText.substr(1)},
    };
    // The game holds the lock: another process.
    ChildProcess game("hold_lock", "game");
    std::string line;
    ASSERT_TRUE(game.ReadLine(&line));
    ASSERT_EQ(line, "held");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoReset();
        g_pfnFileDelete("C:\\install.ini");
        if (!c.ini.empty()) {
            if (c.packed)
                setuptest::PutPacked("C:\\install.ini", c.ini);
            else
                sb.Put("install.ini", c.ini);
        }
        AutoBoxAnswer(IDCANCEL);
        EXPECT_FALSE(TakeSetupLockOrExplain());
        const std::vector<AutoBoxShown> boxes = AutoBoxesShown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.title);
        EXPECT_EQ(boxes[0].text, c.text);
    }
    // Still the game's: setup deleted nothing of it.
    EXPECT_FALSE(CreateSetupLock());
}

// The box says which program runs, in install.ini's words for it, else in
// the CD's words for any program that runs (AlreadyRunning), else in its own,
// which name no product; Retry waits for that program: once it has ended,
// setup goes on with the lock.
TEST_F(SetupLock, TheBoxNamesTheProgramThatRunsAndRetryGoesOnWhenItEnds)
{
    const std::string allKeys = "[Messages]\r\nAlreadyRunning = The game runs.\r\nSetupRunning = Setup runs."
                                "\r\nUninstallerRunning = The uninstaller runs.\r\n";
    // Another product's CD that says only what its own texts say.
    const std::string onlyAny = "[MAIN]\r\nCAPTION = Marbles\r\n[Messages]\r\n"
                                "AlreadyRunning = Marbles Deluxe Setup is already running.\r\n";
    const char* deluxe = "Marbles Deluxe Setup is already running.";
    const struct {
        const char* holder;
        const char* ownText;
        const char* iniText;
    } cases[] = {
        {"game", kBuiltInText, "The game runs."},
        {"setup", "Another setup of this product is running already. Finish it or quit it, then click Retry.",
         "Setup runs."},
        {"uninstaller",
         "This product is being removed from this computer. Wait until that has finished, then click Retry.",
         "The uninstaller runs."},
    };
    for (const auto& c : cases) {
        const struct {
            const char* name;
            std::string ini;
            const char* text;
        } inis[] = {{"no install.ini", "", c.ownText},
                    {"every key", allKeys, c.iniText},
                    {"AlreadyRunning only", onlyAny, deluxe}};
        for (const auto& ini : inis) {
            SCOPED_TRACE(std::string(c.holder) + ", " + ini.name);
            AutoReset();
            g_pfnFileDelete("C:\\install.ini");
            if (!ini.ini.empty())
                sb.Put("install.ini", ini.ini);
            static std::unique_ptr<ChildProcess> s_other;
            static int s_boxes;
            s_boxes = 0;
            s_other = std::make_unique<ChildProcess>("hold_lock", c.holder);
            std::string line;
            ASSERT_TRUE(s_other->ReadLine(&line));
            ASSERT_EQ(line, "held");
            // Retry while it runs asks again; Retry after it ended goes on.
            AutoBoxAnswer(IDRETRY);
            AutoBoxAnswer(IDRETRY);
            AutoBoxWatch([](const AutoBoxShown&) {
                if (++s_boxes == 2)
                    s_other->Kill();
            });
            EXPECT_TRUE(TakeSetupLockOrExplain());
            AutoBoxWatch(nullptr);
            const std::vector<AutoBoxShown> boxes = AutoBoxesShown();
            ASSERT_EQ(boxes.size(), 2u);
            for (const AutoBoxShown& b : boxes) {
                EXPECT_EQ(b.text, ini.text);
                EXPECT_EQ(b.text.find("Marbleby"), std::string::npos) << "a box of any CD names the sample";
                EXPECT_EQ(b.style & MB_TYPEMASK, MB_RETRYCANCEL);
                EXPECT_EQ(b.style & MB_DEFMASK, MB_DEFBUTTON2) << "Cancel ends a run nobody answers";
            }
            EXPECT_EQ(ProductLockHolder(), EProductProgram::Setup);
            RemoveSetupLock();
            s_other.reset();
        }
    }
}

// A lock that cannot be made (here a file stands where the Windows folder
// should be) is no other program: the box says which file cannot be written,
// and Retry tries again.
TEST_F(SetupLock, ALockThatCannotBeMadeIsNotAnotherProgram)
{
    const std::string windows = g_pSysVol->chPath;
    const std::string host = sb.Host("Windows");
    std::filesystem::remove_all(host);
    sb.Put("Windows", "a file, not a folder");
    AutoBoxAnswer(IDRETRY);
    AutoBoxAnswer(IDABORT);
    EXPECT_FALSE(TakeSetupLockOrExplain());
    const std::vector<AutoBoxShown> boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), 2u);
    for (const AutoBoxShown& b : boxes)
        EXPECT_EQ(b.text, "Cannot write file:" + windows + SETUP_LOCK_NAME +
                              "\n\nIts folder is not there, or a file stands where a folder of its path should be. "
                              "Move what is in the way, then click Retry.");
    std::filesystem::remove(host);
    std::filesystem::create_directories(host);
}

// The command line's folder is the program folder for the whole run, also
// when the drive table is read again (as the folder tree of Browse does).
TEST_F(SetupLock, TheCommandLineFolderStaysTheProgramFolder)
{
    const std::string own = g_pPrgVol->chPath;
    FSSetProgramFolder("D:\\");
    EXPECT_STREQ(g_pPrgVol->chPath, "D:\\");
    FSInitVolumes();
    EXPECT_STREQ(g_pPrgVol->chPath, "D:\\");
    FSSetProgramFolder("C:\\CD");
    FSInitVolumes();
    EXPECT_STREQ(g_pPrgVol->chPath, "C:\\CD\\");
    // The next run of the file layer starts from the program's own folder.
    WinFSDone();
    WinFSInit();
    FSInitVolumes();
    EXPECT_EQ(g_pPrgVol->chPath, own);
}

}  // namespace
