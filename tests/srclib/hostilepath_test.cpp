// Hostile paths through the file layer and the platform: each gives the
// expected file or a clear error, and nothing outside the drive is read or
// written. The drive C: is a folder inside the sandbox; beside it lie files
// that links inside the drive point at. There is no Z:, so nothing else of
// the host can be named. Every table runs twice: with the kernel resolving
// beneath the drive (openat2) and with the name-by-name walk that kernels
// without it get.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/beneath.h"
#include "srclib/files/transfs.h"
#include "srclib/files/winfile.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

namespace {

// What the host holds outside the drive: name -> size, times, kind. Times are
// set far back first, so that a read moves the access time (relatime moves
// it when it is older than the last change).
struct Seen {
    uintmax_t size;
    long long mtime, atime;
    bool operator==(const Seen&) const = default;
};
using Snapshot = std::map<std::string, Seen>;

Snapshot Take(const std::string& root, const std::string& skip)
{
    Snapshot snap;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string p = it->path().string();
        if (p == skip) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (lstat(p.c_str(), &st) != 0)
            continue;
        // A folder's access time moves when this very walk lists it.
        long long atime = S_ISDIR(st.st_mode) ? 0 : st.st_atim.tv_sec * 1000000000LL + st.st_atim.tv_nsec;
        snap[p] = {static_cast<uintmax_t>(st.st_size), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, atime};
    }
    return snap;
}

