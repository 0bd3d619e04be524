// The table look-up behind every 8-bit picture. A 256-entry table of 32-bit
// pixels does not fit in registers, but each of its bytes does: with the
// byte permutes of AVX-512 VBMI, two 128-entry permutes and a blend look up
// 64 indices of one colour channel at once, and byte unpacking puts the
// channels back together as pixels. That makes the conversion about as fast
// as storing the pixels; the plain loop spends most of its time on loads.
// Processors with AVX2 but not VBMI put eight looked-up entries together in
// a register and store them at once (AVX2's gathers are slower than that on
// some processors); the store of eight pixels in one write is what saves.
#include "platform/pixconv.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define PIXCONV_VBMI 1
#endif

namespace winimpl {

void IndexedToPixelsPlain(const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst, ptrdiff_t dstStride, int width,
                          int height, const uint32_t lut[256])
{
    for (int r = 0; r < height; ++r) {
        const uint8_t* p = src + r * srcStride;
        uint32_t* d = dst + r * dstStride;
        int i = 0;
        for (; i + 4 <= width; i += 4) {
            uint32_t four;
            std::memcpy(&four, p + i, 4);
            d[i] = lut[four & 0xFF];
            d[i + 1] = lut[(four >> 8) & 0xFF];
            d[i + 2] = lut[(four >> 16) & 0xFF];
            d[i + 3] = lut[four >> 24];
        }
        for (; i < width; ++i)
            d[i] = lut[p[i]];
    }
}

#ifdef PIXCONV_VBMI

namespace {

// Picks 128-bit lanes of a and b. The full mask with a zero source is the
// plain shuffle; spelled so, g++ 12 does not warn about the undefined source
// its own header passes.
template <int Lanes>
__attribute__((target("avx512f"))) inline __m512i PickLanes(__m512i a, __m512i b)
{
    return _mm512_mask_shuffle_i64x2(_mm512_setzero_si512(), 0xFF, a, b, Lanes);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void IndexedToPixelsVbmi(
    const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst, ptrdiff_t dstStride, int width, int height,
    const uint8_t (&planes)[4][256])
{
    // Each byte plane of the table in four registers.
    __m512i t[4][4];
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            t[c][k] = _mm512_load_si512(planes[c] + 64 * k);
    for (int r = 0; r < height; ++r) {
        const uint8_t* p = src + r * srcStride;
        uint32_t* d = dst + r * dstStride;
        for (int x = 0; x < width; x += 64) {
            const int n = width - x < 64 ? width - x : 64;
            const __mmask64 in = n == 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
            const __m512i idx = _mm512_maskz_loadu_epi8(in, p + x);
            const __mmask64 high = _mm512_movepi8_mask(idx);
            __m512i ch[4];
            for (int c = 0; c < 4; ++c) {
                __m512i lo = _mm512_permutex2var_epi8(t[c][0], idx, t[c][1]);
                __m512i hi = _mm512_permutex2var_epi8(t[c][2], idx, t[c][3]);
                ch[c] = _mm512_mask_blend_epi8(high, lo, hi);
            }
            // Unpacking works within 128-bit lanes: lane k of q0..q3 holds
            // pixels 16k + 0..3, 4..7, 8..11 and 12..15.
            const __m512i bgLo = _mm512_unpacklo_epi8(ch[0], ch[1]), bgHi = _mm512_unpackhi_epi8(ch[0], ch[1]);
            const __m512i raLo = _mm512_unpacklo_epi8(ch[2], ch[3]), raHi = _mm512_unpackhi_epi8(ch[2], ch[3]);
            const __m512i q0 = _mm512_unpacklo_epi16(bgLo, raLo), q1 = _mm512_unpackhi_epi16(bgLo, raLo);
            const __m512i q2 = _mm512_unpacklo_epi16(bgHi, raHi), q3 = _mm512_unpackhi_epi16(bgHi, raHi);
            const __m512i a = PickLanes<0x44>(q0, q1), b = PickLanes<0xEE>(q0, q1);
            const __m512i c = PickLanes<0x44>(q2, q3), e = PickLanes<0xEE>(q2, q3);
            const __m512i out[4] = {PickLanes<0x88>(a, c), PickLanes<0xDD>(a, c), PickLanes<0x88>(b, e),
                                    PickLanes<0xDD>(b, e)};
            for (int k = 0; k < 4; ++k) {
                const int left = n - 16 * k;
                if (left <= 0)
                    break;
                const __mmask16 m = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
                _mm512_mask_storeu_epi32(d + x + 16 * k, m, out[k]);
            }
        }
    }
}

// Eight table entries put together in one register: each looked up by a
// scalar load, as a gather would, but without a gather's cost per entry on
// processors whose gathers are slow, and stored as one 32-byte write rather
// than eight 4-byte ones.
__attribute__((target("avx2"))) inline __m256i LookUp8(const uint8_t* p, const uint32_t lut[256])
{
    __m128i lo = _mm_cvtsi32_si128(static_cast<int>(lut[p[0]]));
    lo = _mm_insert_epi32(lo, static_cast<int>(lut[p[1]]), 1);
    lo = _mm_insert_epi32(lo, static_cast<int>(lut[p[2]]), 2);
    lo = _mm_insert_epi32(lo, static_cast<int>(lut[p[3]]), 3);
    __m128i hi = _mm_cvtsi32_si128(static_cast<int>(lut[p[4]]));
    hi = _mm_insert_epi32(hi, static_cast<int>(lut[p[5]]), 1);
    hi = _mm_insert_epi32(hi, static_cast<int>(lut[p[6]]), 2);
    hi = _mm_insert_epi32(hi, static_cast<int>(lut[p[7]]), 3);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

__attribute__((target("avx2"))) void IndexedToPixelsAvx2(const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst,
                                                          ptrdiff_t dstStride, int width, int height,
                                                          const uint32_t lut[256])
{
    for (int r = 0; r < height; ++r) {
        const uint8_t* p = src + r * srcStride;
        uint32_t* d = dst + r * dstStride;
        int x = 0;
        for (; x + 8 <= width; x += 8)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), LookUp8(p + x, lut));
        // The last few pixels: never a byte read or written past the row.
        for (; x < width; ++x)
            d[x] = lut[p[x]];
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasVbmi()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi");
    return has;
}

}  // namespace

#endif

namespace {

std::atomic<PixelPath> g_path{PixelPath::Fastest};

enum class Path { Plain, Avx2, Vbmi };

// The path a conversion takes now: the one asked for, or the next slower
// one the processor has.
Path Current()
{
#ifdef PIXCONV_VBMI
    switch (g_path.load(std::memory_order_relaxed)) {
    case PixelPath::Fastest:
        if (HasVbmi())
            return Path::Vbmi;
        [[fallthrough]];
    case PixelPath::Avx2:
        if (HasAvx2())
            return Path::Avx2;
        [[fallthrough]];
    case PixelPath::Plain: break;
    }
#endif
    return Path::Plain;
}

}  // namespace

void UsePixelPath(PixelPath path) { g_path = path; }

void MakePixelTable(const uint32_t lut[256], PixelTable* table)
{
    std::memcpy(table->lut, lut, sizeof table->lut);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            table->planes[c][i] = static_cast<uint8_t>(lut[i] >> (8 * c));
}

const char* PixelPathName()
{
    switch (Current()) {
    case Path::Vbmi: return "vbmi";
    case Path::Avx2: return "avx2";
    case Path::Plain: break;
    }
    return "plain";
}

void IndexedToPixels(const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst, ptrdiff_t dstStride, int width,
                     int height, const uint32_t lut[256])
{
    if (width <= 0 || height <= 0)
        return;
#ifdef PIXCONV_VBMI
    const Path path = Current();
    // Splitting the table costs about as much as 256 pixels.
    if (path == Path::Vbmi && static_cast<long long>(width) * height >= 1024) {
        PixelTable table;
        MakePixelTable(lut, &table);
        IndexedToPixelsVbmi(src, srcStride, dst, dstStride, width, height, table.planes);
        return;
    }
    if (path != Path::Plain && width >= 8) {
        IndexedToPixelsAvx2(src, srcStride, dst, dstStride, width, height, lut);
        return;
    }
#endif
    IndexedToPixelsPlain(src, srcStride, dst, dstStride, width, height, lut);
}

void IndexedToPixels(const uint8_t* src, ptrdiff_t srcStride, uint32_t* dst, ptrdiff_t dstStride, int width,
                     int height, const PixelTable& table)
{
    if (width <= 0 || height <= 0)
        return;
#ifdef PIXCONV_VBMI
    const Path path = Current();
    // A row of the byte look-ups costs the same up to 64 pixels; below 16
    // eight at a time or one by one is cheaper.
    if (path == Path::Vbmi && width >= 16) {
        IndexedToPixelsVbmi(src, srcStride, dst, dstStride, width, height, table.planes);
        return;
    }
    if (path != Path::Plain && width >= 8) {
        IndexedToPixelsAvx2(src, srcStride, dst, dstStride, width, height, table.lut);
        return;
    }
#endif
    IndexedToPixelsPlain(src, srcStride, dst, dstStride, width, height, table.lut);
}

}  // namespace winimpl
