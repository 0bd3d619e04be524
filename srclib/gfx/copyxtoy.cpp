#include "srclib/gfx/copyxtoy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "srclib/core/debug.h"
#include "srclib/core/primitives.h"
#include "srclib/ui/uivariant.h"

namespace {

// ---- Pixel access ----------------------------------------------------------
// Pixels are read and written through memcpy: rows of 16, 24 and 32-bit
// pictures need not be aligned, and the compiler turns these into plain moves.

template <int B>
inline u32 Load(const u8* row, int x)
{
    const u8* p = row + x * B;
    if constexpr (B == 1) {
        return *p;
    } else if constexpr (B == 2) {
        u16 v;
        std::memcpy(&v, p, 2);
        return v;
    } else if constexpr (B == 3) {
        return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16;
    } else {
        u32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int B>
inline void Store(u8* row, int x, u32 v)
{
    u8* p = row + x * B;
    if constexpr (B == 1) {
        *p = static_cast<u8>(v);
    } else if constexpr (B == 2) {
        u16 w = static_cast<u16>(v);
        std::memcpy(p, &w, 2);
    } else if constexpr (B == 3) {
        p[0] = static_cast<u8>(v);
        p[1] = static_cast<u8>(v >> 8);
        p[2] = static_cast<u8>(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

inline u32 KeyMask(int bytes) { return bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }

// The one loop behind every converter: f maps a source pixel value to a
// target one. The keyed form writes the old target value back where the
// source is the key, which keeps the loop free of branches (the compiler
// turns it into a select, or a vector blend for same-size pixels).
template <int SB, int DB, bool Keyed, class F>
inline void ConvertRows(const u8* s, u8* d, int sp, int dp, int w, int h, u32 key, F f)
{
    for (int y = 0; y < h; ++y, s += sp, d += dp) {
        for (int x = 0; x < w; ++x) {
            u32 v = Load<SB>(s, x);
            if constexpr (Keyed) {
                u32 out = f(v);
                Store<DB>(d, x, v == key ? Load<DB>(d, x) : out);
            } else {
                Store<DB>(d, x, f(v));
            }
        }
    }
}

template <int SB, int DB, class F>
inline ERR Convert(const u8* s, u8* d, int sp, int dp, int w, int h, u32 transparent, F f)
{
    if (w <= 0 || h <= 0)
        return ERR_NOERR;
    if (transparent == NO_TRANSPARENT)
        ConvertRows<SB, DB, false>(s, d, sp, dp, w, h, 0, f);
    else
        ConvertRows<SB, DB, true>(s, d, sp, dp, w, h, transparent & KeyMask(SB), f);
    return ERR_NOERR;
}

// A row of sizeof(T) to 2 * sizeof(T) bytes as two overlapping words, both
// loaded before either is stored.
template <class T>
inline void MoveEnds(u8* d, const u8* s, size_t n)
{
    T first, last;
    std::memcpy(&first, s, sizeof(T));
    std::memcpy(&last, s + n - sizeof(T), sizeof(T));
    std::memcpy(d, &first, sizeof(T));
    std::memcpy(d + n - sizeof(T), &last, sizeof(T));
}

// One row of a copy without a key. The rows of the small rectangles a
// redraw is made of are a few dozen bytes, where calling memmove costs more
// than the move itself: up to 128 bytes they are moved here, every load
// before the first store, as the two rows may overlap (a scroll in place).
// The narrowest are the strips a moved window leaves, a few bytes a row.
inline void MoveRow(u8* d, const u8* s, size_t n)
{
    if (n < 4) {
        if (n == 0)
            return;
        const u8 first = s[0], middle = s[n / 2], last = s[n - 1];
        d[0] = first;
        d[n / 2] = middle;
        d[n - 1] = last;
        return;
    }
    if (n < 8)
        return MoveEnds<u32>(d, s, n);
#if defined(__SSE2__)
    if (n > 64 && n <= 128) {
        __m128i v[8];
        for (int i = 0; i < 4; ++i) {
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
            v[4 + i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 64 + 16 * i));
        }
        for (int i = 0; i < 4; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * i), v[i]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 64 + 16 * i), v[4 + i]);
        }
        return;
    }
    if (n >= 16 && n <= 64) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
        if (n <= 32) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), last);
            return;
        }
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), second);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 32), third);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), last);
        return;
    }
