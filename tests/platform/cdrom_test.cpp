// A drive of type cdrom behaves as a disc: everything reads, nothing writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/hostfile.h"
#include "support/sandbox.h"
#include "support/testsupport.h"

namespace {

using testsupport::SandboxDrives;
using testsupport::TempDir;

// The stream is a temporary that dies at the end of the statement, so the text is written and the
// file closed before the caller goes on. It uses the host path directly, past the drive layer that
// refuses writes to the disc.
void PutHost(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(CdromDrive, ReadsButRefusesEveryWrite)
{
    // Declared before the drives, so it is destroyed after them and the folder outlives the drive
    // mapped onto it.
    TempDir cd("mbcdrom");
    PutHost(cd.path + "/file.txt", "on the disc");
    ::mkdir((cd.path + "/Folder").c_str(), 0755);
    SandboxDrives sb("D=" + cd.path + ":cdrom");
    // Lies on the writable C: as the source for the two cases that bring a file onto the disc.
    sb.Put("new.txt", "fixed");

    PLATFILE f = PlatCreateFile("D:\\FILE.TXT", PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, 0);
    ASSERT_NE(f, PLATFILE_INVALID);
    char buf[32] = {};
    uint32_t got = 0;
    EXPECT_TRUE(PlatReadFile(f, buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "on the disc");
    PlatCloseFile(f);

    struct Case {
        const char* what;
        bool (*op)();
    };
    // The open with PLAT_CREATE_ALWAYS asks for read access alone, yet it would empty the file, so
    // the refusal has to look at the disposition as well as the access.
    const Case cases[] = {
        {"open for writing",
         [] { return PlatCreateFile("D:\\file.txt", PLAT_ACCESS_READ | PLAT_ACCESS_WRITE, 0, PLAT_OPEN_EXISTING, 0) !=
                     PLATFILE_INVALID; }},
        {"open for writing only",
         [] { return PlatCreateFile("D:\\file.txt", PLAT_ACCESS_WRITE, 0, PLAT_OPEN_EXISTING, 0) != PLATFILE_INVALID; }},
        {"empty by reading open",
         [] { return PlatCreateFile("D:\\file.txt", PLAT_ACCESS_READ, 0, PLAT_CREATE_ALWAYS, 0) != PLATFILE_INVALID; }},
        {"create a new file",
         [] { return PlatCreateFile("D:\\other.txt", PLAT_ACCESS_READ, 0, PLAT_CREATE_NEW, 0) != PLATFILE_INVALID; }},
        {"delete", [] { return PlatDeleteFile("D:\\file.txt"); }},
        {"rename within", [] { return PlatMoveFile("D:\\file.txt", "D:\\moved.txt"); }},
        {"move off the disc", [] { return PlatMoveFile("D:\\file.txt", "C:\\moved.txt"); }},
        {"move onto the disc", [] { return PlatMoveFile("C:\\new.txt", "D:\\new.txt"); }},
        {"replace on the disc", [] { return PlatReplaceFile("C:\\new.txt", "D:\\file.txt"); }},
        {"make a folder", [] { return PlatCreateDir("D:\\Made"); }},
        {"remove a folder", [] { return PlatRemoveDir("D:\\Folder"); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.op()) << c.what;
        // The code tells a refusal apart from a failure for another reason, such as a path that
        // was not found.
        EXPECT_EQ(PlatGetLastError(), PLATERR_WRITE_PROTECT) << c.what;
    }
    // A call could report failure and still have changed something, so the host folder itself is
    // looked at.
    EXPECT_EQ(SandboxDrives::Get(cd.path + "/file.txt"), "on the disc");
    struct stat st;
    EXPECT_NE(::stat((cd.path + "/other.txt").c_str(), &st), 0);
    EXPECT_NE(::stat((cd.path + "/Made").c_str(), &st), 0);
    EXPECT_EQ(::stat((cd.path + "/Folder").c_str(), &st), 0);
    EXPECT_EQ(SandboxDrives::Get(sb.Host("new.txt")), "fixed");
}

TEST(CopyExecBits, TakesTheSourcesExecuteBitsWhereReadable)
{
    SandboxDrives sb;
    struct Case {
        mode_t src, dst, want;
    };
    // The destination's execute bits are replaced and the rest of its mode stays. For 0711 onto
    // 0600 the one read bit, 0400, lets through 0100 alone, so the result is 0700.
    const Case cases[] = {
        {0755, 0644, 0755},
        {0644, 0755, 0644},  // a plain file loses bits the old one had
        {0700, 0644, 0744},  // owner's bit; others may read, but had none
        {0711, 0600, 0700},  // no execute where nobody may read
        {0644, 0644, 0644},
    };
    for (const Case& c : cases) {
        sb.Put("src", "x");
        sb.Put("dst", "y");
        ::chmod(sb.Host("src").c_str(), c.src);
        ::chmod(sb.Host("dst").c_str(), c.dst);
        PLATFILE from = PlatCreateFile("C:\\src", PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, 0);
        PLATFILE to = PlatCreateFile("C:\\dst", PLAT_ACCESS_READ | PLAT_ACCESS_WRITE, 0, PLAT_OPEN_EXISTING, 0);
        ASSERT_NE(from, PLATFILE_INVALID);
        ASSERT_NE(to, PLATFILE_INVALID);
        EXPECT_TRUE(PlatCopyExecBits(from, to));
        PlatCloseFile(from);
        PlatCloseFile(to);
        struct stat st;
        ASSERT_EQ(::stat(sb.Host("dst").c_str(), &st), 0);
        // The mask drops the file type but keeps the set-id and sticky bits, so one of those
        // turning up fails the case too.
        EXPECT_EQ(st.st_mode & 07777, c.want) << std::oct << c.src << " onto " << c.dst;
    }
}

}  // namespace
