// Mixing kernels against a per-frame reference written from the rules, the
// generic converters, kernel choice and the volume tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sound/kernels.h"
#include "support/corpus.h"

namespace {

constexpr SoundFormat Fmt(u32 rate, u32 bits, u32 ch) { return MakeSoundFormat(rate, bits, ch); }

// ---------------------------------------------------------------------------
// The reference: one destination value at a time, straight from the rules.

struct KernelCase {
    // The parts of a kernel's table index, ratio * 16 + chan * 4 + width, plus the mode. Ratio 0
    // to 4 means 2:1, 4:1, 1:1, 1:2 and 1:4 source to destination frames. Chan 0 to 3 means stereo
    // to stereo, mono to mono, mono to stereo and stereo to mono. Width 0 to 3 means 16 to 16, 8
    // to 8, 8 to 16 and 16 to 8 bits.
    u32 ratio, chan, width, mode;
    bool Src16() const { return width == 0 || width == 3; }
    bool Dst16() const { return width == 0 || width == 2; }
    bool SrcStereo() const { return chan == 0 || chan == 3; }
    bool DstStereo() const { return chan == 0 || chan == 2; }
};

// Computes what a kernel must produce for one destination frame and side. It keeps references to
// the source and table, so both must outlive it; n counts destination frames and s source frames.
struct Reference {
    KernelCase kc;
    const std::vector<u8>& src;
    const std::vector<u8>& table;  // both sides
    u32 n, s;

