#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "srclib/files/winfile.h"
#include "support/filelayer.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

namespace {

// The file layer as a program sets it up, on a drive of the test's own.
using WinFiles = testsupport::FileLayerTest;

TEST_F(WinFiles, PathsFindFilesWhoseNamesDifferInCase)
{
    sb.Put("game/Anim/x.Ani", "game anim");
    sb.Put("ANIM/X.ANI", "root anim");
    sb.Put("X", "root x");
    sb.Put("game/Data/Readme.TXT", "readme");
    sb.ChangeDir("game/Anim");
    const std::string hostRoot = sb.Host("");
    struct Case {
        std::string path;
        std::string expect;
    } cases[] = {
        {"C:\\Game\\ANIM\\X.ani", "game anim"},
        {"c:/GAME/anim/x.ANI", "game anim"},
        {"/anim/x.ani", "root anim"},
        {"\\anim\\X.ANI", "root anim"},
        {"..\\..\\x", "root x"},
        {"../../../../x", "root x"},            // ".." stops at the drive's root
        {"C:\\..\\..\\anim\\x.ani", "root anim"},
        {"x.ani", "game anim"},                 // relative to the current folder
        {"C:x.ani", "game anim"},               // C's current folder
        {".\\..\\data\\README.txt", "readme"},
        {"C:\\game\\\\anim\\.\\x.ani", "game anim"},
        {PlatHostToZ(hostRoot + "/game/anim/X.ANI"), "game anim"},  // host files through Z:
        {"C:\\Game\\ANIM\\X.ani\\", "game anim"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.path.c_str()), c.expect) << c.path;

    struct Miss {
        std::string path;
        ERR err;
    } misses[] = {
        {"C:\\Game\\ANIM\\Y.ani", FILENOTFOUND},
        {"C:\\Game\\NOPE\\X.ani", PATHNOTFOUND},
        {"C:\\Game\\ANIM\\X.ani\\more", PATHNOTFOUND},  // a file is no folder
        {"Q:\\x", PATHNOTFOUND},                        // no such drive
        {"\\\\server\\share\\x", PATHNOTFOUND},
        {"", PATHNOTFOUND},
        {"C:\\Game\\*.ani", OPENFAIL},
        {"C:\\Game", ACCESSDENIED},                     // a folder is not a file
        {hostRoot + "/X", PATHNOTFOUND},                // rooted: a path on the current drive
    };
    for (const Miss& m : misses) {
        ERR err = ERR_NOERR;
        ReadAll(m.path.c_str(), &err);
        EXPECT_EQ(err, m.err) << m.path << ": " << ErrText(err);
    }
}

// Names once found only without regard to case are looked up in the
// listings first next time: what the disk holds then still decides, an
// exact spelling that appeared included, and what a listing names is opened
// only while it is a file.
TEST_F(WinFiles, ANameFoundWithoutRegardToCaseFollowsTheDisk)
{
    sb.Put("Data/File.txt", "first");
    sb.Put("Data/Swap", "file");
    ASSERT_EQ(mkfifo(sb.Host("Data/Pipe").c_str(), 0600), 0);
    fs::create_directories(sb.Host("Data/Sub"));
    struct Step {
        const char* path;
        std::string expect;
    };
    auto check = [&](std::initializer_list<Step> steps) {
        for (const Step& s : steps) {
            for (int again = 0; again < 2; ++again)
                EXPECT_EQ(ReadAll(s.path), s.expect) << s.path << (again ? " again" : "");
        }
    };
    check({{"C:\\DATA\\FILE.TXT", "first"},
           {"C:\\Data\\SWAP", "file"},
           {"C:\\DATA\\PIPE", "<ACCESSDENIED>"},
           {"C:\\DATA\\SUB", "<ACCESSDENIED>"}});
    // The spelling asked for appears: it is the name now (and, as the
    // smallest of the names that fold alike, the one "data" finds).
    sb.Put("DATA/FILE.TXT", "exact");
    // A file becomes a folder under the same name.
    fs::remove(sb.Host("Data/Swap"));
    fs::create_directories(sb.Host("Data/Swap"));
    check({{"C:\\DATA\\FILE.TXT", "exact"}, {"C:\\Data\\FILE.TXT", "first"}, {"C:\\Data\\SWAP", "<ACCESSDENIED>"}});
    fs::remove_all(sb.Host("DATA"));
    check({{"C:\\DATA\\FILE.TXT", "first"}, {"C:\\DATA\\NONE.TXT", "<FILENOTFOUND>"}});
}

// Names below the drive longer than an open keeps at hand (a few hundred
// bytes) take the long way through the split: the same files, the same
// errors.
TEST_F(WinFiles, LongPathsOpenLikeShortOnes)
{
    const std::string a(200, 'a'), b(200, 'b'), c(150, 'c');
    sb.Put(a + "/" + b + "/" + c + ".txt", "deep");
    const std::string exact = "C:\\" + a + "\\" + b + "\\" + c + ".txt";
    std::string upper = exact;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        std::string path;
        std::string expect;
    } cases[] = {
        {exact, "deep"},
        {upper, "deep"},
        {exact + "x", "<FILENOTFOUND>"},
        {"C:\\" + a + "\\" + c + "\\x", "<PATHNOTFOUND>"},
    };
    for (const Case& t : cases) {
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(ReadAll(t.path), t.expect) << t.path.size() << (again ? " again" : "");
    }
}

