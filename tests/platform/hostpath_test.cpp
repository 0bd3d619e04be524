/*
 * Checks how Windows style paths become host files. A path is split against a current folder into
 * a drive and names, the drive table turns the drive into a host folder, and resolving then finds
 * the names there without regard to case. The split tests pass in a context made by hand, while
 * the later ones set PLAT_DRIVES or use sandbox drives. The drive table is shared by the whole
 * process, so a test that changes it must have it read again, both after setting the variable and
 * after restoring it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "platform/hostfile.h"
#include "platform/hostpath.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// Makes a current folder that does not depend on where the test runs. A drive of 0 means a folder
// outside the drives.
TPathContext FakeContext(char drive, std::vector<std::string> cwd)
{
    TPathContext ctx;
    ctx.cwd.drive = drive;
    ctx.cwd.parts = std::move(cwd);
    return ctx;
}

// Puts a bar before each part, so blanks inside a name and the number of parts stay visible in a
// comparison. A path without a drive starts with a slash.
std::string Show(const TPlatPath& p)
{
    std::string s(1, p.drive ? p.drive : '/');
    for (const auto& part : p.parts)
        s += "|" + part;
    return s;
}

TEST(SplitPath, WindowsFormsOnADrive)
{
    // The current folder counts for paths on its own drive: "C:x" continues from game\anim, while
    // "D:x" starts at the root of D. Going up from a root stays there, so in
    // "C:\a\..\..\..\b/../../c" the first ".." removes a, the next two do nothing, b goes the same
    // way and c is left.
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
        // Rooted is the current drive's root, whatever the host holds.
        {"/anim/x", "C|anim|x"},
        {"/tmp/x", "C|tmp|x"},
        {"/usr/../etc", "C|etc"},
        {"/", "C"},
        {"..\\..\\..\\x", "C|x"},
        {"C:\\..\\..", "C"},
        {"C:\\a\\..\\..\\..\\b/../../c", "C|c"},
        {"a\\.\\b\\..\\c", "C|game|anim|a|c"},
        {".", "C|game|anim"},
        {"x\\", "C|game|anim|x"},
        // Trailing dots and blanks go; a name of nothing else is the folder itself.
        {"C:\\trail.", "C|trail"},
        {"C:\\dir. .\\file .", "C|dir|file"},
        {"C:\\a\\...\\b", "C|a|b"},
        {"C:\\a\\ \\b", "C|a|b"},
        {"C:\\ lead", "C| lead"},
        {"C:\\x.y.", "C|x.y"},
        {"...", "C|game|anim"},
    };
    for (const Case& c : cases) {
        TPlatPath p;
        ASSERT_EQ(PlatSplitPath(c.path.c_str(), ctx, false, &p), PLATERR_NONE) << c.path;
        EXPECT_EQ(Show(p), c.expect) << c.path;
    }
}

TEST(SplitPath, OutsideEveryDriveOnlyDrivePathsNameAFile)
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
        TResolved r;
        // The split itself succeeds and the refusal comes from resolving. The one path with a
        // drive is left out, since its result would depend on the drives set up on the machine.
        if (!p.drive) {
            EXPECT_EQ(PlatResolveParts(p, PlatFind::NewLeaf, &r), PLATERR_PATH_NOT_FOUND) << c.path;
        }
    }
}

TEST(SplitPath, MalformedPaths)
{
    // The wild flag admits * and ? in the last name alone, so "C:\*\x" is refused even with it,
    // while "C:\a?\" passes because a trailing separator adds no name. Two leading separators, in
    // either style, are refused as a path that is not found. The length limit applies to a single
    // name: 255 bytes pass, 256 do not.
    TPathContext ctx = FakeContext('C', {});
    struct Case {
        std::string path;
        bool wild;
        uint32_t err;
    } cases[] = {
        {"", false, PLATERR_PATH_NOT_FOUND},
        {"\\\\server\\share\\x", false, PLATERR_PATH_NOT_FOUND},
        {"\\/server/x", false, PLATERR_PATH_NOT_FOUND},
        {"//server/x", false, PLATERR_PATH_NOT_FOUND},
        {"C:\\*.", true, PLATERR_NONE},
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

// The one-pass form of a plain path must be exactly what the split and the
// join give; every path the split would change, refuse or read against the
// current folder must be left to the split.
TEST(SplitPath, PlainPathsGiveWhatTheSplitGives)
{
    TPathContext ctx = FakeContext('C', {"game"});
    // A false here does not mean a bad path: "C:\" and "C:x" are fine for the split, they just
    // need its slower handling.
    struct Case {
        std::string path;
        bool plain;
    } cases[] = {
        {"C:\\a\\b.txt", true},
        {"c:/Big/file0001.dat", true},
        {"d:\\a/b\\c", true},
        {"C:\\ lead\\x.y", true},
        {"C:\\" + std::string(255, 'n'), true},
        {"C:\\\xc3\xa9t\xc3\xa9", true},  // bytes of 0x80 and up are name bytes
        {"C:\\", false},
        {"C:", false},
        {"C:x", false},
        {"\\x", false},
        {"x\\y", false},
        {"C:\\a\\\\b", false},
        {"C:\\a\\b\\", false},
        {"C:\\a\\.\\b", false},
        {"C:\\a\\..\\b", false},
        {"C:\\trail.", false},
        {"C:\\blank \\x", false},
        {"C:\\a*b", false},
        {"C:\\a?b", false},
        {"C:\\a:b", false},
        {"C:\\a\tb", false},
        {"C:\\" + std::string(256, 'n'), false},
        {"1:\\x", false},
    };
    for (const Case& c : cases) {
        // Values the call would not produce, so a refusal that touches its outputs shows up. A
        // caller can then go on to the split with nothing half filled in.
        char drive = '-';
        std::string rel = "untouched";
        ASSERT_EQ(PlatPlainRelPath(c.path.c_str(), &drive, &rel), c.plain) << c.path;
        if (!c.plain) {
            EXPECT_EQ(drive, '-') << c.path;
            EXPECT_EQ(rel, "untouched") << c.path;
            // There is nothing to compare: some of the refused paths are errors for the split as
            // well.
            continue;
        }
        TPlatPath p;
        ASSERT_EQ(PlatSplitPath(c.path.c_str(), ctx, false, &p), PLATERR_NONE) << c.path;
        EXPECT_EQ(drive, p.drive) << c.path;
        EXPECT_EQ(rel, PlatRelPath(p)) << c.path;
    }
    char drive = 0;
    std::string rel;
    // A null path is refused like one that is not plain, and is not read.
    EXPECT_FALSE(PlatPlainRelPath(nullptr, &drive, &rel));
}

// The form an open uses: the same names into a buffer of the caller's, and
// none (0) when they and the 0 after them do not fit.
TEST(SplitPath, PlainPathsIntoABufferFitOrAreRefused)
{
    // "Big/file0001.dat" has 16 characters, so with its closing 0 it fits in 17 bytes and is
    // refused at 16. In the same way "x" needs 2.
    struct Case {
        std::string path;
        size_t cap;
        std::string names;  // empty: refused
    } cases[] = {
        {"c:\\Big\\file0001.dat", 64, "Big/file0001.dat"},
        {"c:\\Big\\file0001.dat", 17, "Big/file0001.dat"},
        {"c:\\Big\\file0001.dat", 16, ""},
        {"C:\\x", 2, "x"},
        {"C:\\x", 1, ""},
        {"C:\\a\\..\\b", 64, ""},
        {"C:\\", 64, ""},
    };
    for (const Case& c : cases) {
        char drive = '-';
        // Filled with a visible character, so the 0 checked after the names must have been written
        // by the call.
        std::vector<char> buf(c.cap, '#');
        const size_t n = PlatPlainRelPath(c.path.c_str(), &drive, buf.data(), buf.size());
        EXPECT_EQ(std::string(buf.data(), n), c.names) << c.path << " in " << c.cap;
        // The drive and the closing 0 are checked on success alone; after a refusal the length of
        // 0 is what counts.
        if (!c.names.empty()) {
            EXPECT_EQ(drive, 'C') << c.path;
            EXPECT_EQ(buf[n], 0) << c.path;
        }
    }
}

TEST(SplitPath, JoinGivesTheWindowsForm)
{
    // A bare drive keeps its backslash, since "C:" without it would mean the current folder on C.
    // With no drive the host's slashes are used.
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

// The names a user may give new folders: every character a name on this
// system or on Windows can hold, blanks, dots inside a name and letters of
// the code page go through; a character Windows keeps out of names, a
// control character or a name "." or ".." is told, the first character
// before a dot name.
TEST(Names, NewFolderNamesAreCheckedWhole)
{
    // These are names to be made below some folder, not full paths, so the colon of a drive counts
    // as a bad character. Empty names from doubled or trailing separators are passed over.
    struct Case {
        const char* path;
        PlatNameFault fault;
        const char* what;
    } cases[] = {
        {"Games\\Marbleby", PlatNameFault::None, ""},
        {"Games/Kids Corner\\v1.2 (new) & more_#1 'a' [b] {c}", PlatNameFault::None, ""},
        {"Spiele f\xFCr Kinder\\...dots in it...", PlatNameFault::None, ""},
        {"Games\\\\Kids\\", PlatNameFault::None, ""},
        {"", PlatNameFault::None, ""},
        {"Games\\..\\..\\..\\Esc:ape*?", PlatNameFault::Character, ":"},
        {"a*b", PlatNameFault::Character, "*"},
        {"a?b", PlatNameFault::Character, "?"},
        {"a\"b", PlatNameFault::Character, "\""},
        {"a<b", PlatNameFault::Character, "<"},
        {"a>b", PlatNameFault::Character, ">"},
        {"a|b", PlatNameFault::Character, "|"},
        {"a\tb", PlatNameFault::Character, "\t"},
        {"C:\\Games", PlatNameFault::Character, ":"},
        {"Games\\..\\Kids", PlatNameFault::DotName, ".."},
        {"..", PlatNameFault::DotName, ".."},
        {"Games/./Kids", PlatNameFault::DotName, "."},
    };
    for (const Case& c : cases) {
        // Starts non-empty, so a path without fault proves that the call clears it.
        std::string what = "x";
        EXPECT_EQ(PlatCheckNewNames(c.path, &what), c.fault) << c.path;
        EXPECT_EQ(what, c.what) << c.path;
    }
}

TEST(Names, EnumerationOrderFoldsAsciiOnly)
{
    // Letters compare as lower case, which puts "[" and "_" before them; folded to upper case, "["
    // would come after Z. Names equal after folding go by their bytes, so "A" precedes "a". Bytes
    // compare unsigned, or the name starting with 0xE9 would come first instead of last.
    std::vector<std::string> names = {"b", "B2", "a", "[", "A", "_x", "\xE9t\xE9", "Z"};
    std::sort(names.begin(), names.end(), PlatNameLess);
    EXPECT_EQ(names, (std::vector<std::string>{"[", "_x", "A", "a", "b", "B2", "Z", "\xE9t\xE9"}));
    EXPECT_EQ(PlatFold("AbC\xC9"), "abc\xC9");
}

// Sets PLAT_DRIVES (or unsets it for 0) and reads the table again; the old
// value comes back at the end of the scope.
class DriveTableEnv {
public:
    // The variable is set by the member initializer, before the body has the table read again.
    explicit DriveTableEnv(const char* value) : env_("PLAT_DRIVES", value) { PlatReloadDrives(); }
    // Gives the table as text, letter=root:type, with the type as its number, so a whole table
    // compares at once.
    std::vector<std::string> Seen() const
    {
        std::vector<std::string> seen;
        for (const auto& d : PlatGetDrives())
            seen.push_back(std::string(1, d.letter) + "=" + d.root + ":" + std::to_string(d.type));
        return seen;
    }

private:
    struct Reload {
        ~Reload() { PlatReloadDrives(); }
    } after_;  // destroyed last: the table is read again once the old value is back
    // Must stay below after_: members are destroyed in reverse order, and the other way round the
    // table would be read while the test's value is still set.
    testsupport::ScopedEnv env_;
};

TEST(DriveTable, ReadFromTheConfiguration)
{
    testsupport::TempDir g("mbdriveg");
    std::filesystem::create_directories(g.path + "/h");
    // Covers what the reader tidies up: letters and types in either case, empty entries between
    // semicolons, and a trailing slash. "/g/../h" becomes "/h" although no folder g exists. "H=/"
    // has no type and counts as fixed, and its root becomes empty, so adding "/name" gives no
    // double slash.
    std::string list = "C=/tmp/x/:fixed;d=/media/cd:CDROM;;G=" + g.path + "/g/../h:remote;H=/;R=/srv/net:network;";
    DriveTableEnv env(list.c_str());
    EXPECT_EQ(PlatDriveTableError(), "");
    EXPECT_EQ(env.Seen(), (std::vector<std::string>{"C=/tmp/x:3", "D=/media/cd:5", "G=" + g.path + "/h:4", "H=:3",
                                                    "R=/srv/net:4"}));
    // The table lists a drive even when its folder is missing; asking for the type is what looks
    // at the folder.
    EXPECT_EQ(PlatGetDriveType("H:\\"), PLAT_DRIVE_FIXED);
    EXPECT_EQ(PlatGetDriveType("G:\\"), PLAT_DRIVE_REMOTE);
    EXPECT_EQ(PlatGetDriveType("D:\\"), PLAT_DRIVE_NO_ROOT);  // its folder is missing
    EXPECT_EQ(PlatGetDriveType("Q:\\"), PLAT_DRIVE_NO_ROOT);
    EXPECT_EQ(PlatGetDriveType("\\"), PLAT_DRIVE_NO_ROOT);
}

// A root names its folder without a copy: one taken before the table is
// read again must still name the folder it was taken for.
TEST(DriveTable, ARootKeepsItsFolderNameWhenTheTableIsReadAgain)
{
    testsupport::TempDir a("mbroota"), b("mbrootb");
    // Lives outside the block, so it outlasts the table it is filled from.
    TPlatRoot root;
    {
        DriveTableEnv env(("C=" + a.path + ":fixed").c_str());
        ASSERT_EQ(PlatDriveRoot('c', &root), PLATERR_NONE);
    }
    DriveTableEnv env(("C=" + b.path + ":fixed").c_str());
    // The table has been read again twice by now, once when the block ended and once for the new
    // value.
    EXPECT_EQ(std::string(root.host), a.path);
    TPlatRoot now;
    ASSERT_EQ(PlatDriveRoot('C', &now), PLATERR_NONE);
    EXPECT_EQ(std::string(now.host), b.path);
}

TEST(DriveTable, AMalformedEntryRefusesTheTableAndIsNamed)
{
    // One bad entry empties the whole table, the good C: before it included, so no path resolves
    // through a half understood map. For a letter given twice it is the second entry that is
    // named.
    struct Case {
        const char* list;
        const char* entry;
    } cases[] = {
        {"C=/srv/c;E=relative", "E=relative"},
        {"C=/srv/c;F=/a/b:weird", "F=/a/b:weird"},
        {"C=/srv/c;C=/other", "C=/other"},
        {"C=/srv/c;1=/x", "1=/x"},
        {"C/srv/c", "C/srv/c"},
        {"C=", "C="},
        {"C=:fixed", "C=:fixed"},
    };
    for (const Case& c : cases) {
        DriveTableEnv env(c.list);
        EXPECT_TRUE(env.Seen().empty()) << c.list;
        // The entry is looked for with its quotes, so a message that quotes the whole list does
        // not pass.
        EXPECT_NE(PlatDriveTableError().find(std::string("\"") + c.entry + "\""), std::string::npos)
            << c.list << ": " << PlatDriveTableError();
        TResolved r;
        EXPECT_EQ(PlatResolve("C:\\x", PlatFind::NewLeaf, &r), PLATERR_PATH_NOT_FOUND) << c.list;
    }
}

TEST(DriveTable, DefaultIsAPrivateDriveCAndTheHostRootAsZ)
{
    testsupport::TempDir data("mbxdg");
    {
        testsupport::ScopedEnv xdg("XDG_DATA_HOME", data.path.c_str());
        // Comes after the data folder is set, because the constructor reads the table and the
        // default C: is derived from that folder.
        DriveTableEnv env(nullptr);
        std::string c = data.path + "/Marbleby/drive_c";
        EXPECT_EQ(env.Seen(), (std::vector<std::string>{"C=" + c + ":3", "Z=:3"}));
        EXPECT_EQ(PlatDriveTableError(), "");
        struct stat st;
        // Reading the default table also makes the folder of C:, open to its owner alone.
        ASSERT_EQ(stat(c.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(PlatHostToWin("/usr/lib"), "Z:\\usr\\lib");
        // The folder of C: also lies below the root of Z:, and the closer drive wins. PlatHostToZ
        // skips that choice.
        EXPECT_EQ(PlatHostToWin(c + "/Game"), "C:\\Game");
        EXPECT_EQ(PlatHostToZ("/usr/lib"), "Z:\\usr\\lib");
        EXPECT_EQ(PlatHostToZ("/"), "Z:\\");
    }
    {
        // No home folder at all: Z: alone, and the reason for the missing C:.
        testsupport::ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
        // The data folder is relative and so not used, and without HOME there is nothing to fall
        // back on. Unlike a malformed table, this one keeps Z: and still reports an error.
        testsupport::ScopedEnv home("HOME", nullptr);
        DriveTableEnv env(nullptr);
        EXPECT_EQ(env.Seen(), (std::vector<std::string>{"Z=:3"}));
        EXPECT_NE(PlatDriveTableError().find("HOME"), std::string::npos) << PlatDriveTableError();
    }
}

// Without a map C: is a folder nobody finds by that name: a path on it is
// shown as the folder it really is. The host's root and a map the user
// wrote need no help.
TEST(DriveTable, APathIsShownWhereAUserFindsIt)
{
    testsupport::TempDir data("mbxdg");
    {
        testsupport::ScopedEnv xdg("XDG_DATA_HOME", data.path.c_str());
        DriveTableEnv env(nullptr);
        const std::string c = data.path + "/Marbleby/drive_c";
        // The host form keeps a trailing separator, as a slash. A drive that is not in the table
        // and a path without a drive come back unchanged.
        const std::pair<const char*, std::string> cases[] = {
            {"C:\\Games\\Marbleby\\", c + "/Games/Marbleby/"},
            {"c:/Games/x.ini", c + "/Games/x.ini"},
            {"Z:\\tmp\\x", "Z:\\tmp\\x"},
            {"Q:\\x", "Q:\\x"},
            {"x.ini", "x.ini"},
        };
        for (const auto& [win, shown] : cases)
            EXPECT_EQ(PlatShownPath(win), shown) << win;
    }
    // The same kind of path on C: now stays as it is, since the map was given and not made up by
    // default.
    DriveTableEnv mapped("C=/srv/c:fixed");
    EXPECT_EQ(PlatShownPath("C:\\Games\\Marbleby\\"), "C:\\Games\\Marbleby\\");
}

TEST(DriveTable, RootedPathsMeanTheCurrentDriveWhateverTheHostHolds)
{
    // "/tmp" exists on the host; on C: it does not until it is made, and
    // making it changes nothing about where "/tmp/x" goes.
    testsupport::SandboxDrives sb;
    TResolved r;
    // NewLeaf allows the last name to be missing but not its folder, and C: has no tmp yet.
    // Success here would mean the host's /tmp had been used.
    ASSERT_EQ(PlatResolve("/tmp/x", PlatFind::NewLeaf, &r), PLATERR_PATH_NOT_FOUND);
    sb.Put("tmp/x", "on C");
    ASSERT_EQ(PlatResolve("/tmp/x", PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.Host("tmp/x"));
    ASSERT_EQ(PlatResolve("\\TMP\\X", PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.Host("tmp/x"));
    // The host's own /tmp is Z:.
    ASSERT_EQ(PlatResolve(PlatHostToZ(sb.dir.path).c_str(), PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.dir.path);
}

TEST(Resolve, ChangesAreSeenWhoeverMakesThem)
{
    // The steps build on each other: later lookups use the files that earlier ones made, renamed
    // or moved.
    testsupport::SandboxDrives sb;
    sb.Put("Data/File.txt", "1");
    TResolved r;
    ASSERT_EQ(PlatResolve("C:\\data\\FILE.TXT", PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.Host("Data/File.txt"));
    ASSERT_EQ(PlatResolve("C:\\DATA\\new.txt", PlatFind::NewLeaf, &r), PLATERR_NONE);
    EXPECT_FALSE(r.exists);
    // The existing folder takes its spelling from the host, "Data", while the new name keeps the
    // one asked for.
    EXPECT_EQ(r.host, sb.Host("Data/new.txt"));
    EXPECT_EQ(PlatResolve("C:\\DATA\\new.txt", PlatFind::Existing, &r), PLATERR_FILE_NOT_FOUND);

    // Made by someone else right after the folder was listed.
    sb.Put("Data/Other.TXT", "2");
    // The folder was already searched above, so a remembered listing that is not renewed would
    // miss this file.
    ASSERT_EQ(PlatResolve("C:\\data\\other.txt", PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.Host("Data/Other.TXT"));
    // Renamed on the host without the service, so the old name must stop resolving with no call to
    // announce the change.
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
    // The folder itself is gone now, hence the path error; while only the last name was missing,
    // it was the file error.
    EXPECT_EQ(PlatResolve("C:\\data\\other.txt", PlatFind::Existing, &r), PLATERR_PATH_NOT_FOUND);
    ASSERT_EQ(PlatResolve("C:\\moved\\OTHER.txt", PlatFind::Existing, &r), PLATERR_NONE);
    EXPECT_EQ(r.host, sb.Host("Moved/Other.TXT"));
}

TEST(Resolve, NamesThatDifferOnlyInCaseGiveTheExactOneFirst)
{
    testsupport::SandboxDrives sb;
    // Three files that differ in case alone, which needs a host file system that tells them apart.
    sb.Put("x/readme", "lower");
    sb.Put("x/README", "upper");
    sb.Put("x/ReadMe", "mixed");
    TResolved r;
    struct Case {
        const char* path;
        const char* leaf;
    } cases[] = {{"C:\\x\\README", "README"}, {"C:\\x\\readme", "readme"}, {"C:\\x\\ReadMe", "ReadMe"},
                 {"C:\\x\\rEADME", "README"}};  // no exact one: the smallest name
    // For "rEADME" the names are compared by bytes: R sorts before r, and E before e, so README
    // comes ahead of ReadMe and readme. The pick thus does not depend on the order in which the
    // host lists the folder.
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
    // The handle is used as the descriptor's number here, and it must still be open, because the
    // entry goes away when it is closed.
    std::ifstream fdinfo("/proc/self/fdinfo/" + std::to_string(f));
    std::string line;
    // Stays 0 if no flags line is found, so the check below fails rather than passing unseen. The
    // kernel writes the value in octal, hence the base of 8.
    unsigned flags = 0;
    while (std::getline(fdinfo, line))
        if (line.rfind("flags:", 0) == 0)
            flags = std::stoul(line.substr(6), nullptr, 8);
    EXPECT_NE(flags & 02000000u, 0u);  // O_CLOEXEC as the kernel reports it
    PlatCloseFile(f);
}

}  // namespace
