#include "srclib/gfx/dct.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "srclib/core/memalloc.h"

const u8 DCT_DC_COUNTS[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0};
const u8 DCT_DC_SYMBOLS[16] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const u8 DCT_AC_COUNTS[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
const u8 DCT_AC_SYMBOLS[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
    0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA};

namespace {

constexpr u8 kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                            41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                            30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr u8 kDitherMatrix[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                  12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                  3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                  15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};

CDCTDecoder* g_pShared = nullptr;

// ---- The standard AC code set as a lookup -------------------------------------

// Codes up to kFastBits long are found by one lookup of the next kFastBits
// bits; the few longer ones through the canonical limits. Built once from
// the module's own table (the fixed decoder does not follow the tables given
// to DCTInit, as the stored format fixes its codes).
constexpr int kFastBits = 10;

struct TAcCodes {
    u8 aSymbol[1 << kFastBits];
    u8 aLength[1 << kFastBits];  // 0: longer than kFastBits
    u32 aLimit[17];              // one past the last code of each length
    u16 aFirstIndex[17];         // the symbol index of each length's first code
    u32 aFirstCode[17];

    TAcCodes()
    {
        std::memset(aLength, 0, sizeof aLength);
        std::memset(aSymbol, 0, sizeof aSymbol);
        u32 code = 0;
        u16 index = 0;
        for (int len = 1; len <= 16; ++len) {
            aFirstCode[len] = code;
            aFirstIndex[len] = index;
            for (int i = 0; i < DCT_AC_COUNTS[len]; ++i, ++code, ++index) {
                if (len <= kFastBits) {
                    const u32 first = code << (kFastBits - len);
                    for (u32 k = 0; k < (1u << (kFastBits - len)); ++k) {
                        aSymbol[first + k] = DCT_AC_SYMBOLS[index];
                        aLength[first + k] = static_cast<u8>(len);
                    }
                }
            }
            aLimit[len] = code;
            code <<= 1;
        }
    }
};

const TAcCodes& AcCodes()
{
    static const TAcCodes codes;
    return codes;
}

// The s value bits at the top of bits as a coefficient value.
inline int ExtendValue(u64 bits, int s)
{
    const int v = static_cast<int>(bits >> (64 - s));
    return v >> (s - 1) ? v : v - ((1 << s) - 1);
}

// The 64 bits from byte pos >> 3, moved on by pos & 7 (so at least 57 are
// valid). Checked reads see zeros past the data; the buffer holds 8 zero
// bytes past its size, so a load that starts inside it stays inside.
template <bool Checked>
inline u64 Peek(const u8* data, u64 size, u64 pos)
{
    const u64 at = pos >> 3;
    if (Checked && at >= size)
        return 0;
    u64 v;
    std::memcpy(&v, data + at, 8);
    return __builtin_bswap64(v) << (pos & 7);
}

// Decodes one coded coefficient block at bit pos into coef: with add set,
// every value is added to what coef holds (green and blue over red).
// Answers the bit position after it.
template <bool Checked>
u64 DecodeCoefficients(const u8* data, u64 size, u64 pos, i16 coef[64], bool add)
{
    const TAcCodes& ac = AcCodes();
    // DC: the category by the run of leading 1 bits of the code.
    u64 bits = Peek<Checked>(data, size, pos);
    int len, s;
    const int ones = std::countl_one(bits);
    if (ones == 0) {
        if (!(bits >> 62)) {
            len = 2;
            s = 3;
        } else {
            len = 3;
            s = static_cast<int>(bits >> 61) & 1;  // 010 -> 0, 011 -> 1
        }
    } else if (ones == 1) {
        len = 3;
        s = (bits >> 61) & 1 ? 4 : 2;
    } else if (ones == 2) {
        len = 3;
        s = 5;
    } else if (ones < 8) {
        len = ones + 1;
        s = ones + 3;
    } else {
        return pos;  // no such code: the block ends here
    }
    int dc = s ? ExtendValue(bits << len, s) : 0;
    pos += static_cast<u64>(len + s);
    if (add)
        coef[0] = static_cast<i16>(static_cast<u16>(coef[0]) + static_cast<u16>(dc));
    else
        coef[0] = static_cast<i16>(dc);

    int k = 0;
    for (;;) {
        bits = Peek<Checked>(data, size, pos);
        u32 top = static_cast<u32>(bits >> (64 - kFastBits));
        int sym;
        len = ac.aLength[top];
        if (len) {
            sym = ac.aSymbol[top];
        } else {
            len = kFastBits + 1;
            for (;; ++len) {
                if (len > 16)
                    return pos;  // sixteen 1 bits: the block ends, the bits stay
                const u32 code = static_cast<u32>(bits >> (64 - len));
                if (code < ac.aLimit[len]) {
                    sym = DCT_AC_SYMBOLS[ac.aFirstIndex[len] + code - ac.aFirstCode[len]];
                    break;
                }
            }
        }
        if (sym == 0)
            return pos + static_cast<u64>(len);
        s = sym & 15;
        k += (sym >> 4) + 1;
        pos += static_cast<u64>(len + s);
        if (k > 63)
            return pos;  // a run past the last coefficient ends the block
        if (!s)
            continue;  // sixteen zeros (0xF0)
        const int v = ExtendValue(bits << len, s);
        i16& c = coef[kZigzag[k]];
        if (add)
            c = static_cast<i16>(static_cast<u16>(c) + static_cast<u16>(v));
        else
            c = static_cast<i16>(v);
    }
}

// The one-dimensional pass, over the eight columns of a block at once (the
// lanes of one step are independent, so the compiler keeps them in vector
// registers): products at 32 bits shifted by 10, temporaries 16 bits, as
// stored files rely on. A column whose AC values are all 0 needs no shortcut
// here: the formulas give its DC value in every row.
inline void PassColumns(const i16* in, i16* out)
{
    for (int c = 0; c < 8; ++c) {
        const int x0 = in[c], x1 = in[8 + c], x2 = in[16 + c], x3 = in[24 + c];
        const int x4 = in[32 + c], x5 = in[40 + c], x6 = in[48 + c], x7 = in[56 + c];
        const i16 t10 = static_cast<i16>(x0 + x4);
        const i16 t11 = static_cast<i16>(x0 - x4);
        const i16 t13 = static_cast<i16>(x2 + x6);
        const i16 t12 = static_cast<i16>((((x2 - x6) * 1448) >> 10) - t13);
        const i16 e0 = static_cast<i16>(t10 + t13);
        const i16 e3 = static_cast<i16>(t10 - t13);
        const i16 e1 = static_cast<i16>(t11 + t12);
        const i16 e2 = static_cast<i16>(t11 - t12);
        const i16 z13 = static_cast<i16>(x5 + x3);
        const i16 z10 = static_cast<i16>(x5 - x3);
        const i16 z11 = static_cast<i16>(x1 + x7);
        const i16 z12 = static_cast<i16>(x1 - x7);
        const i16 o7 = static_cast<i16>(z11 + z13);
        const i16 z5 = static_cast<i16>(((z10 + z12) * 1892) >> 10);
        const i16 o6 = static_cast<i16>(((z10 * -2676) >> 10) + z5 - o7);
        const i16 o5 = static_cast<i16>((((z11 - z13) * 1448) >> 10) - o6);
        const i16 o4 = static_cast<i16>(((z12 * 1108) >> 10) - z5 + o5);
        // Written transposed: the second pass then works on the rows as
        // columns, and its output comes back the right way round.
        i16* o = out + 8 * c;
        o[0] = static_cast<i16>(e0 + o7);
        o[1] = static_cast<i16>(e1 + o6);
        o[2] = static_cast<i16>(e2 + o5);
        o[3] = static_cast<i16>(e3 - o4);
        o[4] = static_cast<i16>(e3 + o4);
        o[5] = static_cast<i16>(e2 - o5);
        o[6] = static_cast<i16>(e1 - o6);
        o[7] = static_cast<i16>(e0 - o7);
    }
}

}  // namespace

void DCTInverseTransform(i16 block[64])
{
    // Columns first; each pass writes its result transposed, so two passes
    // give rows of samples in place.
    i16 mid[64];
    PassColumns(block, mid);
    PassColumns(mid, block);
}

// ---- CImageDecoder -----------------------------------------------------------

ERR CImageDecoder::SetBitmap(CBitmap* bitmap, u32)
{
    m_pBitmap = bitmap;
    return ERR_NOERR;
}

ERR CImageDecoder::DecodeBlock(const u8**, TRect) { return ERR_NOERR; }

void CImageDecoder::EndBitmap() { m_pBitmap = nullptr; }

ERR CImageDecoder::ReadHeader(const u8**) { return ERR_NOERR; }

// ---- CDCTDecoder ----------------------------------------------------------------

namespace {

void BuildLimits(const u8* counts, u16 (*out)[2])
{
    u32 code = 0, total = 0;
    for (int i = 0; i <= 16; ++i) {
        code += counts[i];
        total += counts[i];
        out[i][0] = static_cast<u16>(code);
        out[i][1] = static_cast<u16>(total);
        code <<= 1;
    }
}

}  // namespace

CDCTDecoder::CDCTDecoder(const u8* dcCounts, const u8* acCounts, const u8* dcSymbols, const u8* acSymbols)
    : m_pDcSymbols(dcSymbols), m_pAcSymbols(acSymbols)
{
    u16 limits[17][2];
    BuildLimits(acCounts, limits);
    for (int i = 0; i <= 16; ++i)
        m_AcLimits[i] = {limits[i][0], limits[i][1]};
    BuildLimits(dcCounts, limits);
    for (int i = 0; i <= 16; ++i)
        m_DcLimits[i] = {limits[i][0], limits[i][1]};
    std::memset(m_Range, 0, sizeof m_Range);
}

void CDCTDecoder::BuildRange(u16 scale, i16 format)
{
    m_wScale = scale;
    m_nFormat = format;
    const bool full = format == PF_24;
    const int mid = full ? 128 : 16, top = full ? 255 : 31, round = full ? 32 : 256, shift = full ? 6 : 9;
    for (int v = -2048; v < 2048; ++v) {
        const int a = v < 0 ? -v : v;
        const int d = (a * scale + round) >> shift;
        m_pRange[v] = static_cast<u8>(std::clamp(v < 0 ? mid - d : mid + d, 0, top));
    }
}

void CDCTDecoder::SetDither(i16 strength)
{
    m_nDither = strength;
    if (!strength) {
        m_pBias = nullptr;
        return;
    }
    for (int i = 0; i < 64; ++i)
        m_aBias[i] = static_cast<i16>(((kDitherMatrix[i] - 32) * strength) >> 6);
    m_pBias = m_aBias;
    ++m_dwBiasBuilds;
}

void CDCTDecoder::WriteSamples(const i16 coef[64], u8 out[64]) const
{
    i16 y[64];
    std::memcpy(y, coef, sizeof y);
    DCTInverseTransform(y);
    // Locals, so that the stores through out (bytes) need not reload them.
    const u8* range = m_pRange;
    i16 at[64];
    if (const i16* bias = m_pBias) {
        for (int i = 0; i < 64; ++i)
            at[i] = static_cast<i16>(std::clamp(y[i] + bias[i], -2048, 2047));
    } else {
        for (int i = 0; i < 64; ++i)
            at[i] = std::clamp<i16>(y[i], -2048, 2047);
    }
    for (int i = 0; i < 64; ++i)
        out[i] = range[at[i]];
}

template <bool Checked>
u64 CDCTDecoder::DecodeSamples(const u8* data, u64 size, u64 pos, u8 r[64], u8 g[64], u8 b[64]) const
{
    i16 red[64] = {}, green[64], blue[64];
    pos = DecodeCoefficients<Checked>(data, size, pos, red, false);
    std::memcpy(green, red, sizeof green);
    pos = DecodeCoefficients<Checked>(data, size, pos, green, true);
    std::memcpy(blue, red, sizeof blue);
    pos = DecodeCoefficients<Checked>(data, size, pos, blue, true);
    WriteSamples(red, r);
    WriteSamples(green, g);
    WriteSamples(blue, b);
    return pos;
}

namespace {

// Samples (sx, sy) on, w by h of them, to (x, y) of the locked bitmap; the
// caller has cut the part to the bitmap.
void WritePixels(CBitmap* bmp, int x, int y, int sx, int sy, int w, int h, const u8* r, const u8* g, const u8* b)
{
    const bool full = bmp->GetFormat() == PF_24;
    for (int row = 0; row < h; ++row) {
        u8* d = bmp->GetPixelAddress(static_cast<i16>(x), static_cast<i16>(y + row));
        const int at = (sy + row) * 8 + sx;
        if (full) {
            for (int c = 0; c < w; ++c, d += 3) {
                d[0] = b[at + c];
                d[1] = g[at + c];
                d[2] = r[at + c];
            }
        } else {
            for (int c = 0; c < w; ++c, d += 2) {
                const u16 px = static_cast<u16>(r[at + c] << 10 | g[at + c] << 5 | b[at + c]);
                std::memcpy(d, &px, 2);
            }
        }
    }
}

}  // namespace

ERR CDCTDecoder::DCTRead(CBitmap** out, CFile* file, i16 format)
{
    *out = nullptr;
    if (ERR err = file->Seek(0, 0))
        return err;
    u8 sig[4];
    u32 got = 0;
    if (ERR err = file->Read(sig, 4, &got))
        return err;
    if (got != 4 || std::memcmp(sig, "DCT\0", 4) != 0)
        return DCT_NOSIGNATURE;
    const u32 fileSize = file->GetSize();
    const u32 size = fileSize > 4 ? fileSize - 4 : 0;
    // Eight zero bytes past the data keep every look-ahead inside the block.
    if (size > 0xFFFFFFFFu - 8)
        return ALLOCFAIL;
    auto* data = static_cast<u8*>(g_pPtrPool->Alloc(size + 8));
    if (!data)
        return ALLOCFAIL;
    struct TFree {
        u8* p;
        ~TFree() { g_pPtrPool->Free(p); }
    } holder{data};
    got = 0;
    if (ERR err = file->Read(data, size, &got))
        return err;
    // A short read leaves the data shorter; past it everything reads as 0.
    std::memset(data + got, 0, size + 8 - got);
    const u64 have = got;
    if (format != PF_24 && format != PF_555)
        return ERR_NOTIMPLEMENTED;
    // A header cut short reads as zeros too (and then fails the scale).
    const i16 width = ReadI16LE(data), height = ReadI16LE(data + 2);
    auto* bmp = new (std::nothrow) CBitmap;
    if (!bmp)
        return ALLOCFAIL;
    ERR err = bmp->Create(width, height, format, nullptr, BL_FORWARD, 0);
    if (!err && !bmp->LockBits())
        err = LOCKFAIL;
    if (err) {
        delete bmp;
        return err;
    }
    *out = bmp;
    const int bpp = bmp->GetBytesPerPixel();
    for (int y = 0; y < height; ++y)
        std::memset(bmp->GetPixelAddress(0, static_cast<i16>(y)), 0, static_cast<size_t>(width) * bpp);

    const u16 scale = ReadU16LE(data + 4);
    if (scale < DCT_MIN_SCALE || scale > DCT_MAX_SCALE) {
        bmp->UnlockBits();
        return OUTOFRANGE;
    }
    if (scale != m_wScale || format != m_nFormat)
        BuildRange(scale, format);
    const u8* bits = data + 6;
    const u64 bitsSize = have > 6 ? have - 6 : 0;
    u64 pos = 0;
    u8 r[64], g[64], b[64];
    for (int by = 0; by < height; by += 8) {
        for (int bx = 0; bx < width; bx += 8) {
            pos = DecodeSamples<true>(bits, bitsSize, pos, r, g, b);
            WritePixels(bmp, bx, by, 0, 0, std::min(8, width - bx), std::min(8, height - by), r, g, b);
        }
    }
    bmp->UnlockBits();
    return ERR_NOERR;
}

ERR CDCTDecoder::ReadHeader(const u8** stream)
{
    m_wHeaderScale = ReadU16LE(*stream);
    *stream += 2;
    return m_wHeaderScale < DCT_MIN_SCALE || m_wHeaderScale > DCT_MAX_SCALE ? OUTOFRANGE : ERR_NOERR;
}

ERR CDCTDecoder::SetBitmap(CBitmap* bitmap, u32)
{
    m_pBitmap = bitmap;
    if (m_wHeaderScale < DCT_MIN_SCALE || m_wHeaderScale > DCT_MAX_SCALE)
        return OUTOFRANGE;
    const i16 format = bitmap ? bitmap->GetFormat() : static_cast<i16>(PF_NONE);
    if (format != PF_24 && format != PF_555)
        return ERR_NOTIMPLEMENTED;
    if (format != m_nFormat || m_wHeaderScale != m_wScale)
        BuildRange(m_wHeaderScale, format);
    return ERR_NOERR;
}

ERR CDCTDecoder::DecodeBlock(const u8** stream, TRect rect)
{
    CBitmap* bmp = m_pBitmap;
    if (!bmp || bmp->GetFormat() != m_nFormat || (m_nFormat != PF_24 && m_nFormat != PF_555))
        return ERR_NOTIMPLEMENTED;
    u8 r[64], g[64], b[64];
    const u64 pos = DecodeSamples<false>(*stream, 0, 0, r, g, b);
    *stream += (pos + 7) >> 3;
    // At most 8 x 8 from the corner, and nothing outside the bitmap.
    const int sx = std::max(0, -rect.left), sy = std::max(0, -rect.top);
    const int w = std::min({rect.right - rect.left + 1, 8, bmp->GetWidth() - rect.left}) - sx;
    const int h = std::min({rect.bottom - rect.top + 1, 8, bmp->GetHeight() - rect.top}) - sy;
    if (w <= 0 || h <= 0)
        return ERR_NOERR;
    if (!bmp->GetPixelAddress(0, 0))
        return LOCKFAIL;
    WritePixels(bmp, rect.left + sx, rect.top + sy, sx, sy, w, h, r, g, b);
    return ERR_NOERR;
}

void CDCTDecoder::SkipBlock(const u8** stream, i16* bitPos)
{
    const u8* p = *stream;
    int bit = *bitPos & 7;
    auto skip = [&](int n) {
        bit += n;
        p += bit >> 3;
        bit &= 7;
    };
    // One symbol through the limits: bits one by one until the code falls
    // below its length's limit. -1 (nothing consumed) for a code that is not
    // in the set.
    auto symbol = [&](const TLimit* limits, const u8* symbols) -> int {
        const u32 bits = (static_cast<u32>(p[0] << 16 | p[1] << 8 | p[2]) << bit) & 0xFFFFFF;
        u32 code = 0;
        for (int len = 1; len <= 16; ++len) {
            code = code << 1 | ((bits >> (24 - len)) & 1);
            if (code < limits[len].wLimit) {
                const int sym = symbols[code + limits[len].wCount - limits[len].wLimit];
                skip(len);
                return sym;
            }
        }
        return -1;
    };
    for (int part = 0; part < 3; ++part) {
        const int dc = symbol(m_DcLimits, m_pDcSymbols);
        if (dc < 0)
            continue;
        skip(dc);
        for (int k = 0; k <= 63;) {
            const int sym = symbol(m_AcLimits, m_pAcSymbols);
            if (sym <= 0)
                break;
            skip(sym & 15);
            k += (sym >> 4) + 1;
        }
    }
    *stream = p;
    *bitPos = static_cast<i16>(bit);
}

void CDCTDecoder::PutBlock(CBitmap* bitmap, const u8* red, const u8* green, const u8* blue, i16 x, i16 y)
{
    const int w = std::min(8, bitmap->GetWidth() - x), h = std::min(8, bitmap->GetHeight() - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || !bitmap->GetPixelAddress(0, 0))
        return;
    WritePixels(bitmap, x, y, 0, 0, w, h, red, green, blue);
}

// ---- The shared decoder -----------------------------------------------------------

ERR DCTInit(const u8* dcCounts, const u8* acCounts, const u8* dcSymbols, const u8* acSymbols)
{
    DCTDone();
    g_pShared = new (std::nothrow) CDCTDecoder(dcCounts, acCounts, dcSymbols, acSymbols);
    return g_pShared ? ERR_NOERR : ALLOCFAIL;
}

void DCTDone()
{
    delete g_pShared;
    g_pShared = nullptr;
}

CDCTDecoder* DCTSharedDecoder() { return g_pShared; }

ERR DCTReadFile(CBitmap** out, CFile* file, i16 format, i16 dither)
{
    if (!g_pShared) {
        *out = nullptr;
        return DCTCOMPRESS;
    }
    if (dither != g_pShared->GetDither())
        g_pShared->SetDither(dither);
    return g_pShared->DCTRead(out, file, format);
}
