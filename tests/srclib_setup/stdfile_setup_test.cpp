/*
 * Tests files built on C runtime streams at two levels. The first test hands CStdFile a stream
 * whose reads and writes end in a TRecorder, which shows the size of each transfer and can be told
 * to fail. The second mounts the service, opens sandbox paths through g_pfnFileOpen and looks at
 * the resulting files on the host. It must call FSInit before mounting, and unmount before FSDone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "srclib/files/stdfile.h"
#include "support/corpus.h"
#include "support/sandbox.h"

namespace {

// A stream over memory that records the size of every write the C runtime
// makes, and fails where told.
struct TRecorder {
    std::vector<uint8_t> data;
    size_t pos = 0;
    std::vector<size_t> writes;
    bool failReads = false, failWrites = false;
};

// The stream keeps the bare pointer, so the recorder stays the caller's and must outlive the
// stream.
std::FILE* RecordingStream(TRecorder* r)
{
    cookie_io_functions_t io{};
    io.read = [](void* c, char* buf, size_t n) -> ssize_t {
        TRecorder* r = static_cast<TRecorder*>(c);
        if (r->failReads)
            return -1;
        // The inner min keeps the subtraction from wrapping when a seek has gone past the end;
        // then 0 bytes are left, which the C runtime takes as end of file.
        const size_t k = std::min(n, r->data.size() - std::min(r->pos, r->data.size()));
        std::memcpy(buf, r->data.data() + r->pos, k);
        r->pos += k;
        return static_cast<ssize_t>(k);
    };
    io.write = [](void* c, const char* buf, size_t n) -> ssize_t {
        TRecorder* r = static_cast<TRecorder*>(c);
        // Noted before the failure check, so refused writes are recorded too.
        r->writes.push_back(n);
        // A cookie stream's write function reports an error as 0, whereas the read function uses
        // -1.
        if (r->failWrites)
            return 0;
        if (r->data.size() < r->pos + n)
            r->data.resize(r->pos + n);
        std::memcpy(r->data.data() + r->pos, buf, n);
        r->pos += n;
        return static_cast<ssize_t>(n);
    };
    io.seek = [](void* c, off64_t* off, int whence) -> int {
        TRecorder* r = static_cast<TRecorder*>(c);
        const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(r->pos)
                                                                        : static_cast<off64_t>(r->data.size());
        // off brings the distance in and takes the new absolute position back out.
        r->pos = static_cast<size_t>(base + *off);
        *off = static_cast<off64_t>(r->pos);
        return 0;
    };
    std::FILE* f = fopencookie(r, "w+", io);
    std::setvbuf(f, nullptr, _IONBF, 0);  // every fwrite reaches the recorder as it is
    return f;
}

TEST(StdFile, ReadsAndWritesInPiecesOf61440)
{
    // Declared outside the block so that it is still there when f goes.
    TRecorder r;
    const std::vector<uint8_t> data = corpus::Random(150000, 4);
    {
        CStdFile f(RecordingStream(&r), FM_READ | FM_WRITE);
        u32 put = 0;
        ASSERT_EQ(f.Write(data.data(), 150000, &put), ERR_NOERR);
        EXPECT_EQ(put, 150000u);
        // Two full pieces make 122880 bytes, which leaves 27120 for the last.
        EXPECT_EQ(r.writes, (std::vector<size_t>{61440, 61440, 27120}));
        EXPECT_EQ(f.GetSize(), 150000u);
        EXPECT_EQ(f.GetPos(), 150000u);  // GetSize goes back where it was
        ASSERT_EQ(f.Seek(0, 0), ERR_NOERR);
        std::vector<uint8_t> back(150000);
        u32 got = 0;
        ASSERT_EQ(f.Read(back.data(), 150000, &got), ERR_NOERR);
        EXPECT_EQ(got, 150000u);
        EXPECT_EQ(back, data);

        // The end of the stream and a failing stream are told apart.
        ASSERT_EQ(f.Seek(-100, 2), ERR_NOERR);
        // Running out of data is ERR_EOF, and the 100 bytes before the end are still delivered and
        // counted.
        EXPECT_EQ(f.Read(back.data(), 70000, &got), ERR_EOF);
        EXPECT_EQ(got, 100u);
        EXPECT_EQ(f.Seek(5, 9), ERR_NOERR);  // another origin does nothing
        EXPECT_EQ(f.GetPos(), 150000u);
        EXPECT_EQ(f.Truncate(), ERR_NOERR);
        EXPECT_EQ(f.GetSize(), 150000u);
        // Moves away from the end, so that the failure below cannot be mistaken for the end of the
        // file.
        ASSERT_EQ(f.Seek(10, 0), ERR_NOERR);
        r.failReads = true;
        EXPECT_EQ(f.Read(back.data(), 10, &got), STD_READFAIL);
        EXPECT_EQ(got, 0u);
        r.failWrites = true;
        EXPECT_EQ(f.Write(data.data(), 10, &put), STD_WRITEFAIL);
        EXPECT_EQ(put, 0u);
    }
}

// Open modes through the mounted service, on the test's own drive map.
TEST(StdFile, ServiceOpenModesOnSandboxPaths)
{
    testsupport::SandboxDrives drives;
    drives.Put("data/old.txt", "old contents");
    ASSERT_EQ(FSInit(5), ERR_NOERR);
    ASSERT_EQ(MountStdFiles(), ERR_NOERR);
    struct Case {
        const char* path;
        u16 mode;
        ERR err;
    };
    // Modes 1 and 3 need an existing file. Mode 15 creates one, but not its directory, so
    // C:\nowhere fails. Other combinations are refused as STD_BADMODE even where the file exists.
    const Case cases[] = {
        {"C:\\data\\old.txt", 1, ERR_NOERR},
        {"c:/DATA/OLD.TXT", 3, ERR_NOERR},  // names without regard to case
        {"C:\\data\\new.txt", 15, ERR_NOERR},
        {"C:\\data\\missing.txt", 1, STD_OPENFAIL},
        {"C:\\data\\missing.txt", 3, STD_OPENFAIL},
        {"C:\\nowhere\\x.txt", 15, STD_OPENFAIL},
        {"C:\\data\\old.txt", 7, STD_BADMODE},
        {"C:\\data\\old.txt", FM_READ | FM_SHAREREAD, STD_BADMODE},
        {"C:\\data\\old.txt", 0, STD_BADMODE},
    };
    for (const Case& c : cases) {
        // Set to a non-zero value so that a successful open has to write ERR_NOERR itself.
        ERR err = 1;
        std::unique_ptr<CFile> f(g_pfnFileOpen(c.path, c.mode, &err));
        EXPECT_EQ(err, c.err) << c.path << " " << c.mode;
        EXPECT_EQ(f != nullptr, c.err == ERR_NOERR) << c.path;
        if (f) {
            EXPECT_NE(KindCast<CStdFile>(f.get()), nullptr);
        }
    }
    EXPECT_EQ(drives.Get(drives.Host("data/new.txt")), "");

    ERR err;
    {
        std::unique_ptr<CFile> f(g_pfnFileOpen("C:\\data\\old.txt", 1, &err));
        char buf[32] = {};
        u32 got = 0;
        // Asking for 32 bytes of a 12-byte file gives ERR_EOF together with the 12 bytes.
        EXPECT_EQ(f->Read(buf, sizeof buf, &got), ERR_EOF);
        EXPECT_EQ(std::string(buf, got), "old contents");
        EXPECT_EQ(f->Write("x", 1, nullptr), STD_WRITEFAIL);  // read only
    }
    {
        // Mode 3 keeps the contents: "new" replaces bytes 4 to 6, the "con" of "contents". The
        // block closes the file before the host copy is compared.
        std::unique_ptr<CFile> f(g_pfnFileOpen("C:\\data\\old.txt", 3, &err));
        ASSERT_EQ(f->Seek(4, 0), ERR_NOERR);
        ASSERT_EQ(f->Write("new", 3, nullptr), ERR_NOERR);
    }
    EXPECT_EQ(drives.Get(drives.Host("data/old.txt")), "old newtents");
    {
        std::unique_ptr<CFile> f(g_pfnFileOpen("C:\\data\\old.txt", 15, &err));  // emptied
        ASSERT_EQ(f->Write("w", 1, nullptr), ERR_NOERR);
    }
    EXPECT_EQ(drives.Get(drives.Host("data/old.txt")), "w");
    // ".." stops at the drive's root: the path stays inside the sandbox.
    {
        std::unique_ptr<CFile> f(g_pfnFileOpen("C:\\..\\..\\..\\escaped.txt", 15, &err));
        ASSERT_TRUE(f);
    }
    EXPECT_EQ(drives.Get(drives.Host("escaped.txt")), "");

    ASSERT_EQ(UnmountStdFiles(), ERR_NOERR);
    EXPECT_EQ(g_wCount, 0u);
    // With nothing mounted the open function can still be called and returns null.
    EXPECT_EQ(g_pfnFileOpen("C:\\data\\old.txt", 1, &err), nullptr);
    FSDone();
}

}  // namespace
