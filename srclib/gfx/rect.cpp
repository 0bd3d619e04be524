#include "srclib/gfx/rect.h"

#include "srclib/data/containers.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

inline i16 Min16(int a, int b) { return static_cast<i16>(a < b ? a : b); }
inline i16 Max16(int a, int b) { return static_cast<i16>(a > b ? a : b); }

}  // namespace

// ---- Rectangle operations ----------------------------------------------

TPoint* GetRectCenter(TPoint* out, const TRect& r)
{
    out->x = static_cast<i16>((r.left + r.right) / 2);
    out->y = static_cast<i16>((r.top + r.bottom) / 2);
    return out;
}

namespace {

// The first coordinate of a span of n pixels whose centre, taken as
// (first + last) / 2 rounded toward zero, is c. Moving the span by the
// difference of centres is off by one when the sum changes sign.
int StartForCenter(int c, int n)
{
    if (n & 1)
        return c - (n - 1) / 2;
    // first + last = 2 * first + n - 1 is odd: it is 2c + 1 when positive
    // and 2c - 1 when negative.
    return c >= 0 ? c + 1 - n / 2 : c - n / 2;
}

}  // namespace

TRect* CenterRectAt(TRect* r, const TPoint& pt)
{
    int w = r->right - r->left + 1;
    int h = r->bottom - r->top + 1;
    int l = StartForCenter(pt.x, w);
    int t = StartForCenter(pt.y, h);
    return SetRect(r, static_cast<i16>(l), static_cast<i16>(t), static_cast<i16>(l + w - 1),
                   static_cast<i16>(t + h - 1));
}

TRect* CenterRectIn(TRect* r, const TRect& ref)
{
    TPoint c;
    return CenterRectAt(r, *GetRectCenter(&c, ref));
}

