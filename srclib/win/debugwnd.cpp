/*
 * Shows the pointer's coordinates in a movable label over the desktop, and lets the user mark a
 * rectangle, adjust it with the arrow keys and copy its numbers as text. Mouse and key handlers
 * invalidate the old marks, change the points, and then call UpdateLabel, which sizes the label,
 * invalidates the new marks and starts the tick. Each tick shifts the dotted outline and posts the
 * next one until the selection is gone. Both label texts share one global buffer, so one must be
 * used before the other is requested. Close deletes the window, so its callers return at once.
 */
#include "srclib/win/debugwnd.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/win/clipboard.h"
#include "srclib/win/oswnd.h"

namespace {

constexpr u32 VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_ESCAPE = 27;

// Answers false when the window has no desktop or the desktop no display.
bool KeyDown(CWindow* w, u32 key)
{
    CDesktop* d = w->GetDesktop();
    return d && d->GetDisplay() && d->GetDisplay()->GetKeyState(key);
}

// A creator's copy format over the six numbers. A "%s" in it would read a
// pointer where a number lies, so the format is interpreted here rather
// than handed to printf.
std::string FormatCopyText(const char* format, const int (&values)[6])
{
    // next counts the numbers used so far; a "%%" takes none.
    std::string out;
    size_t next = 0;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        // Flags, width and precision, then the conversion.
        const char* directive = p++;
        // Flags and width are skipped without effect: "%05d" prints 12 as "12".
        while (*p && std::strchr("-+ #0123456789", *p))
            ++p;
        bool zeroPrecision = false;
        if (*p == '.') {
            ++p;
            zeroPrecision = true;
            while (*p >= '0' && *p <= '9')
                zeroPrecision = zeroPrecision && *p++ == '0';
        }
        if (*p == 'd' || *p == 'i') {
            // A conversion beyond the sixth number prints nothing.
            if (next < 6)
                out += std::to_string(values[next++]);
        } else if (*p == 's' && zeroPrecision) {
            // A string of zero precision prints nothing but uses up its number: with 10, 20, 30
            // the format "%d %.0s%d" gives "10 30".
            ++next;
        } else {
            // Other conversions are copied as written. At the end of the format there is no letter
            // to add, and the terminating zero must stay out.
            out.append(directive, static_cast<size_t>(p - directive) + (*p ? 1 : 0));
        }
        if (*p)
            ++p;
    }
    return out;
}

}  // namespace

void BlackWhite(CDC* dc, u32* black, u32* white)
{
    const TColorRec b{0, 0, 0, 0}, w{255, 255, 255, 0};
    dc->MapColor(&b, black);
    dc->MapColor(&w, white);
}

// Goes clockwise around the rectangle in steps of four: one pixel of a, one of b, two left alone.
// What a step overshoots at a corner is carried into the next edge, so the pattern runs on
// unbroken. With left 0, right 9 and phase 0 the top edge stops at x = 12, and the right edge
// starts at top + 3.
void DrawDottedRect(CDC* dc, const TRect& rect, i16 phase, u32 a, u32 b)
{
    if (!dc)
        return;
    int left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    auto set = [dc](int x, int y, u32 pixel) { dc->SetPixel(static_cast<i16>(x), static_cast<i16>(y), pixel); };
    // Each edge's walk ends at or past its corner, so the carried
    // remainders are never negative.
    int x = left + phase;
    for (; x < right; x += 4) {
        set(x, top, a);
        set(x + 1, top, b);
    }
    int y = top + (x - right) % 4;
    for (; y < bottom; y += 4) {
        set(right, y, a);
        set(right, y + 1, b);
    }
    x = right - (y - bottom) % 4;
    for (; x > left; x -= 4) {
        set(x, bottom, a);
        set(x - 1, bottom, b);
    }
    y = bottom - (left - x) % 4;
    for (; y > top; y -= 4) {
        set(left, y, a);
        set(left, y - 1, b);
    }
}

