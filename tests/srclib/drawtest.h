// Helpers shared by the drawing tests: palettes and bitmaps made from plain
// data, and the pixels of a bitmap read back as one array.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "srclib/gfx/graphics.h"

namespace drawtest {

// The handle table is freed whenever the last handle goes; tests that make
// and drop thousands of bitmaps hold one handle so it stays.
struct KeepHandleTable {
    KeepHandleTable() : h(HAlloc(1)) {}
    ~KeepHandleTable() { HFree(h); }
    KeepHandleTable(const KeepHandleTable&) = delete;
    KeepHandleTable& operator=(const KeepHandleTable&) = delete;
    HMEM h;
};

inline TColorRec Rgb(int r, int g, int b) { return TColorRec{u8(b), u8(g), u8(r), 0}; }

inline CPalette* MakePalette(const std::vector<TColorRec>& colors)
{
    CPalette* p = new CPalette;
    EXPECT_EQ(p->SetSize(static_cast<u32>(colors.size())), ERR_NOERR);
    for (u32 i = 0; i < colors.size(); ++i)
        EXPECT_EQ(p->SetEntry(i, &colors[i]), ERR_NOERR);
    return p;
}

inline std::vector<TColorRec> RandomColors(std::mt19937& rng, int n)
{
    std::vector<TColorRec> v(n);
    for (TColorRec& c : v)
        c = Rgb(rng() & 255, rng() & 255, rng() & 255);
    return v;
}

// The 16 colours of the classic text-mode palette.
inline std::vector<TColorRec> SixteenColors()
{
    static const int k[16][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                 {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                 {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    std::vector<TColorRec> v;
    for (auto& c : k)
        v.push_back(Rgb(c[0], c[1], c[2]));
    return v;
}

// Raw pixel values, row by row from the top (one lock for the whole read).
inline std::vector<u32> Pixels(CBitmap& b)
{
    std::vector<u32> v;
    const u8* top = b.LockBits();
    if (!top)
        return v;
    int bytes = b.GetBytesPerPixel();
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x) {
            const u8* p = top + y * b.GetPitch() + x * bytes;
            u32 px = 0;
            for (int i = 0; i < bytes; ++i)
                px |= u32(p[i]) << (8 * i);
            v.push_back(px);
        }
    b.UnlockBits();
    return v;
}

inline u32 FormatMask(int format)
{
    int bits = FormatBits(format);
    return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// Fills a bitmap with random raw pixels (bit 15 clear for 5-5-5, byte 3
// zero for 32-bit); 8-bit pixels below limit.
inline void FillRandom(CBitmap& b, std::mt19937& rng, u32 limit = 256)
{
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x) {
            u32 v = rng();
            switch (b.GetFormat()) {
            case PF_8: v %= limit; break;
            case PF_555: v &= 0x7FFF; break;
            case PF_565: v &= 0xFFFF; break;
            case PF_24:
            case PF_32: v &= 0xFFFFFF; break;
            default: break;
            }
            b.SetPixel(i16(x), i16(y), v);
        }
}

// Largest channel difference: the distance the palette searches use.
inline int Distance(const TColorRec& a, const TColorRec& b)
{
    return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

inline int BruteNearestDistance(const std::vector<TColorRec>& pal, const TColorRec& c)
{
    int best = 1 << 30;
    for (const TColorRec& e : pal)
        best = std::min(best, Distance(e, c));
    return best;
}

// First entry at the smallest distance.
inline u32 BruteNearest(const std::vector<TColorRec>& pal, const TColorRec& c)
{
    u32 best = 0;
    for (u32 i = 1; i < pal.size(); ++i)
        if (Distance(pal[i], c) < Distance(pal[best], c))
            best = i;
    return best;
}

}  // namespace drawtest
