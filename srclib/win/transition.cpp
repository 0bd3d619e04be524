/*
 * Shows a desktop's change of picture by drawing pieces of the back buffer onto the OS window over
 * several frames. A begin call brings the old picture up to date, holds back presents and returns
 * a record; running that record paints the new picture unseen, calls the stored effect routine and
 * ends with one present of the whole desktop. Capture effects mix new pixels into a private copy
 * of the old picture and show that copy, while plain effects draw straight from the back buffer.
 * Most loops take their progress from a shared frame clock and draw through a device context that
 * releases itself without presenting. Effects may therefore stop early or leave strips undone,
 * because the closing present completes the picture.
 */
#include "srclib/win/transition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/gfx/memdc.h"
#include "srclib/win/oswnd.h"

namespace {

// The end of a transition clears both bits whichever were set, since removing a style bit that is
// not there changes nothing.
constexpr u32 FROZEN = DS_NOREDRAW | DS_NOPRESENT;

// Shared start for both kinds of effect. A desktop without an OS window or back buffer still gets
// a record; RunTransition then skips the effect and just ends it.
TTransition* Begin(CDesktop* desktop, const TRect* rect, TCaptureEffectProc captureProc, TEffectProc plainProc,
                   u32 steps, u32 duration)
{
    if (!desktop)
        return nullptr;
    COSWindow* os = desktop->GetOSWindow();
    TRect whole = desktop->Rect();
    u32 restore = 0;
    // The effects read the old and new pictures from the back buffer, so a
    // window that lets its pixels go after every present must keep them
    // until the end; when they are gone already, the old picture is painted
    // again first.
    if (os && os->m_pBackBuffer && os->m_bReleaseBits) {
        // This has to be cleared before the Redraw below, whose present could otherwise let the
        // pixels go again.
        os->m_bReleaseBits = 0;
        if (!os->m_pBackBuffer->m_hBits)
            desktop->AddDirtyRect(&whole, nullptr, false);
        restore = 1;
    }
    // Pending changes are painted while redraw and present are still allowed, so the back buffer
    // and the screen both hold the complete old picture before the styles go on.
    desktop->UpdateOSRegion(false);
    desktop->Redraw();
    // A capture effect needs the old picture left intact in the back buffer, so redrawing is
    // blocked as well. A plain effect needs only the new picture, so painting may go on during the
    // rebuild as long as nothing is presented.
    const u32 style = captureProc ? FROZEN : DS_NOPRESENT;
    desktop->ModifyStyle(style, 0, false);

    // From the library's pool, so that its limit holds for the record too.
    void* block = g_pPtrPool->Alloc(sizeof(TTransition));
    if (!block) {
        // A caller takes null as "no transition", so the desktop must not
        // stay frozen.
        desktop->ModifyStyle(0, FROZEN, false);
        if (os)
            os->m_bReleaseBits = restore;
        return nullptr;
    }
    // Built in place in pool memory, so it must go back through g_pPtrPool->Free, as EndTransition
    // does, and not through delete.
    auto* t = new (block) TTransition;
    t->desktop = desktop;
    t->rect = rect ? *rect : whole;
    t->steps = steps;
    t->duration = duration;
    t->captureProc = captureProc;
    // At most one of the two routines is set; RunTransition picks its path by testing captureProc.
    t->plainProc = captureProc ? nullptr : plainProc;
    t->restoreFlag = restore;
    return t;
}

// Elapsed effect time: real time, but never more than duration / steps per
// frame.
class FrameClock {
public:
    // The window is dereferenced here, so the effects create the clock only after their ScreenDC
    // has tested true, which rules out a null window.
    FrameClock(COSWindow* window, u32 steps, u32 duration)
        : m_pTerminal(window->m_pTerminal), m_dwDuration(duration ? duration : 1)
    {
        // With a duration of 1000 and 20 steps, one frame may advance the effect by at most 50.
        m_dwMaxStep = m_dwDuration / (steps ? steps : 1);
        m_t0 = m_last = m_pTerminal->GetTime();
    }
    // Read after each frame; answers the elapsed time.
    u32 Tick()
    {
        u32 now = m_pTerminal->GetTime();
        // m_last holds effect time, not the raw reading. If a frame took 180 with a limit of 50,
        // the effect moves on by 50 and the remaining lag is made up in later frames, again 50 at
        // most each. The unsigned difference stays right when the timer wraps.
        if (now - m_last > m_dwMaxStep)
            now = m_last + m_dwMaxStep;
        m_last = now;
        m_dwElapsed = now - m_t0;
        return m_dwElapsed;
    }
    // The share of size reached, (e * size) / duration in 32 bits.
    i32 Part(i32 size) const
    {
        // The result can exceed size, because the last tick may pass the duration: at 1030 of
        // 1000, a size of 640 gives 659. Callers must clamp it or clip what they draw.
        return static_cast<i32>((m_dwElapsed * static_cast<u32>(size)) / m_dwDuration);
    }

private:
    COSTerminal* m_pTerminal;
    u32 m_dwDuration;
    u32 m_dwMaxStep = 0;
    u32 m_t0 = 0, m_last = 0, m_dwElapsed = 0;
};

// A device context on the window itself for one effect; it presents
// nothing when released (the transition's end does).
class ScreenDC {
public:
    // A null window gives a null context, so testing the object covers both a missing window and a
    // failed GetDC. Draw does not test again.
    explicit ScreenDC(COSWindow* window) : m_pWindow(window), m_pDC(window ? window->GetDC(false) : nullptr) {}
    ~ScreenDC()
    {
        // The null rectangle and zero count contrast with EndTransition, which passes the whole
        // desktop and 1 to have it presented.
        if (m_pDC)
            m_pWindow->ReleaseDC(m_pDC, nullptr, 0);
    }
    // A copy would release the same context twice.
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    explicit operator bool() const { return m_pDC != nullptr; }
    void Draw(CBitmap* image, int x, int y, int w, int h, int sx, int sy)
    {
        // Negative extents become 0 before the narrowing cast, so callers may pass an empty or
        // inverted strip without testing for it.
        m_pDC->DrawBitmap(image, static_cast<i16>(x), static_cast<i16>(y), static_cast<i16>(std::max(w, 0)),
                          static_cast<i16>(std::max(h, 0)), static_cast<i16>(sx), static_cast<i16>(sy),
                          NO_TRANSPARENT, TColorMap::None());
    }

private:
    COSWindow* m_pWindow;
    CDC* m_pDC;
};

// The wipes and slides work on the part of the rectangle the image covers.
struct Area {
    // The image counts only from (x, y) onwards: a 640 wide image at x = 400 leaves 240 columns,
    // even for a rectangle 300 wide. The result can be zero or negative, which the loops catch
    // with their size <= 0 test.
    Area(CBitmap* image, i16 x, i16 y, const TRect* rect)
        : w(std::min<int>(RectWidth(*rect), image->GetWidth() - x)),
          h(std::min<int>(RectHeight(*rect), image->GetHeight() - y)), left(rect->left), top(rect->top), x(x), y(y)
    {
    }
    int w, h, left, top, x, y;
};

// Draws area columns [from, to) (or rows, when vertical) in place.
void DrawInPlace(ScreenDC& dc, CBitmap* image, const Area& a, bool vertical, int from, int to)
{
    if (vertical)
        dc.Draw(image, a.left, a.top + from, a.w, to - from, a.x, a.y + from);
    else
        dc.Draw(image, a.left + from, a.top, to - from, a.h, a.x + from, a.y);
}

// Uncovers in place; towardsStart: from the far edge back to 0.
void Wipe(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration, bool vertical,
          bool towardsStart, bool redrawAll)
{
    ScreenDC dc(window);
    if (!dc || !image)
        return;
    const Area a(image, x, y, rect);
    const int size = vertical ? a.h : a.w;
    FrameClock clock(window, steps, duration);
    int p = towardsStart ? size : 0;
    int prev = p;
    for (;;) {
        if (towardsStart)
            DrawInPlace(dc, image, a, vertical, p, prev);
        else
            DrawInPlace(dc, image, a, vertical, redrawAll ? 0 : prev, p);
        // Tested after the draw, so the strip that reaches the end is still shown. The size test
        // ends the loop for an area that has no pixels.
        if (p == (towardsStart ? 0 : size) || size <= 0)
            return;
        clock.Tick();
        prev = p;
        p = towardsStart ? std::max(0, size - clock.Part(size)) : std::min(size, clock.Part(size));
    }
}

// The new picture moves in over the old one.
void Slide(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration, bool vertical,
           bool fromFar)
{
    ScreenDC dc(window);
    if (!dc || !image)
        return;
    const Area a(image, x, y, rect);
    const int size = vertical ? a.h : a.w;
    FrameClock clock(window, steps, duration);
    int p = fromFar ? size : 0;
    for (;;) {
        // fromFar: the image's first size - p lines at p; else its last p
        // lines at 0.
        const int at = fromFar ? p : 0, from = fromFar ? 0 : size - p, n = fromFar ? size - p : p;
        if (vertical)
            dc.Draw(image, a.left, a.top + at, a.w, n, a.x, a.y + from);
        else
            dc.Draw(image, a.left + at, a.top, n, a.h, a.x + from, a.y);
        if (p == (fromFar ? 0 : size) || size <= 0)
            return;
        clock.Tick();
        p = fromFar ? std::max(0, size - clock.Part(size)) : std::min(size, clock.Part(size));
    }
}

// Draws window columns first..last (inclusive), limited to the rectangle.
void DrawColumns(ScreenDC& dc, CBitmap* image, i16 x, i16 y, const TRect* rect, int first, int last)
{
    // Clipping here lets the split effects run their edges past the rectangle. The image column
    // follows from the clipped value, so the picture does not shift.
    first = std::max<int>(first, rect->left);
    last = std::min<int>(last, rect->right);
    if (first > last)
        return;
    dc.Draw(image, first, rect->top, last - first + 1, RectHeight(*rect), first - rect->left + x, y);
}

// Draws a band given in window coordinates, when it is not empty.
void DrawBand(ScreenDC& dc, CBitmap* image, i16 x, i16 y, const TRect* rect, int l, int t, int r, int b)
{
    // The edges are inclusive, so l == r is still one column. The box effects rely on this test to
    // drop bands that have no pixels in a frame.
    if (l > r || t > b)
        return;
    dc.Draw(image, l, t, r - l + 1, b - t + 1, l - rect->left + x, t - rect->top + y);
}

TRect Centred(int w, int h, const TRect& in)
{
    // Rectangles include their right and bottom edges, hence the - 1; a width or height of 0
    // yields an empty rectangle.
    TRect r{0, 0, static_cast<i16>(w - 1), static_cast<i16>(h - 1)};
    CenterRectIn(&r, in);
    return r;
}

using Pixels = CBitmapPixels;

int TruncSqrt(i32 v) { return v > 0 ? static_cast<int>(std::sqrt(static_cast<double>(v))) : 0; }

}  // namespace