TEST_F(WinFiles, ShortReadIsEofWithTheBytesCounted)
{
    std::string data(100, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    sb.Put("f.bin", data);
    ERR err;
    CFile* f = g_pfnFileOpen("C:\\F.BIN", FM_READ, &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_wMode, FM_READ);
    EXPECT_EQ(f->m_bOpen, 1u);
    char buf[100] = {};
    u32 got = 0;
    EXPECT_EQ(f->ReadAt(buf, 90, 100, &got), ERR_EOF);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(std::string(buf, 10), data.substr(90));
    EXPECT_EQ(f->GetPos(), 100u);
    EXPECT_EQ(f->Read(buf, 1, &got), ERR_EOF);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(f->Seek(-1, 0), SEEKFAIL);
    EXPECT_EQ(f->Seek(-10, 2), ERR_NOERR);
    EXPECT_EQ(f->GetPos(), 90u);
    EXPECT_EQ(f->Seek(5, 1), ERR_NOERR);
    EXPECT_EQ(f->GetPos(), 95u);
    EXPECT_EQ(f->Seek(0, 7), SEEKFAIL);
    u32 handle = 0;
    EXPECT_EQ(f->GetInfo(FILEINFO_HANDLE, &handle, 0), ERR_NOERR);
    EXPECT_EQ(f->GetInfo(5, &handle, 0), UNKNOWNPID);
    // Writing to a file opened for reading only.
    EXPECT_EQ(f->Write("x", 1, &got), ACCESSDENIED);
    delete f;
}

TEST_F(WinFiles, OpenModesCreateEmptyOrKeep)
{
    struct Case {
        u16 mode;
        bool exists;
        ERR err;
        const char* after;  // contents after the open, or 0 when missing
    } cases[] = {
        {0x07, true, FILEEXIST, "old"},
        {0x07, false, ERR_NOERR, ""},
        {0x0F, true, ERR_NOERR, ""},
        {0x0E, false, ERR_NOERR, ""},
        {0x08, true, ERR_NOERR, "old"},
        {0x03, true, ERR_NOERR, "old"},
        {0x01, false, FILENOTFOUND, nullptr},
        {0x03, false, FILENOTFOUND, nullptr},
    };
    for (const Case& c : cases) {
        fs::remove(sb.Host("Mode.dat"));
        if (c.exists)
            sb.Put("Mode.dat", "old");
        ERR err = ERR_UNKNOWN;
        CFile* f = g_pfnFileOpen("C:\\mode.DAT", c.mode, &err);
        EXPECT_EQ(err, c.err) << std::hex << c.mode;
        EXPECT_EQ(f != nullptr, c.err == ERR_NOERR);
        delete f;
        // A new file takes the name as spelled; an existing one keeps its own.
        std::string host = sb.Host(c.exists ? "Mode.dat" : "mode.DAT");
        EXPECT_EQ(SandboxDrives::Get(host), c.after ? c.after : "<missing>") << std::hex << c.mode;
        fs::remove(sb.Host("mode.DAT"));
    }
}

TEST_F(WinFiles, WriteTruncateAndCopyWithinOnARealFile)
{
    ERR err;
    CFile* f = g_pfnFileOpen("C:\\w.bin", 0x0F, &err);
    ASSERT_NE(f, nullptr);
    std::vector<u8> data(5000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<u8>(i * 13 + 1);
    u32 put = 0;
    EXPECT_EQ(f->Write(data.data(), static_cast<u32>(data.size()), &put), ERR_NOERR);
    EXPECT_EQ(put, data.size());
    std::vector<u8> expect = data;
    std::memmove(expect.data() + 700, expect.data() + 100, 3000);
    EXPECT_EQ(f->CopyWithin(700, 100, 3000, 512, nullptr), ERR_NOERR);
    std::memmove(expect.data() + 50, expect.data() + 300, 4700);
    EXPECT_EQ(f->CopyWithin(50, 300, FILE_TO_END, 333, nullptr), ERR_NOERR);
    EXPECT_EQ(f->Flush(), ERR_NOERR);
    std::vector<u8> back(5000);
    EXPECT_EQ(f->ReadAt(back.data(), 0, 5000, nullptr), ERR_NOERR);
    EXPECT_EQ(back, expect);
    EXPECT_EQ(f->Seek(1234, 0), ERR_NOERR);
    EXPECT_EQ(f->Truncate(), ERR_NOERR);
    EXPECT_EQ(f->GetSize(), 1234u);
    delete f;
    EXPECT_EQ(fs::file_size(sb.Host("w.bin")), 1234u);
}

TEST_F(WinFiles, WritingPastWhatTheDeviceTakesIsDiskFull)
{
    // A file size limit stands for a full device: the kernel takes what fits,
    // then refuses (EFBIG, with SIGXFSZ ignored).
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore{}, oldAction;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction);
    struct rlimit small = {1000, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ERR err;
    CFile* f = g_pfnFileOpen("C:\\full.bin", FM_WRITE | FM_CREATE, &err);
    char buf[4096] = {};
    u32 put = 99;
    ERR wrote = f ? f->Write(buf, sizeof(buf), &put) : err;
    delete f;
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &oldAction, nullptr);
    EXPECT_EQ(wrote, DISKFULL) << ErrText(wrote);
    EXPECT_EQ(put, 1000u);
}

TEST_F(WinFiles, FilesOf4GBAreRefusedWholeAndReadAtAnyPosition)
{
    // Sparse: the gap takes no disk space.
    const std::string host = sb.Host("big.bin");
    int fd = open(host.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    bool made = ftruncate(fd, 0x100000010LL) == 0 && pwrite(fd, "MARKER!!", 8, 0x80000010LL) == 8;
    close(fd);
    if (!made)
        GTEST_SKIP() << "no room for a sparse file of 4 GB here";

    // Not its low 32 bits (16 bytes): refused as a whole.
    ERR err = ERR_NOERR;
    EXPECT_EQ(FSLoadFile("C:\\big.bin", 0, &err), nullptr);
    EXPECT_EQ(err, FILETOOLARGE);
    CFile* f = g_pfnFileOpen("C:\\big.bin", FM_READ | FM_WRITE, &err);
    ASSERT_NE(f, nullptr) << ErrText(err);
    EXPECT_EQ(f->GetSize(), 0xFFFFFFFFu);

    // Positions between 2 and 4 GB, which a signed 32-bit seek cannot reach.
    char buf[8] = {};
    u32 got = 0;
    EXPECT_EQ(f->ReadAt(buf, 0x80000010u, 8, &got), ERR_NOERR);
    EXPECT_EQ(std::string(buf, got), "MARKER!!");
    EXPECT_EQ(f->GetPos(), 0x80000018u);
    EXPECT_EQ(f->WriteAt("HIGH", 0xF0000000u, 4, nullptr), ERR_NOERR);
    EXPECT_EQ(f->GetPos(), 0xF0000004u);
    delete f;
    fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(pread(fd, buf, 4, 0xF0000000LL), 4);
    close(fd);
    EXPECT_EQ(std::string(buf, 4), "HIGH");

    // One byte short of 4 GB still has a size.
    ASSERT_EQ(truncate(host.c_str(), 0xFFFFFFFELL), 0);
    f = g_pfnFileOpen("C:\\big.bin", FM_READ, &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), 0xFFFFFFFEu);
    delete f;
    fs::remove(host);
}

// Whether a second open with mode b succeeds while one with mode a is open.
TEST_F(WinFiles, ShareModesDecideWhetherASecondOpenSucceeds)
{
    sb.Put("s.dat", "shared");
    struct Case {
        u16 first, second;
        bool ok;
    } cases[] = {
        {0x41, 0x41, true},    // readers sharing reading
        {0x01, 0x41, false},   // an exclusive reader
        {0x41, 0x01, false},   // the second refuses to share with a reader
        {0x41, 0x03, false},   // writing where only reading is shared
        {0xC1, 0x43, true},    // the first shares everything and does not write
        {0xC1, 0xC3, true},
        {0xC3, 0xC3, true},    // handle-block files: full sharing
        {0xC3, 0x41, false},   // the first writes, the second refuses to share writing
        {0x81, 0x42, true},    // one reads, the other writes, each allowing the other
        {0x81, 0x82, false},   // the writer does not let the reader go on reading
        {0x81, 0x81, false},   // neither shares reading
        {0x0F, 0xC1, false},   // the lock file: exclusive
    };
    for (const Case& c : cases) {
        ERR err;
        CFile* a = g_pfnFileOpen("C:\\S.DAT", c.first, &err);
        ASSERT_NE(a, nullptr) << std::hex << c.first;
        CFile* b = g_pfnFileOpen("c:\\s.dat", c.second, &err);
        EXPECT_EQ(b != nullptr, c.ok) << std::hex << c.first << " " << c.second;
        if (!c.ok) {
            EXPECT_EQ(err, SHARING);
        }
        delete b;
        delete a;
        // Once both are closed the file is free again.
        CFile* again = g_pfnFileOpen("C:\\S.DAT", 0x03, &err);
        EXPECT_NE(again, nullptr);
        delete again;
        sb.Put("s.dat", "shared");
    }
}

TEST_F(WinFiles, ExclusiveOpenIsNotEmptiedByAFailedCreate)
{
    sb.Put("lock.mtx", "held");
    ERR err;
    CFile* a = g_pfnFileOpen("C:\\lock.mtx", FM_READ | FM_SHAREREAD, &err);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(g_pfnFileOpen("C:\\lock.mtx", 0x0F, &err), nullptr);
    EXPECT_EQ(err, SHARING);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("lock.mtx")), "held");
    delete a;
}

