#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hostfile.h"
#include "platform/hostpath.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// A process whose current folder is C:\game\anim, whose C: root holds "anim"
// and "Game", and whose host root holds "tmp" and "home".
bool FakeRootHas(const TPathContext&, bool hostRoot, const std::string& name)
{
    std::vector<std::string> names = hostRoot ? std::vector<std::string>{"tmp", "home"}
                                              : std::vector<std::string>{"anim", "game"};
    return std::find(names.begin(), names.end(), PlatFold(name)) != names.end();
}

TPathContext FakeContext(char drive, std::vector<std::string> cwd)
{
    TPathContext ctx;
    ctx.cwd.drive = drive;
    ctx.cwd.parts = std::move(cwd);
    ctx.rootHas = FakeRootHas;
    return ctx;
}

std::string Show(const TPlatPath& p)
{
    std::string s(1, p.drive ? p.drive : '/');
    for (const auto& part : p.parts)
        s += "|" + part;
    return s;
}

TEST(SplitPath, WindowsFormsOnADrive)
{
    TPathContext ctx = FakeContext('C', {"game", "anim"});
    struct Case {
        std::string path;
        std::string expect;
    } cases[] = {
        {"C:\\a\\b", "C|a|b"},
        {"c:/a//b/", "C|a|b"},
        {"C:", "C|game|anim"},
        {"C:x", "C|game|anim|x"},
        {"D:x", "D|x"},
        {"d:", "D"},
        {"\\x", "C|x"},
        {"/anim/x", "C|anim|x"},
        {"/ANIM", "C|ANIM"},
        {"/Game/tmp", "C|Game|tmp"},
        {"/tmp/x", "/|tmp|x"},
        {"//tmp/x", "/|tmp|x"},
        {"/new/x", "C|new|x"},       // nowhere yet: a new folder on the drive
        {"/", "C"},
        {"..\\..\\..\\x", "C|x"},
        {"C:\\..\\..", "C"},
        {"/tmp/../../etc", "C|etc"},   // the root is chosen by the names left
        {"/anim/../home/u", "/|home|u"},
        {"a\\.\\b\\..\\c", "C|game|anim|a|c"},
        {"...", "C|game|anim|..."},
        {".", "C|game|anim"},
        {"x\\", "C|game|anim|x"},
    };
    for (const Case& c : cases) {
        TPlatPath p;
        ASSERT_EQ(PlatSplitPath(c.path.c_str(), ctx, false, &p), PLATERR_NONE) << c.path;
        EXPECT_EQ(Show(p), c.expect) << c.path;
    }
}

TEST(SplitPath, OutsideEveryDriveTheHostRootIsTheRoot)
{
    TPathContext ctx = FakeContext(0, {"home", "u"});
    struct Case {
        const char* path;
        const char* expect;
    } cases[] = {
        {"\\x", "/|x"}, {"/anim", "/|anim"}, {"..\\..\\..\\x", "/|x"}, {"x", "/|home|u|x"}, {"C:\\x", "C|x"},
    };
    for (const Case& c : cases) {
        TPlatPath p;
        ASSERT_EQ(PlatSplitPath(c.path, ctx, false, &p), PLATERR_NONE) << c.path;
        EXPECT_EQ(Show(p), c.expect) << c.path;
    }
}

TEST(SplitPath, MalformedPaths)
{
    TPathContext ctx = FakeContext('C', {});
    struct Case {
        std::string path;
        bool wild;
        uint32_t err;
    } cases[] = {
        {"", false, PLATERR_PATH_NOT_FOUND},
        {"\\\\server\\share\\x", false, PLATERR_PATH_NOT_FOUND},
        {"\\/server/x", false, PLATERR_PATH_NOT_FOUND},
        {"C:\\a*b", false, PLATERR_INVALID_NAME},
        {"C:\\a*b", true, PLATERR_NONE},
        {"C:\\a?\\", true, PLATERR_NONE},
        {"C:\\*\\x", true, PLATERR_INVALID_NAME},
        {"C:\\a:b", false, PLATERR_INVALID_NAME},
        {"C:\\a\tb", false, PLATERR_INVALID_NAME},
        {"C:\\" + std::string(256, 'n'), false, PLATERR_FILENAME_TOO_LONG},
        {"C:\\" + std::string(255, 'n'), false, PLATERR_NONE},
    };
    for (const Case& c : cases) {
        TPlatPath p;
        EXPECT_EQ(PlatSplitPath(c.path.c_str(), ctx, c.wild, &p), c.err) << c.path;
    }
}