TTransition* BeginTransition(CDesktop* desktop, const TRect* rect, TCaptureEffectProc proc, u32 steps, u32 duration)
{
    return Begin(desktop, rect, proc, nullptr, steps, duration);
}

TTransition* BeginTransitionNoCapture(CDesktop* desktop, const TRect* rect, TEffectProc proc, u32 steps,
                                      u32 duration)
{
    return Begin(desktop, rect, nullptr, proc, steps, duration);
}

// The new picture is painted even when the effect cannot run, so a failed copy costs only the
// animation.
void RunTransition(TTransition* t)
{
    if (!t)
        return;
    CDesktop* desktop = t->desktop;
    COSWindow* os = desktop ? desktop->GetOSWindow() : nullptr;
    CBitmap* back = os ? os->m_pBackBuffer : nullptr;
    if (!back) {
        EndTransition(t);
        return;
    }
    if (t->captureProc) {
        // The old picture is still in the back buffer: nothing was painted
        // since the begin.
        CBitmap* old = nullptr;
        CPalette* palette = nullptr;
        bool ok = true;
        if (back->GetPalette()) {
            // The copy of the old picture gets its own palette, so it does not share the back
            // buffer's palette object. A palette that cannot be copied, or comes out empty,
            // cancels the capture.
            palette = new (std::nothrow) CPalette(*back->GetPalette());
            if (!palette || !palette->GetCount()) {
                delete palette;
                ok = false;
            }
        }
        if (ok) {
            old = new (std::nothrow) CBitmap;
            // Without a bitmap to hand it to, the palette is freed here; once it has been passed
            // to Create, this function no longer deletes it.
            if (!old) {
                delete palette;
            } else if (old->Create(RectWidth(t->rect), RectHeight(t->rect), back->GetFormat(), palette, BL_FORWARD) !=
                           ERR_NOERR ||
                       !old->HasBits()) {
                delete old;
                old = nullptr;
            }
        }
        if (old) {
            // This must come before the Redraw below, which paints the new picture over the same
            // back buffer. The rectangle's corner lands at (0, 0) of the copy, which is why the
            // effect gets 0, 0 as its old position.
            CMemoryDC dc(old);
            dc.DrawBitmap(back, 0, 0, 32000, 32000, t->rect.left, t->rect.top, NO_TRANSPARENT, TColorMap::None());
        }
        // Only the redraw block is lifted. DS_NOPRESENT stays, so the new picture reaches the back
        // buffer while the screen keeps showing the old one.
        desktop->ModifyStyle(0, DS_NOREDRAW, false);
        desktop->UpdateOSRegion(false);
        desktop->Redraw();
        if (old) {
            t->captureProc(old, 0, 0, back, t->rect.left, t->rect.top, os, &t->rect, t->steps, t->duration);
            delete old;
        }
    } else {
        // Redrawing was not blocked for this kind, so this paints just what is still pending;
        // presenting stays off until the end.
        desktop->UpdateOSRegion(false);
        desktop->Redraw();
        if (t->plainProc)
            t->plainProc(back, t->rect.left, t->rect.top, os, &t->rect, t->steps, t->duration);
    }
    EndTransition(t);
}