TEST_F(WinFiles, OpenFilesCannotBeDeletedOrRenamed)
{
    sb.Put("open.dat", "x");
    ERR err;
    CFile* f = g_pfnFileOpen("C:\\OPEN.DAT", 0xC1, &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(g_pfnFileDelete("C:\\open.dat"), SHARING);
    EXPECT_EQ(g_pfnFileRename("C:\\open.dat", "C:\\moved.dat"), SHARING);
    EXPECT_TRUE(fs::exists(sb.Host("open.dat")));
    delete f;
    EXPECT_EQ(g_pfnFileDelete("C:\\open.dat"), ERR_NOERR);
    EXPECT_FALSE(fs::exists(sb.Host("open.dat")));
    EXPECT_EQ(g_pfnFileDelete("C:\\open.dat"), FILENOTFOUND);
    fs::create_directories(sb.Host("folder"));
    EXPECT_EQ(g_pfnFileDelete("C:\\folder"), ACCESSDENIED);
}

// A second process: opens the path in the argument ("<mode> <path>") and
// prints what came of it, and when the open failed, of a delete.
CHILD_ROLE(open_and_report)
{
    const size_t blank = arg.find(' ');
    const u16 mode = static_cast<u16>(std::strtoul(arg.substr(0, blank).c_str(), nullptr, 0));
    const std::string path = arg.substr(blank + 1);
    FSInit(5);
    WinFSInit();
    ERR err = ERR_NOERR;
    CFile* f = g_pfnFileOpen(path.c_str(), mode, &err);
    std::string result = f ? "opened" : ErrText(err);
    if (!f)
        result += " delete:" + std::string(ErrText(g_pfnFileDelete(path.c_str())));
    delete f;
    std::printf("%s\n", result.c_str());
    WinFSDone();
    FSDone();
    return 0;
}

TEST_F(WinFiles, ExclusiveMeansExclusiveAcrossProcesses)
{
    sb.Put("Game.mtx", "");
    auto child = [&](u16 mode) {
        testsupport::ChildProcess c("open_and_report", std::to_string(mode) + " C:\\GAME.MTX");
        std::string line;
        EXPECT_TRUE(c.ReadLine(&line));
        EXPECT_EQ(c.Wait(), 0);
        return line;
    };
    ERR err;
    CFile* held = g_pfnFileOpen("C:\\game.mtx", 0x0F, &err);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(child(0x0F), "SHARING delete:SHARING");
    EXPECT_EQ(child(0xC1), "SHARING delete:SHARING");
    delete held;

    CFile* reader = g_pfnFileOpen("C:\\game.mtx", 0x41, &err);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(child(0x41), "opened");
    EXPECT_EQ(child(0x03), "SHARING delete:SHARING");
    delete reader;
    EXPECT_EQ(child(0x0F), "opened");
}

TEST_F(WinFiles, EnumerationIsSortedWithoutDotsAndCarriesAttributes)
{
    sb.Put("list/b.txt", "1");
    sb.Put("list/A.txt", "22");
    sb.Put("list/c.TXT", "");
    sb.Put("list/.hidden", "");
    fs::create_directories(sb.Host("list/Sub"));
    fs::create_directories(sb.Host("empty"));
    TFileFind find{};
    std::vector<std::pair<std::string, u32>> seen;
    ERR err = g_pfnFindFirst(&find, "C:\\LIST");
    while (err == ERR_NOERR) {
        seen.emplace_back(find.pName, find.dwAttrib);
        err = g_pfnFindNext(&find);
    }
    EXPECT_EQ(err, NOMOREFILES);
    EXPECT_EQ(g_pfnFindClose(&find), ERR_NOERR);
    EXPECT_EQ(find.pData, nullptr);
    const std::vector<std::pair<std::string, u32>> expect = {
        {".hidden", FA_ARCHIVE | FA_HIDDEN},
        {"A.txt", FA_ARCHIVE},
        {"b.txt", FA_ARCHIVE},
        {"c.TXT", FA_ARCHIVE},
        {"Sub", FA_DIRECTORY},
    };
    EXPECT_EQ(seen, expect);

    // An empty folder ends at once, and leaves nothing open behind it.
    TFileFind empty{};
    EXPECT_EQ(g_pfnFindFirst(&empty, "C:\\empty\\"), NOMOREFILES);
    EXPECT_EQ(empty.pData, nullptr);
    TFileFind missing{};
    EXPECT_EQ(g_pfnFindFirst(&missing, "C:\\nowhere"), PATHNOTFOUND);
    EXPECT_EQ(missing.pService, nullptr);
    CWinFileService direct;
    EXPECT_EQ(direct.FindFirst(&missing, nullptr), BADPARAMS);
    EXPECT_EQ(direct.FindNext(&missing), BADPARAMS);
    EXPECT_EQ(direct.FindClose(&missing), BADPARAMS);
}

TEST_F(WinFiles, FoldersAreMadeAndRemovedByName)
{
    EXPECT_EQ(g_pfnMakeDir("C:\\", "Saves"), ERR_NOERR);
    EXPECT_TRUE(fs::is_directory(sb.Host("Saves")));
    EXPECT_EQ(g_pfnMakeDir("C:\\SAVES", "one"), ERR_NOERR);
    EXPECT_TRUE(fs::is_directory(sb.Host("Saves/one")));
    EXPECT_EQ(g_pfnMakeDir("C:\\saves", "ONE"), ALREADYEXISTS);
    for (const char* bad : {"a\\b", "c:x", "a/b"}) {
        EXPECT_EQ(g_pfnMakeDir("C:\\Saves", bad), BADPARAMS) << bad;
        EXPECT_EQ(g_pfnRemoveDir("C:\\Saves", bad), BADPARAMS) << bad;
    }
    EXPECT_EQ(g_pfnMakeDir("C:\\Saves", nullptr), BADPARAMS);
    EXPECT_EQ(g_pfnMakeDir(nullptr, "x"), ERR_FILE);  // no path, no file system
    EXPECT_EQ(g_pfnMakeDir("C:\\nowhere", "x"), PATHNOTFOUND);
    sb.Put("Saves/one/f", "");
    EXPECT_EQ(g_pfnRemoveDir("C:\\Saves", "one"), ERR_FILE);  // not empty
    fs::remove(sb.Host("Saves/one/f"));
    EXPECT_EQ(g_pfnRemoveDir("C:\\Saves", "One"), ERR_NOERR);
    EXPECT_FALSE(fs::exists(sb.Host("Saves/one")));
    EXPECT_EQ(g_pfnRemoveDir("C:\\Saves", "one"), FILENOTFOUND);
}

TEST_F(WinFiles, RenameNeverReplaces)
{
    sb.Put("a.txt", "A");
    sb.Put("b.txt", "B");
    EXPECT_EQ(g_pfnFileRename("C:\\A.TXT", "C:\\B.TXT"), ALREADYEXISTS);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("b.txt")), "B");
    EXPECT_EQ(g_pfnFileRename("C:\\A.TXT", "C:\\sub\\c.txt"), PATHNOTFOUND);
    EXPECT_EQ(g_pfnFileRename("C:\\none.txt", "C:\\c.txt"), FILENOTFOUND);
    EXPECT_EQ(g_pfnFileRename("C:\\A.TXT", "C:\\c.txt"), ERR_NOERR);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("c.txt")), "A");
    // Only the case changes.
    EXPECT_EQ(g_pfnFileRename("C:\\c.txt", "C:\\C.TXT"), ERR_NOERR);
    EXPECT_TRUE(fs::exists(sb.Host("C.TXT")));
    EXPECT_FALSE(fs::exists(sb.Host("c.txt")));
    // The renamed file is found at once under its new name, the old is gone.
    EXPECT_EQ(ReadAll("C:\\c.Txt"), "A");
    EXPECT_FALSE(g_pfnFileExists("C:\\a.txt"));
}