#endif
    if (n < 16)
        return MoveEnds<u64>(d, s, n);
    std::memmove(d, s, n);
}

#if defined(__x86_64__)
// The rows of a narrow rectangle (32 to 64 bytes) with 32-byte moves where
// the processor has them: two loads and two stores a row, half the
// instructions of the 16-byte moves, on the rows a redraw of small
// rectangles spends most of its time on. Each row is loaded whole before it
// is stored and the rows go in order, as MoveRow does them.
__attribute__((target("avx2"))) void MoveNarrowRowsAvx2(u8* d, const u8* s, int sp, int dp, size_t n, int h)
{
    const size_t tail = n - 32;
    for (int y = 0; y < h; ++y, s += sp, d += dp) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + tail));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + tail), last);
    }
}

// The same for rows of 65 to 128 bytes (two narrow rectangles side by
// side, or one a little wider than 64 pixels): four loads and four stores.
__attribute__((target("avx2"))) void MoveMidRowsAvx2(u8* d, const u8* s, int sp, int dp, size_t n, int h)
{
    const size_t tail = n - 64;
    for (int y = 0; y < h; ++y, s += sp, d += dp) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + tail));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + tail + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + tail), c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + tail + 32), e);
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// A keyed copy within one format, the key compared in the pixels' own width:
// the compiler then compares and blends whole vectors of pixels, where the
// general loop widens each pixel to 32 bits first (a sprite's rows spent
// most of their time there). Pixel by pixel in order, as that loop goes.
template <class P>
void KeyedRows(const u8* s, u8* d, int sp, int dp, int w, int h, P key)
{
    for (int y = 0; y < h; ++y, s += sp, d += dp) {
        for (int x = 0; x < w; ++x) {
            P v, old;
            std::memcpy(&v, s + x * sizeof(P), sizeof(P));
            std::memcpy(&old, d + x * sizeof(P), sizeof(P));
            v = v == key ? old : v;
            std::memcpy(d + x * sizeof(P), &v, sizeof(P));
        }
    }
}

// Same format, nothing to convert: whole rows move at once (memmove, since a
// bitmap may be drawn onto itself).
template <int B>
ERR CopySame(const u8* s, u8* d, int sp, int dp, int w, int h, u32 transparent)
{
    if (w <= 0 || h <= 0)
        return ERR_NOERR;
    if (transparent == NO_TRANSPARENT) {
        size_t bytes = static_cast<size_t>(w) * B;
        if (sp == dp && static_cast<size_t>(sp < 0 ? -sp : sp) == bytes) {
            // Rows without gaps on both sides (whole frames): one move.
            ptrdiff_t last = static_cast<ptrdiff_t>(h - 1) * sp;
            std::memmove(sp < 0 ? d + last : d, sp < 0 ? s + last : s, bytes * static_cast<size_t>(h));
            return ERR_NOERR;
        }
#if defined(__x86_64__)
        if (bytes >= 32 && bytes <= 128 && HasAvx2()) {
            if (bytes <= 64)
                MoveNarrowRowsAvx2(d, s, sp, dp, bytes, h);
            else
                MoveMidRowsAvx2(d, s, sp, dp, bytes, h);
            return ERR_NOERR;
        }
#endif
        for (int y = 0; y < h; ++y, s += sp, d += dp)
            MoveRow(d, s, bytes);
        return ERR_NOERR;
    }
    if constexpr (B == 1)
        KeyedRows<u8>(s, d, sp, dp, w, h, static_cast<u8>(transparent));
    else if constexpr (B == 2)
        KeyedRows<u16>(s, d, sp, dp, w, h, static_cast<u16>(transparent));
    else
        return Convert<B, B>(s, d, sp, dp, w, h, transparent, [](u32 v) { return v; });
    return ERR_NOERR;
}

