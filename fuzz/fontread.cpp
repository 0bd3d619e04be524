// A font file comes from the CD and decides what its drawing writes where:
// glyph cells, widths, run-length spans and coverage levels all index memory.
// Input: a byte choosing the font kind (bits 0-1), the target format (bits
// 2-4) and the row order (bit 7), six bytes of clip and position, then the
// font file. A font is refused or read; a font read draws every character
// code under the clip on a target with a border around the clip, and
// nothing outside the clip changes.
#include <memory>
#include <vector>

#include "fuzz/support.h"
#include "srclib/gfx/fontaa.h"
#include "srclib/gfx/fontsfnt.h"
#include "srclib/gfx/memdc.h"

namespace {

using fuzz::Check;

constexpr i16 kFormats[5] = {PF_8, PF_555, PF_565, PF_24, PF_32};
constexpr int kW = 48, kH = 24;

CFont* MakeFont(int kind)
{
    switch (kind) {
    case 0: return new CBMPFont;
    case 1: return new CSFont;
    default: return new CAAFont;
    }
}

std::vector<u32> Pixels(CBitmap& b)
{
    std::vector<u32> v;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            v.push_back(b.GetPixel(i16(x), i16(y)));
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7 || size > 0x20000)
        return 0;
    const int kind = data[0] & 3;
    const i16 format = kFormats[(data[0] >> 2) % 5];
    std::unique_ptr<CMemFile> file(fuzz::MemFileOf(data + 7, size - 7, static_cast<u32>(size - 7)));
    if (!file)
        return 0;
    std::unique_ptr<CFont> font(MakeFont(kind));
    if (font->Read(file.get()) != ERR_NOERR)
        return 0;

    if (!g_pAAFontCache)
        AAFontCacheInit();
    CPalette* pal = nullptr;
    if (format == PF_8) {
        pal = new CPalette;
        pal->SetSize(256);
        for (u32 i = 0; i < 256; ++i) {
            TColorRec c{u8(i * 7), u8(i * 13), u8(i * 29), 0};
            pal->SetEntry(i, &c);
        }
    }
    CBitmap target;
    Check(target.Create(kW, kH, format, pal, (data[0] & 0x80) ? BL_BACKWARD : BL_FORWARD) == ERR_NOERR);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            target.SetPixel(i16(x), i16(y), u32(x * 31 + y * 17) & (format == PF_8 ? 0xFF : 0x7FFF));
    const std::vector<u32> before = Pixels(target);

    CMemoryDC dc(&target);
    dc.OffsetOrigin(i16(data[1] % 8), i16(data[2] % 8));
    const TRect clip{i16(int(data[3] % 40) - 4), i16(int(data[4] % 20) - 4), i16(int(data[3] % 40) + data[5] % 32),
                     i16(int(data[4] % 20) + data[6] % 16)};
    dc.SetClipRect(&clip);
    TRect inner;
    dc.GetClipRect(&inner);
    TPoint origin;
    dc.GetOrigin(&origin);

    char text[257];
    for (int i = 0; i < 256; ++i)
        text[i] = static_cast<char>(i + 1);  // every code, the zero last
    text[256] = 0;
    const u32 pixels[3] = {0x1F, 0x3E0, 0x7C00};
    const TColorRec colors[2] = {{10, 200, 30, 0}, {255, 255, 255, 0}};
    const i16 x = i16(int(data[5]) - 128), y = i16(int(data[6] % 32) - 8);
    font->DrawGlyphs(&dc, x, y, text, 256, pixels, 3);
    font->DrawText(&dc, i16(x / 3), y, text + 64, -1, colors, 2);
    font->DrawTextMapped(&dc, 0, i16(y + 3), text + 128, 20, TColorMap::None());
    font->GetTextWidth(text, -1);
    font->FitText(100, text, 256);

    const std::vector<u32> after = Pixels(target);
    for (int py = 0; py < kH; ++py)
        for (int px = 0; px < kW; ++px) {
            const bool in = px - origin.x >= inner.left && px - origin.x <= inner.right &&
                            py - origin.y >= inner.top && py - origin.y <= inner.bottom;
            if (!in)
                Check(after[size_t(py) * kW + px] == before[size_t(py) * kW + px]);
        }
    return 0;
}