// ---- The coordinate window ---------------------------------------------------------

char g_chXYWindowBuf[64];

// Covers the desktop's area and takes capture and focus, so that mouse and keys come here whatever
// lies below.
CXYWindow::CXYWindow(CWindow* parent, CFont* font) : CWindow(parent, nullptr, WS_TRANSPARENT | WS_VISIBLE), m_pFont(font)
{
    if (CDesktop* d = GetDesktop()) {
        TRect r = d->Rect();
        SetRect(&r, false, false);
        d->SetCapture(this);
        d->SetFocus(this);
    }
}

// No selection is stored as a second point one less than the first on both axes: (5,5) and (4,4)
// give 0 x 0. Equal points count as one pixel.
bool CXYWindow::HasSelection() const
{
    const i16 w = static_cast<i16>(m_ptSecond.x - m_ptFirst.x + 1);
    const i16 h = static_cast<i16>(m_ptSecond.y - m_ptFirst.y + 1);
    return w != 0 || h != 0;
}

// Sorts a copy. The stored points keep their order, so the arrow keys go on moving the same
// corner.
TRect CXYWindow::Selection() const
{
    TRect r{m_ptFirst.x, m_ptFirst.y, m_ptSecond.x, m_ptSecond.y};
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

const char* CXYWindow::GetPosText()
{
    // Coordinates count from the reference point, which a Ctrl+click sets.
    std::snprintf(g_chXYWindowBuf, sizeof g_chXYWindowBuf, "x, y: %d, %d", int(m_ptPointer.x) - m_ptReference.x,
                  int(m_ptPointer.y) - m_ptReference.y);
    ASSERT_SETUP_AS(StrLen(g_chXYWindowBuf) < sizeof(g_chXYWindowBuf),
                    "StrLen(g_chXYWindowBuf) < sizeof(g_chXYWindowBuf)");
    return g_chXYWindowBuf;
}

const char* CXYWindow::GetRectText()
{
    if (!HasSelection())
        return nullptr;
    const TRect r = Selection();
    // Both corners belong to the rectangle, hence the + 1: from 10 to 19 is 10 wide.
    std::snprintf(g_chXYWindowBuf, sizeof g_chXYWindowBuf, "Rect: %d, %d, %d, %d (%d x %d)",
                  r.left - m_ptReference.x, r.top - m_ptReference.y, r.right - m_ptReference.x,
                  r.bottom - m_ptReference.y, r.right - r.left + 1, r.bottom - r.top + 1);
    return g_chXYWindowBuf;
}

// Called before a change to clear the old marks and after it to show the new ones. Just the four
// edges are invalidated, since the inside of the selection is not drawn.
void CXYWindow::InvalidateMarks()
{
    if (RectWidth(m_rcLabel) > 0)
        Invalidate(&m_rcLabel, true);
    if (HasSelection()) {
        const TRect r = Selection();
        const TRect edges[4] = {{r.left, r.top, r.right, r.top},
                                {r.right, r.top, r.right, r.bottom},
                                {r.left, r.bottom, r.right, r.bottom},
                                {r.left, r.top, r.left, r.bottom}};
        for (const TRect& e : edges)
            Invalidate(&e, true);
    }
}

void CXYWindow::UpdateLabel()
{
    // The position text is measured before GetRectText overwrites the shared buffer.
    i32 w = m_pFont ? m_pFont->GetTextWidth(GetPosText(), -1) : 0;
    i32 h = m_pFont ? m_pFont->GetHeight() : 0;
    if (const char* rect = GetRectText()) {
        if (m_pFont) {
            w = std::max<i32>(w, m_pFont->GetTextWidth(rect, -1));
            h += m_pFont->GetHeight();
        }
    }
    if (w && h) {
        // Right and bottom are inclusive, so the box is 20 wider and 10 higher than the text,
        // matching the offsets of 10 and 5 in Draw. Text of 80 x 12 gives a box of 100 x 22.
        m_rcLabel.right = static_cast<i16>(m_rcLabel.left + w + 19);
        m_rcLabel.bottom = static_cast<i16>(m_rcLabel.top + h + 9);
    } else {
        // An inverted rectangle has width 0, which InvalidateMarks skips.
        m_rcLabel.right = static_cast<i16>(m_rcLabel.left - 1);
        m_rcLabel.bottom = static_cast<i16>(m_rcLabel.top - 1);
    }
    // A phase of -1 means that no tick is under way. Testing it keeps one chain of ticks running,
    // however often the label is updated.
    if (m_nPhase == -1 && HasSelection()) {
        m_nPhase = 0;
        PostMessage(this, MSG_XYWINDOWTICK, 0, 0, 100);
    }
    InvalidateMarks();
}

void CXYWindow::Draw(CDC* dc, const TRect*)
{
    u32 black, white;
    BlackWhite(dc, &black, &white);
    dc->FillRect(&m_rcLabel, white);
    dc->FrameRect(&m_rcLabel, black, 0xFFFF);
    if (!m_pFont)
        return;
    // Drawn before GetRectText is called, which would replace the text in the shared buffer.
    m_pFont->DrawGlyphs(dc, static_cast<i16>(m_rcLabel.left + 10), static_cast<i16>(m_rcLabel.top + 5), GetPosText(),
                        -1, &black, 1);
    if (const char* rect = GetRectText()) {
        m_pFont->DrawGlyphs(dc, static_cast<i16>(m_rcLabel.left + 10),
                            static_cast<i16>(m_rcLabel.top + 5 + m_pFont->GetHeight()), rect, -1, &black, 1);
        const TRect r{m_ptFirst.x, m_ptFirst.y, m_ptSecond.x, m_ptSecond.y};
        DrawDottedRect(dc, r, m_nPhase, black, white);
    }
}

// Gives the capture back and invalidates the window's area while the object still exists. No
// member may be touched after this call.
void CXYWindow::Close()
{
    if (CDesktop* d = GetDesktop())
        d->SetCapture(nullptr);
    Invalidate(nullptr, true);
    delete this;
}

void CXYWindow::OnMouse(u32 code, const TPoint& pt)
{
    auto moveBox = [&] {
        // The size is read before left and top change, because it is computed from them. A label
        // grabbed at offset (3,4) with the pointer at (50,60) goes to (47,56).
        const i16 w = RectWidth(m_rcLabel), h = RectHeight(m_rcLabel);
        m_rcLabel.left = static_cast<i16>(pt.x - m_ptGrab.x);
        m_rcLabel.top = static_cast<i16>(pt.y - m_ptGrab.y);
        m_rcLabel.right = static_cast<i16>(m_rcLabel.left + w - 1);
        m_rcLabel.bottom = static_cast<i16>(m_rcLabel.top + h - 1);
        Invalidate(&m_rcLabel, true);
    };
    switch (code) {
    case EV_RBUTTONDOWN:
    case EV_LBUTTONDBLCLK:
        Close();
        return;
    case EV_LBUTTONDOWN:
        // With Ctrl held, the top left corner of the window under the pointer becomes the origin
        // of the displayed coordinates. The press then goes on as an ordinary one.
        if (KeyDown(this, VK_CONTROL)) {
            if (CWindow* parent = GetParent()) {
                // Out of the way, so that the window under the point is found.
                parent->RemoveChild(this, true);
                CWindow* found = parent->WindowFromPoint(pt);
                parent->AddChild(this, true);
                if (found)
                    m_ptReference = {found->Rect().left, found->Rect().top};
            }
        }
        InvalidateMarks();
        if (PtInRect(m_rcLabel, pt)) {
            m_bMoving = 1;
            m_ptGrab = {static_cast<i16>(pt.x - m_rcLabel.left), static_cast<i16>(pt.y - m_rcLabel.top)};
            return;
        }
        m_ptPointer = m_ptFirst = pt;
        // Starts out as an empty selection: a press at (50,60) stores (49,59) here, so nothing is
        // outlined until the pointer moves.
        m_ptSecond = {static_cast<i16>(pt.x - 1), static_cast<i16>(pt.y - 1)};
        m_bSelecting = 1;
        UpdateLabel();
        return;
    case EV_MOUSEMOVE:
        InvalidateMarks();
        // Dragging the label leaves the pointer position alone, so the text does not change on the
        // way.
        if (m_bMoving) {
            moveBox();
            return;
        }
        m_ptPointer = pt;
        if (m_bSelecting)
            m_ptSecond = pt;
        UpdateLabel();
        return;
    case EV_LBUTTONUP:
        InvalidateMarks();
        if (m_bMoving) {
            moveBox();
            m_bMoving = 0;
            return;
        }
        m_bSelecting = 0;
        m_ptPointer = m_ptSecond = pt;
        // A release where the press began would count as a selection of one pixel; it clears the
        // selection instead.
        if (EqualPoint(m_ptSecond, m_ptFirst)) {
            m_ptFirst = {0, 0};
            m_ptSecond = {-1, -1};
        }
        UpdateLabel();
        return;
    default:
        return;
    }
}

void CXYWindow::OnKey(u32 code, u16 key, u16 ch)
{
    if (code == EV_CHAR) {
        if (ch != 'C' && ch != 'c')
            return;
        const TRect r = Selection();
        // These are the window's own coordinates, not relative to the reference point as in the
        // label.
        const int values[6] = {r.left, r.top, r.right, r.bottom, r.right - r.left + 1, r.bottom - r.top + 1};
        char buf[140];
        if (m_pszCopyFormat) {
            const std::string text = FormatCopyText(m_pszCopyFormat, values);
            // The text is passed as an argument, so a percent sign left in it stays plain text. It
            // is cut to 139 characters.
            std::snprintf(buf, sizeof buf, "%s", text.c_str());
        } else {
            std::snprintf(buf, sizeof buf, "%d, %d, %d, %d (%d x %d)", values[0], values[1], values[2], values[3],
                          values[4], values[5]);
        }
        ClipboardPutText(buf);
        return;
    }
    if (code != EV_KEYDOWN)
        return;
    const bool shift = KeyDown(this, VK_SHIFT), control = KeyDown(this, VK_CONTROL);
    if (key == VK_ESCAPE) {
        Close();
        return;
    }
    i16 dx = 0, dy = 0;
    switch (key) {
    case 37: dx = -1; break;
    case 38: dy = -1; break;
    case 39: dx = 1; break;
    case 40: dy = 1; break;
    default: return;
    }
    if (shift && control)
        return;
    InvalidateMarks();
    // Without a modifier both corners move. Shift holds the first and Ctrl the second, which
    // resizes: (10,10) to (20,20) with Shift and right arrow ends at (21,20), 12 wide.
    if (!shift)
        m_ptFirst = {static_cast<i16>(m_ptFirst.x + dx), static_cast<i16>(m_ptFirst.y + dy)};
    if (!control)
        m_ptSecond = {static_cast<i16>(m_ptSecond.x + dx), static_cast<i16>(m_ptSecond.y + dy)};
    UpdateLabel();
}

uintptr_t CXYWindow::HandleMessage(TMessage* msg)
{
    if (msg->dwCode != MSG_XYWINDOWTICK)
        return CWindow::HandleMessage(msg);
    if (!HasSelection()) {
        // Ends the chain and lets UpdateLabel start a new one with the next selection.
        m_nPhase = -1;
        return 0;
    }
    // The dots repeat every four pixels, so phases 0 to 3 make one full cycle.
    m_nPhase = static_cast<i16>((m_nPhase + 1) % 4);
    // The delay of the next tick is taken from the times in this message.
    PostMessage(this, MSG_XYWINDOWTICK, 0, 0, msg->dwDueTime - msg->dwTime);
    InvalidateMarks();
    return 0;
}