// Also serves as the exit for a transition that is given up. The desktop pointer in the record is
// used here, so the desktop must still exist.
void EndTransition(TTransition* t)
{
    if (!t)
        return;
    if (CDesktop* desktop = t->desktop) {
        desktop->ModifyStyle(0, FROZEN, false);
        if (COSWindow* os = desktop->GetOSWindow()) {
            // Put back before the closing present, so that this present already follows the
            // window's own setting.
            os->m_bReleaseBits = t->restoreFlag;
            TRect whole = desktop->Rect();
            os->ReleaseDC(os->GetDC(true), &whole, 1);
        }
    }
    g_pPtrPool->Free(t);
}

// ---- Wipes and slides ----------------------------------------------------------

void WipeFromRightEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    // The three flags are vertical, towardsStart and redrawAll: columns appear from the right edge
    // towards the left.
    Wipe(image, x, y, window, rect, steps, duration, false, true, false);
}

void WipeFromLeftEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    Wipe(image, x, y, window, rect, steps, duration, false, false, false);
}

void WipeFromBottomEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                          u32 duration)
{
    Wipe(image, x, y, window, rect, steps, duration, true, true, false);
}

void WipeFromTopEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    // The only wipe that passes redrawAll, so each frame draws from the top edge down to the
    // moving edge.
    Wipe(image, x, y, window, rect, steps, duration, true, false, true);
}

void SlideFromRightEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                          u32 duration)
{
    // The flags are vertical and fromFar: the image's left edge comes in at the right side and
    // moves left.
    Slide(image, x, y, window, rect, steps, duration, false, true);
}

void SlideFromLeftEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    Slide(image, x, y, window, rect, steps, duration, false, false);
}

void SlideFromBottomEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                           u32 duration)
{
    Slide(image, x, y, window, rect, steps, duration, true, true);
}

void SlideFromTopEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    Slide(image, x, y, window, rect, steps, duration, true, false);
}

// ---- Split and box -----------------------------------------------------------------

void SplitOpenEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    ScreenDC dc(window);
    if (!dc || !image)
        return;
    const int wr = RectWidth(*rect);
    // An odd width makes c0 and c1 the same middle column, which is then drawn by both halves
    // without harm.
    const int c0 = (rect->left + rect->right) / 2, c1 = (rect->left + rect->right + 1) / 2;
    FrameClock clock(window, steps, duration);
    int lo = c0, hi = c1, prevLo = lo, prevHi = hi;
    for (;;) {
        DrawColumns(dc, image, x, y, rect, lo + 1, prevLo);
        DrawColumns(dc, image, x, y, rect, prevHi, hi - 1);
        // The gap must exceed the width so that both outer columns have been passed: for 0 to 9
        // that is lo = -1 and hi = 10. DrawColumns cuts off whatever lies outside.
        if (hi - lo > wr)
            return;
        clock.Tick();
        const int d = static_cast<int>(static_cast<u32>(clock.Part(wr)) >> 1);
        prevLo = lo;
        prevHi = hi;
        lo = c0 - d;
        hi = c1 + d;
    }
}

