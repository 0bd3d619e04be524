/*
 * Keeps one print job's state for the whole process and passes each step on to the platform
 * printer layer. PrinterInit must succeed first, since without a device the other calls return -1.
 * Documents and pages are then opened and closed through flags that change only after the platform
 * call succeeds, so a failed step can be tried again. Drawing turns a bitmap rectangle into RGB
 * bytes, works out its place and size on the page, and sends it.
 */
#include "srclib/printer.h"

#include <vector>

#include "platform/printer.h"

namespace {

struct State {
    bool device = false;
    bool docOpen = false;
    bool pageOpen = false;
    PlatPrinterCaps caps;
    // Nothing sets the margins: the page is the printable area.
    i32 left = 0, top = 0, right = 0, bottom = 0;
};

State& S()
{
    static State s;
    return s;
}

// The source rectangle as RGB, top row first; empty when it lies outside.
std::vector<uint8_t> SourceRgb(CBitmap* b, int sx, int sy, int sw, int sh)
{
    std::vector<uint8_t> out;
    if (sx < 0 || sy < 0 || sw <= 0 || sh <= 0 || sx + sw > b->GetWidth() || sy + sh > b->GetHeight())
        return out;
    out.reserve(size_t(sw) * size_t(sh) * 3);
    CPalette* pal = b->GetPalette();
    // Repeats the top bits in the low ones so that full intensity stays full: 31 gives 248 | 7 =
    // 255, and 16 gives 132.
    auto widen5 = [](u32 c) { return u8((c << 3) | (c >> 2)); };
    for (int y = sy; y < sy + sh; ++y)
        for (int x = sx; x < sx + sw; ++x) {
            const u32 v = b->GetPixel(static_cast<i16>(x), static_cast<i16>(y));
            switch (b->GetFormat()) {
            case PF_8: {
                TColorRec c{};
                pal->GetEntry(v, &c);
                out.insert(out.end(), {c.red, c.green, c.blue});
                break;
            }
            case PF_555: out.insert(out.end(), {widen5(v >> 10 & 31), widen5(v >> 5 & 31), widen5(v & 31)}); break;
            case PF_565:
                out.insert(out.end(), {widen5(v >> 11 & 31), u8(((v >> 5 & 63) << 2) | ((v >> 5 & 63) >> 4)),
                                       widen5(v & 31)});
                break;
            default: out.insert(out.end(), {u8(v >> 16), u8(v >> 8), u8(v)}); break;
            }
        }
    return out;
}

}  // namespace

i32 PrinterInit()
{
    State& s = S();
    // Starting again drops the flags and capabilities of an earlier device without ending its
    // document or page.
    s = State{};
    s.device = PlatPrinterOpen(&s.caps);
    return s.device ? 1 : 0;
}

i32 PrinterStartDoc()
{
    State& s = S();
    if (!s.device || s.docOpen || !PlatPrinterStartDoc())
        return -1;
    s.docOpen = true;
    return 0;
}

i32 PrinterEndDoc()
{
    State& s = S();
    if (!s.device || !s.docOpen || !PlatPrinterEndDoc())
        return -1;
    s.docOpen = false;
    // Ending the document also counts an open page as closed, so the next document can start one.
    s.pageOpen = false;
    return 0;
}

i32 PrinterStartPage()
{
    State& s = S();
    if (!s.device || s.pageOpen || !PlatPrinterStartPage())
        return -1;
    s.pageOpen = true;
    return 0;
}

i32 PrinterEndPage()
{
    State& s = S();
    if (!s.device || !s.pageOpen || !PlatPrinterEndPage())
        return -1;
    s.pageOpen = false;
    return 0;
}

i32 PrinterNewPage()
{
    // Fails when no page is open, so the first page needs PrinterStartPage.
    const i32 r = PrinterEndPage();
    return r != 0 ? r : PrinterStartPage();
}

i32 PrinterGetDpiX() { return S().device ? S().caps.dpiX : -1; }
i32 PrinterGetDpiY() { return S().device ? S().caps.dpiY : -1; }
i32 PrinterGetPageWidth() { return S().device ? S().caps.width - S().left - S().right : -1; }
i32 PrinterGetPageHeight() { return S().device ? S().caps.height - S().top - S().bottom : -1; }

i32 PrinterDrawBitmap(CBitmap* bitmap, i16 sx, i16 sy, i16 sw, i16 sh, i16 x, i16 y, i16 w, i16 h)
{
    State& s = S();
    if (!s.device || !bitmap || !bitmap->GetPalette())
        return -1;
    bitmap->SetBitsLayout(BL_BACKWARD);
    const std::vector<uint8_t> rgb = SourceRgb(bitmap, sx, sy, sw, sh);
    if (rgb.empty())
        return -1;
    i64 W = PrinterGetPageWidth(), H = PrinterGetPageHeight();
    // A coordinate off the page, such as -1, asks for centring on that axis; otherwise only the
    // space beyond it is left.
    const bool centreX = !(x >= 0 && x < W), centreY = !(y >= 0 && y < H);
    if (!centreX)
        W -= x;
    if (!centreY)
        H -= y;
    i64 pw = w, ph = h;
    // A width of -1 takes one pixel as 1/72 inch and ignores h: 720 by 360 pixels at 600 dpi
    // become 6000 by 3000.
    if (w == -1) {
        pw = i64(u32(sw) * u32(s.caps.dpiX) / 72);
        ph = i64(u32(sh) * u32(s.caps.dpiY) / 72);
        i64 n = 0, d = 0;
        if (pw > W) {
            n = W;
            d = pw;
        }
        // Cross-multiplying finds the tighter axis without fractions. With 4800 by 6600 free, 6000
        // by 3000 shrinks to 4800 by 2400.
        if (ph > H && (d == 0 || H * pw < W * ph)) {
            n = H;
            d = ph;
        }
        if (d) {
            pw = n * pw / d;
            ph = n * ph / d;
        }
    }
    for (;;) {
        const i64 px = centreX ? (W - pw) / 2 : x, py = centreY ? (H - ph) / 2 : y;
        if (pw > 0 && ph > 0) {
            const int r = PlatPrinterDrawImage(rgb, sw, sh, int(s.left + px), int(s.top + py), int(pw), int(ph));
            if (r > 0)
                return r;
        }
        // A printer that refuses every size would be asked for ever.
        if (pw <= 0 || ph <= 0)
            return -1;
        // After a refusal the box loses a tenth and the image is refitted to it in proportion.
        // Integer division ends at zero, which stops the loop.
        W = W * 9 / 10;
        H = H * 9 / 10;
        i64 n = W, d = pw;
        if (H * pw < W * ph) {
            n = H;
            d = ph;
        }
        pw = n * pw / d;
        ph = n * ph / d;
    }
}