    // Returns the raw sample, signed for 16 bits but 0 to 255 for 8 bits. At least one source
    // frame is needed, since s - 1 would wrap at 0.
    i32 Src(u32 j, u32 side) const
    {
        j = std::min(j, s - 1);  // past the frames given: the last one again
        // Only stereo to stereo reads the right channel; stereo to mono takes the left sample for
        // its single side.
        const u32 ch = kc.chan == 0 ? side : 0;
        const u32 frame = (kc.SrcStereo() ? 2 : 1) * (kc.Src16() ? 2 : 1);
        const u8* p = src.data() + j * frame + ch * (kc.Src16() ? 2 : 1);
        return kc.Src16() ? static_cast<i16>(p[0] | (p[1] << 8)) : p[0];
    }
    // Applies the volume table of one side and brings the result to the scale the mode works in.
    i32 Look(i32 x, u32 side) const
    {
        i32 v;
        if (kc.Src16()) {
            // The top 12 bits of the sample pick one of 4096 two-byte entries, so the low four
            // bits are lost. For -1600 (0xF9C0) that is entry 0xF9C = 3996. The right side's table
            // starts 8192 bytes in, or 256 bytes in for 8-bit samples.
            const u8* t = table.data() + side * 8192 + (static_cast<u16>(x) >> 4) * 2;
            v = static_cast<i16>(t[0] | (t[1] << 8));
        } else {
            v = table[side * 256 + x];
        }
        // Sums are kept at 16-bit scale whatever the destination width; only direct output works
        // at the destination's own scale.
        const bool domain16 = kc.mode != SCM_OUT || kc.Dst16();
        // Unsigned bytes are centred on 128, so 0xC0 becomes (192 - 128) * 256 = 16384. The
        // opposite case below takes 16384 back to 64 + 128 = 192.
        if (domain16 && !kc.Src16())
            v = (v - 128) * 256;
        if (!domain16 && kc.Src16())
            v = (v >> 8) + 128;
        return v;
    }
    i32 V(u32 j, u32 side) const { return Look(Src(j, side), side); }
    // Going down in rate, raw samples are averaged first and looked up once; going up, samples are
    // looked up first and then interpolated. The order matters, because the lookup drops low bits
    // and each shift rounds down.
    i32 Value(u32 k, u32 side) const
    {
        switch (kc.ratio) {
        case 0:
            return Look((Src(2 * k, side) + Src(2 * k + 1, side)) >> 1, side);
        case 1:
            return Look((Src(4 * k, side) + Src(4 * k + 1, side) + Src(4 * k + 2, side) + Src(4 * k + 3, side)) >> 2,
                        side);
        case 2:
            return V(k, side);
        case 3:
            // An odd n leaves a last frame that sits on a source frame and needs no right-hand
            // neighbour: n = 5, k = 4 gives V(2).
            if ((n & 1) && k == n - 1)
                return V(n / 2, side);
            // Even frames are source frames, odd ones the mean of their neighbours: k = 3 gives
            // the mean of V(1) and V(2).
            return k % 2 == 0 ? V(k / 2, side) : (V(k / 2, side) + V(k / 2 + 1, side)) >> 1;
        default: {
            // Frames after the last whole group of four are not interpolated: with n = 7, frames
            // 4, 5 and 6 all give V(1).
            if (k >= n / 4 * 4)
                return V(n / 4, side);
            // The quarter points are halved from the rounded midpoint, not computed directly: a =
            // 0 and b = 10 give 0, 2, 5, 7.
            const i32 a = V(k / 4, side), b = V(k / 4 + 1, side), m = (a + b) >> 1;
            const i32 q[4] = {a, (a + m) >> 1, m, (m + b) >> 1};
            return q[k % 4];
        }
        }
    }
};

// Source frames a caller hands over for n destination frames, and the other
// way round, by ratio case.
u32 DstFor(u32 ratio, u32 s)
{
    static constexpr double kScale[5] = {0.5, 0.25, 1, 2, 4};
    // The product is truncated, so 333 frames at 4:1 give 83, and a single frame at 4:1 is raised
    // from 0 to 1.
    return std::max<u32>(1, static_cast<u32>(s * kScale[ratio]));
}

const char* ModeName(u32 m) { return m == SCM_ADD ? "add" : m == SCM_SET ? "set" : "out"; }

TEST(Kernels, EveryKernelAgreesWithThePerFrameReference)
{
    const std::array<PFNSNDKERNEL, KERNEL_COUNT>* tables[3] = {&g_apfnMixAdd, &g_apfnMixSet, &g_apfnMixOut};
    corpus::Rng rng(99);
    // Random bytes instead of a real volume curve, so that a wrong index or the wrong side's table
    // gives a wrong value. The size covers two 16-bit tables; 8-bit lookups use only the first 512
    // bytes.
    const std::vector<u8> table = corpus::Random(2 * 8192, 5);
    int checked = 0;
    for (u32 mode = 0; mode < 3; ++mode) {
        for (u32 i = 0; i < KERNEL_COUNT; ++i) {
            // The index taken apart: i = 57 is ratio 3, chan 2, width 1, that is 1:2, mono to
            // stereo, 8 to 8 bits.
            const KernelCase kc{i / 16, i / 4 % 4, i % 4, mode};
            const PFNSNDKERNEL fn = (*tables[mode])[i];
            ASSERT_NE(fn, nullptr);
            for (u32 s : {1u, 2u, 3u, 5u, 64u, 333u}) {
                // What a caller hands over for s source frames, a single frame,
                // and more frames than the source covers.
                for (u32 n : {DstFor(kc.ratio, s), 1u, DstFor(kc.ratio, s) + 3}) {
                    const u32 srcFrame = (kc.SrcStereo() ? 2 : 1) * (kc.Src16() ? 2 : 1);
                    // Exactly the frames given, so a read past them is caught.
                    const std::vector<u8> src = corpus::Random(s * srcFrame, rng.Next());
                    const u32 dstCh = kc.DstStereo() ? 2 : 1;
                    // Add and set write 32-bit sums; only output mode writes samples of the
                    // destination width.
                    const u32 dstSample = mode == SCM_OUT ? (kc.Dst16() ? 2 : 1) : 4;
                    const u32 guard = 16;
                    std::vector<u8> dst = corpus::Random((n * dstCh + guard) * dstSample, rng.Next());
                    // Clearing the top byte of each little-endian sum keeps it between 0 and
                    // 0xFFFFFF, so adding a 16-bit value cannot overflow.
                    if (mode == SCM_ADD)  // sums of a few channels' worth
                        for (size_t b = 3; b < dst.size(); b += 4)
                            dst[b] = 0;
                    // The copy serves twice: as the old sums for add, and to show that the guard
                    // samples after the last frame are untouched.
                    const std::vector<u8> before = dst;
                    fn(dst.data(), src.data(), table.data(), n, s);

                    const Reference ref{kc, src, table, n, s};
                    for (u32 k = 0; k < n; ++k) {
                        for (u32 side = 0; side < dstCh; ++side) {
                            const size_t at = (k * dstCh + side) * dstSample;
                            const i32 v = ref.Value(k, side);
                            i32 want, got;
                            if (mode == SCM_OUT) {
                                // The narrowing loses nothing here, since table values and their
                                // means already lie in the destination's range.
                                want = kc.Dst16() ? static_cast<i16>(v) : static_cast<u8>(v);
                                got = kc.Dst16() ? ReadI16LE(&dst[at]) : dst[at];
                            } else {
                                want = (mode == SCM_ADD ? ReadI32LE(&before[at]) : 0) + v;
                                got = ReadI32LE(&dst[at]);
                            }
                            ASSERT_EQ(got, want) << ModeName(mode) << " kernel " << i << " s=" << s << " n=" << n
                                                 << " frame " << k << " side " << side;
                        }
                    }
                    const size_t end = static_cast<size_t>(n) * dstCh * dstSample;
                    ASSERT_TRUE(std::equal(dst.begin() + end, dst.end(), before.begin() + end))
                        << ModeName(mode) << " kernel " << i << " wrote past its frames";
                    ++checked;
                }
            }
        }
    }
    // Three modes, 80 kernels, and six source lengths with three destination lengths each; the
    // count shows that no combination was skipped.
    EXPECT_EQ(checked, 3 * 80 * 18);
}

TEST(Kernels, AddAndSetShareARoutinePerSourceWidth)
{
    // Within each group of four, widths 0 and 3 read 16-bit samples and widths 1 and 2 read bytes.
    // Sums have no destination width, so each pair can share a routine, while output needs its
    // own.
    for (u32 i = 0; i < KERNEL_COUNT; i += 4) {
        for (auto* t : {&g_apfnMixAdd, &g_apfnMixSet}) {
            EXPECT_EQ((*t)[i + 0], (*t)[i + 3]) << i;
            EXPECT_EQ((*t)[i + 1], (*t)[i + 2]) << i;
            EXPECT_NE((*t)[i + 0], (*t)[i + 1]) << i;
        }
        for (u32 w = 1; w < 4; ++w)
            EXPECT_NE(g_apfnMixOut[i], g_apfnMixOut[i + w]) << i;
    }
}

// ---------------------------------------------------------------------------
// Kernel choice

TEST(SelectKernels, RatePairsAndCases)
{
    // The index is spelled out as ratio * 16 + chan * 4 + width. Equal rates match even at 8000
    // Hz, but 88200 into 22050 has no kernels although it is an exact 4:1.
    struct Case {
        SoundFormat dst, src;
        int index;  // -1: no kernels
    } cases[] = {
        {Fmt(22050, 16, 1), Fmt(22050, 16, 1), 2 * 16 + 1 * 4 + 0},
        {Fmt(22050, 16, 1), Fmt(11025, 8, 1), 3 * 16 + 1 * 4 + 2},
        {Fmt(22050, 16, 1), Fmt(44100, 16, 2), 0 * 16 + 3 * 4 + 0},
        {Fmt(11025, 8, 2), Fmt(44100, 8, 1), 1 * 16 + 2 * 4 + 1},
        {Fmt(44100, 8, 2), Fmt(22050, 16, 2), 3 * 16 + 0 * 4 + 3},
        {Fmt(44100, 16, 1), Fmt(11025, 16, 1), 4 * 16 + 1 * 4 + 0},
        {Fmt(11025, 16, 1), Fmt(22050, 16, 1), 0 * 16 + 1 * 4 + 0},
        {Fmt(8000, 8, 1), Fmt(8000, 16, 2), 2 * 16 + 3 * 4 + 3},
        {Fmt(22050, 16, 1), Fmt(8000, 16, 1), -1},
        {Fmt(22050, 16, 1), Fmt(16000, 16, 2), -1},
        {Fmt(11025, 16, 1), Fmt(44100, 16, 1), 1 * 16 + 1 * 4 + 0},
        {Fmt(22050, 16, 1), Fmt(88200, 16, 1), -1},
    };
    for (const Case& c : cases) {
        // Starting from null lets the failure branch check that no kernel was handed out.
        PFNSNDKERNEL a = nullptr, s = nullptr, o = nullptr;
        const u32 found = SelectKernels(c.dst, c.src, &a, &s, &o);
        if (c.index < 0) {
            EXPECT_EQ(found, 0u) << std::hex << c.src << ">" << c.dst;
            EXPECT_TRUE(!a && !s && !o);
        } else {
            EXPECT_EQ(found, 1u) << std::hex << c.src << ">" << c.dst;
            EXPECT_EQ(a, g_apfnMixAdd[c.index]);
            EXPECT_EQ(s, g_apfnMixSet[c.index]);
            EXPECT_EQ(o, g_apfnMixOut[c.index]);
        }
    }
}

TEST(SelectKernels, ElevenKHzBytesIntoTheGamesFormatInterpolate)
{
    PFNSNDKERNEL add, set, out;
    ASSERT_EQ(SelectKernels(Fmt(22050, 16, 1), Fmt(11025, 8, 1), &add, &set, &out), 1u);
    // Volume 4096 is unity. One 256-byte table is enough, because a mono destination looks up only
    // the left side.
    u8 table[256];
    BuildVolumeTable8(table, 4096);
    // Silence, then 0xC0, which is 16384 at 16-bit scale. Frame 1 is the mean, 8192; frame 3 would
    // blend towards a third source frame and gets the last one instead.
    const u8 src[2] = {0x80, 0xC0};
    i32 sums[4] = {};
    set(sums, src, table, 4, 2);
    EXPECT_EQ(sums[0], 0);
    EXPECT_EQ(sums[1], 8192);
    EXPECT_EQ(sums[2], 16384);
    EXPECT_EQ(sums[3], 16384);  // the last frame given, repeated
    i16 pcm[4] = {};
    out(pcm, src, table, 4, 2);
    EXPECT_EQ(std::vector<i16>(pcm, pcm + 4), (std::vector<i16>{0, 8192, 16384, 16384}));
}

TEST(SelectKernels, StereoIntoMonoTakesTheLeftSamples)
{
    PFNSNDKERNEL add, set, out;
    ASSERT_EQ(SelectKernels(Fmt(22050, 16, 1), Fmt(22050, 16, 2), &add, &set, &out), 1u);
    i16 table[4096];
    BuildVolumeTable16(table, 4096);
    // The left samples are multiples of 16, so the table's lost low bits do not alter them.
    const i16 src[6] = {1600, -32000, -1600, 32000, 4096, 0};
    i16 pcm[3];
    out(pcm, src, table, 3, 3);
    EXPECT_EQ(std::vector<i16>(pcm, pcm + 3), (std::vector<i16>{1600, -1600, 4096}));

    // Without kernels (16000 Hz) the generic path averages the two sides.
    SoundConverter conv{};
    conv.dwSrcFormat = Fmt(16000, 16, 2);
    conv.dwDstFormat = Fmt(22050, 16, 1);
    // The same data now gives the means: (1600 - 32000) / 2 = -15200, (-1600 + 32000) / 2 = 15200
    // and 4096 / 2 = 2048.
    conv.wLeft = conv.wRight = 4096;
    GenericOut(pcm, src, 3, 3, &conv);
    EXPECT_EQ(std::vector<i16>(pcm, pcm + 3), (std::vector<i16>{-15200, 15200, 2048}));
}

// ---------------------------------------------------------------------------
// Generic converters

SoundConverter Generic(SoundFormat dst, SoundFormat src, u16 left = 4096, u16 right = 4096)
{
    // Fields not set below stay zero. The default volumes of 4096 are unity, so samples pass
    // unscaled unless a test asks otherwise.
    SoundConverter c{};
    c.dwSrcFormat = src;
    c.dwDstFormat = dst;
    c.wLeft = left;
    c.wRight = right;
    return c;
}

TEST(GenericConverters, EqualFormatsAtUnityCopyTheBytes)
{
    // Random samples use their low four bits as well, which the table kernels would drop; here
    // they must survive. Byte 600 is the first one past the 300 frames.
    const std::vector<u8> src = corpus::Random(2 * 300, 4);
    std::vector<u8> dst(src.size() + 8, 0xEE);
    SoundConverter c = Generic(Fmt(22050, 16, 1), Fmt(22050, 16, 1));
    GenericOut(dst.data(), src.data(), 300, 300, &c);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), dst.begin()));
    EXPECT_EQ(dst[600], 0xEE);
}

