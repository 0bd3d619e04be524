// RLM animations: the RLE codec against the fixture writer's own coder, the
// reader over the fixture clip (every frame as ffmpeg rendered it, through
// the memory copy, the block cache and the plain file, by the key chain and
// by the index file), its clock mapping, budget and errors, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <iterator>
#include <random>
#include <vector>

#include "game/animstream.h"
#include "game/gamerl.h"
#include "game/runstate.h"
#include "platform/hostpath.h"
#include "srclib/core/memalloc.h"
#include "support/filelayer.h"
#include "support/testsupport.h"
#include "support/vecfile.h"

namespace {

using Bytes = std::vector<u8>;
using testsupport::CVecFile;

// A missing fixture only fails the expectation here: the test goes on with empty bytes, so callers
// that index into the result check its size first or loop on it.
Bytes Fixture(const char* name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/anim/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Shape of the fixture clip: 48 x 32 pixels, so 1536 bytes a frame, and 12 frames of 100 time
// units, so a length of 1200. Time t shows frame t / 100.
constexpr u32 kW = 48, kH = 32, kFrames = 12, kStep = 100;

// An 8-bit bitmap of that size with its own palette.
std::unique_ptr<CBitmap> Frame(u32 w, u32 h, u8 fill = 0)
{
    // The sizes are narrowed to i16, so a width or height must stay below 32768.
    auto b = std::make_unique<CBitmap>();
    auto* pal = new CPalette;
    pal->SetSize(256);
    EXPECT_EQ(b->Create(static_cast<i16>(w), static_cast<i16>(h), PF_8, pal), ERR_NOERR);
    u8* p = b->TopRow(b->LockBits());
    // Rows are reached through the pitch, since a row in memory may be longer than its pixels. The
    // row number is unsigned; the cast keeps the offset signed.
    for (u32 y = 0; y < h; ++y)
        std::memset(p + static_cast<ptrdiff_t>(y) * b->GetPitch(), fill, w);
    b->UnlockBits();
    return b;
}

// The pixels as width x height bytes, top row first. Whatever lies between the row's width and its
// pitch is left out, so two bitmaps compare by picture alone.
Bytes Pixels(CBitmap* b)
{
    Bytes out;
    u8* p = b->TopRow(b->LockBits());
    for (i16 y = 0; y < b->GetHeight(); ++y)
        out.insert(out.end(), p + static_cast<ptrdiff_t>(y) * b->GetPitch(),
                   p + static_cast<ptrdiff_t>(y) * b->GetPitch() + b->GetWidth());
    b->UnlockBits();
    return out;
}

// The inverse of Pixels: px must hold at least width x height bytes, which is not checked here.
void SetPixels(CBitmap* b, const Bytes& px)
{
    u8* p = b->TopRow(b->LockBits());
    for (i16 y = 0; y < b->GetHeight(); ++y)
        std::memcpy(p + static_cast<ptrdiff_t>(y) * b->GetPitch(), &px[static_cast<size_t>(y) * b->GetWidth()],
                    static_cast<size_t>(b->GetWidth()));
    b->UnlockBits();
}

Bytes Encode(CBitmap* b)
{
    // The encoder is given no buffer size, so the buffer has to be of the bound's size beforehand;
    // it is cut to the length reported afterwards.
    Bytes out(RleEncodeBound(static_cast<u32>(b->GetWidth()), static_cast<u32>(b->GetHeight())));
    u32 n = 0;
    EXPECT_EQ(RleEncodeFrame(b, out.data(), &n), ERR_NOERR);
    out.resize(n);
    return out;
}

TEST(AnimRle, EncoderMatchesTheWriterRowForRow)
{
    // Each case in the table is a 16-bit width, that many pixels, a 32-bit code length and the
    // code, all little-endian. A row of 5 pixels with 3 bytes of code takes 2 + 5 + 4 + 3 = 14
    // bytes.
    const Bytes table = Fixture("rows.bin");
    size_t pos = 0;
    int cases = 0;
    while (pos < table.size()) {
        const u32 w = ReadU16LE(&table[pos]);
        const Bytes row(table.begin() + static_cast<ptrdiff_t>(pos) + 2, table.begin() + static_cast<ptrdiff_t>(pos + 2 + w));
        pos += 2 + w;
        const u32 n = ReadU32LE(&table[pos]);
        const Bytes code(table.begin() + static_cast<ptrdiff_t>(pos) + 4, table.begin() + static_cast<ptrdiff_t>(pos + 4 + n));
        pos += 4 + n;
        auto b = Frame(w, 1);
        SetPixels(b.get(), row);
        EXPECT_EQ(Encode(b.get()), code) << "case " << cases << ", width " << w;
        // Filled with a value of its own, so that a pixel the decoder leaves out shows up as a
        // difference.
        auto d = Frame(w, 1, 0xEE);
        ASSERT_EQ(RleDecodeFrame(d.get(), code.data(), n, ANIM_NO_TRANSPARENT), ERR_NOERR);
        EXPECT_EQ(Pixels(d.get()), row) << "case " << cases;
        ++cases;
    }
    // An empty table would skip the loop and pass without comparing anything; this count rules
    // that out.
    EXPECT_GE(cases, 25);
}

TEST(AnimRle, RandomFramesComeBack)
{
    // A fixed seed gives the same 40 frames on each run, so a failure can be repeated.
    std::mt19937 rng(47);
    for (int i = 0; i < 40; ++i) {
        // Widths go up to 400, past the longest run (130) and the longest literal (128), so long
        // rows need several control bytes.
        const u32 w = 1 + rng() % 400, h = 1 + rng() % 40;
        Bytes px(w * h);
        // The picture is filled as one flat array in stretches of 1 to 200 pixels, so a run may go
        // on into the next row, where the coder must start afresh.
        for (size_t j = 0; j < px.size();) {
            const size_t n = std::min<size_t>(px.size() - j, 1 + rng() % 200);
            const u8 v = static_cast<u8>(rng());
            const bool run = rng() % 2;
            // The stretches that are no runs draw from three values only, so that short repeats
            // turn up among the literals by chance.
            for (size_t k = 0; k < n; ++k)
                px[j + k] = run ? v : static_cast<u8>(rng() % 3);
            j += n;
        }
        auto b = Frame(w, h);
        SetPixels(b.get(), px);
        const Bytes code = Encode(b.get());
        EXPECT_LE(code.size(), RleEncodeBound(w, h));
        auto d = Frame(w, h, 0x5A);
        ASSERT_EQ(RleDecodeFrame(d.get(), code.data(), static_cast<u32>(code.size()), ANIM_NO_TRANSPARENT), ERR_NOERR);
        EXPECT_EQ(Pixels(d.get()), px) << w << "x" << h;
    }
}

// A control byte c below 0x80 repeats the next byte c + 3 times: 0x00 gives 3, 0x7F gives 130.
// From 0x80 up, 0x100 - c literal bytes follow: 0xFD gives 3, 0xFF gives 1.
TEST(AnimRle, ControlBytesAndTransparency)
{
    struct Case {
        const char* what;
        u32 width;
        Bytes code;
        // Pixels of this value in the code leave the old pixel standing; with -1 the cases expect
        // every coded pixel to be written.
        i32 transparent;
        Bytes before, after;
    };
    Bytes lit128(1 + 128), after128(128);
    // One control byte, then the values 0 to 127; the expected row is the same without the control
    // byte.
    lit128[0] = 0x80;
    for (u32 i = 0; i < 128; ++i)
        lit128[1 + i] = after128[i] = static_cast<u8>(i);
    // In the sixth case the run writes 7 7 7, then the literals 0 5 0 fall on 4 5 6: the zeros
    // keep 4 and 6, and 5 is written, giving 7 7 7 4 5 6. In the last case 0x102 counts as 2, so a
    // run of four 2s changes nothing.
    const Case cases[] = {
        {"0x80: 128 literal bytes", 128, lit128, -1, Bytes(128, 9), after128},
        {"0xFF: one literal byte", 1, {0xFF, 4}, -1, {9}, {4}},
        {"0x7F: a run of 130", 130, {0x7F, 6}, -1, Bytes(130, 9), Bytes(130, 6)},
        {"0x00: a run of 3", 3, {0x00, 6}, -1, Bytes(3, 9), Bytes(3, 6)},
        {"index 0 keeps old pixels under new zeros", 6, {0x00, 0, 0xFD, 0, 5, 0}, 0, {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 5, 6}},
        {"index 0 lets other values through", 6, {0x00, 7, 0xFD, 0, 5, 0}, 0, {1, 2, 3, 4, 5, 6}, {7, 7, 7, 4, 5, 6}},
        {"only the index's low byte counts", 4, {0x01, 2}, 0x102, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        auto b = Frame(c.width, 1);
        SetPixels(b.get(), c.before);
        ASSERT_EQ(RleDecodeFrame(b.get(), c.code.data(), static_cast<u32>(c.code.size()), c.transparent), ERR_NOERR)
            << c.what;
        EXPECT_EQ(Pixels(b.get()), c.after) << c.what;
    }
}

TEST(AnimRle, DamagedDataIsRefusedAndTheFrameKept)
{
    struct Case {
        const char* what;
        u32 width, height;
        Bytes code;
        // Kept apart from the code's own length, so that a case can pass a size that cuts off
        // bytes which are there and would decode.
        u32 size;
    };
    // Rows are coded one by one. In the second case 3 + 1 literals make up the 2 x 2 pixels
    // exactly, yet the first literal crosses a row end, and that alone is enough to refuse it.
    const Case cases[] = {
        {"run passing the row end", 4, 2, {0x02, 1, 0x00, 2, 0xFF, 3}, 6},
        {"literal passing the row end", 2, 2, {0xFD, 1, 2, 3, 0xFF, 4}, 6},
        {"data ends mid-row", 8, 1, {0x00, 1}, 2},
        {"literal bytes missing", 4, 1, {0xFC, 1, 2}, 3},
        {"run byte missing", 3, 1, {0x00}, 1},
        {"size shorter than the code", 3, 1, {0x00, 1}, 1},
        {"no data", 1, 1, {0xFF, 1}, 0},
    };
    for (const Case& c : cases) {
        auto b = Frame(c.width, c.height, 0x33);
        EXPECT_EQ(RleDecodeFrame(b.get(), c.code.data(), c.size, ANIM_NO_TRANSPARENT), INVALIDFORMAT) << c.what;
        // A refusal must leave no trace, even where the code starts well: in the mid-row case the
        // first 3 of 8 pixels could be decoded, and still the whole frame keeps 0x33.
        EXPECT_EQ(Pixels(b.get()), Bytes(c.width * c.height, 0x33)) << c.what;
    }
    // Bytes after the last row are not the frame's business.
    auto b = Frame(3, 1);
    // The first run fills the 3 x 1 frame; the run of 9s behind it must be neither drawn nor taken
    // as an error.
    const Bytes code = {0x00, 8, 0x00, 9};
    EXPECT_EQ(RleDecodeFrame(b.get(), code.data(), 4, ANIM_NO_TRANSPARENT), ERR_NOERR);
    EXPECT_EQ(Pixels(b.get()), Bytes(3, 8));
}

// ---- the reader --------------------------------------------------------------

class AnimStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip = Fixture("clip.rlm");
        index = Fixture("clip.key");
        const Bytes all = Fixture("clip_frames.raw");
        // The slicing below relies on this size, 12 x 1536 = 18432 bytes; a shorter file would
        // send the iterators past the end.
        ASSERT_EQ(all.size(), kW * kH * kFrames);
        for (u32 i = 0; i < kFrames; ++i)
            frames.emplace_back(all.begin() + i * kW * kH, all.begin() + (i + 1) * kW * kH);
        // The read limit is a global that a test may lower; it is put back afterwards so that
        // later tests decode with the usual budget.
        savedLimit = g_dwAnimReadLimit;
    }
    void TearDown() override
    {
        g_dwAnimReadLimit = savedLimit;
        // Reader overwrites the cache size at each call, so it goes back to the value that Reader
        // has as its default.
        g_dwAnimCacheSize = 32768;
    }

    // A reader over the bytes; cache as the reader's own (default: whole file
    // in memory), index file when given.
    std::unique_ptr<CAnimStream> Reader(const Bytes& file, ERR expect = ERR_NOERR, bool withIndex = false,
                                        u32 cache = 32768)
    {
        // Set ahead of the open, so that the file is opened under this size. It stays in force
        // until the next call or the end of the test.
        g_dwAnimCacheSize = cache;
        auto s = std::make_unique<CAnimStream>();
        // The file object is handed over here and the test keeps no pointer to it, also where the
        // open is expected to fail.
        EXPECT_EQ(s->OpenFile(new CVecFile(file)), expect);
        if (withIndex) {
            EXPECT_EQ(s->OpenIndexFromFile(new CVecFile(index)), ERR_NOERR);
        }
        return s;
    }

    // Empty bytes stand for a reader without a bitmap, so comparing with an empty vector checks
    // that nothing is shown.
    Bytes Shown(CAnimStream& s) { return s.m_pFrame ? Pixels(s.m_pFrame) : Bytes(); }

    // The offsets of the records in the fixture, walked as the writer laid them.
    struct Layout {
        // Frames 0, 4 and 8 are key frames and the nine others deltas, so deltas[0] to [2] lead to
        // frames 1 to 3 and deltas[6] to frame 9.
        std::vector<u32> keys, deltas;
    };
    // A key record has a 16-byte head with its data length at offset 4, a delta a 20-byte head
    // with the length at offset 16. A key with 100 bytes of data is thus followed by the next
    // record 116 bytes on.
    Layout Walk() const
    {
        Layout l;
        u32 pos = ANIM_FIRST_KEY;
        for (u32 i = 0; i < kFrames; ++i) {
            if (i % 4 == 0) {
                l.keys.push_back(pos);
                pos += 16 + ReadU32LE(&clip[pos + 4]);
            } else {
                l.deltas.push_back(pos);
                pos += 20 + ReadU32LE(&clip[pos + 16]);
            }
        }
        // Landing exactly on the end of the file shows that the head sizes and the key spacing of
        // 4 are right; the tests that patch records depend on these offsets.
        EXPECT_EQ(pos, clip.size());
        return l;
    }

    Bytes clip, index;
    std::vector<Bytes> frames;
    u32 savedLimit = 0;
};

TEST_F(AnimStream, EveryFrameThroughEachKindOfFile)
{
    // Whole file in memory, a block cache smaller than the file, the plain file.
    for (u32 cache : {32768u, 1000u, 0u}) {
        auto s = Reader(clip, ERR_NOERR, false, cache);
        EXPECT_EQ(s->m_wWidth, kW);
        EXPECT_EQ(s->m_dwLength, kFrames * kStep);
        // No time has been shown yet; the position is all ones until the first NextFrame.
        EXPECT_EQ(s->m_dwCurrent, 0xFFFFFFFFu);
        // Steps of half a frame ask for each frame twice: once where it begins, once in its
        // middle.
        for (u32 t = 0; t < kFrames * kStep; t += 50) {
            ASSERT_TRUE(s->NextFrame(t)) << "cache " << cache << " t " << t;
            EXPECT_EQ(Shown(*s), frames[t / kStep]) << "cache " << cache << " t " << t;
        }
        // The end is no error and the last frame stays.
        EXPECT_FALSE(s->NextFrame(kFrames * kStep + 500));
        EXPECT_EQ(s->m_err, ERR_NOERR);
        EXPECT_EQ(Shown(*s), frames.back());
        // Backwards goes through the first key frame.
        ASSERT_TRUE(s->NextFrame(250));
        // Time 250 lies before the current position, and deltas only lead forwards: the first key
        // frame is decoded again, then the deltas of frames 1 and 2.
        EXPECT_EQ(Shown(*s), frames[2]);
    }
}

TEST_F(AnimStream, DirtyRectangleAndChangedFlag)
{
    auto s = Reader(clip);
    ASSERT_TRUE(s->NextFrame(0));
    EXPECT_EQ(s->m_bChanged, 1u);
    // The rectangle includes its right and bottom edge: a whole frame is 0 to 47 by 0 to 31.
    EXPECT_EQ(s->m_rcDirty.right, static_cast<i16>(kW - 1));
    EXPECT_EQ(s->m_rcDirty.bottom, static_cast<i16>(kH - 1));
    // Inside the shown frame nothing is decoded again, also in the first one.
    ASSERT_TRUE(s->NextFrame(50));
    EXPECT_EQ(s->m_bChanged, 0u);
    // One delta: its own rectangle; two: the union of both.
    const Layout l = Walk();
    // A delta record opens with its rectangle as four 16-bit values in the order left, top, right,
    // bottom, edges included.
    auto rect = [&](u32 off) {
        return TRect{static_cast<i16>(ReadU16LE(&clip[off])), static_cast<i16>(ReadU16LE(&clip[off + 2])),
                     static_cast<i16>(ReadU16LE(&clip[off + 4])), static_cast<i16>(ReadU16LE(&clip[off + 6]))};
    };
    ASSERT_TRUE(s->NextFrame(100));
    const TRect a = rect(l.deltas[0]), b = rect(l.deltas[1]), c = rect(l.deltas[2]);
    EXPECT_EQ(s->m_bChanged, 1u);
    EXPECT_EQ(std::tie(s->m_rcDirty.left, s->m_rcDirty.top, s->m_rcDirty.right, s->m_rcDirty.bottom),
              std::tie(a.left, a.top, a.right, a.bottom));
    // From frame 1 to frame 3 two deltas are applied in one call. The rectangle of the first
    // delta, shown by the call before, must not be in the union: each call that decodes starts a
    // new one.
    ASSERT_TRUE(s->NextFrame(300));
    EXPECT_EQ(s->m_rcDirty.left, std::min(b.left, c.left));
    EXPECT_EQ(s->m_rcDirty.top, std::min(b.top, c.top));
    EXPECT_EQ(s->m_rcDirty.right, std::max(b.right, c.right));
    EXPECT_EQ(s->m_rcDirty.bottom, std::max(b.bottom, c.bottom));
}

TEST_F(AnimStream, ClockMapping)
{
    struct Case {
        const char* what;
        u32 num, den, looping, t, frame;
        bool result;
    };
    // The positions come out as 12345 mod 1200 = 345, 250 x 2 = 500, 900 / 2 = 450 and 100 x 3 =
    // 300, where the 0 denominator is left out but the numerator still counts. The last case shows
    // frame 11 and returns false, as the end has been reached.
    const Case cases[] = {
        {"looping wraps at the length", 1, 1, 1, 12345, 3, true},
        {"scale 2/1 doubles", 2, 1, 0, 250, 5, true},
        {"scale 1/2 halves", 1, 2, 0, 900, 4, true},
        {"a 0 denominator is ignored", 3, 0, 0, 100, 3, true},
        {"past the length stops there", 1, 1, 0, 99999, 11, false},
    };
    for (const Case& c : cases) {
        // Each case has a new reader, since a time before the current position would take another
        // path, back through the first key frame.
        auto s = Reader(clip);
        s->m_dwScaleNum = c.num;
        s->m_dwScaleDen = c.den;
        s->m_bLooping = c.looping;
        EXPECT_EQ(s->NextFrame(c.t), c.result) << c.what;
        EXPECT_EQ(Shown(*s), frames[c.frame]) << c.what;
    }
    // A length of 0 does not wrap (nor divide by zero): every time is
    // position 0, the first key frame.
    Bytes empty = clip;
    // The clip's length is the 32-bit value at offset 8 of the header.
    WriteU32LE(&empty[8], 0);
    auto s = Reader(empty);
    s->m_bLooping = 1;
    EXPECT_TRUE(s->NextFrame(777));
    EXPECT_EQ(Shown(*s), frames[0]);
}

TEST_F(AnimStream, ReadLimitSpreadsDecodingOverCalls)
{
    const Layout l = Walk();
    auto s = Reader(clip);
    ASSERT_TRUE(s->NextFrame(0));
    // Three deltas behind, a budget of more than one delta and less than two.
    const u32 d1 = ReadU32LE(&clip[l.deltas[0] + 16]), d2 = ReadU32LE(&clip[l.deltas[1] + 16]);
    // The budget is checked before a delta is read, not after. After d1 there is still some left,
    // so the second delta is decoded whole; then the sum is over the limit and the call stops at
    // frame 2 instead of 3.
    g_dwAnimReadLimit = d1 + d2 / 2;
    // The counter is a global that runs on across readers and tests, so only its difference means
    // anything.
    const u32 skipped = g_dwAnimSkippedFrames;
    EXPECT_TRUE(s->NextFrame(399));
    EXPECT_EQ(Shown(*s), frames[2]);
    EXPECT_EQ(g_dwAnimSkippedFrames - skipped, 2u);
    // Asking again for the same time takes up the rest: a call cut short by the budget returns
    // true and keeps a state from which the next one can go on.
    EXPECT_TRUE(s->NextFrame(399));
    EXPECT_EQ(Shown(*s), frames[3]);
}

TEST_F(AnimStream, SeekFrameThroughTheIndex)
{
    auto s = Reader(clip, ERR_NOERR, true);
    // Without an index file SeekFrame refuses at once.
    auto bare = Reader(clip);
    EXPECT_FALSE(bare->SeekFrame(0));

    ASSERT_TRUE(s->SeekFrame(150));
    EXPECT_EQ(Shown(*s), frames[1]);
    // Backwards changes nothing.
    ASSERT_TRUE(s->SeekFrame(20));
    // Unlike NextFrame, which goes back through the first key frame, SeekFrame reports success for
    // an earlier time and leaves frame 1 standing.
    EXPECT_EQ(Shown(*s), frames[1]);
    EXPECT_EQ(s->m_bChanged, 0u);
    // Past the next key frame: its data through the index, then the deltas.
    const u32 bytes = g_dwAnimTotalBytes;
    ASSERT_TRUE(s->SeekFrame(950));
    EXPECT_EQ(Shown(*s), frames[9]);
    const Layout l = Walk();
    EXPECT_EQ(s->m_dwKeyDataPos, l.keys[2] + 16);
    // Just the data of key frame 8 and of delta 9, without their heads: the seek from frame 1 did
    // not read its way through frames 2 to 7.
    EXPECT_EQ(g_dwAnimTotalBytes - bytes, ReadU32LE(&clip[l.keys[2] + 4]) + ReadU32LE(&clip[l.deltas[6] + 16]));
    // No key frame lies between 950 and 1150, so this one goes on from frame 9 by deltas alone.
    ASSERT_TRUE(s->SeekFrame(1150));
    EXPECT_EQ(Shown(*s), frames[11]);
}

TEST_F(AnimStream, ReadErrorHoldsUntilAKeyFrameIsReached)
{
    const Layout l = Walk();
    // The file ends inside the second delta's data.
    Bytes cut(clip.begin(), clip.begin() + l.deltas[1] + 25);
    auto s = Reader(cut, ERR_NOERR, false, 0);
    ASSERT_TRUE(s->NextFrame(150));
    EXPECT_FALSE(s->NextFrame(250));
    // Which error it is depends on the file object, so only its presence is checked.
    EXPECT_NE(s->m_err, ERR_NOERR);
    // The delta of frame 3 builds on frame 2, which was never decoded; going on would draw over
    // the wrong picture, so the error holds and frame 1 stays.
    EXPECT_FALSE(s->NextFrame(350));
    EXPECT_EQ(Shown(*s), frames[1]);
    // Back to the first key frame clears it (the file has no later ones).
    ASSERT_TRUE(s->NextFrame(50));
    EXPECT_EQ(s->m_err, ERR_NOERR);
    EXPECT_EQ(Shown(*s), frames[0]);
}

TEST_F(AnimStream, DamagedFilesAreRefusedAtOnce)
{
    const Layout l = Walk();
    struct Case {
        const char* what;
        // Changes a copy of the good clip in place, so that each case differs from it in one
        // respect only.
        std::function<void(Bytes&)> damage;
        ERR open;
        u32 t;  // the call that must refuse
    };
    // For 640 x 32000 even the shortest code is too long: a row takes at least 5 runs (4 x 130 +
    // 120) of 2 bytes, so 32000 rows take 320000 bytes, more than the 307201 refused further down.
    // In the chain case, 400 is the second key frame's own time, so its link leads nowhere.
    const Case cases[] = {
        {"not RLM", [](Bytes& b) { b[2] = 'X'; }, INVALIDFORMAT, 0},
        {"65535 x 65535", [](Bytes& b) { WriteU16LE(&b[4], 65535); WriteU16LE(&b[6], 65535); }, INVALIDFORMAT, 0},
        {"no record can hold the frame", [](Bytes& b) { WriteU16LE(&b[4], 640); WriteU16LE(&b[6], 32000); },
         INVALIDFORMAT, 0},
        {"short header", [](Bytes& b) { b.resize(20); }, ERR_EOF, 0},
        {"key chain that does not advance", [&](Bytes& b) { WriteU32LE(&b[l.keys[1] + 12], 400); }, ERR_NOERR,
         400},
        {"key data over the shared buffer", [](Bytes& b) { WriteU32LE(&b[ANIM_FIRST_KEY + 4], 307201); },
         ERR_NOERR, 0},
        {"delta data over the shared buffer", [&](Bytes& b) { WriteU32LE(&b[l.deltas[0] + 16], 307201); },
         ERR_NOERR, 100},
        {"delta data ending mid-row", [&](Bytes& b) { WriteU32LE(&b[l.deltas[0] + 16], 5); }, ERR_NOERR, 100},
    };
    for (const Case& c : cases) {
        Bytes bad = clip;
        c.damage(bad);
        auto s = Reader(bad, c.open);
        // Where the open itself fails, the reader must still stand a call to NextFrame: it refuses
        // and makes no bitmap.
        if (c.open != ERR_NOERR) {
            EXPECT_FALSE(s->NextFrame(0)) << c.what;
            EXPECT_EQ(s->m_pFrame, nullptr) << c.what;
            continue;
        }
        // Stays empty for t = 0, where the comparison below then asks that no bitmap was made at
        // all.
        Bytes before;
        if (c.t) {
            // One frame before the damage all is well, which shows that the open and the earlier
            // records are not to blame and gives a picture that the refusal must keep.
            ASSERT_TRUE(s->NextFrame(c.t - 100)) << c.what;
            before = Shown(*s);
        }
        EXPECT_FALSE(s->NextFrame(c.t)) << c.what;
        EXPECT_EQ(s->m_err, INVALIDFORMAT) << c.what;
        EXPECT_EQ(Shown(*s), before) << c.what;
    }
    // Byte 3 may hold anything.
    Bytes odd = clip;
    odd[3] = 0xA7;
    auto s = Reader(odd);
    EXPECT_TRUE(s->NextFrame(0));
}

TEST_F(AnimStream, ReopeningAndClosing)
{
    auto s = Reader(clip);
    ASSERT_TRUE(s->NextFrame(500));
    // Whoever uses the palette may hold this pointer, so it must stay the same object across
    // reopening and closing.
    CPalette* pal = s->m_pPalette;
    // A new file replaces the old one; the palette is kept and refilled.
    ASSERT_EQ(s->OpenFile(new CVecFile(clip)), ERR_NOERR);
    EXPECT_EQ(s->m_pFrame, nullptr);
    EXPECT_EQ(s->m_pPalette, pal);
    ASSERT_TRUE(s->NextFrame(0));
    EXPECT_EQ(Shown(*s), frames[0]);
    TColorRec c{};
    pal->GetEntry(1, &c);
    // Entries of 4 bytes start at offset 28, so entry 1 is at 32, with blue in its first byte and
    // red in its third.
    EXPECT_EQ(c.blue, clip[28 + 4]);
    EXPECT_EQ(c.red, clip[28 + 6]);
    s->Close();
    // Close gives up the bitmap but not the means to read on: the NextFrame that follows needs no
    // new open.
    EXPECT_EQ(s->m_pFrame, nullptr);
    EXPECT_EQ(s->m_pPalette, pal);
    // The frame shown before comes back with a bitmap of its own.
    ASSERT_TRUE(s->NextFrame(50));
    ASSERT_NE(s->m_pFrame, nullptr);
    EXPECT_EQ(Shown(*s), frames[0]);
    // The shared buffer outlives readers and is freed at shut-down.
    EXPECT_EQ(s->m_pBuffer, g_pAnimFrameBuffer);
    s.reset();
    EXPECT_NE(g_pAnimFrameBuffer, nullptr);
}

// The game's loader in front of a cache, as the start-up puts them.
class AnimResources : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        dir = testsupport::MakeTempDir("anim");
        Write("clip.ani", Fixture("clip.rlm"));
        Bytes bad = Fixture("clip.rlm");
        // One wrong byte at the start of the file is enough for the reader to refuse it.
        bad[0] = 'X';
        Write("bad.ani", bad);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the cache lets go of its readers while the file layer still
        // stands, and the directory goes last, after the files in it are done with.
        cache.Purge(0);
        FileLayerTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    void Write(const char* name, const Bytes& b)
    {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // when Write returns.
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                                static_cast<std::streamsize>(b.size()));
    }
    std::string Path(const char* name) { return PlatHostToZ(dir + "/" + name); }

    std::string dir;
    CGameRL loader;
    // Declared after the loader, whose address it holds, so that it is made after it and destroyed
    // before it.
    CRLCache cache{&loader, 500, 0x106000, GetGameResourceSize};
};