// ---- Palette tables --------------------------------------------------------

// Every possible source index gets a value: entries past the palette's
// count are black, so stray pixels never read past a table.
using Table32 = u32[256];

// The palette's entries as target pixels (mk maps blue, green, red to one),
// composed with a Table map when there is one. False without entries.
template <class Mk>
bool EntryTable(CPalette* pal, const TColorMap& map, Table32 out, Mk mk)
{
    if (!pal || !pal->m_hColors)
        return false;
    TLockedBlock e(pal->m_hColors);
    if (!e.get())
        return false;
    u32 n = pal->m_dwColors < 256 ? pal->m_dwColors : 256;
    Table32 plain;
    for (u32 i = 0; i < 256; ++i) {
        const u8* c = e.get() + i * 4;
        plain[i] = i < n ? mk(c[0], c[1], c[2]) : 0;
    }
    const u8* m = map.GetTable();
    for (u32 i = 0; i < 256; ++i)
        out[i] = m ? (i < n && m[i] < n ? plain[m[i]] : 0) : plain[i];
    return true;
}

// The palette's 5-5-5 or 5-6-5 table (built on first use) as 32-bit values,
// composed with a Table map when there is one.
ERR PixelTable(CPalette* pal, bool is565, const TColorMap& map, Table32 out)
{
    if (!pal)
        return ERR_UNKNOWN;
    HMEM* ph = is565 ? &pal->m_h565 : &pal->m_h555;
    if (!*ph) {
        ERR e = !is565 ? pal->Build555Table() : kUI.has565 ? pal->Build565Table() : ERR_UNKNOWN;
        if (e)
            return e;
    }
    TLockedBlock t(*ph);
    if (!t.get())
        return ERR_UNKNOWN;
    u16 plain[256];
    std::memcpy(plain, t.get(), sizeof plain);  // the tables hold at least 256 values
    u32 n = pal->m_dwColors;
    const u8* m = map.GetTable();
    for (u32 i = 0; i < 256; ++i)
        out[i] = m ? (i < n ? plain[m[i]] : 0) : plain[i];
    return ERR_NOERR;
}

inline u32 Key555(u32 b, u32 g, u32 r) { return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; }

// Converters to 8 bits: key turns a source pixel into a 5-5-5 colour, the
// target palette's inverse table (built on first use) into an index.
template <int SB, class Key>
ERR ThroughInverse(const u8* src, u8* dst, i16 sp, i16 dp, i16 w, i16 h, u32 transparent, CPalette* dstPal, Key key)
{
    if (w <= 0 || h <= 0)
        return ERR_NOERR;
    if (!dstPal)
        return ERR_UNKNOWN;
    TLockedBlock inv;
    if (ERR e = dstPal->LockInverseTable(&inv))
        return e;
    const u8* t = inv.get();
    return Convert<SB, 1>(src, dst, sp, dp, w, h, transparent, [t, key](u32 v) { return t[key(v)]; });
}

}  // namespace

// ---- 8-bit sources ---------------------------------------------------------