TEST_F(WinFiles, ReplacePutsTheNewFileInTheOldOnesPlace)
{
    struct Case {
        const char* what;
        const char* target;   // host name below C: of the old file, made with "old" (none for "")
        bool folder;          // a folder of that name instead
        bool holdTarget;      // the old file is open without sharing
        const char* from;     // Windows path of the new file ("new" below C: is made)
        ERR err;
        const char* after;    // the content under the old (or, without one, the given) name
    } cases[] = {
        {"over an old file", "Game.ini", false, false, "C:\\new", ERR_NOERR, "new"},
        {"names in other case", "GAME.ini", false, false, "C:\\NEW", ERR_NOERR, "new"},
        {"no old file", "", false, false, "C:\\new", ERR_NOERR, "new"},
        {"a folder in the way", "Game.ini", true, false, "C:\\new", ACCESSDENIED, "<folder>"},
        {"old file held", "Game.ini", false, true, "C:\\new", SHARING, "old"},
        {"no new file", "Game.ini", false, false, "C:\\none", FILENOTFOUND, "old"},
    };
    for (const Case& c : cases) {
        for (const char* name : {"Game.ini", "GAME.ini"})
            fs::remove_all(sb.Host(name));
        sb.Put("new", "new");
        if (c.folder)
            fs::create_directories(sb.Host(c.target));
        else if (*c.target)
            sb.Put(c.target, "old");
        CFile* held = nullptr;
        if (c.holdTarget)
            held = g_pfnFileOpen("C:\\Game.ini", FM_READ, nullptr);
        EXPECT_EQ(FSReplace(c.from, "C:\\Game.ini"), c.err) << c.what;
        delete held;
        std::string old = sb.Host(*c.target ? c.target : "Game.ini");
        EXPECT_EQ(fs::is_directory(old) ? "<folder>" : SandboxDrives::Get(old), c.after) << c.what;
        EXPECT_EQ(fs::exists(sb.Host("new")), c.err != ERR_NOERR) << c.what;
    }
}