// Nearest-neighbour resampling of a ramp: the n-th output frame comes from
// source frame n × sr / dr (rounded to the nearest), never past the frames given.
TEST(GenericConverters, PickTheNearestSourceFrameWithinTheFramesGiven)
{
    struct Case {
        u32 sr, dr, s, n;
    } cases[] = {
        {8000, 22050, 100, 275}, {22050, 8000, 100, 36}, {16000, 22050, 7, 9}, {44100, 8000, 1, 1},
        {8000, 22050, 1, 2},     {45000, 4000, 50, 4},   {4000, 45000, 3, 33},
    };
    for (const Case& c : cases) {
        // The ramp rises by 10 per frame, so an output value divided by 10 is the number of the
        // source frame it came from.
        std::vector<i16> src(c.s);
        for (u32 j = 0; j < c.s; ++j)
            src[j] = static_cast<i16>(j * 10);
        std::vector<i16> dst(c.n, -1);
        SoundConverter conv = Generic(Fmt(c.dr, 16, 1), Fmt(c.sr, 16, 1));
        GenericOut(dst.data(), src.data(), c.n, c.s, &conv);
        for (u32 k = 0; k < c.n; ++k) {
            // Frame centres are mapped, not frame starts, and capped at the last frame. From 8000
            // to 22050 Hz, k = 10 gives 10.5 * 8000 / 22050 - 0.5, about 3.3; one frame of
            // deviation is allowed.
            const double ideal = std::min<double>(c.s - 1, (k + 0.5) * c.sr / c.dr - 0.5);
            EXPECT_LE(std::abs(dst[k] / 10 - ideal), 1.0) << c.sr << ">" << c.dr << " frame " << k;
            // The source position may stand still but must not step back.
            if (k) {
                EXPECT_GE(dst[k], dst[k - 1]);
            }
        }
    }
}