void AgeAll(const std::string& root, const std::string& skip)
{
    for (auto& [path, seen] : Take(root, skip)) {
        (void)seen;
        // An access a day before the change: the next read must move it.
        timespec times[2] = {{946598400, 0}, {946684800, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

class HostilePaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        PlatResolveByWalk(GetParam());
        outside = sb.dir.path;
        sb.Put("game/data/file.txt", "inside");
        sb.Put("game/Case.txt", "mixed");
        sb.Put("game/CASE.TXT", "upper");
        sb.Put(std::string(255, 'n'), "long name");
        sb.Put(std::string(200, 'a') + "/" + std::string(200, 'b'), "long path");
        MakeOutside("secret.txt", "secret");
        MakeOutside("outdir/inner.txt", "inner");
        struct Link {
            const char* at;
            std::string to;
        } links[] = {
            {"game/out", "../../secret.txt"},
            {"game/outabs", outside + "/secret.txt"},
            {"game/outdir", "../../outdir"},
            {"game/dangle", "../../made-outside.txt"},
            {"game/in", "data/file.txt"},
            {"game/inabs", sb.Host("game/data/file.txt")},
            {"game/indir", "data"},
            {"game/up", ".."},  // the drive's root, through a link
            {"game/loop", "loop"},
        };
        for (const Link& l : links)
            fs::create_symlink(l.to, sb.Host(l.at));
        ASSERT_EQ(mkfifo(sb.Host("game/pipe").c_str(), 0600), 0);
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string sock = sb.Host("game/sock");
        if (sock.size() < sizeof(addr.sun_path)) {
            std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
            bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        }
        close(s);
        sb.ChangeDir("game");
        AgeAll(outside, sb.c);
        before = Take(outside, sb.c);
        FSInit(20);
        ASSERT_EQ(WinFSInit(), ERR_NOERR);
    }
    void TearDown() override
    {
        WinFSDone();
        FSDone();
        // Nothing outside the drive was read, written, made or removed.
        EXPECT_EQ(Take(outside, sb.c), before);
        EXPECT_EQ(SandboxDrives::Get(outside + "/secret.txt"), "secret");
        EXPECT_EQ(SandboxDrives::Get(outside + "/outdir/inner.txt"), "inner");
        PlatResolveByWalk(false);
    }
    void MakeOutside(const std::string& rel, const std::string& text)
    {
        fs::create_directories(fs::path(outside + "/" + rel).parent_path());
        std::ofstream(outside + "/" + rel, std::ios::binary) << text;
    }
    // The content read through the file layer, or "<ERR>".
    static std::string Read(const std::string& path)
    {
        ERR err = ERR_NOERR;
        CFile* f = g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, &err);
        if (!f)
            return std::string("<") + ErrText(err) + ">";
        std::string s(f->GetSize(), '\0');
        f->Read(s.data(), static_cast<u32>(s.size()), nullptr);
        delete f;
        return s;
    }

    SandboxDrives sb{"", false};
    std::string outside;
    Snapshot before;
};

TEST_P(HostilePaths, OpensGiveTheFileOrAClearError)
{
    const std::string n255(255, 'n'), a200(200, 'a'), b200(200, 'b');
    struct Case {
        std::string path;
        std::string expect;
    } cases[] = {
        {"C:\\game\\data\\file.txt", "inside"},
        // ".." at every level stops at the drive's root.
        {"..\\..\\..\\..\\game\\data\\file.txt", "inside"},
        {"C:\\..\\game\\..\\..\\game\\data\\..\\..\\..\\game\\data\\file.txt", "inside"},
        {"C:\\game\\..\\..\\..\\secret.txt", "<FILENOTFOUND>"},
        {"..\\..\\outdir\\inner.txt", "<PATHNOTFOUND>"},
        // Mixed separators, doubled ones, trailing dots and blanks.
        {"C:/game\\\\data//.\\file.txt", "inside"},
        {"C:\\game\\data\\file.txt.", "inside"},
        {"C:\\game\\data. \\file.txt . ", "inside"},
        {"C:\\GAME\\DATA\\FILE.TXT..", "inside"},
        {"\\game\\data\\file.txt", "inside"},
        {"/game/data/file.txt", "inside"},
        // Links: inside they work, out of the drive they are refused.
        {"C:\\game\\in", "inside"},
        {"C:\\GAME\\IN", "inside"},
        {"C:\\game\\inabs", "inside"},
        {"C:\\game\\indir\\file.txt", "inside"},
        {"C:\\Game\\InDir\\File.Txt", "inside"},
        {"C:\\game\\up\\game\\data\\file.txt", "inside"},
        {"C:\\game\\out", "<ACCESSDENIED>"},
        {"C:\\game\\OUT", "<ACCESSDENIED>"},
        {"C:\\game\\outabs", "<ACCESSDENIED>"},
        {"C:\\game\\outdir\\inner.txt", "<ACCESSDENIED>"},
        {"C:\\GAME\\OUTDIR\\INNER.TXT", "<ACCESSDENIED>"},
        {"C:\\game\\up\\..\\secret.txt", "<FILENOTFOUND>"},
        {"C:\\game\\dangle", "<ACCESSDENIED>"},
        {"C:\\game\\loop", "<ACCESSDENIED>"},
        // Only regular files open, at once.
        {"C:\\game\\pipe", "<ACCESSDENIED>"},
        {"C:\\game\\sock", "<ACCESSDENIED>"},
        {"C:\\game", "<ACCESSDENIED>"},
        // Names that differ only in case: the exact one, else the smallest.
        {"C:\\game\\Case.txt", "mixed"},
        {"C:\\game\\CASE.TXT", "upper"},
        {"C:\\game\\case.txt", "upper"},
        // Long names and paths.
        {"C:\\" + n255, "long name"},
        {"C:\\" + n255 + "n", "<OPENFAIL>"},
        {"C:\\" + a200 + "\\" + b200, "long path"},
        {"C:\\" + std::string(4097, 'x'), "<OPENFAIL>"},
        {"C:\\" + std::string(5000, 'x') + "\\y", "<OPENFAIL>"},
        // Nothing but the drives: no host paths, no network, no other drive.
        {outside + "/secret.txt", "<PATHNOTFOUND>"},
        {"Z:" + outside + "\\secret.txt", "<PATHNOTFOUND>"},
        {"\\\\server\\share\\secret.txt", "<PATHNOTFOUND>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.path), c.expect) << c.path.substr(0, 80);
}

TEST_P(HostilePaths, WritesAndNameChangesStayInside)
{
    ERR err = ERR_NOERR;
    struct Create {
        const char* path;
        ERR err;
        u16 mode = FM_WRITE | FM_CREATE | FM_TRUNCATE;
    } creates[] = {
        {"C:\\game\\pipe", ACCESSDENIED, FM_WRITE},  // no reader: refused, not waited for
        {"C:\\game\\pipe", ACCESSDENIED},
        {"C:\\game\\sock", ACCESSDENIED, FM_WRITE},
        {"C:\\game\\out", ACCESSDENIED},            // would empty the file outside
        {"C:\\game\\dangle", ACCESSDENIED},         // would make a file outside
        {"C:\\game\\outdir\\new.txt", ACCESSDENIED},
        {"C:\\game\\..\\..\\made.txt", ERR_NOERR},  // C:\made.txt
        {"C:\\game\\indir\\made.txt", ERR_NOERR},   // C:\game\data\made.txt
    };
    for (const Create& c : creates) {
        CFile* f = g_pfnFileOpen(c.path, c.mode, &err);
        EXPECT_EQ(f ? ERR_NOERR : err, c.err) << c.path;
        if (f)
            f->Write("x", 1, nullptr);
        delete f;
    }
    EXPECT_EQ(SandboxDrives::Get(sb.Host("made.txt")), "x");
    EXPECT_EQ(SandboxDrives::Get(sb.Host("game/data/made.txt")), "x");

    struct Op {
        const char* what;
        ERR got;
        ERR err;
    } ops[] = {
        {"delete through a link out", g_pfnFileDelete("C:\\game\\outdir\\inner.txt"), ACCESSDENIED},
        {"delete a link out", g_pfnFileDelete("C:\\game\\out"), ACCESSDENIED},
        {"rename into a link out", g_pfnFileRename("C:\\made.txt", "C:\\game\\outdir\\moved.txt"), ACCESSDENIED},
        {"rename out of a link out", g_pfnFileRename("C:\\game\\outdir\\inner.txt", "C:\\stolen.txt"), ACCESSDENIED},
        {"replace through a link out", FSReplace("C:\\made.txt", "C:\\game\\out"), ACCESSDENIED},
        {"folder through a link out", g_pfnMakeDir("C:\\game\\outdir", "new"), ACCESSDENIED},
        {"remove a link out", g_pfnRemoveDir("C:\\game\\outdir\\..", "outdir"), ACCESSDENIED},
        {"rename above the root", g_pfnFileRename("C:\\..\\made.txt", "C:\\..\\..\\kept.txt"), ERR_NOERR},
        {"delete a link in", g_pfnFileDelete("C:\\game\\in"), ERR_NOERR},
    };
    for (const Op& o : ops)
        EXPECT_EQ(o.got, o.err) << o.what << ": " << ErrText(o.got);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("kept.txt")), "x");
    EXPECT_EQ(SandboxDrives::Get(sb.Host("game/data/file.txt")), "inside");  // the link went, not its file
    EXPECT_TRUE(fs::is_symlink(sb.Host("game/out")));
}

TEST_P(HostilePaths, EnumerationListsNothingOutside)
{
    TFileFind find{};
    EXPECT_EQ(g_pfnFindFirst(&find, "C:\\game\\outdir"), ACCESSDENIED);
    ASSERT_EQ(g_pfnFindFirst(&find, "C:\\game"), ERR_NOERR);
    std::map<std::string, u32> seen;
    do
        seen[find.pName] = find.dwAttrib;
    while (g_pfnFindNext(&find) == ERR_NOERR);
    g_pfnFindClose(&find);
    std::vector<std::string> names;
    for (auto& [name, attrib] : seen)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"CASE.TXT", "Case.txt", "data", "in", "inabs", "indir", "pipe", "sock",
                                               "up"}));
    EXPECT_EQ(seen["indir"] & FA_DIRECTORY, FA_DIRECTORY);  // what a link inside leads to
    EXPECT_EQ(seen["in"] & FA_DIRECTORY, 0u);
    // A translated folder shows no more than its own place.
    ASSERT_EQ(TransMount("/DATA/", "C:\\game\\data\\"), ERR_NOERR);
    EXPECT_EQ(Read("/DATA/file.txt"), "inside");
    EXPECT_EQ(Read("/DATA/..\\..\\game\\data\\file.txt"), "<PATHNOTFOUND>");  // C:\game\data\game\...
    EXPECT_EQ(Read("/DATA/../in"), "<FILENOTFOUND>");
}

INSTANTIATE_TEST_SUITE_P(Resolution, HostilePaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ByWalk" : "ByKernel"; });

}  // namespace