ERR BuildColorMap(u8* map, CPalette* src, CPalette* dst, u32 first, u32 last)
{
    ASSERT_SETUP_AS(map && src && dst && src->m_hColors && dst->m_hColors,
                    "pCMap && pSrc && pDest && pSrc->m_hColors && pDest->m_hColors");
    if (!map)
        return ERR_UNKNOWN;
    std::memset(map, 0, 256);
    if (!src || !dst || !src->m_hColors || !dst->m_hColors)
        return ERR_UNKNOWN;
    TLockedBlock se(src->m_hColors);
    TLockedBlock de(dst->m_hColors);  // held so the searches below find it locked
    if (!se.get())
        return ERR_UNKNOWN;
    u32 n = src->m_dwColors < 256 ? src->m_dwColors : 256;
    bool whole = first == 0 && last == src->m_dwColors - 1;
    for (u32 i = 0; i < n; ++i) {
        TColorRec c;
        std::memcpy(&c, se.get() + i * 4, 4);
        u32 idx = 0;
        if (whole) {
            dst->FindNearest(&c, &idx);
        } else {
            i16 dist = 32000;
            dst->FindNearestInRange(&c, first, last, &idx, &dist);
        }
        map[i] = static_cast<u8>(idx);
    }
    return ERR_NOERR;
}

ERR Copy8To8(PIXELCONV_ARGS)
{
    if (w <= 0 || h <= 0)
        return ERR_NOERR;
    u8 built[256];
    const u8* m = map.GetTable();
    if (map.GetKind() == TColorMap::Kind::FromPalettes) {
        if (ERR e = BuildColorMap(built, srcPal, dstPal, 0, 255))
            return e;
        m = built;
    }
    if (!m)
        return CopySame<1>(src, dst, srcPitch, dstPitch, w, h, transparent);
    return Convert<1, 1>(src, dst, srcPitch, dstPitch, w, h, transparent, [m](u32 v) { return m[v]; });
}

namespace {

ERR Copy8To16(PIXELCONV_ARGS, bool is565)
{
    if (w <= 0 || h <= 0)
        return ERR_NOERR;
    (void)dstPal;
    Table32 t;
    if (ERR e = PixelTable(srcPal, is565, map, t))
        return e;
    return Convert<1, 2>(src, dst, srcPitch, dstPitch, w, h, transparent, [&t](u32 v) { return t[v]; });
}

}  // namespace

ERR Copy8To555(PIXELCONV_ARGS) { return Copy8To16(src, dst, srcPitch, dstPitch, w, h, transparent, map, srcPal, dstPal, false); }
ERR Copy8To565(PIXELCONV_ARGS) { return Copy8To16(src, dst, srcPitch, dstPitch, w, h, transparent, map, srcPal, dstPal, true); }

ERR Copy8To24(PIXELCONV_ARGS)
{
    (void)dstPal;
    Table32 t;
    if (w <= 0 || h <= 0 || !EntryTable(srcPal, map, t, [](u32 b, u32 g, u32 r) { return b | g << 8 | r << 16; }))
        return ERR_NOERR;
    return Convert<1, 3>(src, dst, srcPitch, dstPitch, w, h, transparent, [&t](u32 v) { return t[v]; });
}

ERR Copy8To32(PIXELCONV_ARGS)
{
    (void)dstPal;
    Table32 t;
    if (w <= 0 || h <= 0 || !EntryTable(srcPal, map, t, [](u32 b, u32 g, u32 r) { return r << 16 | g << 8 | b; }))
        return ERR_NOERR;
    return Convert<1, 4>(src, dst, srcPitch, dstPitch, w, h, transparent, [&t](u32 v) { return t[v]; });
}

// ---- 16-bit sources --------------------------------------------------------

ERR Copy555To8(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    // Bit 15 is not part of a 5-5-5 colour; a stray one must not index past
    // the table.
    return ThroughInverse<2>(src, dst, srcPitch, dstPitch, w, h, transparent, dstPal, [](u32 v) { return v & 0x7FFF; });
}

ERR Copy16To16(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    (void)dstPal;
    return CopySame<2>(src, dst, srcPitch, dstPitch, w, h, transparent);
}

ERR Copy555To565(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    (void)dstPal;
    return Convert<2, 2>(src, dst, srcPitch, dstPitch, w, h, transparent,
                         [](u32 v) { return (v & 0xFFE0) + v + (v & 0x20); });
}

