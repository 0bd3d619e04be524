/*
 * Reduces 24-bit and 5-5-5 pixels to 5-5-5 or palette indices, hiding the lost precision by
 * ordered dithering or error diffusion. The exported converters only choose template arguments:
 * Ordered adds a matrix offset to each pixel independently, while Diffuse carries each pixel's
 * error to its right and lower neighbours. Both limit their sums through one shared clamp table,
 * built on first use, and skip transparent pixels, leaving the target as it was.
 * SetupGameConverters must run before GameDither24To15 has a matrix to apply, and it also makes
 * the game's converter table the default.
 */
#include "srclib/gfx/dither.h"

#include <cstring>

#include "srclib/core/primitives.h"
#include "srclib/gfx/copyxtoy.h"
#include "srclib/gfx/memdc.h"

// Three runs of 256: zeros, the identity, then 255s. Seen from g_pbClamp, in the middle, indices
// -256 to 511 are valid, so a sum is limited without a branch.
u8 g_abClamp[768];
// Null until the table is filled; Clamp() takes that as the sign to build it.
const u8* g_pbClamp = nullptr;

i8 g_abGameDither[64];
PIXELCONV g_aGameConverters[CONV_TABLE_SIZE];

void InitDitherClamp()
{
    MemSet(g_abClamp, 0, 256);
    for (int i = 0; i < 256; ++i)
        g_abClamp[256 + i] = static_cast<u8>(i);
    MemSet(g_abClamp + 512, 255, 256);
    g_pbClamp = g_abClamp + 256;
}

// The offsets fit an i8 for strengths from 0 to 257; at 257 the lowest is exactly -128.
void BuildDitherMatrix(i8* matrix, i16 strength)
{
    int m[8][8] = {};
    int s = 16;
    // Each round doubles the filled square, from 1 to 8 wide, by copying it into three quadrants
    // with different additions. The first round gives 0, 48 / 32, 16; after the third, each value
    // from 0 to 63 occurs once.
    for (int n = 1; n < 8; n *= 2, s /= 4)
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                m[r][c + n] = m[r][c] + 3 * s;
                m[r + n][c] = m[r][c] + 2 * s;
                m[r + n][c + n] = m[r][c] + s;
            }
    // Centres the values on 0 and scales them with rounding. At strength 10, 0 becomes (-320 + 32)
    // >> 6 = -5 and 63 becomes (310 + 32) >> 6 = 5.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            matrix[r * 8 + c] = static_cast<i8>(((m[r][c] - 32) * strength + 32) >> 6);
}

namespace {

const u8* Clamp()
{
    if (!g_pbClamp)
        InitDitherClamp();
    return g_pbClamp;
}

// Channel values of a source pixel (c0 blue, c1 green, c2 red) and its raw
// value for the transparency test.
template <int B>
struct Src;

template <>
struct Src<3> {
    static u32 Raw(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16; }
    static void Channels(const u8* p, int c[3])
    {
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
    }
    static constexpr u32 kMask = 0xFFFFFF;
};

template <>
struct Src<2> {
    static u32 Raw(const u8* p) { return ReadU16LE(p); }
    // Each 5-bit channel lands in the top bits of a byte with the low three 0, so full intensity
    // is 31 << 3 = 248, not 255.
    static void Channels(const u8* p, int c[3])
    {
        u32 v = ReadU16LE(p);
        c[0] = static_cast<int>((v & 0x1F) << 3);
        c[1] = static_cast<int>((v >> 2) & 0xF8);
        c[2] = static_cast<int>((v >> 7) & 0xF8);
    }
    static constexpr u32 kMask = 0xFFFF;
};

// Drops the low three bits of each channel: 255, 128, 7 (q0 to q2) gives 0 << 10 | 16 << 5 | 31 =
// 543. The same layout serves as the 5-5-5 pixel and as the inverse table's index.
inline u32 Key15(int q0, int q1, int q2) { return static_cast<u32>((q2 >> 3) << 10 | (q1 >> 3) << 5 | (q0 >> 3)); }

// A palette's data locked for one conversion: the inverse table (built
// when missing) and/or the entries.
class PaletteData {
public:
    PaletteData(CPalette* pal, bool needInverse, bool needEntries) : m_pal(pal)
    {
        if (!pal)
            m_err = ERR_UNKNOWN;
        else if (needInverse)
            m_err = pal->LockInverseTable(&m_inv);
        // Not tried after an earlier error, so the first failure is the one reported.
        if (!m_err && needEntries && !m_entries.Lock(pal->m_hColors))
            m_err = ERR_UNKNOWN;
    }