TEST(GenericConverters, VolumesWidthsAndModes)
{
    // 8-bit stereo at 16000 Hz into 16-bit stereo at 8000 Hz: every second frame.
    const u8 src8[8] = {0x80, 0xC0, 0x00, 0xFF, 0x40, 0x80, 0x81, 0x7F};
    // The sums start at 5 so that adding can be told from overwriting; GenericSet below must drop
    // both the 5 and the earlier result.
    i32 sums[4] = {5, 5, 5, 5};
    SoundConverter c = Generic(Fmt(8000, 16, 2), Fmt(16000, 8, 2), 2048, 8192);
    GenericAdd(sums, src8, 2, 4, &c);
    // Frames 1 and 3 (the phase starts half a destination frame in).
    EXPECT_EQ(sums[0], 5 + ((-32768 * 2048) >> 12));
    // The right byte 0xFF is 127 * 256 = 32512, doubled by volume 8192 to 65024. Sums may leave
    // the 16-bit range; they are not clamped here.
    EXPECT_EQ(sums[1], 5 + ((32512 * 8192) >> 12));
    EXPECT_EQ(sums[2], 5 + ((256 * 2048) >> 12));
    EXPECT_EQ(sums[3], 5 + ((-256 * 8192) >> 12));
    GenericSet(sums, src8, 2, 4, &c);
    EXPECT_EQ(sums[0], (-32768 * 2048) >> 12);

    // A mono destination takes the mean volume and, from 8-bit stereo, the left sample.
    i32 mono[2] = {};
    SoundConverter m = Generic(Fmt(8000, 16, 1), Fmt(16000, 8, 2), 2048, 8192);
    GenericAdd(mono, src8, 2, 4, &m);
    // The mean volume is (2048 + 8192) / 2 = 5120, giving -40960, again unclamped.
    EXPECT_EQ(mono[0], (-32768 * 5120) >> 12);

    // Output clamps, and writes 8-bit samples from the top byte.
    const i16 loud[2] = {30000, -30000};
    i16 out16[2];
    u8 out8[2];
    // 11000 into 11025 Hz keeps two frames as two. Doubled, 30000 becomes 60000 and clamps to
    // 32767.
    SoundConverter l16 = Generic(Fmt(11025, 16, 1), Fmt(11000, 16, 1), 8192, 8192);
    GenericOut(out16, loud, 2, 2, &l16);
    EXPECT_EQ(out16[0], 32767);
    EXPECT_EQ(out16[1], -32768);
    SoundConverter l8 = Generic(Fmt(11025, 8, 1), Fmt(11000, 16, 1), 4096, 4096);
    GenericOut(out8, loud, 2, 2, &l8);
    // Signed samples are shifted to unsigned before the top byte is taken: 62768 >> 8 = 245, and
    // 2768 >> 8 = 10 for the negative one.
    EXPECT_EQ(out8[0], (30000 + 32768) >> 8);
    EXPECT_EQ(out8[1], (-30000 + 32768) >> 8);
}