// Here lo and hi start on the outer columns and move inwards. For columns 0 to 9 and d = 2 they
// become 2 and 7, after drawing 0 to 1 and 8 to 9; the loop ends once they have crossed.
void SplitCloseEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    ScreenDC dc(window);
    if (!dc || !image)
        return;
    const int wr = RectWidth(*rect);
    FrameClock clock(window, steps, duration);
    int lo = rect->left, hi = rect->right, prevLo = lo, prevHi = hi;
    for (;;) {
        DrawColumns(dc, image, x, y, rect, prevLo, lo - 1);
        DrawColumns(dc, image, x, y, rect, hi + 1, prevHi);
        if (lo > hi)
            return;
        clock.Tick();
        const int d = static_cast<int>(static_cast<u32>(clock.Part(wr)) >> 1);
        prevLo = lo;
        prevHi = hi;
        lo = rect->left + d;
        hi = rect->right - d;
    }
}

void BoxOutEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    ScreenDC dc(window);
    if (!dc || !image || IsRectEmpty(*rect))
        return;
    const int wr = RectWidth(*rect), hr = RectHeight(*rect);
    FrameClock clock(window, steps, duration);
    // Starts as an empty rectangle at the centre, so the first real box is drawn whole by the
    // bands above and below it.
    TRect prev{1, 1, 0, 0};
    CenterRectIn(&prev, *rect);
    for (;;) {
        clock.Tick();
        TRect box = Centred(clock.Part(wr), clock.Part(hr), *rect);
        // While a side is still 0 there is nothing to intersect, and keeping prev makes all four
        // bands empty. Later the intersection trims a box that has grown past the rectangle.
        if (!IntersectRect(&box, box, *rect))
            box = prev;
        // Only the frame between the old and the new box is drawn. Growing from 40 x 20 to 60 x 30
        // inside 100 x 50, full-width bands cover the 5 rows above and the 5 below, and the next
        // two cover 10 columns on each side.
        DrawBand(dc, image, x, y, rect, box.left, box.top, box.right, std::min<int>(box.bottom, prev.top - 1));
        DrawBand(dc, image, x, y, rect, box.left, std::max<int>(box.top, prev.bottom + 1), box.right, box.bottom);
        // The side bands keep to the rows shared by both boxes, since the rows above and below are
        // already done.
        const int t = std::max(box.top, prev.top), b = std::min(box.bottom, prev.bottom);
        DrawBand(dc, image, x, y, rect, box.left, t, std::min<int>(box.right, prev.left - 1), b);
        DrawBand(dc, image, x, y, rect, std::max<int>(box.left, prev.right + 1), t, box.right, b);
        prev = box;
        if (RectWidth(box) >= wr)
            return;
    }
}

void BoxInEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    ScreenDC dc(window);
    if (!dc || !image)
        return;
    const int wr = RectWidth(*rect), hr = RectHeight(*rect);
    FrameClock clock(window, steps, duration);
    TRect prev = *rect;
    while (!IsRectEmpty(prev)) {
        clock.Tick();
        const int w = wr - clock.Part(wr), h = hr - clock.Part(hr);
        // The rest of the centre comes with the final present.
        if (w <= 0 || h <= 0)
            return;
        const TRect box = Centred(w, h, *rect);
        // The reverse of BoxOutEffect: box lies inside prev, and the four bands fill the frame
        // between them, top and bottom at full width and the sides only along box's rows.
        DrawBand(dc, image, x, y, rect, prev.left, prev.top, prev.right, box.top - 1);
        DrawBand(dc, image, x, y, rect, prev.left, box.bottom + 1, prev.right, prev.bottom);
        DrawBand(dc, image, x, y, rect, prev.left, box.top, box.left - 1, box.bottom);
        DrawBand(dc, image, x, y, rect, box.right + 1, box.top, prev.right, box.bottom);
        prev = box;
    }
}

// ---- Circles -------------------------------------------------------------------------

void CircleChord(i16 cx, i16 cy, i16 r, i16 y, i16* left, i16* right)
{
    // This is r squared minus the squared row distance, written as a product. With r = 5, cy = 10
    // and y = 13 it is 2 * 8 = 16, so the chord reaches 4 pixels either way. A value of 0 leaves
    // just the centre column; with r >= 0 it is negative only for rows outside the circle.
    const i32 v = (i32(r) + cy - y) * (i32(r) - cy + y);
    if (v < 0) {
        *left = cx;
        *right = static_cast<i16>(cx - 1);
        return;
    }
    const int w = TruncSqrt(v);
    *left = static_cast<i16>(cx - w);
    *right = static_cast<i16>(cx + w);
}