TEST_F(AnimResources, EachLockOfOneNameGetsItsOwnReader)
{
    const std::string path = Path("clip.ani");
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(cache.Load(RT_ANIMATION, path.c_str(), &a, -1), ERR_NOERR);
    ASSERT_EQ(cache.Load(RT_ANIMATION, path.c_str(), &b, -1), ERR_NOERR);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a, b);
    auto* sa = static_cast<CAnimStream*>(a);
    auto* sb = static_cast<CAnimStream*>(b);
    // The two readers are moved to opposite ends of the clip before either picture is checked;
    // with anything of the position or bitmap shared, one of them would be wrong.
    ASSERT_TRUE(sa->NextFrame(1150));
    ASSERT_TRUE(sb->NextFrame(50));
    const Bytes all = Fixture("clip_frames.raw");
    EXPECT_EQ(Pixels(sa->m_pFrame), Bytes(all.end() - kW * kH, all.end()));
    EXPECT_EQ(Pixels(sb->m_pFrame), Bytes(all.begin(), all.begin() + kW * kH));
    u32 size = 0;
    u16 flags = 0;
    EXPECT_TRUE(GetGameResourceSize(RT_ANIMATION, a, &size, &flags));
    EXPECT_EQ(flags, RLF_NOSHARE);
    EXPECT_EQ(size, sa->m_dwCacheSize + 104 + sa->m_pFrame->m_dwSize);
    // A value that no real answer gives here, to show that a null resource leaves the size as it
    // was.
    size = 7;
    EXPECT_TRUE(GetGameResourceSize(RT_ANIMATION, nullptr, &size, &flags));
    EXPECT_EQ(size, 7u);
    // Each load has a reader of its own, so each pointer has to be unloaded on its own.
    EXPECT_EQ(cache.Unload(RT_ANIMATION, &a), ERR_NOERR);
    EXPECT_EQ(cache.Unload(RT_ANIMATION, &b), ERR_NOERR);
}

TEST_F(AnimResources, AFileThatIsNoAnimationIsRefusedAndNotCached)
{
    const std::string path = Path("bad.ani");
    // Not null beforehand, so that the check below proves that a failed load clears the pointer.
    void* a = reinterpret_cast<void*>(1);
    EXPECT_EQ(cache.Load(RT_ANIMATION, path.c_str(), &a, -1), INVALIDFORMAT);
    EXPECT_EQ(a, nullptr);
    EXPECT_FALSE(cache.Peek(RT_ANIMATION, path.c_str(), nullptr, nullptr));
}

}  // namespace