    ERR error() const { return m_err; }
    const u8* inverse() const { return m_inv.get(); }
    const u8* entries() const { return m_entries.get(); }
    u32 Nearest(int q0, int q1, int q2) const
    {
        TColorRec c{static_cast<u8>(q0), static_cast<u8>(q1), static_cast<u8>(q2), 0};
        u32 idx = 0;
        m_pal->FindNearest(&c, &idx);
        return idx;
    }

private:
    CPalette* m_pal;
    TLockedBlock m_inv;
    TLockedBlock m_entries;
    ERR m_err = ERR_NOERR;
};

// Ordered dithering. Out is 0 for 5-5-5 targets, 1 for the inverse table,
// 2 for the nearest-colour search.
template <int SB, int Out>
ERR Ordered(const u8* src, u8* dst, int sp, int dp, int w, int h, u32 transparent, const i8* matrix, CPalette* pal)
{
    if (w < 1 || h < 1 || !matrix || (Out != 0 && !pal))
        return ERR_UNKNOWN;
    const u8* clamp = Clamp();
    // Without a palette this holds an error by design, which is why the check below applies to
    // palette targets only.
    PaletteData pd(Out != 0 ? pal : nullptr, Out == 1, false);
    if (Out != 0 && pd.error())
        return pd.error();
    const u8* inv = pd.inverse();
    const bool keyed = transparent != NO_TRANSPARENT;
    // Masked to the bits a source pixel has, so that stray higher bits in the caller's value
    // cannot prevent a match.
    const u32 key = transparent & Src<SB>::kMask;
    for (int y = 0; y < h; ++y, src += sp, dst += dp) {
        // The matrix is anchored at the bottom right corner: the last row and column use index 0.
        // With h = 10, the top row uses matrix row 9 & 7 = 1.
        const i8* mrow = matrix + ((h - 1 - y) & 7) * 8;
        const u8* s = src;
        for (int x = 0; x < w; ++x, s += SB) {
            if (keyed && Src<SB>::Raw(s) == key)
                continue;
            int c[3];
            Src<SB>::Channels(s, c);
            int m = mrow[(w - 1 - x) & 7];
            // A byte plus an i8 lies between -128 and 382, well inside the clamp table.
            int q0 = clamp[c[0] + m], q1 = clamp[c[1] + m], q2 = clamp[c[2] + m];
            if constexpr (Out == 0)
                WriteU16LE(dst + 2 * x, static_cast<u16>(Key15(q0, q1, q2)));
            else if constexpr (Out == 1)
                dst[x] = inv[Key15(q0, q1, q2)];
            else
                dst[x] = static_cast<u8>(pd.Nearest(q0, q1, q2));
        }
    }
    return ERR_NOERR;
}

// Error diffusion. Out is 1 for the inverse table, 2 for the nearest-colour
// search. below[x] holds what the row above passed down to column x; what a
// pixel passes to its right neighbour travels in carry, so the inner loop
// keeps its running error in registers.
template <int SB, int Out, bool Keyed>
void DiffuseRows(const u8* src, u8* dst, int sp, int dp, int w, int h, u32 key, const u8* clamp, const PaletteData& pd,
                 i16* below)
{
    const u8* inv = pd.inverse();
    const u8* entries = pd.entries();
    for (int y = 0; y < h; ++y, src += sp, dst += dp) {
        const u8* s = src;
        i16* e = below;
        int carry0 = 0, carry1 = 0, carry2 = 0;
        for (int x = 0; x < w; ++x, s += SB, e += 3) {
            if (Keyed && Src<SB>::Raw(s) == key) {
                // Clearing both stops error from crossing a transparent pixel. Without it, the
                // value left by the row above would stay in the buffer and reach the row after
                // this one.
                e[0] = e[1] = e[2] = 0;
                carry0 = carry1 = carry2 = 0;
                continue;
            }
            int c[3];
            Src<SB>::Channels(s, c);
            // The part from above is at least -128 and at most 127, the carry at least -127 and at
            // most 128, so the index stays within -255 to 510 and inside the clamp table.
            const int q0 = clamp[c[0] + e[0] + carry0];
            const int q1 = clamp[c[1] + e[1] + carry1];
            const int q2 = clamp[c[2] + e[2] + carry2];
            const u32 i = Out == 1 ? inv[Key15(q0, q1, q2)] : pd.Nearest(q0, q1, q2);
            dst[x] = static_cast<u8>(i);
            const u8* pe = entries + i * 4;
            // The error is taken from the clamped value, which bounds it to -255 to 255 and keeps
            // it from building up where the palette cannot reach a colour.
            const int d0 = q0 - pe[0], d1 = q1 - pe[1], d2 = q2 - pe[2];
            // Half (rounded down) goes below, the rest to the right.
            e[0] = static_cast<i16>(d0 >> 1);
            // This slot's old value has been read above, so one row of buffer is enough. The shift
            // rounds towards minus infinity: an error of -5 sends -3 down and -2 right, losing
            // nothing.
            e[1] = static_cast<i16>(d1 >> 1);
            e[2] = static_cast<i16>(d2 >> 1);
            carry0 = d0 - (d0 >> 1);
            carry1 = d1 - (d1 >> 1);
            carry2 = d2 - (d2 >> 1);
        }
    }
}

template <int SB, int Out>
ERR Diffuse(const u8* src, u8* dst, int sp, int dp, int w, int h, u32 transparent, CPalette* pal)
{
    if (w < 1 || h < 1 || !pal)
        return ERR_UNKNOWN;
    const u8* clamp = Clamp();
    PaletteData pd(pal, Out == 1, true);
    if (pd.error())
        return pd.error();
    // Three channels per column.
    const u32 bytes = static_cast<u32>(w) * 3 * sizeof(i16);
    i16* below = static_cast<i16*>(g_pPtrPool->Alloc(bytes));
    if (!below)
        return ALLOCFAIL;
    // The first row has no row above it, so it must start with no error.
    MemSet(below, 0, bytes);
    // The choice is made once here, sparing opaque images a key test per pixel.
    if (transparent == NO_TRANSPARENT)
        DiffuseRows<SB, Out, false>(src, dst, sp, dp, w, h, 0, clamp, pd, below);
    else
        DiffuseRows<SB, Out, true>(src, dst, sp, dp, w, h, transparent & Src<SB>::kMask, clamp, pd, below);
    g_pPtrPool->Free(below);
    return ERR_NOERR;
}

}  // namespace