TEST(SplitPath, JoinGivesTheWindowsForm)
{
    EXPECT_EQ(PlatJoinWinPath({'C', {}}), "C:\\");
    EXPECT_EQ(PlatJoinWinPath({'C', {"a", "b"}}), "C:\\a\\b");
    EXPECT_EQ(PlatJoinWinPath({0, {}}), "/");
    EXPECT_EQ(PlatJoinWinPath({0, {"a", "b"}}), "/a/b");
}

TEST(Names, WildcardsMatchWithoutRegardToCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "abc", true},         {"*.*", ".", true},          {"*", "", true},
        {"*.ini", "GAME.INI", true},  {"*.ini", "game.ini.bak", false},
        {"a?c", "ABC", true},         {"a?c", "ac", false},        {"*a*b", "xxaYYb", true},
        {"*a*b", "xxaYYbc", false},   {"", "", true},              {"", "a", false},
        {"x*", "x", true},            {"save??.dat", "SAVE01.DAT", true},
        {"save??.dat", "save1.dat", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatMatchWild(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Names, EnumerationOrderFoldsAsciiOnly)
{
    std::vector<std::string> names = {"b", "B2", "a", "[", "A", "_x", "\xE9t\xE9", "Z"};
    std::sort(names.begin(), names.end(), PlatNameLess);
    EXPECT_EQ(names, (std::vector<std::string>{"[", "_x", "A", "a", "b", "B2", "Z", "\xE9t\xE9"}));
    EXPECT_EQ(PlatFold("AbC\xC9"), "abc\xC9");
}

TEST(DriveTable, ReadFromTheConfiguration)
{
    const char* old = std::getenv("PLAT_DRIVES");
    std::string saved = old ? old : "";
    setenv("PLAT_DRIVES", "C=/tmp/x/:fixed;d=/media/cd:cdrom;E=relative;F=/a/b:weird;G=/srv/g/../h:remote;C=/other;H=/", 1);
    PlatReloadDrives();
    std::vector<std::string> seen;
    for (const auto& d : PlatGetDrives())
        seen.push_back(std::string(1, d.letter) + "=" + d.root + ":" + std::to_string(d.type));
    EXPECT_EQ(seen, (std::vector<std::string>{"C=/other:3", "D=/media/cd:5", "F=/a/b:weird:3", "G=/srv/h:4", "H=:3"}));
    EXPECT_EQ(PlatGetDriveType("H:\\"), PLAT_DRIVE_FIXED);
    EXPECT_EQ(PlatGetDriveType("D:\\"), PLAT_DRIVE_NO_ROOT);  // its folder is missing
    EXPECT_EQ(PlatGetDriveType("Q:\\"), PLAT_DRIVE_NO_ROOT);
    EXPECT_EQ(PlatGetDriveType("\\"), PLAT_DRIVE_NO_ROOT);
    unsetenv("PLAT_DRIVES");
    PlatReloadDrives();
    ASSERT_EQ(PlatGetDrives().size(), 1u);
    EXPECT_EQ(PlatGetDrives()[0].letter, 'C');
    EXPECT_EQ(PlatGetDrives()[0].root, "");
    EXPECT_EQ(PlatHostToWin("/usr/lib"), "C:\\usr\\lib");
    if (old)
        setenv("PLAT_DRIVES", saved.c_str(), 1);
    PlatReloadDrives();
}

TEST(Resolve, ChangesAreSeenWhoeverMakesThem)
{
    testsupport::SandboxDrives sb;
    sb.Put("Data/File.txt", "1");
    TResolved r;
    ASSERT_EQ(PlatResolve("C:\\data\\FILE.TXT", PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.Host("Data/File.txt"));
    ASSERT_EQ(PlatResolve("C:\\DATA\\new.txt", PlatFind::NewLeaf, &r), PLATERR_NONE);
    EXPECT_FALSE(r.exists);
    EXPECT_EQ(r.host, sb.Host("Data/new.txt"));
    EXPECT_EQ(PlatResolve("C:\\DATA\\new.txt", PlatFind::Existing, &r), PLATERR_FILE_NOT_FOUND);

    // Made by someone else right after the folder was listed.
    sb.Put("Data/Other.TXT", "2");
    ASSERT_EQ(PlatResolve("C:\\data\\other.txt", PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.Host("Data/Other.TXT"));
    fs::rename(sb.Host("Data/File.txt"), sb.Host("Data/Gone.txt"));
    EXPECT_EQ(PlatResolve("C:\\data\\file.txt", PlatFind::Existing, &r), PLATERR_FILE_NOT_FOUND);

    // Made through the service.
    PLATFILE f = PlatCreateFile("C:\\data\\Made.bin", PLAT_ACCESS_WRITE, 0, PLAT_CREATE_NEW, PLAT_HINT_NONE);
    ASSERT_NE(f, PLATFILE_INVALID);
    PlatCloseFile(f);
    ASSERT_EQ(PlatResolve("c:\\DATA\\MADE.BIN", PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.Host("Data/Made.bin"));
    ASSERT_TRUE(PlatDeleteFile("C:\\DATA\\made.BIN"));
    EXPECT_EQ(PlatResolve("c:\\DATA\\MADE.BIN", PlatFind::Existing, &r), PLATERR_FILE_NOT_FOUND);
    ASSERT_TRUE(PlatMoveFile("C:\\data", "C:\\Moved"));
    EXPECT_EQ(PlatResolve("C:\\data\\other.txt", PlatFind::Existing, &r), PLATERR_PATH_NOT_FOUND);
    ASSERT_EQ(PlatResolve("C:\\moved\\OTHER.txt", PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.Host("Moved/Other.TXT"));
}

TEST(Resolve, NamesThatDifferOnlyInCaseGiveTheExactOneFirst)
{
    testsupport::SandboxDrives sb;
    sb.Put("x/readme", "lower");
    sb.Put("x/README", "upper");
    sb.Put("x/ReadMe", "mixed");
    TResolved r;
    struct Case {
        const char* path;
        const char* leaf;
    } cases[] = {{"C:\\x\\README", "README"}, {"C:\\x\\readme", "readme"}, {"C:\\x\\ReadMe", "ReadMe"},
                 {"C:\\x\\rEADME", "README"}};  // no exact one: the smallest name
    for (const Case& c : cases) {
        ASSERT_EQ(PlatResolve(c.path, PlatFind::Existing, &r), PLATERR_NONE) << c.path;
        EXPECT_EQ(r.host, sb.Host(std::string("x/") + c.leaf)) << c.path;
    }
}

TEST(Descriptors, EveryOneIsClosedOnExec)
{
    testsupport::SandboxDrives sb;
    sb.Put("f", "x");
    PLATFILE f = PlatCreateFile("C:\\F", PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, PLAT_HINT_NONE);
    ASSERT_NE(f, PLATFILE_INVALID);
    std::ifstream fdinfo("/proc/self/fdinfo/" + std::to_string(f));
    std::string line;
    unsigned flags = 0;
    while (std::getline(fdinfo, line))
        if (line.rfind("flags:", 0) == 0)
            flags = std::stoul(line.substr(6), nullptr, 8);
    EXPECT_NE(flags & 02000000u, 0u);  // O_CLOEXEC as the kernel reports it
    PlatCloseFile(f);
}

}  // namespace