bool RectContains(const TRect& inner, const TRect& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

void SplitRectAround(const TRect& a, const TRect& b, TRect* left, TRect* top, TRect* right, TRect* bottom)
{
    SetRect(top, a.left, a.top, a.right, Min16(a.bottom, b.top - 1));
    SetRect(bottom, a.left, Max16(a.top, b.bottom + 1), a.right, a.bottom);
    i16 t = Max16(a.top, b.top);
    i16 bt = Min16(a.bottom, b.bottom);
    SetRect(left, a.left, t, Min16(b.left - 1, a.right), bt);
    SetRect(right, Max16(b.right + 1, a.left), t, a.right, bt);
}

bool ClampPointToRect(TPoint* p, const TRect& r)
{
    bool inside = PtInRect(r, *p);
    if (p->x < r.left)
        p->x = r.left;
    else if (p->x > r.right)
        p->x = r.right;
    if (p->y < r.top)
        p->y = r.top;
    else if (p->y > r.bottom)
        p->y = r.bottom;
    return inside;
}

bool MoveRectInside(TRect* r, const TRect& bounds)
{
    bool moved = false;
    if (r->left < bounds.left) {
        OffsetRect(r, static_cast<i16>(bounds.left - r->left), 0);
        moved = true;
    }
    if (r->right > bounds.right) {
        OffsetRect(r, static_cast<i16>(bounds.right - r->right), 0);
        moved = true;
    }
    if (r->top < bounds.top) {
        OffsetRect(r, 0, static_cast<i16>(bounds.top - r->top));
        moved = true;
    }
    if (r->bottom > bounds.bottom) {
        OffsetRect(r, 0, static_cast<i16>(bounds.bottom - r->bottom));
        moved = true;
    }
    return !moved;
}

void NormalizeRect(TRect* r)
{
    if (r->left > r->right)
        std::swap(r->left, r->right);
    if (r->top > r->bottom)
        std::swap(r->top, r->bottom);
}

// ---- Rectangle lists ---------------------------------------------------

void ClipRectList(TRect* list, i16* count, const TRect& clip)
{
    int n = 0;
    for (int i = 0; i < *count; ++i) {
        TRect r;
        if (IntersectRect(&r, list[i], clip))
            list[n++] = r;
    }
    *count = static_cast<i16>(n);
}

ERR SubtractRects(TRect* list, i16* count, i16 capacity, const TRect* sub, i16 n)
{
    int cap = capacity;
    for (int s = n - 1; s >= 0; --s) {
        const TRect r = sub[s];
        int cnt = *count;
        // The list moves to the end of the buffer and is read from there
        // while the result grows from the front.
        int rd = cap - cnt;
        if (cnt > 0 && rd > 0)
            std::memmove(list + rd, list, sizeof(TRect) * static_cast<size_t>(cnt));
        int wr = 0;
        while (rd < cap) {
            const TRect q = list[rd++];
            if (!RectsOverlap(q, r)) {
                list[wr++] = q;  // wr < rd always holds here
                continue;
            }
            TRect pieces[4];
            SplitRectAround(q, r, &pieces[0], &pieces[1], &pieces[2], &pieces[3]);
            for (const TRect& p : pieces) {
                if (IsRectEmpty(p))
                    continue;
                // A piece may take a slot that has been read, never one that
                // still holds an entry to cut.
                if (wr >= rd && rd < cap) {
                    // Keep what is left readable: the pieces so far, then the
                    // entries not yet cut (they start exactly at wr).
                    *count = static_cast<i16>(wr + (cap - rd));
                    return BUFFERTOOSMALL;
                }
                if (wr >= cap) {
                    *count = static_cast<i16>(wr);
                    return BUFFERTOOSMALL;
                }
                list[wr++] = p;
            }
        }
        *count = static_cast<i16>(wr);
    }
    return ERR_NOERR;
}

ERR AddRectsDisjoint(TRect* list, i16* count, i16 capacity, const TRect* add, i16 n)
{
    for (int i = 0; i < n; ++i) {
        if (IsRectEmpty(add[i]))
            continue;  // adds no area, and lists must not carry empty entries
        int cnt = *count;
        if (cnt >= capacity)
            return BUFFERTOOSMALL;
        list[cnt] = add[i];
        i16 pieces = 1;
        // Cut by the entries it meets only, in the order SubtractRects takes
        // them (the last first): one that misses the rectangle misses all its
        // pieces, and moving the pieces around for it is most of the work.
        ERR e = ERR_NOERR;
        for (int s = cnt - 1; s >= 0 && !e; --s)
            if (RectsOverlap(list[s], add[i]))
                e = SubtractRects(list + cnt, &pieces, static_cast<i16>(capacity - cnt), &list[s], 1);
        *count = static_cast<i16>(cnt + pieces);
        if (e)
            return e;
    }
    return ERR_NOERR;
}

// Compared, not subtracted: the difference of two 16-bit values does not
// fit 16 bits and would give the wrong sign for far-apart rectangles.
i16 CompareRectTop(const void* a, const void* b)
{
    i16 ta = static_cast<const TRect*>(a)->top, tb = static_cast<const TRect*>(b)->top;
    return static_cast<i16>((ta > tb) - (ta < tb));
}

i16 CompareRectLeft(const void* a, const void* b)
{
    i16 la = static_cast<const TRect*>(a)->left, lb = static_cast<const TRect*>(b)->left;
    return static_cast<i16>((la > lb) - (la < lb));
}

ERR RectListToBands(TRect* src, i16 count, TRect* dst, i16* capacity)
{
    const int cap = *capacity;
    int written = 0;
    *capacity = 0;
    // Empty sources cover nothing; they are set aside at the end.
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (!IsRectEmpty(src[i]))
            std::swap(src[n++], src[i]);
    if (n == 0)
        return ERR_NOERR;
    QuickSort(src, sizeof(TRect), static_cast<u32>(n), CompareRectTop);

    // src[0, act) finished, src[act, pend) active, src[pend, n) pending.
    int act = 0;
    int pend = 0;
    // The rectangles of dst that the previous band wrote or extended. A band
    // makes at most one per active source, so n pointers are enough; the
    // usual small lists keep them on the stack.
    TRect** prev = nullptr;
    int nPrev = 0;
    TRect* prevBuf[256];
    TRect* curBuf[256];
    TRect** heap = nullptr;
    if (n > 256) {
        heap = new (std::nothrow) TRect*[2 * static_cast<size_t>(n)];
        if (!heap)
            return ALLOCFAIL;
        prev = heap;
    } else {
        prev = prevBuf;
    }
    TRect** cur = n > 256 ? heap + n : curBuf;

    ERR err = ERR_NOERR;
    int bandTop = src[0].top;
    while (act < n) {
        while (pend < n && src[pend].top <= bandTop)
            ++pend;
        int bandBottom = pend < n ? src[pend].top - 1 : 0x7FFFFFFF;
        for (int i = act; i < pend; ++i)
            bandBottom = std::min<int>(bandBottom, src[i].bottom);

        if (act < pend) {
            // Few rectangles are active at once and they are nearly in order
            // from the band before, which a bubble sort handles in few passes.
            BubbleSort(src + act, sizeof(TRect), static_cast<u32>(pend - act), CompareRectLeft);
            int nCur = 0;
            int j = 0;
            int i = act;
            while (i < pend) {
                int sl = src[i].left;
                int sr = src[i].right;
                for (++i; i < pend && src[i].left <= sr + 1; ++i)
                    sr = std::max<int>(sr, src[i].right);
                while (j < nPrev && sl < prev[j]->left)
                    ++j;
                if (j < nPrev && prev[j]->left == sl && prev[j]->right == sr) {
                    prev[j]->bottom = static_cast<i16>(bandBottom);
                    cur[nCur++] = prev[j];
                    prev[j] = prev[--nPrev];
                } else {
                    if (written >= cap) {
                        err = BUFFERTOOSMALL;
                        goto done;
                    }
                    TRect* o = &dst[written++];
                    SetRect(o, static_cast<i16>(sl), static_cast<i16>(bandTop), static_cast<i16>(sr),
                            static_cast<i16>(bandBottom));
                    cur[nCur++] = o;
                }
            }
            std::swap(prev, cur);
            nPrev = nCur;
        }

        // Finished rectangles leave the active group for the front.
        for (int i = act; i < pend; ++i)
            if (src[i].bottom <= bandBottom)
                std::swap(src[act++], src[i]);
        if (act == pend)
            nPrev = 0;  // a gap breaks vertical merging
        if (act >= n)
            break;
        bandTop = bandBottom + 1;
    }
done:
    delete[] heap;
    *capacity = static_cast<i16>(written);
    return err;
}

ERR MakeRectsDisjoint(TRect* list, i16* count, i16 capacity)
{
    int n = *count;
    if (n < 2)
        return ERR_NOERR;
    if (2 * n > capacity)
        return BUFFERTOOSMALL;
    int base = capacity - n;
    std::memmove(list + base, list, sizeof(TRect) * static_cast<size_t>(n));
    i16 cnt = 0;
    for (int i = 0; i < n; ++i) {
        const TRect r = list[base + i];
        // Slots up to the one just read are free to grow into.
        i16 room = static_cast<i16>(base + i + 1);
        ERR e = SubtractRects(list, &cnt, room, &r, 1);
        if (!e && cnt >= room)
            e = BUFFERTOOSMALL;
        if (e) {
            *count = cnt;
            return e;
        }
        list[cnt++] = r;
    }
    *count = cnt;
    return ERR_NOERR;
}

ERR InsertRectsOnTop(TRect* list, i16* count, i16 capacity, const TRect* add, i16 n)
{
    for (int i = 0; i < n; ++i) {
        const TRect r = add[i];
        ERR e = SubtractRects(list, count, capacity, &r, 1);
        if (e)
            return e;
        if (*count >= capacity)
            return BUFFERTOOSMALL;
        list[(*count)++] = r;
    }
    return ERR_NOERR;
}

bool RectListIntersects(const TRect* list, i16 count, const TRect& r)
{
    for (int i = 0; i < count; ++i)
        if (RectsOverlap(list[i], r) && !IsRectEmpty(list[i]) && !IsRectEmpty(r))
            return true;
    return false;
}

void OffsetRectList(TRect* list, i16 count, i16 dx, i16 dy)
{
    for (int i = 0; i < count; ++i)
        OffsetRect(&list[i], dx, dy);
}

bool PointInRectList(const TPoint& p, const TRect* list, i16 count)
{
    for (int i = 0; i < count; ++i)
        if (PtInRect(list[i], p))
            return true;
    return false;
}

// ---- Colours -----------------------------------------------------------

THSVColor* RGBToHSV(THSVColor* out, const TColorRec& c)
{
    int r = c.red, g = c.green, b = c.blue;
    int mx = std::max({r, g, b});
    int mn = std::min({r, g, b});
    int delta = mx - mn;
    out->value = static_cast<u16>(mx * 16);
    out->saturation = static_cast<u16>(mx ? (delta << 12) / mx : 0);
    if (out->saturation == 0) {
        out->hue = HSV_NOHUE;
        return out;
    }
    int hue;
    if (r == mx)
        hue = (g - b) * 682 / delta + (g < b ? 4096 : 0);
    else if (g == mx)
        hue = (b - r) * 682 / delta + 1364;
    else
        hue = (r - g) * 682 / delta + 2728;
    out->hue = static_cast<u16>(hue);
    return out;
}

TColorRec* HSVToRGB(TColorRec* out, const THSVColor& hsv)
{
    out->reserved = 0;
    u32 s = hsv.saturation;
    u32 v = hsv.value;
    if (s == 0) {
        out->red = out->green = out->blue = static_cast<u8>(v >> 4);
        return out;
    }
    // Unsigned on purpose: a saturation above 4096 wraps as it always has.
    u32 sector = hsv.hue / 682u;
    u32 f = hsv.hue - sector * 682u;
    u32 t1 = f * s / 682u;
    u8 V = static_cast<u8>(v >> 4);
    u8 p = static_cast<u8>(((4096u - s) * v) >> 16);
    u8 q = static_cast<u8>(((4096u - t1) * v) >> 16);
    u8 t = static_cast<u8>(((t1 - s + 4096u) * v) >> 16);
    auto set = [out](u8 r, u8 g, u8 b) {
        out->red = r;
        out->green = g;
        out->blue = b;
    };
    switch (sector) {
    case 0: set(V, t, p); break;
    case 1: set(q, V, p); break;
    case 2: set(p, V, t); break;
    case 3: set(p, q, V); break;
    case 4: set(t, p, V); break;
    case 5: set(V, p, q); break;
    default: break;  // hue 4092 and up names no sector
    }
    return out;
}

THSVColor* SetHSVColor(THSVColor* out, u16 hue, u16 saturation, u16 value)
{
    out->hue = hue;
    out->saturation = saturation;
    out->value = value;
    return out;
}