ERR Dither24To15(DITHER_ARGS)
{
    (void)srcPal;
    (void)dstPal;
    return Ordered<3, 0>(src, dst, srcPitch, dstPitch, w, h, transparent, extra.GetMatrix(), nullptr);
}

ERR OrderedDither24To8(DITHER_ARGS)
{
    (void)srcPal;
    return Ordered<3, 1>(src, dst, srcPitch, dstPitch, w, h, transparent, extra.GetMatrix(), dstPal);
}

// Searches with all eight bits of each channel, where the inverse table gives one index to all
// colours that agree in their top five bits.
ERR OrderedDither24To8ByNearest(DITHER_ARGS)
{
    (void)srcPal;
    return Ordered<3, 2>(src, dst, srcPitch, dstPitch, w, h, transparent, extra.GetMatrix(), dstPal);
}

ERR OrderedDither15To8(DITHER_ARGS)
{
    (void)srcPal;
    return Ordered<2, 1>(src, dst, srcPitch, dstPitch, w, h, transparent, extra.GetMatrix(), dstPal);
}

ERR Dither24To8(DITHER_ARGS)
{
    (void)srcPal;
    (void)extra;
    return Diffuse<3, 1>(src, dst, srcPitch, dstPitch, w, h, transparent, dstPal);
}

ERR Dither24To8ByNearest(DITHER_ARGS)
{
    (void)srcPal;
    (void)extra;
    return Diffuse<3, 2>(src, dst, srcPitch, dstPitch, w, h, transparent, dstPal);
}

ERR Dither15To8(DITHER_ARGS)
{
    (void)srcPal;
    (void)extra;
    return Diffuse<2, 1>(src, dst, srcPitch, dstPitch, w, h, transparent, dstPal);
}

ERR GameDither24To15(DITHER_ARGS)
{
    TColorMap::Kind k = extra.GetKind();
    // These two kinds are replaced by the game's matrix; a map of another kind goes on unchanged.
    if (k == TColorMap::Kind::None || k == TColorMap::Kind::FromPalettes)
        extra = TColorMap::Matrix(g_abGameDither);
    return Dither24To15(src, dst, srcPitch, dstPitch, w, h, transparent, extra, srcPal, dstPal);
}

void SetupGameConverters()
{
    // Strength 10 spreads the offsets from -5 to 5, slightly more than one 5-bit step of 8.
    BuildDitherMatrix(g_abGameDither, 10);
    BuildPixelConverters(g_aGameConverters);
    // Set after the general fill, so that these three entries are the ones that remain.
    g_aGameConverters[ConvIndex(PF_555, PF_8)] = Dither15To8;
    g_aGameConverters[ConvIndex(PF_24, PF_8)] = Dither24To8;
    g_aGameConverters[ConvIndex(PF_24, PF_555)] = GameDither24To15;
    g_pDefConverters = g_aGameConverters;
}