TEST_F(WinFiles, RenameAcrossFileSystemsCopiesModeAndContents)
{
    // Shared memory is a file system of its own on most machines.
    struct stat a, b;
    if (stat("/dev/shm", &a) != 0 || stat(sb.c.c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    std::string tmpl = "/dev/shm/mbfar-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    struct Cleanup {
        std::string path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{tmpl};

    // Copies left by movers that were killed: removed by the next move into
    // the folder, unless their mover still runs.
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string stale = tmpl + "/.~mv" + std::to_string(dead) + "-0-Tool.sh";
    const std::string running = tmpl + "/.~mv1-0-Other.sh";
    std::ofstream(stale) << "half";
    std::ofstream(running) << "busy";

    sb.Put("tool.sh", "#!/bin/sh\necho hi\n");
    const fs::perms mode = fs::perms::owner_all | fs::perms::group_read;
    fs::permissions(sb.Host("tool.sh"), mode);
    std::string dest = tmpl + "/Tool.sh";
    EXPECT_EQ(g_pfnFileRename("C:\\TOOL.SH", PlatHostToZ(dest).c_str()), ERR_NOERR);
    EXPECT_FALSE(fs::exists(sb.Host("tool.sh")));
    EXPECT_EQ(SandboxDrives::Get(dest), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(fs::status(dest).permissions(), mode);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
    // Back again onto a name that exists: refused, both kept.
    sb.Put("Tool.sh", "other");
    EXPECT_EQ(g_pfnFileRename(PlatHostToZ(dest).c_str(), "C:\\tool.sh"), ALREADYEXISTS);
    EXPECT_EQ(SandboxDrives::Get(dest), "#!/bin/sh\necho hi\n");
    EXPECT_EQ(SandboxDrives::Get(sb.Host("Tool.sh")), "other");
    // A folder does not move to another file system.
    fs::create_directories(sb.Host("dir"));
    EXPECT_EQ(g_pfnFileRename("C:\\dir", PlatHostToZ(tmpl + "/dir").c_str()), ERR_FILE);
    EXPECT_TRUE(fs::is_directory(sb.Host("dir")));
}

TEST_F(WinFiles, ExistsAndFullPath)
{
    sb.Put("Game/Data/File.Dat", "");
    sb.ChangeDir("Game");
    EXPECT_TRUE(g_pfnFileExists("data\\FILE.DAT"));
    EXPECT_FALSE(g_pfnFileExists("C:\\Game\\Data"));
    EXPECT_FALSE(g_pfnFileExists("C:\\Game\\Data\\none"));
    struct Case {
        const char* path;
        const char* full;
    } cases[] = {
        {"x.ini", "C:\\Game\\x.ini"},
        {"..\\..\\x.ini", "C:\\x.ini"},
        {"\\a\\.\\b\\", "C:\\a\\b\\"},
        {"d:/A/../B", "D:\\B"},
        {"C:", "C:\\Game"},
    };
    char buf[257];
    for (const Case& c : cases) {
        ASSERT_EQ(g_pfnGetInfo(c.path, FSINFO_FULLPATH, buf), ERR_NOERR) << c.path;
        EXPECT_STREQ(buf, c.full) << c.path;
    }
    std::string longPath = "C:\\" + std::string(200, 'a') + "\\" + std::string(200, 'b');
    EXPECT_EQ(g_pfnGetInfo(longPath.c_str(), FSINFO_FULLPATH, buf), ERR_UNKNOWN);
    EXPECT_EQ(g_pfnGetInfo("x", 1, buf), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(g_pfnSetInfo("x", 1, 0), ERR_NOTIMPLEMENTED);
}

TEST_F(WinFiles, ErrorMapKeepsTheOperationsOwnErrorForOtherCodes)
{
    struct Case {
        u32 sys;
        ERR err;
    } cases[] = {
        {0, ERR_NOERR},         {2, FILENOTFOUND},     {3, PATHNOTFOUND},   {4, TOOMANYOPENFILES},
        {5, ACCESSDENIED},      {15, VOLUMENOTFOUND},  {18, NOMOREFILES},   {19, WRITEPROTECTED},
        {21, NOTREADY},         {26, BADVOLUME},       {32, SHARING},       {80, FILEEXIST},
        {112, DISKFULL},        {131, SEEKFAIL},       {183, ALREADYEXISTS}, {87, READFAIL},
        {145, READFAIL},        {0xFFFF, READFAIL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FSMapSysError(c.sys, READFAIL), c.err) << c.sys;
}

TEST(WinVolumes, DrivesAndSpecialFoldersAreRecorded)
{
    // D: a CD drive; E: the folder this program runs from.
    testsupport::TempDir cd("mbcd");
    fs::path exe = fs::read_symlink("/proc/self/exe");
    std::string prgDir = exe.parent_path().string();
    SandboxDrives sb("D=" + cd.path + ":cdrom;E=" + prgDir + ":fixed;F=/nonexistent/folder");
    setenv("PLAT_WINDIR", sb.c.c_str(), 1);  // the Windows folder at a drive's root
    sb.Put("Game/x", "");
    sb.ChangeDir("Game");
    FSInit(5);
    EXPECT_EQ(FSInitVolumes(), 4);
    EXPECT_EQ(g_btVNum, 4);
    struct Case {
        i32 drive;
        u16 flags;
        const char* path;
    } cases[] = {
        {'C', VF_FIXED | VF_WINDOWS | VF_CURRENT, "C:\\"},
        {'D', VF_CDROM, "D:\\"},
        {'E', VF_FIXED | VF_PROGRAM, "E:\\"},
        {'Z', VF_FIXED, "Z:\\"},  // the host's root, as in the default table
    };
    for (u8 i = 0; i < 4; ++i) {
        TVolume v;
        ASSERT_EQ(FSGetVolume(i, &v), ERR_NOERR);
        EXPECT_EQ(v.chDrive, cases[i].drive);
        EXPECT_EQ(v.wFlags, cases[i].flags) << cases[i].path;
        EXPECT_STREQ(v.chPath, cases[i].path);
        char path[256];
        EXPECT_EQ(FSGetVolumePath(i, path), ERR_NOERR);
        EXPECT_STREQ(path, cases[i].path);
    }
    TVolume v;
    EXPECT_EQ(FSGetVolume(4, &v), BADPARAMS);
    EXPECT_STREQ(g_pSysVol->chPath, "C:\\\\");
    EXPECT_EQ(g_pSysVol->chDrive, 'C');
    EXPECT_EQ(g_pSysVol->wFlags, VF_FIXED | VF_WINDOWS | VF_CURRENT);
    EXPECT_STREQ(g_pCurVol->chPath, "C:\\Game\\");
    EXPECT_STREQ(g_pPrgVol->chPath, "E:\\");
    EXPECT_EQ(g_pPrgVol->wFlags, VF_FIXED | VF_PROGRAM);

    u32 totalKB = 0, freeKB = 0, cluster = 0, freeClusters = 0;
    EXPECT_EQ(FSGetDiskFree(0, &totalKB, &freeKB, &cluster, &freeClusters), ERR_NOERR);
    EXPECT_GT(totalKB, 0u);
    EXPECT_LE(freeKB, totalKB);
    EXPECT_GT(cluster, 0u);
    EXPECT_EQ(static_cast<u64>(freeClusters), std::min<u64>(static_cast<u64>(freeKB) * 1024 / cluster, 0xFFFFFFFFu));
    EXPECT_EQ(FSGetDiskFree(0, nullptr, nullptr, nullptr, nullptr), ERR_NOERR);
    EXPECT_EQ(FSGetDiskFree(9, &totalKB, nullptr, nullptr, nullptr), BADPARAMS);
    FSDone();
}

}  // namespace