// ---------------------------------------------------------------------------
// Volume tables and sums to samples

TEST(VolumeTables, Table16)
{
    std::vector<i16> t(4096);
    BuildVolumeTable16(t.data(), 0);
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](i16 v) { return v == 0; }));
    BuildVolumeTable16(t.data(), 4096);
    // Values around the steps of 16: at unity an entry is the sample with its low four bits
    // cleared, so 1234 gives 1232, -1 gives -16 and -17 gives -32.
    for (i32 s : {0, 1, 15, 16, 1234, 32767, -1, -16, -17, -32768}) {
        const i16 x = static_cast<i16>(s);
        EXPECT_EQ(t[static_cast<u16>(x) >> 4], static_cast<i16>(x & ~15)) << s;
    }
    BuildVolumeTable16(t.data(), 8192);
    // Entry 1024 stands for 16384, which doubles to 32768, just too large, so clamping starts
    // there. Entry 1023 gives 16368 * 2 = 32736. On the negative side entry 3072 reaches -32768
    // exactly.
    for (u32 i = 1024; i < 2048; ++i)
        ASSERT_EQ(t[i], 32767) << i;
    for (u32 i = 2048; i <= 3072; ++i)
        ASSERT_EQ(t[i], -32768) << i;
    EXPECT_EQ(t[1023], 32736);
    EXPECT_EQ(t[3073], -32736);
    BuildVolumeTable16(t.data(), 65535);  // the widest volume still fits
    // Entry 1 is 16 * 65535 / 4096, just under 256. The shift rounds down, so this gives 255 and
    // its negative counterpart -256.
    EXPECT_EQ(t[1], 255);
    EXPECT_EQ(t[4095], -256);
}

