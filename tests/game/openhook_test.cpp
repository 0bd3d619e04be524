// The game's file-open hook (plain names in the program folder, the sound
// name it replaces, loose files before packed ones, files it cannot find
// logged) and the lock file it shares with the installer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/log.h"
#include "game/openhook.h"
#include "game/runstate.h"
#include "srclib/core/sysmain.h"
#include "srclib/files/mount.h"
#include "support/filelayer.h"
#include "support/runprog.h"

namespace fs = std::filesystem;

namespace {

class OpenHook : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        FSSetProgramFolder("C:\\Game");
        FSInitVolumes();
        // A pack on the "CD" with three pictures, and loose copies of some
        // of them in the folders that override it.
        sb.Put("src/pics/a.bmp", "packed a");
        sb.Put("src/pics/b.bmp", "packed b");
        sb.Put("src/pics/c.bmp", "packed c");
        fs::create_directories(sb.Host("cd"));
        ASSERT_EQ(testsupport::RunProgram({testsupport::BuiltProgram("hosttools/packwrite"), "pack",
                                           sb.Host("cd/pack1.pak"), sb.Host("src")}),
                  0);
        sb.Put("hdd1/CD/Pack1/pics/a.bmp", "hdd1 a");
        sb.Put("cur/CD/Pack1/pics/a.bmp", "current a");
        sb.Put("cur/CD/Pack1/pics/c.bmp", "current c");
        sb.Put("cur/CD/Pack1/pics/d.bmp", "current d");
        sb.Put("Game/silence.wav", "silence");
        sb.Put("Game/x.txt", "program x");
        ini.SetEntry("FS", "/CD/Pack1/", "Pack,C:\\cd\\pack1.pak", nullptr, nullptr);
        ini.SetEntry("FS", "/HDD1/", "Trans,C:\\hdd1\\", nullptr, nullptr);
        ini.SetEntry("FS", "/Current/", "Trans,C:\\cur\\", nullptr, nullptr);
        // /HDD/ and /Data/ both lead into the pack.
        ini.SetEntry("FS", "/HDD/", "Trans,/CD/Pack1/", nullptr, nullptr);
        ini.SetEntry("FS", "/Data/", "Trans,/CD/Pack1/", nullptr, nullptr);
        ASSERT_EQ(FSMountIni(&ini, "FS"), ERR_NOERR);
        g_bGameMode = 0;
        g_bOutsidePAKFirst = 0;
        FreeLogBuffer();
        InstallOpenFileHook();
    }
    void TearDown() override
    {
        RemoveOpenFileHook();
        FSUnmountIni(&ini, "FS");
        FreeLogBuffer();
        g_bOutsidePAKFirst = 0;
        FSSetProgramFolder(nullptr);
        FileLayerTest::TearDown();
    }
    static std::string Log() { return g_pszLogBuffer ? g_pszLogBuffer : ""; }

    testsupport::SandboxDrives sb;
    CHashIni ini{10, 10, CHashIni::NewNodePool(), TRUE};
};

TEST_F(OpenHook, LooseCopiesBeforeThePackInTheirOrder)
{
    struct Case {
        const char* path;
        i32 outsideFirst;
        const char* content;  // "<...>": the open fails with that error
    } cases[] = {
        {"/CD/Pack1/pics/a.bmp", 0, "hdd1 a"},
        {"/CD/Pack1/pics/a.bmp", 1, "current a"},
        {"/cd/pack1/PICS/A.BMP", 1, "current a"},
        {"/CD/Pack1/pics/b.bmp", 0, "packed b"},
        {"/CD/Pack1/pics/b.bmp", 1, "packed b"},
        {"/CD/Pack1/pics/c.bmp", 0, "packed c"},
        {"/CD/Pack1/pics/c.bmp", 1, "current c"},
        {"/CD/Pack1/pics/d.bmp", 1, "current d"},
        // A translated folder into the pack is followed to the pack.
        {"/Data/pics/a.bmp", 0, "hdd1 a"},
        {"/Data/pics/c.bmp", 1, "current c"},
        // Paths under /HDD/ are opened as they are, with no loose tries.
        {"/HDD/pics/a.bmp", 1, "packed a"},
        {"SHUTUP.WAV", 0, "silence"},
        {"x.txt", 0, "program x"},
        {"C:\\Game\\x.txt", 0, "program x"},
    };
    for (const Case& c : cases) {
        g_bOutsidePAKFirst = c.outsideFirst;
        SCOPED_TRACE(std::string(c.path) + (c.outsideFirst ? " outside first" : ""));
        EXPECT_EQ(ReadAll(c.path), c.content);
    }
    EXPECT_EQ(Log(), "");
}