ERR Copy565To555(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    (void)dstPal;
    return Convert<2, 2>(src, dst, srcPitch, dstPitch, w, h, transparent,
                         [](u32 v) { return ((v >> 1) & 0x7FE0) + (v & 0x1F); });
}

ERR Copy555To24(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    (void)dstPal;
    return Convert<2, 3>(src, dst, srcPitch, dstPitch, w, h, transparent, [](u32 v) {
        return (v & 0x1F) << 3 | ((v >> 5) & 0x1F) << 11 | ((v >> 10) & 0x1F) << 19;
    });
}

ERR Copy555To32(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    (void)dstPal;
    return Convert<2, 4>(src, dst, srcPitch, dstPitch, w, h, transparent, [](u32 v) {
        return ((v >> 10) & 0x1F) << 19 | ((v >> 5) & 0x1F) << 11 | (v & 0x1F) << 3;
    });
}

// ---- 24-bit sources --------------------------------------------------------

ERR Copy24To8(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    return ThroughInverse<3>(src, dst, srcPitch, dstPitch, w, h, transparent, dstPal,
                             [](u32 v) { return Key555(v & 0xFF, (v >> 8) & 0xFF, v >> 16); });
}

ERR Copy24To8ByNearest(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    if (w <= 0 || h <= 0)
        return ERR_NOERR;
    if (!dstPal)
        return ERR_UNKNOWN;
    return Convert<3, 1>(src, dst, srcPitch, dstPitch, w, h, transparent, [dstPal](u32 v) {
        TColorRec c{static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), 0};
        u32 idx = 0;
        dstPal->FindNearest(&c, &idx);
        return idx;
    });
}

ERR Copy24To555(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    (void)dstPal;
    return Convert<3, 2>(src, dst, srcPitch, dstPitch, w, h, transparent,
                         [](u32 v) { return Key555(v & 0xFF, (v >> 8) & 0xFF, v >> 16); });
}

ERR Copy24To24(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    (void)dstPal;
    return CopySame<3>(src, dst, srcPitch, dstPitch, w, h, transparent);
}

ERR Copy24To32(PIXELCONV_ARGS)
{
    (void)map;
    (void)srcPal;
    (void)dstPal;
    return Convert<3, 4>(src, dst, srcPitch, dstPitch, w, h, transparent, [](u32 v) { return v; });
}

// ---- The table ---------------------------------------------------------------

void BuildPixelConverters(PIXELCONV* table)
{
    for (int i = 0; i < CONV_TABLE_SIZE; ++i)
        table[i] = nullptr;
    table[ConvIndex(PF_8, PF_8)] = Copy8To8;
    table[ConvIndex(PF_8, PF_555)] = Copy8To555;
    table[ConvIndex(PF_8, PF_24)] = Copy8To24;
    table[ConvIndex(PF_8, PF_32)] = Copy8To32;
    table[ConvIndex(PF_555, PF_8)] = Copy555To8;
    table[ConvIndex(PF_555, PF_555)] = Copy16To16;
    table[ConvIndex(PF_555, PF_24)] = Copy555To24;
    table[ConvIndex(PF_555, PF_32)] = Copy555To32;
    table[ConvIndex(PF_24, PF_8)] = Copy24To8;
    table[ConvIndex(PF_24, PF_555)] = Copy24To555;
    table[ConvIndex(PF_24, PF_24)] = Copy24To24;
    table[ConvIndex(PF_24, PF_32)] = Copy24To32;
    if (kUI.has565) {
        table[ConvIndex(PF_8, PF_565)] = Copy8To565;
        table[ConvIndex(PF_555, PF_565)] = Copy555To565;
        table[ConvIndex(PF_565, PF_555)] = Copy565To555;
        table[ConvIndex(PF_565, PF_565)] = Copy16To16;
    }
}