void CopyDisc(CBitmap* dst, CBitmap* src, i16 r, const TPoint* dstCentre, const TPoint* srcCentre)
{
    if (!dst || !src || r < 0 || dst->GetBytesPerPixel() != src->GetBytesPerPixel())
        return;
    const TPoint sc = srcCentre ? *srcCentre : TPoint{static_cast<i16>(src->GetWidth() / 2), static_cast<i16>(src->GetHeight() / 2)};
    const TPoint dc = dstCentre ? *dstCentre : TPoint{static_cast<i16>(dst->GetWidth() / 2), static_cast<i16>(dst->GetHeight() / 2)};
    Pixels s(src), d(dst);
    if (!s || !d)
        return;
    const int bpp = src->GetBytesPerPixel();
    for (int k = 0; k <= 2 * r; ++k) {
        const int sy = sc.y - r + k, dy = dc.y - r + k;
        // Row k of the disc may be cut off in one bitmap and not in the other, so it is copied
        // only when both have it.
        if (sy < 0 || sy >= src->GetHeight() || dy < 0 || dy >= dst->GetHeight())
            continue;
        i16 sl, sr, dl, dr;
        CircleChord(sc.x, sc.y, r, static_cast<i16>(sy), &sl, &sr);
        CircleChord(dc.x, dc.y, r, static_cast<i16>(dy), &dl, &dr);
        const int sL = std::max<int>(sl, 0), sR = std::min<int>(sr, src->GetWidth() - 1);
        const int dL = std::max<int>(dl, 0), dR = std::min<int>(dr, dst->GetWidth() - 1);
        // The shorter of the two clipped chords limits the copy, so neither row is overrun.
        const int n = std::min(sR - sL + 1, dR - dL + 1);
        if (n > 0)
            MemCpy(d.At(dL, dy), s.At(sL, sy), static_cast<u32>(n * bpp));
    }
}

void CopyRing(CBitmap* src, TRect srcBounds, i16 srcCx, i16 srcCy, CBitmap* dst, TRect dstBounds, i16 dstCx,
              i16 dstCy, i16 r0, i16 r1)
{
    if (!src || !dst || r1 < 0 || src->GetBytesPerPixel() != dst->GetBytesPerPixel())
        return;
    // Bounds outside a bitmap would copy outside its pixel block.
    TRect sAll, dAll;
    if (!IntersectRect(&srcBounds, srcBounds, *src->GetRect(&sAll)) ||
        !IntersectRect(&dstBounds, dstBounds, *dst->GetRect(&dAll)))
        return;
    Pixels s(src), d(dst);
    if (!s || !d)
        return;
    const int bpp = src->GetBytesPerPixel();
    // From here on, coordinates are relative to the two centres, so one set of limits serves both
    // bitmaps although their centres differ.
    const int top = std::max({-int(r1), srcBounds.top - srcCy, dstBounds.top - dstCy});
    const int bottom = std::min({int(r1), srcBounds.bottom - srcCy, dstBounds.bottom - dstCy});
    const int lo = std::max(srcBounds.left - srcCx, dstBounds.left - dstCx);
    const int hi = std::min(srcBounds.right - srcCx, dstBounds.right - dstCx);
    auto copy = [&](int a, int b, int y) {
        a = std::max(a, lo);
        b = std::min(b, hi);
        if (a <= b)
            MemCpy(d.At(dstCx + a, dstCy + y), s.At(srcCx + a, srcCy + y), static_cast<u32>((b - a + 1) * bpp));
    };
    for (int y = top; y <= bottom; ++y) {
        const int xo = TruncSqrt(i32(r1) * r1 - y * y);
        // Rows that cross the inner circle are copied as two runs that leave the hole alone. For
        // r0 = 3 and r1 = 5, row 0 copies -5 to -4 and 4 to 5, while row 4 misses the hole and
        // copies -3 to 3. Equal radii copy nothing. A ring's inner edge is rounded like the outer
        // edge of the one before, so successive rings meet without gaps.
        if (std::abs(y) <= r0) {
            const int xi = TruncSqrt(i32(r0) * r0 - y * y);
            copy(-xo, -1 - xi, y);
            copy(xi + 1, xo, y);
        } else {
            copy(-xo, 0, y);
            copy(1, xo, y);
        }
    }
}

