#include "srclib/gfx/printer.h"

#include <cstring>
#include <vector>

#include "platform/printer.h"

namespace {

// A text font as chosen: by points (pixels 0) or by pixels (points 0).
struct FontChoice {
    char face[32] = {};
    u16 pixels = 0;
    u16 points = 0;
    u32 style = 0;
};

struct State {
    bool device = false;
    bool docOpen = false;
    bool pageOpen = false;
    PlatPrinterCaps caps;
    FontChoice font;
    // Nothing sets the margins or the footer: the page is the printable
    // area and no footer is drawn.
    i32 left = 0, top = 0, right = 0, bottom = 0;
    char footerText[128] = {};
    FontChoice footer;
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

// Starting and ending documents and pages forgets the face, so that the next
// selection makes the font anew on the new page.
void ForgetFace() { S().font.face[0] = 0; }

i32 SelectFont(const char* face, u16 size, u32 style, bool byPixels)
{
    State& s = S();
    if (!face)
        return -1;
    const FontChoice& cur = s.font;
    if (std::strcmp(face, cur.face) == 0 && (byPixels ? cur.pixels : cur.points) == size && cur.style == style)
        return 0;
    const size_t len = std::strlen(face);
    if (len >= sizeof cur.face || size == 0 || !s.device)
        return -1;
    // The character height, as a negative height asks of a font.
    const int height = byPixels ? size : int(i64(s.caps.dpiY) * size / 72);
    PlatTextMetrics metrics;
    if (!PlatPrinterSetFont(face, height, style) || !PlatPrinterTextMetrics(&metrics))
        return -1;
    FontChoice next;
    std::memcpy(next.face, face, len + 1);
    (byPixels ? next.pixels : next.points) = size;
    next.style = style;
    s.font = next;
    return 0;
}

i32 SelectChoice(const FontChoice& f)
{
    return f.points ? SelectFont(f.face, f.points, f.style, false) : SelectFont(f.face, f.pixels, f.style, true);
}

bool FooterSet()
{
    const State& s = S();
    return s.footerText[0] && s.footer.face[0] && (s.footer.points || s.footer.pixels);
}

}  // namespace

i32 PrinterInit()
{
    State& s = S();
    s = State{};
    s.device = PlatPrinterOpen(&s.caps);
    return s.device ? 1 : 0;
}

i32 PrinterStartDoc()
{
    State& s = S();
    ForgetFace();
    if (!s.device || s.docOpen || !PlatPrinterStartDoc())
        return -1;
    s.docOpen = true;
    return 0;
}

i32 PrinterEndDoc()
{
    State& s = S();
    ForgetFace();
    if (!s.device || !s.docOpen || !PlatPrinterEndDoc())
        return -1;
    s.docOpen = false;
    s.pageOpen = false;
    return 0;
}

i32 PrinterStartPage()
{
    State& s = S();
    ForgetFace();
    if (!s.device || s.pageOpen || !PlatPrinterStartPage())
        return -1;
    s.pageOpen = true;
    return 0;
}

i32 PrinterEndPage()
{
    State& s = S();
    if (s.device && FooterSet()) {
        const FontChoice footer = s.footer;
        if (SelectChoice(footer) == 0) {
            // Drawn below the page height that the footer leaves, which
            // the text's own check would refuse.
            const i32 h = PrinterGetTextHeight(), full = s.caps.height - s.top - s.bottom;
            PlatPrinterDrawText(s.footerText, -1, s.left, s.top + full - h - 1, s.caps.width - s.right,
                                s.top + full);
        }
    }
    ForgetFace();
    if (!s.device || !s.pageOpen || !PlatPrinterEndPage())
        return -1;
    s.pageOpen = false;
    return 0;
}

i32 PrinterNewPage()
{
    const i32 r = PrinterEndPage();
    return r != 0 ? r : PrinterStartPage();
}

i32 PrinterGetDpiX() { return S().device ? S().caps.dpiX : -1; }
i32 PrinterGetDpiY() { return S().device ? S().caps.dpiY : -1; }
i32 PrinterGetPageWidth() { return S().device ? S().caps.width - S().left - S().right : -1; }
i32 PrinterGetPageHeight()
{
    State& s = S();
    if (!s.device)
        return -1;
    i32 footer = 0;
    if (FooterSet()) {
        const FontChoice saved = s.font;
        if (SelectChoice(s.footer) == 0)
            footer = PrinterGetTextHeight();
        SelectChoice(saved);
    }
    return s.caps.height - 2 * footer - s.top - s.bottom;
}

i32 PrinterSetFont(const char* face, u16 points, u32 style) { return SelectFont(face, points, style, false); }

i32 PrinterSetFontPixels(const char* face, u16 pixels, u32 style) { return SelectFont(face, pixels, style, true); }

i32 PrinterDrawText(const char* text, i16 x, i16 y, i32 length)
{
    State& s = S();
    if (!s.device || !text || length == 0)
        return -1;
    // The page height with a footer selects the footer's font and back, so
    // it is asked once.
    const i32 w = PrinterGetPageWidth();
    if (x >= w)
        return -1;
    const i32 h = PrinterGetPageHeight();
    if (y >= h)
        return -1;
    // A device that refuses (no page open) is a failure, not a drawn line.
    return PlatPrinterDrawText(text, length, s.left + x, s.top + y, s.left + w, s.top + h) ? 0 : -1;
}

i32 PrinterGetTextHeight()
{
    PlatTextMetrics m;
    return S().device && PlatPrinterTextMetrics(&m) ? m.height : -1;
}

i32 PrinterGetTextAscent()
{
    PlatTextMetrics m;
    return S().device && PlatPrinterTextMetrics(&m) ? m.ascent : -1;
}

i32 PrinterGetTextDescent()
{
    PlatTextMetrics m;
    return S().device && PlatPrinterTextMetrics(&m) ? m.descent : -1;
}

i32 PrinterGetTextWidth(const char* text, i32 length)
{
    if (!S().device || !text || length <= 0)
        return -1;
    return PlatPrinterTextWidth(text, length);
}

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
    const bool centreX = !(x >= 0 && x < W), centreY = !(y >= 0 && y < H);
    if (!centreX)
        W -= x;
    if (!centreY)
        H -= y;
    i64 pw = w, ph = h;
    if (w == -1) {
        pw = i64(u32(sw) * u32(s.caps.dpiX) / 72);
        ph = i64(u32(sh) * u32(s.caps.dpiY) / 72);
        i64 n = 0, d = 0;
        if (pw > W) {
            n = W;
            d = pw;
        }
        if (ph > H && (d == 0 || H * pw < W * ph)) {
            n = H;
            d = ph;
        }
        if (d) {
            pw = n * pw / d;
            ph = n * ph / d;
        }
    }
    // A picture shrunk after a refusal stays centred in the area it was
    // given, not in the smaller one it is fitted into.
    const i64 areaW = W, areaH = H;
    for (;;) {
        const i64 px = centreX ? (areaW - pw) / 2 : x, py = centreY ? (areaH - ph) / 2 : y;
        if (pw > 0 && ph > 0) {
            const int r = PlatPrinterDrawImage(rgb, sw, sh, int(s.left + px), int(s.top + py), int(pw), int(ph));
            if (r > 0)
                return r;
        }
        // A printer that refuses every size would be asked for ever.
        if (pw <= 0 || ph <= 0)
            return -1;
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