TEST(VolumeTables, Table8)
{
    std::vector<u8> t(256);
    BuildVolumeTable8(t.data(), 0);
    // Silence for unsigned bytes is 0x80, not 0.
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](u8 v) { return v == 0x80; }));
    BuildVolumeTable8(t.data(), 4096);
    for (u32 i = 0; i < 256; ++i)
        ASSERT_EQ(t[i], i);
    BuildVolumeTable8(t.data(), 8192);
    for (u32 i = 0; i < 256; ++i) {
        // At double volume 192 would give 256 and is cut to 255, while 64 gives exactly 0, so the
        // two clamped ranges are not symmetric.
        if (i >= 192)
            ASSERT_EQ(t[i], 255) << i;
        else if (i <= 64)
            ASSERT_EQ(t[i], 0) << i;
        else
            ASSERT_EQ(t[i], 2 * (static_cast<i32>(i) - 128) + 128) << i;
    }
}

TEST(MixToPcm, ClampEveryCountAndRemainder)
{
    std::vector<i32> in;
    corpus::Rng r(8);
    // The varying shift spreads the magnitudes, so some sums fit the sample range and others must
    // be clamped.
    for (int i = 0; i < 37; ++i)
        in.push_back(static_cast<i32>(r.Next()) >> (r.Next() % 24));
    // Both extremes of the 32-bit range, the largest value that still fits 16 bits, and the first
    // one below the range.
    in[0] = 0x7FFFFFFF;
    in[1] = static_cast<i32>(0x80000000);
    in[2] = 32767;
    in[3] = -32769;
    // Each length from 0 to 37 is run, so every remainder after groups of two or four occurs,
    // including no samples at all. The extra last element of each output is a guard.
    for (u32 count = 0; count <= in.size(); ++count) {
        std::vector<i16> o16(count + 1, 0x5555);
        std::vector<u8> o8(count + 1, 0x55);
        MixToPcm16x2(o16.data(), in.data(), count);
        MixToPcm8x4(o8.data(), in.data(), count);
        for (u32 i = 0; i < count; ++i) {
            ASSERT_EQ(o16[i], std::clamp(in[i], -32768, 32767)) << count << " " << i;
            // The 8-bit result drops the low byte before centring: 32767 gives 127 + 128 = 255,
            // while -32769 gives -129 + 128 = -1 and clamps to 0.
            ASSERT_EQ(o8[i], std::clamp((in[i] >> 8) + 128, 0, 255)) << count << " " << i;
        }
        EXPECT_EQ(o16[count], 0x5555);
        EXPECT_EQ(o8[count], 0x55);
    }
}

}  // namespace