namespace {

// Holds the geometry of one iris effect and composes each frame in oldImage, so the screen gets
// new and old pixels in a single draw. It keeps the rect pointer, which must outlive it.
struct Iris {
    Iris(CBitmap* oldImage, i16 oldX, i16 oldY, CBitmap* newImage, i16 newX, i16 newY, const TRect* rect)
        : oldImage(oldImage), newImage(newImage), rect(rect)
    {
        wr = RectWidth(*rect);
        hr = RectHeight(*rect);
        ocx = static_cast<i16>(oldX + wr / 2);
        ocy = static_cast<i16>(oldY + hr / 2);
        ncx = static_cast<i16>(newX + wr / 2);
        ncy = static_cast<i16>(newY + hr / 2);
        oldBounds = {oldX, oldY, static_cast<i16>(oldX + wr - 1), static_cast<i16>(oldY + hr - 1)};
        newBounds = {newX, newY, static_cast<i16>(newX + wr - 1), static_cast<i16>(newY + hr - 1)};
        // Half the diagonal, so that the circle reaches the corners: a 640 x 480 rectangle gives
        // sqrt(320 * 320 + 240 * 240) = 400. Parts of a ring beyond the rectangle are cut off by
        // the bounds.
        radius = TruncSqrt((wr / 2) * (wr / 2) + (hr / 2) * (hr / 2));
    }
    void Ring(int r0, int r1)
    {
        CopyRing(newImage, newBounds, ncx, ncy, oldImage, oldBounds, ocx, ocy, static_cast<i16>(r0),
                 static_cast<i16>(r1));
    }
    void CopyCentre()
    {
        // The pixel is exchanged only when both bitmaps give access to their pixels.
        Pixels o(oldImage), n(newImage);
        if (o && n)
            oldImage->SetPixel(ocx, ocy, newImage->GetPixel(ncx, ncy));
    }
    void Show(ScreenDC& dc, int side)
    {
        dc.Draw(oldImage, rect->left + wr / 2 - side / 2, rect->top + hr / 2 - side / 2, side, side, ocx - side / 2,
                ocy - side / 2);
    }
    CBitmap* oldImage;
    CBitmap* newImage;
    const TRect* rect;
    int wr, hr, radius;
    i16 ocx, ocy, ncx, ncy;
    TRect oldBounds, newBounds;
};

}  // namespace

void IrisOpenEffect(CBitmap* oldImage, i16 oldX, i16 oldY, CBitmap* newImage, i16 newX, i16 newY, COSWindow* window,
                    const TRect* rect, u32 steps, u32 duration)
{
    ScreenDC dc(window);
    if (!dc || !oldImage || !newImage)
        return;
    Iris iris(oldImage, oldX, oldY, newImage, newX, newY, rect);
    FrameClock clock(window, steps, duration);
    // A ring with an inner radius of 0 or more leaves out its centre pixel, so it is copied
    // separately.
    iris.CopyCentre();
    int r = 0, prev = 0;
    for (;;) {
        // Clamping makes the exit test below an exact match even when the clock overshoots, and
        // the last ring then ends at the full radius.
        r = std::min(r, iris.radius);
        iris.Ring(prev, r);
        iris.Show(dc, 2 * r);
        if (r == iris.radius)
            return;
        prev = r;
        clock.Tick();
        r = clock.Part(iris.radius);
    }
}

void IrisCloseEffect(CBitmap* oldImage, i16 oldX, i16 oldY, CBitmap* newImage, i16 newX, i16 newY,
                     COSWindow* window, const TRect* rect, u32 steps, u32 duration)
{
    ScreenDC dc(window);
    if (!dc || !oldImage || !newImage)
        return;
    Iris iris(oldImage, oldX, oldY, newImage, newX, newY, rect);
    FrameClock clock(window, steps, duration);
    // The first ring is one pixel wide, so that something changes before the clock has moved. A
    // radius of 0 skips the loop.
    int r1 = iris.radius, r0 = iris.radius - 1;
    while (r0 >= 0) {
        iris.Ring(r0, r1);
        iris.Show(dc, 2 * r1);
        clock.Tick();
        // The next ring starts one pixel inside the last one, a harmless overlap. With radius 400
        // and 40 reached, the ring after the first runs from 360 to 400; at 80 the next runs from
        // 320 to 361.
        r1 = r0 + 1;
        r0 = iris.radius - clock.Part(iris.radius);
        // While the clock has not moved far enough the ring would be empty or inverted, so it is
        // kept at least one pixel wide.
        if (r0 >= r1)
            r0 = r1 - 1;
    }
    // r0 drops below 0 once the time has run past the end, so an inner part may still show the old
    // picture; only the centre is set here and the final present brings the rest.
    iris.CopyCentre();
    iris.Show(dc, 2);
}

