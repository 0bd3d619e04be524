/*
 * Encodes, checks, draws, reads and writes run-length coded sprites. A sprite's block starts with
 * one u32 offset per row; each row is a run of byte pairs, transparent count then opaque count,
 * the opaque pixels following their pair. Encode and Read produce such blocks, and the code that
 * walks them trusts the counts, so Read runs CheckBlock first. Draw clips and calls DrawToBitmap,
 * which picks a blitter from the sprite's table by sprite and target format; the blitter gives
 * Frame an operation for each visible stretch. The blitter tables are shared by all sprites and
 * have to be filled before one is used.
 */
#include "srclib/gfx/rlesprite.h"

#include <algorithm>
#include <cstring>

#include "srclib/files/replacefile.h"

namespace {

// Indexed from 0 here, while the entry list in RLEInitBlitters counts tables from 1. A null slot
// means that pair of formats is not drawn.
RLEBLITTER g_aTables[RLE_TABLES][CONV_TABLE_SIZE];
bool g_bTablesBuilt = false;

constexpr u16 kReadMode = FM_READ | FM_SHAREREAD | FM_SHAREWRITE;
constexpr u16 kWriteMode = FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE;

// Stored pixel bytes per pixel: a shape sprite stores none.
int StoredBytes(const CRLESprite* s) { return s->m_nBitsPerPixel >= 8 ? s->m_nBitsPerPixel / 8 : 0; }

// Pixels follow two-byte pairs at whatever address the row has reached, so the load and store
// helpers go through memcpy, which needs no alignment.
u16 Load16(const u8* p)
{
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store16(u8* p, u16 v) { std::memcpy(p, &v, 2); }
u32 Load32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
void Store32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
u64 Load64(const u8* p)
{
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}
void Store64(u8* p, u64 v) { std::memcpy(p, &v, 8); }

// ---- The blitter frame -----------------------------------------------------

// Walks the rows of the part and hands every opaque stretch, cut to the
// part, to op(dst, src pixels, count). Transparent pixels are never touched.
template <class Op>
void Frame(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, Op&& op)
{
    // Both the target's bits and the sprite's block have to be locked for the walk. The target is
    // unlocked by hand on each way out, the sprite block by its holder's destructor.
    if (!t->LockBits())
        return;
    TLockedBlock data(s->m_hData);
    if (!data) {
        t->UnlockBits();
        return;
    }
    const int sb = StoredBytes(s);
    const int tb = t->GetBytesPerPixel();
    // Columns are counted in the sprite: the part covers sx up to but not including end.
    const int end = sx + w;
    u8* drow = t->GetPixelAddress(x, y);
    for (int row = 0; row < h; ++row, drow += t->GetPitch()) {
        // Offsets count from the start of the block. The row sy + row is not checked here, so the
        // caller must keep the part inside the sprite.
        const u8* p = data.get() + ReadU32LE(data.get() + 4 * (sy + row));
        int pos = 0;
        for (;;) {
            pos += p[0];
            const int count = p[1];
            const u8* px = p + 2;
            p = px + count * sb;
            // A checked row reaches the width exactly with its last pair, so
            // a further pair exists whenever the position is short of the end.
            if (pos >= end)
                break;
            // With sx 4, w 4 (end 8) and the pairs (2,3) and (1,4): the first stretch covers
            // columns 2 to 4, so two pixels are skipped and one is drawn at target column 0. The
            // second covers 6 to 9 and is cut to two pixels, drawn at target column 2.
            if (pos + count > sx) {
                int from = pos, n = count;
                if (from < sx) {
                    px += (sx - from) * sb;
                    n -= sx - from;
                    from = sx;
                }
                n = std::min(n, end - from);
                op(drow + (from - sx) * tb, px, n);
            }
            pos += count;
            if (pos >= end)
                break;
        }
    }
    t->UnlockBits();
}

// ---- Operations on one stretch ---------------------------------------------

// Stretches are short (a few pixels to a few dozen), where a library memcpy
// call costs more than the move: up to 32 bytes go as two or four possibly
// overlapping word moves that stay inside the stretch.
inline void CopyBytes(u8* d, const u8* s, size_t n)
{
    // For 11 bytes the two words cover bytes 0 to 7 and 3 to 10. Bytes 3 to 7 are written twice
    // with the same values, and nothing past the stretch is touched.
    if (n >= 8) {
        if (n <= 16) {
            const u64 a = Load64(s), b = Load64(s + n - 8);
            Store64(d, a);
            Store64(d + n - 8, b);
        } else if (n <= 32) {
            // For 20 bytes the words start at 0, 8, 4 and 12. From 17 to 32 bytes these four leave
            // no gap.
            const u64 a = Load64(s), b = Load64(s + 8), c = Load64(s + n - 16), e = Load64(s + n - 8);
            Store64(d, a);
            Store64(d + 8, b);
            Store64(d + n - 16, c);
            Store64(d + n - 8, e);
        } else {
            std::memcpy(d, s, n);
        }
    } else if (n >= 4) {
        // The same overlap with 4-byte words: 5 bytes are moved as 0 to 3 and 1 to 4.
        const u32 a = Load32(s), b = Load32(s + n - 4);
        Store32(d, a);
        Store32(d + n - 4, b);
    } else {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
}

// Frame counts pixels and CopyBytes counts bytes; these two adapters convert between them.
void Copy8(u8* d, const u8* s, int n) { CopyBytes(d, s, static_cast<size_t>(n)); }
void Copy16(u8* d, const u8* s, int n) { CopyBytes(d, s, static_cast<size_t>(n) * 2); }

// Blend of one pixel or a pair word: the sum is formed in 32 bits, so a
// single pixel and the low pixel of a pair keep their carry while the high
// pixel of a pair loses it.
inline u32 Avg32(u32 s, u32 d, u32 m) { return ((s & m) + (d & m)) >> 1; }

// Four 16-bit lanes, each added and halved on its own: a lane's carry out of
// bit 15 is dropped, as in a packed-word add.
inline u64 Avg64(u64 s, u64 d, u64 m)
{
    // The top bit of each lane is left out of the addition so no carry can reach the next lane.
    // The xor then puts the top bit's own sum back without its carry.
    constexpr u64 kHigh = 0x8000800080008000ull;
    const u64 a = s & m, b = d & m;
    const u64 sum = ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
    // The shift moves each lane's lowest bit into the top of the lane below; the mask removes it.
    return (sum >> 1) & 0x7FFF7FFF7FFF7FFFull;
}

// Repeats a 16-bit mask in all four lanes: 0x7BDF becomes 0x7BDF7BDF7BDF7BDF.
inline u64 Lanes(u16 m) { return 0x0001000100010001ull * m; }

// Table lookups: a leading single pixel when the count is odd, then pairs.
void Lookup(u8* d, const u8* s, int n, const u16* tab)
{
    // Taking the odd pixel first leaves an even count for the loop. In a pair word the first pixel
    // sits in the low half, which is the lower address on a little-endian machine.
    if (n & 1) {
        Store16(d, tab[*s++]);
        d += 2;
    }
    for (int i = n >> 1; i > 0; --i, s += 2, d += 4)
        Store32(d, tab[s[0]] | static_cast<u32>(tab[s[1]]) << 16);
}

// Averages the looked-up colour with the pixel already in the target. With mask 0x7BDF, white
// 0x7FFF over black gives 0x7BDF >> 1 = 0x3DEF, which is 15 of 31 in each channel.
void TableBlend(u8* d, const u8* s, int n, const u16* tab, u16 m)
{
    if (n & 1) {
        Store16(d, static_cast<u16>(Avg32(tab[*s++], Load16(d), m)));
        d += 2;
    }
    // Puts the mask in both halves, one for each pixel of the pair.
    const u32 mm = m * 0x10001u;
    for (int i = n >> 1; i > 0; --i, s += 2, d += 4)
        Store32(d, Avg32(tab[s[0]] | static_cast<u32>(tab[s[1]]) << 16, Load32(d), mm));
}

void Blend16Pairs(u8* d, const u8* s, int n, u16 m)
{
    if (n & 1) {
        Store16(d, static_cast<u16>(Avg32(Load16(s), Load16(d), m)));
        d += 2;
        s += 2;
    }
    const u32 mm = m * 0x10001u;
    for (int i = n >> 1; i > 0; --i, s += 4, d += 4)
        Store32(d, Avg32(Load32(s), Load32(d), mm));
}

void Blend16Quads(u8* d, const u8* s, int n, u16 m)
{
    // The low bits of the count select the leading steps: 7 pixels go as one single, one pair and
    // one quad.
    if (n & 1) {
        Store16(d, static_cast<u16>(Avg32(Load16(s), Load16(d), m)));
        d += 2;
        s += 2;
    }
    if (n & 2) {
        Store32(d, Avg32(Load32(s), Load32(d), m * 0x10001u));
        d += 4;
        s += 4;
    }
    const u64 mm = Lanes(m);
    for (int i = n >> 2; i > 0; --i, s += 8, d += 8)
        Store64(d, Avg64(Load64(s), Load64(d), mm));
}

// Darkening halves each lane and masks off what crossed from the lane above,
// so pairs, quads and single pixels give the same result.
void DarkenPairs(u8* d, int n, u16 m)
{
    // The stretch is darkened in place, so no source pixels are needed. In 565, white 0xFFFF
    // becomes 0x7FFF & 0x7BEF = 0x7BEF: red 15, green 31, blue 15.
    if (n & 1) {
        Store16(d, static_cast<u16>((Load16(d) >> 1) & m));
        d += 2;
    }
    const u32 mm = m * 0x10001u;
    for (int i = n >> 1; i > 0; --i, d += 4)
        Store32(d, (Load32(d) >> 1) & mm);
}

void DarkenQuads(u8* d, int n, u16 m)
{
    if (n & 1) {
        Store16(d, static_cast<u16>((Load16(d) >> 1) & m));
        d += 2;
    }
    if (n & 2) {
        Store32(d, (Load32(d) >> 1) & (m * 0x10001u));
        d += 4;
    }
    const u64 mm = Lanes(m);
    for (int i = n >> 2; i > 0; --i, d += 8)
        Store64(d, (Load64(d) >> 1) & mm);
}

// ---- Blitters --------------------------------------------------------------

// The u16 table an 8-bit sprite is looked up through: the caller's, else the
// palette's for the target's format, locked for the draw. Null when neither
// exists (a table never built cannot be locked).
struct TPixelTable {
    // The table pointer may point into the locked block, so a blitter must keep this object alive
    // until Frame has returned.
    TLockedBlock lock;
    const u16* tab = nullptr;
    TPixelTable(CRLESprite* s, CBitmap* t, const void* extra)
    {
        // A caller's table is used as it stands, without a lock, and must already hold colours in
        // the target's format.
        if (extra) {
            tab = static_cast<const u16*>(extra);
            return;
        }
        if (!s->m_pPalette)
            return;
        // Any target format other than PF_555 gets the 565 table; the blitters using this are
        // listed only for those two.
        tab = reinterpret_cast<const u16*>(
            lock.Lock(t->GetFormat() == PF_555 ? s->m_pPalette->m_h555 : s->m_pPalette->m_h565));
    }
};

// Clears the lowest bit of red and green (and, in 565, of blue) before the addition, so halving
// cannot push a channel's odd bit into the channel below. 0x7BDF lacks bits 15, 10 and 5; 0xF7DE
// lacks 11, 5 and 0.
u16 TargetBlendMask(CBitmap* t) { return t->GetFormat() == PF_555 ? 0x7BDF : 0xF7DE; }
// Clears the top bit of each channel after the shift, where the bit from the channel above has
// landed: bits 14, 9 and 4 in 555, bits 15, 10 and 4 in 565.
u16 TargetDarkMask(CBitmap* t) { return t->GetFormat() == PF_555 ? 0x3DEF : 0x7BEF; }

void BlitCopy8(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void*)
{
    Frame(s, t, x, y, sx, sy, w, h, Copy8);
}

void BlitCopy16(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void*)
{
    Frame(s, t, x, y, sx, sy, w, h, Copy16);
}

void BlitLookup(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void* extra)
{
    TPixelTable pt(s, t, extra);
    if (!pt.tab)
        return;
    Frame(s, t, x, y, sx, sy, w, h, [&](u8* d, const u8* p, int n) { Lookup(d, p, n, pt.tab); });
}

// The mask is fixed by the template argument, so the table entry has to pair the instance with the
// matching target format. The quad blitters ask the target for its mask at each draw instead.
template <u16 M>
void BlitTableBlend(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void* extra)
{
    TPixelTable pt(s, t, extra);
    if (!pt.tab)
        return;
    Frame(s, t, x, y, sx, sy, w, h, [&](u8* d, const u8* p, int n) { TableBlend(d, p, n, pt.tab, M); });
}

template <u16 M>
void BlitBlendPairs(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void*)
{
    Frame(s, t, x, y, sx, sy, w, h, [](u8* d, const u8* p, int n) { Blend16Pairs(d, p, n, M); });
}

void BlitBlendQuads(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void*)
{
    const u16 m = TargetBlendMask(t);
    Frame(s, t, x, y, sx, sy, w, h, [m](u8* d, const u8* p, int n) { Blend16Quads(d, p, n, m); });
}

// The source pixels are ignored, yet Frame still steps over them by the sprite's own pixel size.
// That lets table 6 use a 16-bit sprite as a shadow shape.
template <u16 M>
void BlitDarkenPairs(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void*)
{
    Frame(s, t, x, y, sx, sy, w, h, [](u8* d, const u8*, int n) { DarkenPairs(d, n, M); });
}

void BlitDarkenQuads(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void*)
{
    const u16 m = TargetDarkMask(t);
    Frame(s, t, x, y, sx, sy, w, h, [m](u8* d, const u8*, int n) { DarkenQuads(d, n, m); });
}

// Here extra is required and points to a TRLEChannelBlend. Its colour table may be null, in which
// case the palette's is used; its blend table may not, or nothing is drawn.
void BlitChannelBlend(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void* extra)
{
    if (!extra)
        return;
    const auto* cb = static_cast<const TRLEChannelBlend*>(extra);
    TPixelTable pt(s, t, cb->pColors);
    if (!pt.tab || !cb->pTable)
        return;
    const u8* tt = cb->pTable;
    // The blend table has 32 rows of 32 bytes, one row per source level: source 10 over target 20
    // reads entry 10 * 32 + 20 = 340.
    auto mix = [tt](unsigned sc, unsigned dc) { return static_cast<unsigned>(tt[sc * 32 + dc]); };
    if (t->GetFormat() == PF_555) {
        Frame(s, t, x, y, sx, sy, w, h, [&](u8* d, const u8* p, int n) {
            for (int i = 0; i < n; ++i, d += 2) {
                const unsigned sv = pt.tab[p[i]], dv = Load16(d);
                const unsigned r = mix(sv >> 10 & 31, dv >> 10 & 31), g = mix(sv >> 5 & 31, dv >> 5 & 31),
                               b = mix(sv & 31, dv & 31);
                // Masking each result to five bits keeps a table value above 31 out of the
                // neighbouring channels.
                Store16(d, static_cast<u16>((r & 31) << 10 | (g & 31) << 5 | (b & 31)));
            }
        });
    } else {
        Frame(s, t, x, y, sx, sy, w, h, [&](u8* d, const u8* p, int n) {
            for (int i = 0; i < n; ++i, d += 2) {
                const unsigned sv = pt.tab[p[i]], dv = Load16(d);
                // Green has six bits in 565 but the table takes five, so its lowest bit is
                // dropped: green 45 is looked up as 22. The result is stored from bit 6 up,
                // leaving bit 5 zero.
                const unsigned r = mix(sv >> 11 & 31, dv >> 11 & 31), g = mix(sv >> 6 & 31, dv >> 6 & 31),
                               b = mix(sv & 31, dv & 31);
                Store16(d, static_cast<u16>((r & 31) << 11 | (g & 31) << 6 | (b & 31)));
            }
        });
    }
}

// Replaces colours without reading the target: the sprite's 16-bit pixel picks a byte in pBytes,
// and that byte picks the colour in awValues. So pBytes needs an entry for each pixel value the
// sprite can hold.
void BlitRecolor(CRLESprite* s, CBitmap* t, i16 x, i16 y, i16 sx, i16 sy, i16 w, i16 h, void* extra)
{
    if (!extra)
        return;
    const auto* rc = static_cast<const TRLERecolor*>(extra);
    if (!rc->pBytes)
        return;
    Frame(s, t, x, y, sx, sy, w, h, [rc](u8* d, const u8* p, int n) {
        for (int i = 0; i < n; ++i, d += 2, p += 2)
            Store16(d, rc->awValues[rc->pBytes[Load16(p)]]);
    });
}

// ---- Checking a block from outside -----------------------------------------

// Every row offset lies in the block and every row's pairs and pixels do,
// adding up to the width with the last pair.
bool CheckBlock(const u8* p, u32 size, int width, int height, int sb)
{
    // Sizes and positions are kept in 64 bits, so a large offset from the file cannot wrap round
    // and pass the comparisons.
    const u64 table = 4ull * static_cast<u64>(height);
    if (table > size)
        return false;
    for (int r = 0; r < height; ++r) {
        u64 at = ReadU32LE(p + 4 * r);
        // Row data may not begin inside the offset table.
        if (at < table)
            return false;
        int pos = 0;
        // A pair of two zeros does not move the position but still uses two bytes, so the loop
        // ends at the block's end at the latest.
        while (pos < width) {
            if (at + 2 > size)
                return false;
            const int skip = p[at], count = p[at + 1];
            at += 2 + static_cast<u64>(count) * sb;
            if (at > size)
                return false;
            pos += skip + count;
            // For width 5, (2,3) ends the row exactly and (2,4) is refused. Frame and GetPixel
            // stop by position alone, without knowing the block's size, and depend on this exact
            // sum.
            if (pos > width)
                return false;
        }
    }
    return true;
}

// A shape read from a file gets 0 bits per pixel where Encode sets 1. StoredBytes gives 0 for
// both.
int FormatBitsOf(int format) { return format == RLE_SHAPE ? 0 : FormatBits(format); }

// Carries Save's arguments through the single void pointer that the writer callback receives.
struct TSaveArgs {
    CRLESprite* sprite;
    BOOL withPalette;
};

ERR SaveWriter(CFile* f, void* arg)
{
    auto* a = static_cast<TSaveArgs*>(arg);
    return CRLESprite::Write(f, a->sprite, a->withPalette);
}

// Pixel comparison and copy at a bits-per-pixel size; other sizes never
// match and copy nothing.
bool SameAs(const u8* p, int bits, u32 v)
{
    switch (bits) {
    case 8: return p[0] == (v & 0xFF);
    case 16: return Load16(p) == (v & 0xFFFF);
    // The low byte is compared first, then the upper two as one word: 0x332211 matches the bytes
    // 11 22 33.
    case 24: return p[0] == (v & 0xFF) && Load16(p + 1) == ((v >> 8) & 0xFFFF);
    case 32: return Load32(p) == v;
    default: return false;
    }
}

}  // namespace

void RLEInitBlitters()
{
    // The tables are filled once; later calls return here, so each constructor and BlitterTable
    // can call this freely.
    if (g_bTablesBuilt)
        return;
    g_bTablesBuilt = true;
    for (auto& t : g_aTables)
        std::fill(std::begin(t), std::end(t), nullptr);
    // Table, sprite format, target format, blitter; table 1 is the standard one.
    static const struct {
        int table;
        i16 sprite, target;
        RLEBLITTER f;
    } kEntries[] = {
        {1, PF_8, PF_8, BlitCopy8},
        {1, PF_8, PF_555, BlitLookup},
        {1, PF_8, PF_565, BlitLookup},
        {1, PF_555, PF_555, BlitCopy16},
        {1, PF_565, PF_565, BlitCopy16},
        {2, PF_8, PF_555, BlitLookup},
        {2, PF_8, PF_565, BlitLookup},
        {3, PF_8, PF_555, BlitTableBlend<0x7BDF>},
        {3, PF_8, PF_565, BlitTableBlend<0xF7DE>},
        {4, RLE_SHAPE, PF_555, BlitDarkenPairs<0x3DEF>},
        {4, RLE_SHAPE, PF_565, BlitDarkenPairs<0x7BEF>},
        {5, RLE_SHAPE, PF_555, BlitDarkenQuads},
        {5, RLE_SHAPE, PF_565, BlitDarkenQuads},
        {6, PF_555, PF_555, BlitDarkenPairs<0x3DEF>},
        {6, RLE_SHAPE, PF_555, BlitDarkenPairs<0x3DEF>},
        {6, PF_565, PF_565, BlitDarkenPairs<0x7BEF>},
        {6, RLE_SHAPE, PF_565, BlitDarkenPairs<0x7BEF>},
        {7, PF_8, PF_555, BlitTableBlend<0x7BDF>},
        {7, PF_8, PF_565, BlitTableBlend<0xF7DE>},
        {7, PF_555, PF_555, BlitBlendPairs<0x7BDF>},
        {7, PF_565, PF_565, BlitBlendPairs<0xF7DE>},
        {7, RLE_SHAPE, PF_555, BlitDarkenPairs<0x3DEF>},
        {7, RLE_SHAPE, PF_565, BlitDarkenPairs<0x7BEF>},
        {8, PF_555, PF_555, BlitBlendQuads},
        {8, PF_565, PF_565, BlitBlendQuads},
        {8, PF_8, PF_555, BlitTableBlend<0x7BDF>},
        {8, PF_8, PF_565, BlitTableBlend<0xF7DE>},
        {8, RLE_SHAPE, PF_555, BlitDarkenQuads},
        {8, RLE_SHAPE, PF_565, BlitDarkenQuads},
        {9, PF_8, PF_555, BlitChannelBlend},
        {9, PF_8, PF_565, BlitChannelBlend},
        {9, PF_555, PF_555, BlitBlendPairs<0x7BDF>},
        {9, PF_565, PF_565, BlitBlendPairs<0xF7DE>},
        {9, RLE_SHAPE, PF_555, BlitDarkenPairs<0x3DEF>},
        {9, RLE_SHAPE, PF_565, BlitDarkenPairs<0x7BEF>},
        {10, PF_8, PF_555, BlitLookup},
        {10, PF_8, PF_565, BlitLookup},
        {10, PF_555, PF_555, BlitRecolor},
        {10, PF_565, PF_565, BlitRecolor},
    };
    // Turns the list's table number into an index and the two formats into a slot. If a pair were
    // listed twice for one table, the later entry would win.
    for (const auto& e : kEntries)
        g_aTables[e.table - 1][ConvIndex(e.sprite, e.target)] = e.f;
}

// Here n counts from 0, so 0 gives the standard table that the list calls 1. Out of range gives
// null.
const RLEBLITTER* CRLESprite::BlitterTable(int n)
{
    RLEInitBlitters();
    return n >= 0 && n < RLE_TABLES ? g_aTables[n] : nullptr;
}

CRLESprite::CRLESprite()
{
    RLEInitBlitters();
    // Reset leaves this pointer alone, so a table chosen for a sprite stays in force when Encode
    // fills it again.
    m_pBlitters = g_aTables[0];
}

CRLESprite::~CRLESprite()
{
    if (m_hData)
        HFree(m_hData);
    delete m_pPalette;
}

// Back to an empty sprite. The sprite owns its block and palette; both are cleared after being
// freed so that the destructor or another Reset does not free them twice.
void CRLESprite::Reset()
{
    if (m_hData)
        HFree(m_hData);
    m_hData = 0;
    delete m_pPalette;
    m_pPalette = nullptr;
    m_nWidth = m_nHeight = m_nBitsPerPixel = m_nFormat = 0;
    m_dwDataSize = 0;
    m_dwTransparent = 0xFFFFFFFF;
}

BOOL CRLESprite::Encode(CBitmap* source, u32 transparent, const TRect* rect, BOOL shape)
{
    // The old content goes before the arguments are checked, so a failed Encode leaves an empty
    // sprite, never the previous picture.
    Reset();
    if (!source)
        return FALSE;
    int left = 0, top = 0, width = source->GetWidth(), height = source->GetHeight();
    if (rect) {
        left = rect->left;
        top = rect->top;
        // The right and bottom edges belong to the rectangle: left 2 and right 5 make a width of
        // 4.
        width = rect->right - rect->left + 1;
        height = rect->bottom - rect->top + 1;
    }
    // A width or height of zero passes and gives a sprite without pixels; a part reaching outside
    // the source is refused.
    if (width < 0 || height < 0 || left < 0 || top < 0 || left + width > source->GetWidth() ||
        top + height > source->GetHeight())
        return FALSE;
    const int srcBits = source->m_nBitsPerPixel;
    const int srcBytes = std::max(srcBits / 8, 0);
    m_nWidth = static_cast<i16>(width);
    m_nHeight = static_cast<i16>(height);
    m_dwTransparent = transparent;
    if (shape) {
        m_nFormat = RLE_SHAPE;
        m_nBitsPerPixel = 1;
    } else {
        m_nFormat = source->GetFormat();
        m_nBitsPerPixel = static_cast<i16>(srcBits);
    }
    // The sprite gets its own copy, so the source bitmap may go away afterwards.
    if (source->GetPalette())
        m_pPalette = new CPalette(*source->GetPalette());
    // Depends on m_nBitsPerPixel having been set above. A shape has 1 bit there and so stores no
    // pixel bytes, though the source pixels still decide what is opaque.
    const int sb = StoredBytes(this);
    const int copyBits = shape ? 0 : srcBits;

    // Worst case: a pair for every opaque pixel that follows a transparent
    // one, plus the splits at 255, plus every pixel stored.
    const u64 perRow = 2ull * (static_cast<u64>(width) / 2 + static_cast<u64>(width) / 255 + 2) +
                       static_cast<u64>(width) * sb;
    // For an 8-bit source of 100 x 10, a row takes at most 2 * (50 + 0 + 2) + 100 = 204 bytes, and
    // the block 40 + 10 * 204 = 2080.
    const u64 worst = 4ull * height + perRow * height;
    // The sum is formed in 64 bits and refused if it would not fit a u32. At least one byte is
    // asked for, so an empty sprite still has a block.
    if (worst > 0xFFFFFFF0ull || (m_hData = HAlloc(static_cast<u32>(std::max<u64>(worst, 1)))) == 0) {
        Reset();
        return FALSE;
    }
    u8* out = static_cast<u8*>(HLock(m_hData));
    // A source part without area is never locked, so a null pointer counts as failure only when
    // there are pixels to read.
    u8* bits = height && width ? source->LockBits() : nullptr;
    if (!out || (height && width && !bits)) {
        if (out)
            HUnlock(m_hData);
        if (bits)
            source->UnlockBits();
        Reset();
        return FALSE;
    }
    // Row data starts right behind the offset table; used is both the write position and, at the
    // end, the block's size.
    u32 used = 4u * static_cast<u32>(height);
    for (int r = 0; r < height; ++r) {
        WriteU32LE(out + 4 * r, used);
        const u8* src = bits ? source->GetPixelAddress(static_cast<i16>(left), static_cast<i16>(top + r)) : nullptr;
        int xx = 0;
        while (xx < width) {
            int skip = 0;
            // Counts are single bytes, so long runs are split: 300 transparent pixels before an
            // opaque one give (255,0) and then a pair starting with 45.
            while (xx < width && skip < 255 && SameAs(src + xx * srcBytes, srcBits, transparent)) {
                ++skip;
                ++xx;
            }
            // The pair is reserved now and its second byte filled in once the opaque pixels behind
            // it have been counted. A row ending in three transparent pixels closes with (3,0), so
            // the pairs always add up to the width.
            u8* pair = out + used;
            pair[0] = static_cast<u8>(skip);
            pair[1] = 0;
            used += 2;
            int count = 0;
            while (xx < width && count < 255 && !SameAs(src + xx * srcBytes, srcBits, transparent)) {
                if (copyBits >= 8)
                    std::memcpy(out + used, src + xx * srcBytes, static_cast<size_t>(sb));
                used += static_cast<u32>(sb);
                ++count;
                ++xx;
            }
            pair[1] = static_cast<u8>(count);
        }
    }
    if (bits)
        source->UnlockBits();
    HUnlock(m_hData);
    m_dwDataSize = used;
    // Cuts the worst-case block down to the bytes used, after it has been unlocked.
    if (!HRealloc(m_hData, std::max<u32>(used, 1))) {
        Reset();
        return FALSE;
    }
    return TRUE;
}

void CRLESprite::Convert555To565()
{
    if (m_nFormat != PF_555)
        return;
    TLockedBlock data(m_hData);
    if (!data)
        return;
    u8* p = data.get();
    // Walks the pairs in storage order behind the offset table, as Encode lays them out, without
    // using the row offsets.
    u64 at = 4ull * static_cast<u64>(m_nHeight);
    while (at + 2 <= m_dwDataSize) {
        const u32 count = p[at + 1];
        at += 2;
        // Stops before a stretch that would run past the end of the data.
        if (at + 2ull * count > m_dwDataSize)
            break;
        for (u32 i = 0; i < count; ++i, at += 2) {
            const u16 v = Load16(p + at);
            // Blue stays and red and green move up one bit, leaving green's new lowest bit zero:
            // 0x7FFF becomes 0x1F + 0xFFC0 = 0xFFDF.
            Store16(p + at, static_cast<u16>((v & 0x1F) + ((v & 0x7FE0) << 1)));
        }
    }
    // The format also selects the blitter, so it must change together with the pixels.
    m_nFormat = PF_565;
}

// Transparent pixels, positions outside the sprite and a block that cannot be locked all give
// m_dwTransparent. An opaque pixel of a shape gives 0, as no colour is stored.
u32 CRLESprite::GetPixel(i16 x, i16 y)
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return m_dwTransparent;
    TLockedBlock data(m_hData);
    if (!data)
        return m_dwTransparent;
    const int sb = StoredBytes(this);
    const u8* p = data.get() + ReadU32LE(data.get() + 4 * y);
    int pos = 0;
    // Needs no end test: x is below the width and a row's pairs add up to the width, so some pair
    // covers x. With the pair (2,3), x 3 is the second stored pixel.
    for (;;) {
        pos += p[0];
        if (pos > x)
            return m_dwTransparent;
        const int count = p[1];
        if (x < pos + count) {
            const u8* px = p + 2 + (x - pos) * sb;
            switch (sb) {
            case 1: return px[0];
            case 2: return Load16(px);
            case 3: return px[0] | static_cast<u32>(px[1]) << 8 | static_cast<u32>(px[2]) << 16;
            case 4: return Load32(px);
            default: return 0;
            }
        }
        pos += count;
        p += 2 + count * sb;
    }
}

void CRLESprite::Draw(CDC* dc, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, void* extra)
{
    CBitmap* target = dc ? dc->GetBitmap() : nullptr;
    if (!target)
        return;
    // Worked out in int, so that sums of 16-bit positions and sizes do not wrap while clipping.
    int X = x, Y = y, W = w, H = h, SX = sx, SY = sy;
    // A part starting left of the sprite moves right on the target by the same amount: sx -3, x 5,
    // w 10 become sx 0, x 8, w 7.
    if (SX < 0) {
        W += SX;
        X -= SX;
        SX = 0;
    }
    if (SY < 0) {
        H += SY;
        Y -= SY;
        SY = 0;
    }
    if (SX + W > m_nWidth)
        W = m_nWidth - SX;
    if (SY + H > m_nHeight)
        H = m_nHeight - SY;
    TRect clip;
    dc->GetClipRect(&clip);
    // What is cut on the left of the clip rectangle is also skipped in the sprite, so the visible
    // pixels keep their place.
    if (X < clip.left) {
        W -= clip.left - X;
        SX += clip.left - X;
        X = clip.left;
    }
    if (Y < clip.top) {
        H -= clip.top - Y;
        SY += clip.top - Y;
        Y = clip.top;
    }
    // The clip rectangle's right and bottom edges are drawable: at X 90 with W 20 and right 99, W
    // becomes 10.
    if (X + W - 1 > clip.right)
        W = clip.right - X + 1;
    if (Y + H - 1 > clip.bottom)
        H = clip.bottom - Y + 1;
    if (W <= 0 || H <= 0)
        return;
    TPoint origin;
    dc->GetOrigin(&origin);
    // The origin is added only after clipping, so the clip rectangle is in the coordinates the
    // caller draws in. With clip FALSE nothing is cut again, so the clip rectangle moved by the
    // origin has to lie within the target.
    DrawToBitmap(target, static_cast<i16>(X + origin.x), static_cast<i16>(Y + origin.y), static_cast<i16>(W),
                 static_cast<i16>(H), static_cast<i16>(SX), static_cast<i16>(SY), extra, FALSE);
}

void CRLESprite::DrawToBitmap(CBitmap* target, i16 x, i16 y, i16 w, i16 h, i16 sx, i16 sy, void* extra, BOOL clip)
{
    // Both formats must be 0 to 7 before they go into ConvIndex to form a table slot.
    if (!target || !m_hData || m_nFormat < 0 || m_nFormat > 7 || target->GetFormat() < 0 ||
        target->GetFormat() > 7)
        return;
    int X = x, Y = y, W = w, H = h, SX = sx, SY = sy;
    // Without clip the caller answers for a part with positive size that lies inside both sprite
    // and target; the blitters do not check.
    if (clip) {
        // Clipped to the target too: a part hanging over its edge would write
        // outside the pixel block.
        const int cuts[2][4] = {{0, m_nWidth, 0, target->GetWidth()}, {0, m_nHeight, 0, target->GetHeight()}};
        // These arrays let one loop treat x and y alike; each row of cuts holds the sprite's start
        // and size, then the target's.
        int* pos[2] = {&X, &Y};
        int* len[2] = {&W, &H};
        int* src[2] = {&SX, &SY};
        for (int a = 0; a < 2; ++a) {
            // One shift satisfies both starts: sx -2 and x -5 need max(2, 5) = 5, giving sx 3, x 0
            // and a width 5 smaller.
            int d = std::max(cuts[a][0] - *src[a], cuts[a][2] - *pos[a]);
            if (d > 0) {
                *len[a] -= d;
                *pos[a] += d;
                *src[a] += d;
            }
            *len[a] = std::min({*len[a], cuts[a][1] - *src[a], cuts[a][3] - *pos[a]});
        }
        if (W <= 0 || H <= 0)
            return;
    }
    // The slot is null for a pair of formats this table does not list, and then nothing is drawn.
    RLEBLITTER f = m_pBlitters[ConvIndex(m_nFormat, target->GetFormat())];
    if (f)
        f(this, target, static_cast<i16>(X), static_cast<i16>(Y), static_cast<i16>(SX), static_cast<i16>(SY),
          static_cast<i16>(W), static_cast<i16>(H), extra);
}

// Returns a new sprite that the caller must delete, or null with the reason in *err. On success
// *err is not written, so the result pointer is what tells the two apart.
CRLESprite* CRLESprite::Read(CFile* file, ERR* err)
{
    auto fail = [err](ERR e) -> CRLESprite* {
        if (err)
            *err = e;
        return nullptr;
    };
    if (!file)
        return fail(BADPARAMS);
    u8 head[RLE_HEADER];
    if (ERR e = FSReadAll(file, head, RLE_HEADER))
        return fail(e);
    // Only the three letters are compared; the fourth byte, which Write sets to 0, is ignored.
    if (std::memcmp(head, "RLE", 3) != 0)
        return fail(INVALIDFORMAT);
    const i16 width = ReadI16LE(head + 4), height = ReadI16LE(head + 6), format = ReadI16LE(head + 8);
    const u32 size = ReadU32LE(head + 10), colors = ReadU32LE(head + 14);
    // The header comes from outside: everything it sizes is checked against
    // the file before anything is allocated for it.
    const u32 left = file->GetSize() - std::min(file->GetSize(), file->GetPos());
    // The block must at least hold its offset table. Palette and block together must fit in what
    // is left of the file, summed in 64 bits.
    if (width < 0 || height < 0 || colors > 256 || size < 4u * static_cast<u32>(height) ||
        (format != PF_8 && format != PF_555 && format != PF_24 && format != PF_32 && format != PF_565 &&
         format != RLE_SHAPE) ||
        static_cast<u64>(colors) * 4 + size > left)
        return fail(INVALIDFORMAT);

    auto* s = new CRLESprite;
    s->m_nWidth = width;
    s->m_nHeight = height;
    s->m_nFormat = format;
    s->m_nBitsPerPixel = static_cast<i16>(FormatBitsOf(format));
    s->m_dwDataSize = size;
    s->m_dwTransparent = ReadU32LE(head + 18);
    ERR e = ERR_NOERR;
    if (colors) {
        s->m_pPalette = new CPalette;
        e = s->m_pPalette->SetSize(colors);
        if (e == ERR_NOERR) {
            TLockedBlock entries(s->m_pPalette->m_hColors);
            // Each palette entry takes 4 bytes in the file and is read straight into the palette's
            // colour block.
            e = entries ? FSReadAll(file, entries.get(), colors * 4) : LOCKFAIL;
        }
    }
    if (e == ERR_NOERR) {
        s->m_hData = HAlloc(std::max<u32>(size, 1));
        TLockedBlock data(s->m_hData);
        // A missing lock has two causes: with a handle the lock failed, without one the allocation
        // did. The pairs are checked only after the whole block has been read.
        if (!data)
            e = s->m_hData ? LOCKFAIL : ALLOCFAIL;
        else if ((e = FSReadAll(file, data.get(), size)) == ERR_NOERR &&
                 !CheckBlock(data.get(), size, width, height, StoredBytes(s)))
            e = INVALIDFORMAT;
    }
    // The block's lock ended with the scope above, so the sprite can be deleted here together with
    // whatever it had already allocated.
    if (e != ERR_NOERR) {
        delete s;
        return fail(e);
    }
    return s;
}

CRLESprite* CRLESprite::Load(const char* path, ERR* err)
{
    // Preset, so that an opener that fails without giving a reason still yields an error code.
    ERR e = ERR_FILE;
    CFile* f = g_pfnFileOpen(path, kReadMode, &e);
    if (!f) {
        if (err)
            *err = e ? e : ERR_FILE;
        return nullptr;
    }
    // The whole sprite is read into memory here, so the file can be closed whether or not this
    // succeeds.
    CRLESprite* s = Read(f, err);
    delete f;
    return s;
}

// Writes the header, the palette entries if wanted, then the block, in the order Read expects. An
// error returns at once and leaves what was already written in the file.
ERR CRLESprite::Write(CFile* file, CRLESprite* sprite, BOOL withPalette)
{
    if (!file || !sprite)
        return BADPARAMS;
    // With withPalette false the count is stored as 0, and a later Read creates no palette.
    const u32 colors = withPalette && sprite->m_pPalette ? sprite->m_pPalette->GetCount() : 0;
    u8 head[RLE_HEADER] = {'R', 'L', 'E', 0};
    WriteU16LE(head + 4, static_cast<u16>(sprite->m_nWidth));
    WriteU16LE(head + 6, static_cast<u16>(sprite->m_nHeight));
    WriteU16LE(head + 8, static_cast<u16>(sprite->m_nFormat));
    WriteU32LE(head + 10, sprite->m_dwDataSize);
    WriteU32LE(head + 14, colors);
    WriteU32LE(head + 18, sprite->m_dwTransparent);
    if (ERR e = FSWriteAll(file, head, RLE_HEADER))
        return e;
    if (colors) {
        TLockedBlock entries(sprite->m_pPalette->m_hColors);
        if (!entries)
            return LOCKFAIL;
        if (ERR e = FSWriteAll(file, entries.get(), colors * 4))
            return e;
    }
    // An empty sprite has no block to lock, so the header and any palette are the whole file.
    if (!sprite->m_dwDataSize)
        return ERR_NOERR;
    TLockedBlock data(sprite->m_hData);
    if (!data)
        return LOCKFAIL;
    return FSWriteAll(file, data.get(), sprite->m_dwDataSize);
}

ERR CRLESprite::Save(const char* path, CRLESprite* sprite, BOOL withPalette)
{
    if (!sprite)
        return BADPARAMS;
    // The arguments live in this call's frame, so the writer has to run before FSWriteReplacing
    // returns.
    TSaveArgs args{sprite, withPalette};
    return FSWriteReplacing(path, kWriteMode, SaveWriter, &args);
}
