/*
 * Tests CPagedLzssFile, which keeps its contents as separately packed pages inside another file,
 * called the media. Most tests build a media with NewMedia, let the paged file write to it, and
 * close or flush that file before Content or PythonRead looks at the stored bytes. The python
 * script gives a second opinion on the format, so an error shared by the library's reader and
 * writer still shows. Other tests damage the header or the packed bytes by hand and check which
 * error comes back, and at what point. The last test goes through the mounted "LZSS:" service and
 * the packer tool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "install/pagedlzss.h"
#include "srclib/files/file.h"
#include "srclib/files/memfile.h"
#include "srclib/files/winfile.h"
#include "support/corpus.h"
#include "support/runprog.h"
#include "support/sandbox.h"

namespace {

using Bytes = std::vector<u8>;
constexpr u16 kRW = FM_READ | FM_WRITE;

// A growable media in memory; the test keeps it, the paged file borrows it.
std::unique_ptr<CMemFile> NewMedia(const Bytes& bytes = {})
{
    std::unique_ptr<CMemFile> m(new CMemFile(0, 0, 0xFFFFFFFF, 0x1000, TRUE));
    // An empty vector may return a null data pointer, so Write is left out and the media stays at
    // size 0, the state from which a new paged file is made.
    if (!bytes.empty())
        m->Write(bytes.data(), static_cast<u32>(bytes.size()), nullptr);
    // Write leaves the position behind the bytes; the media is handed over at its start, like a
    // freshly opened file.
    m->Seek(0, 0);
    return m;
}

// Reads a file in one piece from offset 0. Works for the media and for a paged file alike: the
// first gives the stored bytes, the second the unpacked ones. The result of ReadAt is not looked
// at, so a failed read shows up as contents that differ in the caller's comparison.
Bytes Content(CFile& f)
{
    Bytes out(f.GetSize());
    if (!out.empty())
        f.ReadAt(out.data(), 0, static_cast<u32>(out.size()), nullptr);
    return out;
}

// Builds the 18 fixed bytes at the start of a paged file: signature at 0, content size at 4, page
// size at 8, table capacity at 12, codec parameter at 16, and a zero at 17. The page table is not
// included, so callers resize the result to 18 + 4 * cap and fill in entries themselves.
Bytes Header(u32 size, u32 page, u32 cap, u8 codec = 0xC4)
{
    Bytes h(18, 0);
    std::memcpy(h.data(), "LZSS", 4);
    WriteU32LE(&h[4], size);
    WriteU32LE(&h[8], page);
    WriteU32LE(&h[12], cap);
    h[16] = codec;
    return h;
}

// The contents as the python reader, written apart from the library, sees
// them; "<error>" and its message when it refuses the file.
std::string PythonRead(const Bytes& media, std::string* pages = nullptr)
{
    testsupport::TempDir dir;
    const std::string in = dir.path + "/paged.lzs", out = dir.path + "/plain", log = dir.path + "/log";
    {
        // The block ends the stream's life before the script starts; otherwise the last bytes
        // could still sit in its buffer and the script would read a short file.
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(media.data()), static_cast<std::streamsize>(media.size()));
    }
    const std::string script = std::string(TEST_DATA_DIR) + "/pagedlzss/lzss_pages.py";
    const int rc = testsupport::RunProgram({"python3", script, in, out}, {}, 60000, log, true);
    std::ifstream l(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(l)), std::istreambuf_iterator<char>());
    // The log is handed out before the exit code is checked, so a caller gets the script's text
    // for a refused file too.
    if (pages)
        *pages = text;
    if (rc != 0)
        return "<error> " + text;
    std::ifstream o(out, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
}

// Turns bytes into a string, so that they compare directly with what PythonRead returns.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Files packed by the python writer, which shares no code with the library,
// read back whole and piece by piece.
TEST(PagedLzss, ReadsFilesOfAnotherWriter)
{
    testsupport::TempDir dir;
    const std::string plain = dir.path + "/install.ini", packed = dir.path + "/install.lzs";
    const Bytes text = corpus::Text(2500, 12);
    {
        std::ofstream f(plain, std::ios::binary);
        f.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
    }
    const std::string script = std::string(TEST_DATA_DIR) + "/pagedlzss/lzss_pages.py";
    // The same 2,500 bytes are cut three ways: one partly filled page of 32,768, 25 full pages of
    // 100, and 358 pages of 7, the last holding a single byte. The second number is the table
    // capacity and stays above the page count in all three.
    for (auto [block, pages] : {std::pair{"32768", "128"}, std::pair{"100", "40"}, std::pair{"7", "400"}}) {
        ASSERT_EQ(testsupport::RunProgram({"python3", script, "--pack", plain, packed, block, pages}), 0)
            << "python3 is needed (scripts/test.sh installs it): " << script;
        std::ifstream in(packed, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto media = NewMedia(bytes);
        ERR err;
        CPagedLzssFile f(media.get(), FALSE, FM_READ, &err);
        ASSERT_EQ(err, ERR_NOERR) << block << " " << pages;
        EXPECT_EQ(Content(f), text) << block << " " << pages;
        Bytes piece(333);
        // The piece covers bytes 1,234 to 1,566. With pages of 100 it starts inside page 12 and
        // ends inside page 15; with pages of 7 it runs from page 176 to page 223, so the read has
        // to join partial pages at both ends.
        ASSERT_EQ(f.Seek(1234, 0), ERR_NOERR);
        ASSERT_EQ(f.Read(piece.data(), 333, nullptr), ERR_NOERR);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), text.begin() + 1234)) << block << " " << pages;
    }
}

TEST(PagedLzss, EmptyMediaBecomesAnEmptyPagedFile)
{
    auto media = NewMedia();
    // Starts as a non-zero value, so the check for ERR_NOERR passes only if the constructor stores
    // its result.
    ERR err = 1;
    {
        CPagedLzssFile f(media.get(), FALSE, kRW, &err);
        ASSERT_EQ(err, ERR_NOERR);
        EXPECT_TRUE(f.IsValid());
        EXPECT_EQ(f.GetSize(), 0u);
        u8 b;
        // Preset to 7 to prove that a read at the end sets the count to 0 and does not just leave
        // it alone.
        u32 got = 7;
        EXPECT_EQ(f.Read(&b, 1, &got), LZP_EOF);
        EXPECT_EQ(got, 0u);
    }
    // Closing the untouched file must leave a header with the default page size of 0x8000 and 128
    // table entries, all zero: 18 + 4 * 128 = 530 bytes and no page data.
    Bytes want = Header(0, 0x8000, 128);
    want.resize(530, 0);
    EXPECT_EQ(Content(*media), want);
    EXPECT_EQ(PythonRead(Content(*media)), "");

    CPagedLzssFile none(nullptr, FALSE, kRW, &err);
    EXPECT_EQ(err, LZP_NOTVALID);
    EXPECT_FALSE(none.IsValid());
    // err merely serves as a one-byte buffer here; the point is that an object whose construction
    // failed answers calls with an error.
    EXPECT_EQ(none.Read(&err, 1, nullptr), LZP_NOTVALID);
}

TEST(PagedLzss, SeventyThousandBytesMakeThreePages)
{
    const Bytes data = corpus::Text(70000);
    auto media = NewMedia();
    ERR err;
    {
        CPagedLzssFile f(media.get(), FALSE, kRW, &err);
        ASSERT_EQ(err, ERR_NOERR);
        u32 put = 0;
        ASSERT_EQ(f.Write(data.data(), 70000, &put), ERR_NOERR);
        EXPECT_EQ(put, 70000u);
        EXPECT_EQ(f.GetPagesUsed(), 3u);
        // The first page lies directly behind the table: 18 + 4 * 128 = 530.
        EXPECT_EQ(f.GetPageOffset(0), 530u);
    }
    const Bytes bytes = Content(*media);
    EXPECT_EQ(ReadU32LE(&bytes[4]), 70000u);
    EXPECT_EQ(bytes[17], 0);
    std::string pages;
    EXPECT_EQ(PythonRead(bytes, &pages), Str(data));
    // index, offset, stored bytes, length: pages of 32,768, 32,768 and 4,464 bytes.
    EXPECT_NE(pages.find("0 530 "), std::string::npos) << pages;
    // The line break inside the pattern ties the length 32768 to the end of page 0's line, because
    // page 1's line has to follow it.
    EXPECT_NE(pages.find(" 32768\n1 "), std::string::npos) << pages;
    EXPECT_NE(pages.find(" 4464\n"), std::string::npos) << pages;

    CPagedLzssFile back(media.get(), FALSE, FM_READ, &err);
    ASSERT_EQ(err, ERR_NOERR);
    Bytes got(70000);
    u32 n = 0;
    EXPECT_EQ(back.Read(got.data(), 70000, &n), ERR_NOERR);
    EXPECT_EQ(got, data);
    // The read before took exactly what was left and succeeded; the end is reported only by the
    // next read, with a count of 0.
    EXPECT_EQ(back.Read(got.data(), 1, &n), LZP_EOF);
    EXPECT_EQ(n, 0u);
}

// The table grows by 128 entries as soon as 128 pages are in use, and every
// page moves behind the larger table.
TEST(PagedLzss, TableGrowsWhenItFills)
{
    const u32 page = 64;
    const Bytes data = corpus::Random(page * 130, 5);
    auto media = NewMedia();
    ERR err;
    CPagedLzssFile f(media.get(), FALSE, kRW, &err, 0, page, 128, 0xC4);
    ASSERT_EQ(err, ERR_NOERR);
    // 127 pages leave one of the 128 entries at zero, so the table does not grow yet. Page 128
    // would use up the last zero, and a table without one is refused on open, as RefusesBadHeaders
    // shows.
    ASSERT_EQ(f.Write(data.data(), page * 127, nullptr), ERR_NOERR);
    EXPECT_EQ(f.GetCapacity(), 128u);
    std::vector<u32> before;
    for (u32 i = 0; i < 127; ++i)
        before.push_back(f.GetPageOffset(i));
    EXPECT_EQ(before[0], 18u + 4 * 128);

    ASSERT_EQ(f.Write(data.data() + page * 127, page, nullptr), ERR_NOERR);
    EXPECT_EQ(f.GetPagesUsed(), 128u);
    EXPECT_EQ(f.GetCapacity(), 256u);
    EXPECT_EQ(f.GetDataStart(), 18u + 4 * 256);
    // 128 more entries of 4 bytes push the page data back by 512 bytes, and each stored offset has
    // to follow. For page 0 that is 530 + 512 = 1,042, the new start of the data.
    for (u32 i = 0; i < 127; ++i)
        ASSERT_EQ(f.GetPageOffset(i), before[i] + 512) << i;
    ASSERT_EQ(f.Write(data.data() + page * 128, page * 2, nullptr), ERR_NOERR);
    // The paged file is still open when the media is read, so Flush has to bring the media up to
    // date first.
    ASSERT_EQ(f.Flush(), ERR_NOERR);
    EXPECT_EQ(PythonRead(Content(*media)), Str(data));
}

// Random writes, reads, seeks and truncates against a plain copy, with and
// without the page cache, reopened now and then.
TEST(PagedLzss, AgreesWithAPlainCopy)
{
    for (u32 cachePages : {0u, 1u, 3u}) {
        SCOPED_TRACE("cache pages " + std::to_string(cachePages));
        const u32 page = 100;
        auto media = NewMedia();
        ERR err;
        // Pages of 100 bytes and a table of 4 entries are small enough that the random writes, up
        // to 349 bytes each, cross page borders and make the table grow.
        auto f = std::make_unique<CPagedLzssFile>(media.get(), FALSE, kRW, &err, cachePages, page, 4, 0xC4);
        ASSERT_EQ(err, ERR_NOERR);
        Bytes model;
        u32 pos = 0;
        // The seed depends only on the cache size, so a failing step number can be reproduced by
        // running the test again.
        corpus::Rng rng(cachePages + 17);
        const Bytes text = corpus::Text(4000, 3);
        for (int step = 0; step < 400; ++step) {
            const u32 op = rng.Next() % 10;
            if (op < 4) {  // write, within or at the end
                // A write from beyond the end is refused with LZP_BEYOND, which SeekAndReadErrors
                // covers; the model has no counterpart for it, so the step is skipped.
                if (pos > model.size())
                    continue;
                // The source range stays inside the 4,000 bytes of text: at most 2,999 + 349 =
                // 3,348.
                const u32 n = rng.Next() % 350, from = rng.Next() % 3000;
                u32 put = 0;
                ASSERT_EQ(f->Write(text.data() + from, n, &put), ERR_NOERR) << step;
                ASSERT_EQ(put, n);
                if (model.size() < pos + n)
                    model.resize(pos + n);
                std::memcpy(model.data() + pos, text.data() + from, n);
                pos += n;
            } else if (op < 7) {  // read
                // At least one byte is asked for, because a read of 0 bytes succeeds even at the
                // end and would not fit the branches below.
                const u32 n = rng.Next() % 400 + 1;
                Bytes got(n, 0xEE);
                u32 read = 0;
                const ERR e = f->Read(got.data(), n, &read);
                if (pos > model.size()) {
                    ASSERT_EQ(e, LZP_BEYOND);
                } else if (pos == model.size()) {
                    ASSERT_EQ(e, LZP_EOF);
                } else {
                    const u32 have = static_cast<u32>(std::min<size_t>(n, model.size() - pos));
                    ASSERT_EQ(e, have < n ? LZP_SHORTREAD : ERR_NOERR) << step;
                    ASSERT_EQ(read, have);
                    ASSERT_TRUE(std::equal(got.begin(), got.begin() + have, model.begin() + pos)) << step;
                    pos += have;
                }
            } else if (op < 9) {  // seek, sometimes past the end
                const u32 to = rng.Next() % static_cast<u32>(model.size() + 150);
                // Seeks relative to the current position, so the distance may be negative. This
                // also checks that the file's own position has kept in step with pos through the
                // earlier operations.
                ASSERT_EQ(f->Seek(static_cast<i32>(to) - static_cast<i32>(pos), 1), ERR_NOERR);
                pos = to;
                ASSERT_EQ(f->GetPos(), pos);
            } else {  // truncate here (past the end: zeros)
                ASSERT_EQ(f->Truncate(), ERR_NOERR) << step;
                // Cuts the model when pos lies inside it and fills it up with zeros when pos lies
                // past its end, as the paged file must do.
                model.resize(pos, 0);
            }
            ASSERT_EQ(f->GetSize(), model.size()) << step;
            if (step % 50 == 49) {
                // The old object has to be gone before the new one is built. Assigning alone would
                // construct the new one first, which would read the media while the old one still
                // held it and could write to it on closing.
                f.reset();
                // Page size and capacity are not passed this time; they have to come from the
                // header on the media.
                f = std::make_unique<CPagedLzssFile>(media.get(), FALSE, kRW, &err, cachePages);
                ASSERT_EQ(err, ERR_NOERR) << step;
                ASSERT_EQ(f->GetSize(), model.size());
                // A new object does not know the old position, so it is set again to match pos,
                // which may lie past the end.
                ASSERT_EQ(f->Seek(static_cast<i32>(pos), 0), ERR_NOERR);
            }
        }
        f.reset();
        EXPECT_EQ(PythonRead(Content(*media)), Str(model));
    }
}

TEST(PagedLzss, SeekAndReadErrors)
{
    auto media = NewMedia();
    ERR err;
    CPagedLzssFile f(media.get(), FALSE, kRW, &err);
    ASSERT_EQ(f.Write("0123456789", 10, nullptr), ERR_NOERR);
    // From position 10 this would lead to -1. The refused seek must leave the position at 10,
    // which the next line checks.
    EXPECT_EQ(f.Seek(-11, 1), LZP_BEFORESTART);
    EXPECT_EQ(f.GetPos(), 10u);
    EXPECT_EQ(f.Seek(0, 3), LZP_BADORIGIN);
    // Origin 2 counts from the end: 10 - 4 = 6, so four bytes remain and a read of eight is a
    // short read that still delivers "6789".
    EXPECT_EQ(f.Seek(-4, 2), ERR_NOERR);
    char buf[8] = {};
    u32 n = 0;
    EXPECT_EQ(f.Read(buf, 8, &n), LZP_SHORTREAD);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    // The position is now at the end, where a read of one byte would give LZP_EOF; asking for
    // nothing is no error.
    EXPECT_EQ(f.Read(buf, 0, &n), ERR_NOERR);
    EXPECT_EQ(f.Seek(5, 2), ERR_NOERR);
    EXPECT_EQ(f.Read(buf, 1, &n), LZP_BEYOND);
    EXPECT_EQ(f.Write(buf, 1, &n), LZP_BEYOND);
}

TEST(PagedLzss, ReadOnlyRefusesChanges)
{
    auto media = NewMedia();
    ERR err;
    {
        CPagedLzssFile w(media.get(), FALSE, kRW, &err);
        ASSERT_EQ(w.Write("abc", 3, nullptr), ERR_NOERR);
    }
    const Bytes before = Content(*media);
    {
        CPagedLzssFile f(media.get(), FALSE, FM_READ, &err);
        ASSERT_EQ(err, ERR_NOERR);
        EXPECT_EQ(f.Write("x", 1, nullptr), LZP_READONLY);
        // Seeking is allowed on a read-only file. Position 1 would make Truncate cut "bc" off, and
        // the read below shows both that the bytes are still there and that the refused calls did
        // not move the position.
        EXPECT_EQ(f.Seek(1, 0), ERR_NOERR);
        EXPECT_EQ(f.Truncate(), LZP_READONLY);
        EXPECT_EQ(f.Flush(), LZP_READONLY);
        EXPECT_EQ(f.SetTableCapacity(256), LZP_READONLY);
        char buf[2];
        EXPECT_EQ(f.Read(buf, 2, nullptr), ERR_NOERR);
        EXPECT_EQ(std::string(buf, 2), "bc");
    }
    EXPECT_EQ(Content(*media), before);
    // An empty media cannot become a paged file without writing.
    auto empty = NewMedia();
    CPagedLzssFile f(empty.get(), FALSE, FM_READ, &err);
    EXPECT_EQ(err, LZP_READONLY);
    EXPECT_EQ(empty->GetSize(), 0u);
}

// Every header the writer cannot have made is refused on open, without a
// crash and without allocating what it claims.
TEST(PagedLzss, RefusesBadHeaders)
{
    // A good file to damage: two pages of 64 bytes, capacity 4.
    auto good = NewMedia();
    ERR err;
    {
        CPagedLzssFile f(good.get(), FALSE, kRW, &err, 0, 64, 4, 0xC4);
        const Bytes data = corpus::Text(100);
        ASSERT_EQ(f.Write(data.data(), 100, nullptr), ERR_NOERR);
    }
    const Bytes base = Content(*good);
    // Table entries start at offset 18, so pages 0 and 1 have theirs at 18 and 22. With a capacity
    // of 4 the data begins at 18 + 4 * 4 = 34, and entries 2 and 3 are zero.
    const u32 p0 = ReadU32LE(&base[18]), p1 = ReadU32LE(&base[22]);
    ASSERT_EQ(p0, 34u);

    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Returns a copy of the good file with one 32-bit field replaced: 4 is the size, 8 the page
    // size, 12 the capacity, and 18 + 4 * i the table entry i.
    auto with = [&](u32 at, u32 value) {
        Bytes b = base;
        WriteU32LE(&b[at], value);
        return b;
    };
    Bytes cut(base.begin(), base.begin() + 10);
    Bytes sig = base;
    sig[3] = 'Z';
    // The added offsets rise, so this file breaks the rule that a zero entry must remain, not the
    // one about the order of pages.
    Bytes fourPages = with(26, p1 + 1);  // every entry of the table in use
    WriteU32LE(&fourPages[30], p1 + 2);
    Bytes badMode = base;
    badMode[16] = 0x99;
    Bytes noModeEmpty = Header(0, 64, 4, 0x5E);  // no page would ever need the codec to read
    noModeEmpty.resize(34, 0);
    // With one entry the data starts at 18 + 4 = 22, and the entry points exactly there. The
    // offset itself is in order; the file is refused because no zero entry follows it.
    Bytes full = Header(5, 64, 1);
    full.resize(30, 0);
    WriteU32LE(&full[18], 22);
    // The wrapping capacities matter because 4 * 0x40000000 is 0 in 32 bits, giving a data start
    // of 18, and 4 * 0xFFFFFFFC + 18 gives 2. Both would look like they fit the media if the sum
    // were not checked for overflow. The size 129 is one more than two pages of 64 can hold.
    const Case cases[] = {
        {"short header", cut},
        {"signature", sig},
        {"page size 0", with(8, 0)},
        {"page size above 16 MB", with(8, 0x1000001)},
        {"capacity 0", with(12, 0)},
        {"table past the media", with(12, 0x100000)},
        {"18 + 4N wraps in 32 bits", with(12, 0x40000000)},
        {"18 + 4N wraps to a small number", with(12, 0xFFFFFFFC)},
        {"first page inside the table", with(18, 20)},
        {"page outside the media", with(22, 0x7FFFFFF0)},
        {"pages backwards", with(22, p0)},
        {"last page starts at the end", with(22, static_cast<u32>(base.size()))},
        {"table full", fourPages},
        {"size beyond the pages", with(4, 129)},
        {"full one-entry table", full},
        {"codec parameter that is no LZSS mode", badMode},
        {"no LZSS mode, nothing to decode", noModeEmpty},
    };
    const u32 limit = g_dwPtrMemLimit;
    for (const Case& c : cases) {
        auto media = NewMedia(c.bytes);
        // Anything near what a header claims would pass this.
        g_dwPtrMemLimit = g_dwPtrMemUsed + (1u << 20);
        CPagedLzssFile f(media.get(), FALSE, FM_READ, &err);
        g_dwPtrMemLimit = limit;
        EXPECT_EQ(err, LZP_BADHEADER) << c.what;
        EXPECT_FALSE(f.IsValid()) << c.what;
        EXPECT_EQ(f.Read(&err, 1, nullptr), LZP_NOTVALID) << c.what;
    }
    // Entries behind the first zero are no pages: a page appended into the
    // gap does not join them to the file.
    {
        Bytes gap = base;
        WriteU32LE(&gap[30], 0x01010101);  // entry 2 is the first zero
        auto media = NewMedia(gap);
        {
            CPagedLzssFile f(media.get(), FALSE, kRW, &err, 0);
            ASSERT_EQ(err, ERR_NOERR);
            ASSERT_EQ(f.Seek(0, 2), ERR_NOERR);
            // The contents grow from 100 to 150 bytes. Page 1 held 36, so 28 of the new bytes fill
            // it and the other 22 become page 2, which takes the zero entry in front of the stray
            // one. If the stray entry survived, it would count as a fourth page on the next open.
            ASSERT_EQ(f.Write(std::string(50, 'g').data(), 50, nullptr), ERR_NOERR);  // page 2 appended
        }
        CPagedLzssFile again(media.get(), FALSE, FM_READ, &err);
        EXPECT_EQ(err, ERR_NOERR);
        EXPECT_EQ(again.GetPagesUsed(), 3u);  // 150 bytes in pages of 64
    }
    // Every file the writer makes passes: size 64 fills exactly one page.
    auto exact = NewMedia(with(4, 64));
    CPagedLzssFile ok(exact.get(), FALSE, FM_READ, &err);
    EXPECT_EQ(err, ERR_NOERR);
}

// A page whose bytes do not decode to its length is an error, never more
// bytes than the page holds.
TEST(PagedLzss, DamagedPagesAreErrors)
{
    const Bytes data = corpus::Text(100);
    auto good = NewMedia();
    ERR err;
    {
        CPagedLzssFile f(good.get(), FALSE, kRW, &err, 0, 64, 4, 0xC4);
        ASSERT_EQ(f.Write(data.data(), 100, nullptr), ERR_NOERR);
    }
    const Bytes base = Content(*good);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes longer = base;                         // the last page decodes past its length
    // The last page reaches from its offset to the end of the media, so bytes added to or cut from
    // the media change that page and leave page 0 whole.
    longer.insert(longer.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0});
    Bytes shorter = base;                        // the last page stops early
    shorter.resize(shorter.size() - 8);
    Bytes backRef = base;                        // a copy from before the page's start
    // Offset 34 is the first byte of page 0, where nothing has been decoded yet that a copy could
    // refer to.
    backRef[34] = 0x00;  // flag 0, offset 1 (4,095 back), length 0
    backRef[35] = 0x08;
    backRef[36] = 0x00;
    const Case cases[] = {{"longer", longer}, {"shorter", shorter}, {"before the start", backRef}};
    for (const Case& c : cases) {
        auto media = NewMedia(c.bytes);
        CPagedLzssFile f(media.get(), FALSE, FM_READ, &err);
        // The header and the table are intact in these files, so opening succeeds and the damage
        // is found only when the page is decoded.
        ASSERT_EQ(err, ERR_NOERR) << c.what;
        Bytes got(100, 0);
        u32 n = 0;
        EXPECT_NE(f.Read(got.data(), 100, &n), ERR_NOERR) << c.what;
        EXPECT_LT(n, 100u) << c.what;
    }
}

// Shrinking a page in the middle moves the later ones back; shrinking the
// last one cuts the media, so no old bytes decode as part of it.
TEST(PagedLzss, RewrittenPagesKeepTheMediaTight)
{
    const u32 page = 200;
    // Random bytes hardly pack while zeros pack well, so overwriting a noise page with zeros is
    // sure to make its stored form shorter.
    const Bytes noise = corpus::Random(page * 3, 8);
    const Bytes zeros(page, 0);
    auto media = NewMedia();
    ERR err;
    CPagedLzssFile f(media.get(), FALSE, kRW, &err, 0, page, 8, 0xC4);
    ASSERT_EQ(f.Write(noise.data(), page * 3, nullptr), ERR_NOERR);
    const u32 size3 = media->GetSize();
    ASSERT_EQ(f.Seek(0, 0), ERR_NOERR);
    ASSERT_EQ(f.Write(zeros.data(), page, nullptr), ERR_NOERR);  // first page shrinks
    // Checked without a Flush: with a cache of 0 pages the later pages have already moved back
    // when Write returns.
    EXPECT_LT(media->GetSize(), size3);
    ASSERT_EQ(f.Seek(page * 2, 0), ERR_NOERR);
    ASSERT_EQ(f.Write(zeros.data(), page, nullptr), ERR_NOERR);  // last page shrinks
    ASSERT_EQ(f.Flush(), ERR_NOERR);
    Bytes want = noise;
    std::fill(want.begin(), want.begin() + page, 0);
    std::fill(want.begin() + page * 2, want.end(), 0);
    // Page 1 was never rewritten but has moved, so its noise between the two zero pages proves
    // that its table entry moved along with its bytes.
    EXPECT_EQ(PythonRead(Content(*media)), Str(want));
}

// "LZSS:" opens packed and plain files alike; the packer tool writes and
// reads the same files.
TEST(PagedLzss, ServiceAndTool)
{
    testsupport::SandboxDrives drives;
    const std::string plain = "; plain\r\n[Main]\r\nkey = value\r\n";
    drives.Put("cd/install.ini", plain);
    // The file system comes up first, then the Windows drives, then the "LZSS:" service on top of
    // them; the end of the test takes them down in reverse, after the last open file is released.
    ASSERT_EQ(FSInit(10), ERR_NOERR);
    ASSERT_EQ(WinFSInit(), ERR_NOERR);
    ASSERT_EQ(MountLzss(), ERR_NOERR);

    ERR err = 1;
    std::unique_ptr<CFile> f(g_pfnFileOpen("LZSS:C:\\cd\\install.ini", FM_READ, &err));
    ASSERT_TRUE(f) << err;
    EXPECT_EQ(KindCast<CPagedLzssFile>(f.get()), nullptr);
    // Telling packed from plain takes a look at the contents, and a plain file must still be
    // handed out at its beginning.
    EXPECT_EQ(f->GetPos(), 0u);
    EXPECT_EQ(Str(Content(*f)), plain);
    f.reset();

    const Bytes text = corpus::Text(40000, 9);
    f.reset(g_pfnFileOpen("LZSS:C:\\zuninst.ini", FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err));
    ASSERT_TRUE(f) << err;
    ASSERT_NE(KindCast<CPagedLzssFile>(f.get()), nullptr);
    ASSERT_EQ(f->Write(text.data(), static_cast<u32>(text.size()), nullptr), ERR_NOERR);
    // Closes the file so that its header and pages are complete on the host before they are read
    // there directly.
    f.reset();
    const std::string packed = testsupport::SandboxDrives::Get(drives.Host("zuninst.ini"));
    EXPECT_EQ(packed.substr(0, 4), "LZSS");
    EXPECT_EQ(PythonRead(Bytes(packed.begin(), packed.end())), Str(text));
    f.reset(g_pfnFileOpen("LZSS:C:\\zuninst.ini", FM_READ, &err));
    ASSERT_TRUE(f);
    EXPECT_NE(KindCast<CPagedLzssFile>(f.get()), nullptr);
    EXPECT_EQ(Content(*f), text);
    f.reset();
    EXPECT_EQ(g_pfnFileOpen("LZSS:C:\\missing.ini", FM_READ, &err), nullptr);
    EXPECT_EQ(err, FILENOTFOUND);

    UnmountLzss();
    WinFSDone();
    FSDone();

    // The tool, on host paths.
    const std::string tool = testsupport::BuiltProgram("hosttools/lzsspage");
    const std::string in = drives.Host("cd/install.ini"), out = drives.Host("packed.ini"),
                      back = drives.Host("back.ini");
    // The tool takes the destination before the source, for pack and unpack alike.
    ASSERT_EQ(testsupport::RunProgram({tool, "pack", out, in}), 0);
    const std::string stored = testsupport::SandboxDrives::Get(out);
    EXPECT_EQ(PythonRead(Bytes(stored.begin(), stored.end())), plain);
    ASSERT_EQ(testsupport::RunProgram({tool, "unpack", back, out}), 0);
    EXPECT_EQ(testsupport::SandboxDrives::Get(back), plain);
    EXPECT_NE(testsupport::RunProgram({tool, "unpack", back, in}), 0);  // not a paged file
}

}  // namespace