// ---- Dissolve ------------------------------------------------------------------------------

// Step of (row, column) = 16 f(bit 0) + 4 f(bit 1) + f(bit 2), f(0,0) = 0,
// f(1,1) = 1, f(1,0) = 2, f(0,1) = 3; stored in step order.
const u8 g_abDissolveOrder[128] = {
    0, 0, 4, 4, 4, 0, 0, 4, 2, 2, 6, 6, 6, 2, 2, 6, 2, 0, 6, 4, 6, 0, 2, 4, 0, 2, 4, 6, 4, 2, 0, 6,
    1, 1, 5, 5, 5, 1, 1, 5, 3, 3, 7, 7, 7, 3, 3, 7, 3, 1, 7, 5, 7, 1, 3, 5, 1, 3, 5, 7, 5, 3, 1, 7,
    1, 0, 5, 4, 5, 0, 1, 4, 3, 2, 7, 6, 7, 2, 3, 6, 3, 0, 7, 4, 7, 0, 3, 4, 1, 2, 5, 6, 5, 2, 1, 6,
    0, 1, 4, 5, 4, 1, 0, 5, 2, 3, 6, 7, 6, 3, 2, 7, 2, 1, 6, 5, 6, 1, 2, 5, 0, 3, 4, 7, 4, 3, 0, 7,
};

void DissolveEffect(CBitmap* oldImage, i16 oldX, i16 oldY, CBitmap* newImage, i16 newX, i16 newY,
                    COSWindow* window, const TRect*, u32, u32)
{
    if (!oldImage || !newImage)
        return;
    ScreenDC dc(window);
    if (!dc)
        return;
    const int w = std::min(oldImage->GetWidth() - oldX, newImage->GetWidth() - newX);
    const int h = std::min(oldImage->GetHeight() - oldY, newImage->GetHeight() - newY);
    Pixels o(oldImage), n(newImage);
    const int bpp = oldImage->m_nBitsPerPixel / 8;
    // Only whole-byte pixels of equal size can be copied one by one. Otherwise the loop draws the
    // old picture unchanged and the new one appears with the final present.
    const bool copy = o && n && w > 0 && h > 0 && oldImage->m_nBitsPerPixel % 8 == 0 && bpp >= 1 && bpp <= 4 &&
                      newImage->GetBytesPerPixel() == bpp;
    // Rounded up so that a partial cell at the bottom counts: a height of 20 gives 3 cells, and
    // the row test below skips the rows from 20 on.
    const int cellsY = (h + 7) / 8;
    for (int k = 0; k < 64; ++k) {
        // Pair k gives the one position copied in every cell during this step; after 64 steps each
        // pixel has been copied once.
        const int row = g_abDissolveOrder[2 * k], col = g_abDissolveOrder[2 * k + 1];
        if (copy) {
            for (int cy = 0; cy < cellsY; ++cy) {
                const int y = cy * 8 + row;
                if (y >= h)
                    break;
                u8* dst = o.At(oldX, oldY + y);
                const u8* src = n.At(newX, newY + y);
                for (int x = col; x < w; x += 8) {
                    const size_t off = static_cast<size_t>(x) * static_cast<size_t>(bpp);
                    switch (bpp) {
                    case 1: dst[off] = src[off]; break;
                    case 2: std::memcpy(dst + off, src + off, 2); break;
                    case 3: std::memcpy(dst + off, src + off, 3); break;
                    default: std::memcpy(dst + off, src + off, 4); break;
                    }
                }
            }
        }
        // RunTransition passes the rectangle's corner as newX, newY and 0, 0 as the old position,
        // so the copy lands exactly over the rectangle. No clock is read, so the drawing speed
        // sets the pace.
        dc.Draw(oldImage, newX, newY, 32000, 32000, 0, 0);
    }
}
