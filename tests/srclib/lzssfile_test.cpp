/*
 * Runs the block-compressed files CLzssFile and CLzisFile on a disk in memory, where the stored
 * bytes can be compared as well as the content read back. Such a file is a 14-byte header, a table
 * of block offsets and the blocks, each one compressed, raw or empty. Most tests write through one
 * object, flush, destroy it and open the same name again, so that what is read comes from the
 * stored form. Handmade builds the same layout without the library, to fix the format and to
 * damage it. The last tests install the hook that makes the general open function return these
 * classes for files with a matching signature.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ramdisk.h"
#include "srclib/files/lzssfile.h"
#include "srclib/files/lzssfunc.h"
#include "srclib/files/packfile.h"
#include "srclib/files/winfile.h"
#include "support/corpus.h"
#include "support/sandbox.h"

namespace {

using Bytes = std::vector<u8>;
using ramdisk::CRamDisk;

const std::string kData = std::string(TEST_DATA_DIR) + "/pack";

// Binary mode keeps the bytes as they are on the host. A file that cannot be opened gives an empty
// vector and no error of its own.
Bytes HostBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Selects the class by lzis, and holds the parameter byte its constructor gets. The name is for
// messages only.
struct Codec {
    const char* name;
    bool lzis;
    u8 param;
};

// Tests pick entries by index, such as kCodecs[1] for files whose header says 0xB3, so new entries
// belong at the end.
const Codec kCodecs[] = {{"lzss a1", false, 0xA1}, {"lzss b3", false, 0xB3}, {"lzss c4", false, 0xC4},
                         {"lzss c5", false, 0xC5}, {"lzis 1", true, 1},      {"lzis 2", true, 2},
                         {"lzis 3", true, 3}};

// Compressed files on a disk in memory, so the stored bytes can be looked at.
class CompressedFiles : public ::testing::Test {
protected:
    // The error is dropped here: tests look at m_bOpen of the object that wraps the file.
    CFile* Raw(const char* name, u16 mode = FM_READ | FM_WRITE)
    {
        ERR err = ERR_NOERR;
        return disk.Open(name, mode, &err);
    }
    // Starts from an empty file. The raw file is opened for reading too, since changing part of a
    // stored block needs the rest of it back.
    CCompressedFile* Create(const Codec& c, u32 block, const char* name = "f")
    {
        CFile* f = Raw(name, FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE);
        if (c.lzis)
            return new CLzisFile(f, block, 0, c.param, TRUE);
        return new CLzssFile(f, block, 0, c.param, TRUE);
    }
    // Uses only the lzis flag of the codec: block size and parameter come from the stored header,
    // so this also tests that they were written.
    CCompressedFile* Open(const Codec& c, const char* name = "f", u16 mode = FM_READ | FM_WRITE)
    {
        if (c.lzis)
            return new CLzisFile(Raw(name, mode), TRUE);
        return new CLzssFile(Raw(name, mode), TRUE);
    }
    // Shows what has reached the disk, so flush first; the name must exist, because the entry's
    // pointer is followed unchecked.
    Bytes& Stored(const char* name = "f") { return *disk.files[name]; }
    // Installs a fresh copy under the name, so a test can go on changing its own vector.
    void Put(const Bytes& b, const char* name = "f") { disk.files[name] = std::make_shared<Bytes>(b); }

    // Takes the size the file reports, then demands exactly that many bytes from the start. For an
    // empty file this is a read of 0 bytes, which has to succeed as well.
    static Bytes ReadAll(CFile* f)
    {
        Bytes out(f->GetSize());
        EXPECT_EQ(f->Seek(0, 0), ERR_NOERR);
        u32 got = 0;
        EXPECT_EQ(f->Read(out.data(), static_cast<u32>(out.size()), &got), ERR_NOERR);
        EXPECT_EQ(got, out.size());
        return out;
    }

    // Belongs to the fixture, so it outlives the file objects local to a test, whose destructors
    // may still write to it.
    CRamDisk disk;
};

// A raw-block file made by hand: header, table, the blocks' bytes.
Bytes Handmade(const char* sig, u32 plain, u32 block, u8 param, const std::vector<u32>& offsets, const Bytes& data)
{
    // Bytes 0 to 3 are the signature, 4 to 7 the plain size, 8 to 11 the block size and 12 the
    // parameter; byte 13 stays 0.
    Bytes b(14);
    std::memcpy(b.data(), sig, 4);
    WriteU32LE(b.data() + 4, plain);
    WriteU32LE(b.data() + 8, block);
    b[12] = param;
    // Offsets count from the start of the file, so the first is 14 + 4 * number of blocks: 18 for
    // one block, 26 for three.
    for (u32 o : offsets) {
        u8 v[4];
        WriteU32LE(v, o);
        b.insert(b.end(), v, v + 4);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST_F(CompressedFiles, EncoderOutputReadsBackExactly)
{
    // One block size is smaller than the 1000-byte pieces written below, so a write can touch
    // three blocks; with the other, many pieces gather in one block.
    const u32 blocks[] = {700, 32768};
    for (const Codec& c : kCodecs) {
        for (u32 block : blocks) {
            for (const corpus::Sample& s : corpus::All()) {
                std::unique_ptr<CCompressedFile> w(Create(c, block));
                ASSERT_TRUE(w->m_bOpen);
                // Pieces that straddle the blocks.
                for (size_t at = 0; at < s.data.size(); at += 1000) {
                    const u32 n = static_cast<u32>(std::min<size_t>(1000, s.data.size() - at));
                    u32 wrote = 0;
                    ASSERT_EQ(w->Write(s.data.data() + at, n, &wrote), ERR_NOERR);
                    ASSERT_EQ(wrote, n);
                }
                // Flushed by hand, although destroying the object would write the rest too,
                // because a destructor cannot report an error.
                ASSERT_EQ(w->Flush(), ERR_NOERR);
                w.reset();
                std::unique_ptr<CCompressedFile> r(Open(c));
                ASSERT_TRUE(r->m_bOpen) << c.name << " " << block << " " << s.name;
                EXPECT_EQ(r->GetBlockSize(), block);
                EXPECT_EQ(ReadAll(r.get()), s.data) << c.name << " " << block << " " << s.name;
                // The stored data ends where the last block's does.
                EXPECT_EQ(Stored().size(), r->GetBlockOffset(r->GetBlockCount()));
                // The demand for a smaller file is made for the text sample alone; other samples
                // need not shrink.
                if (std::string(s.name) == "text") {
                    EXPECT_LT(Stored().size(), s.data.size() * 3 / 4) << c.name << " " << block;
                }
            }
        }
    }
}

TEST_F(CompressedFiles, LayoutOfRawAndEmptyFiles)
{
    // An empty file: one block, one table entry, the data starting at 18.
    std::unique_ptr<CCompressedFile> f(Create(kCodecs[1], 4096));
    // Nothing has been written, yet the flush must still produce a header and a table that can be
    // opened.
    ASSERT_EQ(f->Flush(), ERR_NOERR);
    EXPECT_EQ(Stored(), Handmade("LZSS", 0, 4096, 0xB3, {18}, {}));
    // The old object has to go before the file is opened again. In a lone reset(Open(...)) the new
    // one would be made first, while the old one still held the file.
    f.reset();
    f.reset(Open(kCodecs[1]));
    ASSERT_TRUE(f->m_bOpen);
    EXPECT_EQ(f->GetSize(), 0u);
    EXPECT_EQ(f->GetBlockCount(), 1u);

    // Blocks that do not compress are stored raw: their stored length is
    // their plain length.
    const Bytes noise = corpus::Random(2500, 5);
    // 2500 bytes make blocks of 1000, 1000 and 500. The table ends at 14 + 3 * 4 = 26, which gives
    // the offsets 26, 1026 and 2026.
    f.reset(Create(kCodecs[2], 1000));
    ASSERT_EQ(f->Write(noise.data(), 2500, nullptr), ERR_NOERR);
    ASSERT_EQ(f->Flush(), ERR_NOERR);
    Bytes want = Handmade("LZSS", 2500, 1000, 0xC4, {26, 1026, 2026}, noise);
    EXPECT_EQ(Stored(), want);
}

// Written by the python fixture script: raw blocks, empty blocks, and blocks
// compressed by encoders written apart from the library's.
TEST_F(CompressedFiles, PythonFilesReadBack)
{
    struct Case {
        const char* file;
        const char* plain;  // 0: empty
        bool lzis;
    } cases[] = {{"raw.lzs", "raw.bin", false},     {"raw.lzi", "raw2.bin", true},
                 {"empty.lzs", nullptr, false},     {"mixed.lzs", "mixed.bin", false},
                 {"mixed.lzi", "mixed.bin", true}};
    for (const Case& c : cases) {
        Put(HostBytes(kData + "/" + c.file));
        // Only the flag matters in this codec, as Open ignores name and parameter; the parameter
        // in use is the one stored in the fixture.
        std::unique_ptr<CCompressedFile> f(Open({c.file, c.lzis, 0}, "f", FM_READ));
        ASSERT_TRUE(f->m_bOpen) << c.file;
        EXPECT_EQ(ReadAll(f.get()), c.plain ? HostBytes(kData + "/" + c.plain) : Bytes()) << c.file;
    }
}

// Applies the same random steps to the file and to a plain vector, and compares after each. Of ten
// values of op, 0 to 2 write text, 3 and 4 noise, 5 truncates, 6 to 8 read, and 9 closes and
// reopens.
TEST_F(CompressedFiles, RandomEditsMatchAPlainCopy)
{
    struct Case {
        Codec codec;
        u32 block;
    } cases[] = {{kCodecs[2], 256}, {kCodecs[5], 300}, {kCodecs[0], 4096}};
    for (const Case& c : cases) {
        // Seeded with the block size, so a failing step can be repeated exactly.
        corpus::Rng rng(c.block);
        Bytes model;
        const Bytes text = corpus::Text(6000, 3);
        const Bytes noise = corpus::Random(6000, 4);
        std::unique_ptr<CCompressedFile> f(Create(c.codec, c.block));
        for (int step = 0; step < 400; ++step) {
            const u32 op = rng.Next() % 10;
            // Reaches up to 699 bytes past the end, which brings in writes that leave a gap,
            // truncations that lengthen the file and reads that start beyond it.
            const u32 pos = rng.Next() % (static_cast<u32>(model.size()) + 700);
            const u32 len = rng.Next() % 900;
            ASSERT_EQ(f->Seek(static_cast<i32>(pos), 0), ERR_NOERR);
            if (op < 5) {
                // Text compresses, noise does not: blocks change their
                // stored length both ways and the data behind them moves.
                const Bytes& src = op < 3 ? text : noise;
                // At most 4999, and len at most 899, so the source range ends at 5898 or before,
                // inside the 6000 bytes.
                const u32 from = rng.Next() % 5000;
                ASSERT_EQ(f->Write(src.data() + from, len, nullptr), ERR_NOERR);
                if (model.size() < pos + len)
                    model.resize(pos + len, 0);  // a gap reads as zeros
                std::copy(src.begin() + from, src.begin() + from + len, model.begin() + pos);
            } else if (op == 5) {
                // Sets the size to the current position, whether that cuts the file or extends it
                // with zeros.
                ASSERT_EQ(f->Truncate(), ERR_NOERR);
                model.resize(pos, 0);
            } else if (op < 9) {
                Bytes got(len);
                u32 n = 0;
                const ERR err = f->Read(got.data(), len, &n);
                // The test for pos comes first because the subtraction is unsigned and would wrap.
                // A read exactly at the end gives 0 bytes without an error; only one that starts
                // past it is ERR_EOF.
                const u32 want = pos > model.size() ? 0 : std::min<u32>(len, static_cast<u32>(model.size()) - pos);
                EXPECT_EQ(err, pos > model.size() ? ERR_EOF : ERR_NOERR);
                ASSERT_EQ(n, want) << step;
                EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, model.begin() + pos)) << step;
            } else {
                ASSERT_EQ(f->Flush(), ERR_NOERR);
                // From here on, the new object knows nothing but the stored bytes, so a wrong
                // table entry shows in the steps that follow.
                f.reset();
                f.reset(Open(c.codec));
                ASSERT_TRUE(f->m_bOpen) << step;
            }
            ASSERT_EQ(f->GetSize(), model.size()) << step;
        }
        // No flush this time: the destructor itself has to write the block still held and the
        // header, or the comparison below fails.
        f.reset();
        f.reset(Open(c.codec));
        ASSERT_TRUE(f->m_bOpen);
        EXPECT_EQ(ReadAll(f.get()), model) << c.block;
        // No bytes are left behind the data.
        EXPECT_EQ(Stored().size(), f->GetBlockOffset(f->GetBlockCount()));
    }
}

TEST_F(CompressedFiles, ABlockThatShrinksMovesTheRestDown)
{
    const Bytes noise = corpus::Random(3000, 8);
    std::unique_ptr<CCompressedFile> f(Create(kCodecs[3], 1000));
    ASSERT_EQ(f->Write(noise.data(), 3000, nullptr), ERR_NOERR);
    ASSERT_EQ(f->Flush(), ERR_NOERR);
    const u32 sizeBefore = static_cast<u32>(Stored().size());
    // Block 1 starts at 26 + 1000 = 1026 and stays there; only the data behind it moves when it
    // shrinks.
    const u32 second = f->GetBlockOffset(1);
    EXPECT_EQ(f->GetBlockOffset(2) - second, 1000u);

    const Bytes zeros(1000, 0);
    ASSERT_EQ(f->Seek(1000, 0), ERR_NOERR);
    ASSERT_EQ(f->Write(zeros.data(), 1000, nullptr), ERR_NOERR);
    ASSERT_EQ(f->Flush(), ERR_NOERR);
    // The new stored length of the zeroed block. If it were 20, the file would go from 3026 bytes
    // to 2046: the third block moves down by 980 and the file is cut behind it.
    const u32 shrunk = f->GetBlockOffset(2) - second;
    EXPECT_LT(shrunk, 100u);
    EXPECT_EQ(Stored().size(), sizeBefore - (1000 - shrunk));
    // The third block is part of the comparison, which shows that it was moved whole and its
    // offset changed with it.
    Bytes want = noise;
    std::fill(want.begin() + 1000, want.begin() + 2000, 0);
    f.reset();
    f.reset(Open(kCodecs[3]));
    EXPECT_EQ(ReadAll(f.get()), want);
}

// How a read that crosses the end finishes depends on the count pointer. With one, the bytes there
// are come back as a success; without one the caller could not learn of the shortage, so the read
// fails with ERR_EOF and the position stays.
TEST_F(CompressedFiles, ReadsStopAtThePlainEnd)
{
    const Bytes text = corpus::Text(5000, 1);
    std::unique_ptr<CCompressedFile> f(Create(kCodecs[5], 1024));
    // No flush follows: the reads run on the object that is still being written.
    ASSERT_EQ(f->Write(text.data(), 5000, nullptr), ERR_NOERR);
    struct Case {
        i32 seek;
        u16 origin;
        u32 count;
        bool withCount;
        ERR err;
        u32 got;
        u32 posAfter;
    } cases[] = {
        {4000, 0, 1000, true, ERR_NOERR, 1000, 5000},   // exactly to the end
        {4000, 0, 1000, false, ERR_NOERR, 1000, 5000},
        {4500, 0, 1000, true, ERR_NOERR, 500, 5000},    // more than remains
        {4500, 0, 1000, false, ERR_EOF, 0, 4500},
        {5000, 0, 1, true, ERR_NOERR, 0, 5000},
        {5001, 0, 1, true, ERR_EOF, 0, 5001},
        {-10, 0, 4, true, ERR_NOERR, 4, 4},             // below 0 becomes 0
        {-3, 2, 10, true, ERR_NOERR, 3, 5000},
        {100, 7, 1, true, ERR_NOERR, 1, 101},           // an unknown origin leaves the position
    };
    u32 last = 0;
    for (const Case& c : cases) {
        if (c.origin != 7)
            ASSERT_EQ(f->Seek(c.seek, c.origin), ERR_NOERR);
        else {
            // Placed at 100 first, so that the call with origin 7 has a known position to leave
            // alone; had it moved to 55, the read would end at 56 and not 101.
            ASSERT_EQ(f->Seek(100, 0), ERR_NOERR);
            ASSERT_EQ(f->Seek(55, 7), ERR_NOERR);
        }
        const u32 from = f->GetPos();
        Bytes buf(c.count);
        // A value no case expects, which shows that Read sets the count on failure too.
        u32 got = 77;
        EXPECT_EQ(f->Read(buf.data(), c.count, c.withCount ? &got : nullptr), c.err) << c.seek;
        if (c.withCount) {
            EXPECT_EQ(got, c.got) << c.seek;
            EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got, text.begin() + from)) << c.seek;
        } else if (c.err == ERR_NOERR) {
            EXPECT_EQ(buf, Bytes(text.begin() + from, text.begin() + from + c.count));
        }
        EXPECT_EQ(f->GetPos(), c.posAfter) << c.seek;
        last = f->GetPos();
    }
    EXPECT_EQ(last, 101u);
}

TEST_F(CompressedFiles, HeadersThatDoNotFitTheFileAreRefused)
{
    const Bytes data = corpus::Random(300, 2);
    // Three raw blocks of 100 behind a 14-byte header and 12 bytes of table. The damage below hits
    // the plain size at 4, the block size at 8, or the table entries at 14, 18 and 22.
    const Bytes good = Handmade("LZSS", 300, 100, 0xB3, {26, 126, 226}, data);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        bool opens;
    } cases[] = {
        {"intact", [](Bytes&) {}, true},
        {"other signature", [](Bytes& b) { b[3] = 'I'; }, false},
        {"header cut short", [](Bytes& b) { b.resize(13); }, false},
        {"block size 0", [](Bytes& b) { WriteU32LE(b.data() + 8, 0); }, false},
        {"block size beyond the limit", [](Bytes& b) { WriteU32LE(b.data() + 8, LZFILE_MAXBLOCK + 1); }, false},
        {"block size near 4 GB", [](Bytes& b) { WriteU32LE(b.data() + 8, 0xFFFFFFF0); }, false},
        {"table larger than the file", [](Bytes& b) { WriteU32LE(b.data() + 4, 0xFFFFFFFF); }, false},
        {"table cut by the end", [](Bytes& b) { b.resize(20); }, false},
        {"block inside the table", [](Bytes& b) { WriteU32LE(b.data() + 14, 22); }, false},
        {"blocks out of order", [](Bytes& b) { WriteU32LE(b.data() + 18, 20); }, false},
        {"block past the end", [](Bytes& b) { WriteU32LE(b.data() + 22, 400); }, false},
        {"last block offset wraps", [](Bytes& b) { WriteU32LE(b.data() + 22, 0xFFFFFFFF); }, false},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the changes do not add up.
        Bytes b = good;
        c.damage(b);
        Put(b);
        std::unique_ptr<CCompressedFile> f(Open(kCodecs[1], "f", FM_READ));
        // A constructor cannot return an error, so a refused header shows only in m_bOpen.
        EXPECT_EQ(f->m_bOpen != 0, c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(ReadAll(f.get()), data);
        }
    }

    // A stored length above the plain length opens, but its block is invalid.
    Put(Handmade("LZSS", 150, 100, 0xB3, {22, 122}, corpus::Random(180, 1)));
    // The second block covers the last 50 plain bytes, but its stored length is 22 + 180 - 122 =
    // 80. Equal lengths mean raw and a smaller one means compressed; a larger one has no meaning,
    // and it is noticed only when that block is read.
    std::unique_ptr<CCompressedFile> f(Open(kCodecs[1], "f", FM_READ));
    ASSERT_TRUE(f->m_bOpen);
    u8 buf[150];
    u32 got = 0;
    EXPECT_EQ(f->Read(buf, 100, &got), ERR_NOERR);
    EXPECT_EQ(f->Read(buf, 50, &got), INVALIDFORMAT);
    // A damaged compressed block is the codec's error; a 0-length one is zeros.
    Put(Handmade("LZIS", 150, 100, 2, {22, 22}, Bytes(10, 0xFF)));
    // Both offsets are 22, so the first block has stored length 0 and reads as zeros. The second
    // has 10 stored bytes for 50 plain ones and therefore goes to the decompressor, which refuses
    // them.
    f.reset(Open(kCodecs[5], "f", FM_READ));
    ASSERT_TRUE(f->m_bOpen);
    EXPECT_EQ(f->Read(buf, 100, &got), ERR_NOERR);
    EXPECT_EQ(Bytes(buf, buf + 100), Bytes(100, 0));
    EXPECT_EQ(f->Read(buf, 50, &got), INVALIDFORMAT);
}

TEST_F(CompressedFiles, SkippedBytesDoNotDependOnTheBlockHeldBefore)
{
    // An LZSS stream made against a reference skips what equals it; read
    // without that reference the skipped bytes are zeros, whatever block the
    // file held before.
    Bytes plain = corpus::Text(100, 2);
    Bytes ref = plain;
    // Only the first 20 bytes differ from the reference, so the stream can skip the other 80.
    std::fill(ref.begin(), ref.begin() + 20, 'x');
    Bytes stream(200);
    u32 len = 200;
    ASSERT_EQ(LzssCompress(plain.data(), 100, stream.data(), &len, 0xB3, ref.data()), ERR_NOERR);
    stream.resize(len);
    // The stream has to stay shorter than the 100 plain bytes of its block, or the file would not
    // take it as compressed.
    ASSERT_LT(len, 60u);
    Bytes data = stream;
    const Bytes other(100, 'o');
    data.insert(data.end(), other.begin(), other.end());
    // Block 0 is the stream at 22 and block 1 the raw 'o' bytes right behind it.
    Put(Handmade("LZSS", 200, 100, 0xB3, {22, 22 + len}, data));
    // What the stream gives over zeros, and that it does skip.
    Bytes want(100, 0), overZ(100, 'z');
    // Capacity on the way in, length on the way out, so it is set again before the second call.
    u32 n = 100;
    ASSERT_EQ(LzssDecompress(stream.data(), len, want.data(), &n, 0xB3), ERR_NOERR);
    n = 100;
    ASSERT_EQ(LzssDecompress(stream.data(), len, overZ.data(), &n, 0xB3), ERR_NOERR);
    // Decoding the same stream over zeros and over 'z' gives different results only if some
    // positions are left unwritten. Without this check, a stream that skips nothing would let the
    // test pass for no reason.
    ASSERT_NE(want, overZ);
    // In the second round block 1 is read first, so the object has held 'o' bytes when it turns to
    // block 0. If they stayed in the buffer, they would show at the skipped positions.
    for (bool otherFirst : {false, true}) {
        std::unique_ptr<CCompressedFile> f(Open(kCodecs[1], "f", FM_READ));
        ASSERT_TRUE(f->m_bOpen);
        Bytes got(100);
        if (otherFirst) {
            ASSERT_EQ(f->Seek(100, 0), ERR_NOERR);
            ASSERT_EQ(f->Read(got.data(), 100, nullptr), ERR_NOERR);
            EXPECT_EQ(got, other);
        }
        ASSERT_EQ(f->Seek(0, 0), ERR_NOERR);
        ASSERT_EQ(f->Read(got.data(), 100, nullptr), ERR_NOERR);
        EXPECT_EQ(got, want) << otherFirst;
    }
}

TEST_F(CompressedFiles, FlushReportsWhatFailed)
{
    // A disk that fills up while the blocks go out.
    const Bytes noise = corpus::Random(5000, 6);
    // Five raw blocks with header and table need 14 + 20 + 5000 = 5034 bytes, so the disk fills up
    // part of the way.
    disk.quota = 3000;
    std::unique_ptr<CCompressedFile> f(Create(kCodecs[2], 1000));
    ERR err = f->Write(noise.data(), 5000, nullptr);
    // Which call meets the full disk depends on when blocks go out, so the error may come from
    // either.
    if (err == ERR_NOERR)
        err = f->Flush();
    EXPECT_EQ(err, DISKFULL);
    // A failed flush must not drop what it could not write: a second try fails in the same way as
    // long as there is no room.
    EXPECT_EQ(f->Flush(), DISKFULL);
    disk.quota = ~0ull;
    // Once there is room again, the held block and the header go out.
    EXPECT_EQ(f->Flush(), ERR_NOERR);

    // An underlying file opened for reading only.
    Put(Handmade("LZSS", 10, 100, 0xB3, {18}, Bytes(10, 'a')));
    f.reset(Open(kCodecs[1], "f", FM_READ));
    ASSERT_TRUE(f->m_bOpen);
    // The write succeeds although the file below is read-only, as the bytes stay in the block in
    // memory; the refusal comes when they have to go out.
    ASSERT_EQ(f->Write("bbb", 3, nullptr), ERR_NOERR);  // held in memory
    EXPECT_EQ(f->Flush(), ACCESSDENIED);
}

// The parameter is not checked when the file is created, and a write that does not fill the block
// does not compress yet. The compressor's own error therefore comes out of Flush, and it differs
// between the two codecs.
TEST_F(CompressedFiles, BadLevelIsTheCompressorsError)
{
    std::unique_ptr<CCompressedFile> f(Create({"lzis 4", true, 4}, 100));
    ASSERT_TRUE(f->m_bOpen);
    ASSERT_EQ(f->Write("abc", 3, nullptr), ERR_NOERR);
    EXPECT_EQ(f->Flush(), BADPARAMS);
    f.reset(Create({"lzss bad", false, 0x95}, 100));
    ASSERT_EQ(f->Write("abcabcabcabcabcabc", 18, nullptr), ERR_NOERR);
    EXPECT_EQ(f->Flush(), NOSUCHBITLENGTHS);
}

// The hook on the file layer, with the test's disk mounted under /RAM/.
class OpenHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSInit(5);
        // Only a pointer to the fixture's disk is handed over, so the mount has to be undone
        // before the fixture goes.
        ASSERT_EQ(FSMount("/RAM/", &disk, 0), ERR_NOERR);
    }
    void TearDown() override
    {
        // Removed even when the test has already done so, since a test that stops early leaves the
        // hook installed. After that the saved function is put back, which also drops anything a
        // test placed there itself.
        LzssHookRemove();
        g_pfnFileOpen = saved;
        FSUnmount("/RAM/");
        FSDone();
    }
    CRamDisk disk;
    // Read when the fixture is constructed, before SetUp and before any hook.
    PFNFILEOPEN saved = g_pfnFileOpen;
};

// An open function that an earlier module installed.
int g_earlierCalls = 0;
// Called without a test for null, so it has to be set before EarlierHook is installed.
PFNFILEOPEN g_beforeEarlier = nullptr;
// Counts the opens that the LZSS hook passes down and otherwise changes nothing.
CFile* EarlierHook(const char* pPath, u16 wMode, ERR* pErr)
{
    ++g_earlierCalls;
    return g_beforeEarlier(pPath, wMode, pErr);
}

TEST_F(OpenHook, WrapsCompressedFilesOnly)
{
    const Bytes lzss = Handmade("LZSS", 5, 100, 0xB3, {18}, {'h', 'e', 'l', 'l', 'o'});
    const Bytes lzis = Handmade("LZIS", 3, 100, 2, {18}, {'a', 'b', 'c'});
    // The keys begin with a slash because the mount point "/RAM/" is taken off the path, which
    // leaves "/lzss" of "/RAM//lzss".
    disk.files["/lzss"] = std::make_shared<Bytes>(lzss);
    disk.files["/lzis"] = std::make_shared<Bytes>(lzis);
    // Near misses: too short to hold a signature, different in the fourth letter, and a correct
    // signature with a header that makes no sense.
    disk.Put("/short", "LZ");
    disk.Put("/text", "LZSX and more");
    disk.Put("/badlz", "LZSS but no header to speak of");

    // The order matters: the current function is kept first, then replaced, and the hook installed
    // last, so that it sits on top of EarlierHook and has to call it.
    g_beforeEarlier = g_pfnFileOpen;
    g_pfnFileOpen = EarlierHook;
    ASSERT_EQ(LzssHookInstall(), ERR_NOERR);
    ASSERT_EQ(LzssHookInstall(), ERR_NOERR);  // a second install changes nothing
    struct Case {
        const char* path;
        TClassId kind;  // 0: unwrapped
        std::string content;
        u32 open;
    } cases[] = {
        {"/RAM//lzss", CLzssFile::s_ClassId, "hello", 1},
        {"/RAM//lzis", CLzisFile::s_ClassId, "abc", 1},
        {"/RAM//short", 0, "LZ", 1},
        {"/RAM//text", 0, "LZSX and more", 1},
        {"/RAM//badlz", CLzssFile::s_ClassId, "", 0},  // handed out; the caller tests m_bOpen
    };
    for (const Case& c : cases) {
        ERR err = ERR_UNKNOWN;
        std::unique_ptr<CFile> f(g_pfnFileOpen(c.path, FM_READ, &err));
        ASSERT_NE(f, nullptr) << c.path;
        // Checked before the kind and the content, since a wrapper that is not open has nothing to
        // read.
        EXPECT_EQ(f->m_bOpen, c.open) << c.path;
        if (c.kind)
            EXPECT_NE(f->IsKindOf(c.kind), nullptr) << c.path;
        else
            EXPECT_EQ(f->IsKindOf(CCompressedFile::s_ClassId), nullptr) << c.path;
        if (!c.open)
            continue;
        // The hook has to look at the first bytes to choose a class; the caller must find the
        // position at 0 all the same.
        EXPECT_EQ(f->GetPos(), 0u) << c.path;
        // For a wrapped file GetSize is the plain size, so "/RAM//lzss" gives 5, not the 23 bytes
        // stored.
        std::string s(f->GetSize(), '\0');
        EXPECT_EQ(f->Read(s.data(), static_cast<u32>(s.size()), nullptr), ERR_NOERR);
        EXPECT_EQ(s, c.content) << c.path;
    }
    // One call for each of the five paths: the hook opens a file once and wraps that, without
    // opening it again.
    EXPECT_EQ(g_earlierCalls, 5);
    ERR err = ERR_NOERR;
    // A failed open passes through the hook with its null result and its error unchanged.
    EXPECT_EQ(g_pfnFileOpen("/RAM//missing", FM_READ, &err), nullptr);
    EXPECT_EQ(err, FILENOTFOUND);

    // A wrapper that could not read its content is no pack.
    EXPECT_EQ(PackMount(g_pfnFileOpen("/RAM//badlz", FM_READ, &err), "/P/"), ERR_UNKNOWN);

    // Removed, the hook leaves the earlier function; without it the same
    // file is its raw bytes.
    ASSERT_EQ(LzssHookRemove(), ERR_NOERR);
    // One removal is enough after two installs, which shows that the second did not put another
    // layer on top.
    EXPECT_EQ(g_pfnFileOpen, EarlierHook);
    // EarlierHook was put in by hand, so it is taken out by hand.
    g_pfnFileOpen = g_beforeEarlier;
    std::unique_ptr<CFile> raw(g_pfnFileOpen("/RAM//lzss", FM_READ, &err));
    ASSERT_NE(raw, nullptr);
    // 14 bytes of header, 4 of table and 5 of content: 23, where the wrapped file reported 5.
    EXPECT_EQ(raw->GetSize(), lzss.size());
}

}  // namespace