TEST_F(OpenHook, WhatCannotBeFoundIsLoggedByTheCallersName)
{
    struct Case {
        const char* path;
        i32 outsideFirst;
        const char* logged;
    } cases[] = {
        {"/CD/Pack1/pics/d.bmp", 0, "File Not Found: /CD/Pack1/pics/d.bmp\n"},
        {"/CD/Pack1/none.bmp", 1, "File Not Found: /CD/Pack1/none.bmp\n"},
        {"shutup.wav", 0, ""},
        {"missing.ini", 0, "File Not Found: missing.ini\n"},
        {"C:\\Game\\missing.ini", 0, "File Not Found: C:\\Game\\missing.ini\n"},
    };
    for (const Case& c : cases) {
        FreeLogBuffer();
        g_bOutsidePAKFirst = c.outsideFirst;
        ERR err = ERR_NOERR;
        CFile* f = Open(c.path, &err);
        SCOPED_TRACE(c.path);
        if (*c.logged) {
            EXPECT_EQ(f, nullptr);
            EXPECT_NE(err, ERR_NOERR);
        }
        delete f;
        EXPECT_EQ(Log(), c.logged);
    }
    // The replaced sound name is logged as the caller gave it.
    fs::remove(sb.Host("Game/silence.wav"));
    FreeLogBuffer();
    EXPECT_EQ(Open("SHUTUP.WAV"), nullptr);
    EXPECT_EQ(Log(), "File Not Found: SHUTUP.WAV\n");
}

// A file opened by a plain name is deleted or replaced by the path the hook
// opened it at, wherever the current folder is.
TEST_F(OpenHook, OpenedPathIsWhereThePlainNameOpened)
{
    for (const auto& [path, opened] : {std::pair{"x.txt", "C:\\Game\\x.txt"},
                                       {"shutup.wav", "C:\\Game\\silence.wav"},
                                       {"/CD/Pack1/pics/a.bmp", "/CD/Pack1/pics/a.bmp"},
                                       {"C:\\other\\y.txt", "C:\\other\\y.txt"}})
        EXPECT_EQ(OpenedPath(path), opened) << path;
    RemoveOpenFileHook();
    EXPECT_EQ(OpenedPath("x.txt"), "x.txt");
    InstallOpenFileHook();
}

TEST_F(OpenHook, RemovedHookGivesTheFileLayerBack)
{
    RemoveOpenFileHook();
    EXPECT_NE(g_pfnFileOpen, OpenFileHook);
    EXPECT_EQ(ReadAll("/CD/Pack1/pics/a.bmp"), "packed a");
    EXPECT_EQ(OpenFileHook("x.txt", FM_READ, nullptr), nullptr);  // no function behind it
    InstallOpenFileHook();
    InstallOpenFileHook();  // twice is once
    EXPECT_EQ(ReadAll("/CD/Pack1/pics/a.bmp"), "hdd1 a");
    RemoveOpenFileHook();
    EXPECT_NE(g_pfnFileOpen, OpenFileHook);
    InstallOpenFileHook();
}

class LockFile : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        FSInitVolumes();
    }
    void TearDown() override
    {
        DeleteLockFile();
        FileLayerTest::TearDown();
    }
    std::string LockHost() const { return sb.Host("Windows/") + PRODUCT_LOCK_NAME; }
    testsupport::SandboxDrives sb;
};

TEST_F(LockFile, HeldExclusivelyAndDeletedByName)
{
    ASSERT_TRUE(CreateLockFile());
    EXPECT_TRUE(fs::exists(LockHost()));
    // Nobody else opens it while it is held, not even this program.
    EXPECT_EQ(Open(std::string(g_pSysVol->chPath) + PRODUCT_LOCK_NAME), nullptr);
    DeleteLockFile();
    EXPECT_FALSE(fs::exists(LockHost()));
    DeleteLockFile();  // harmless twice
    // Without a lock of its own it only deletes a stale file.
    sb.Put("Windows/Marbleby.mtx", "");
    DeleteLockFile();
    EXPECT_FALSE(fs::exists(LockHost()));
}

TEST_F(LockFile, AnotherProgramsLockIsNeitherTakenNorDeleted)
{
    testsupport::ChildProcess::Talk talk;
    testsupport::ChildProcess probe(talk, {testsupport::BuiltProgram("tests/lockprobe"), "hold"});
    std::string line;
    ASSERT_TRUE(probe.ReadLine(&line));
    ASSERT_EQ(line, "held");
    EXPECT_FALSE(CreateLockFile());
    DeleteLockFile();
    EXPECT_TRUE(fs::exists(LockHost()));
    probe.WriteLine("");
    EXPECT_EQ(probe.Wait(), 0);
    EXPECT_TRUE(CreateLockFile());
}

}  // namespace
