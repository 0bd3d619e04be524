/*
 * Ties a position in a range to a thumb on a track and turns mouse, wheel, button clicks and its
 * own posted repeats into moves. SetPos converts position to pixel and PosFromThumb converts back;
 * LayTrack sets the track both work on, so SetImage, which supplies the thumb, has to come before
 * the bar reacts to the mouse. OnMouse keeps a press in m_nState and m_nPart, which the repeats in
 * HandleMessage check. User moves are reported through Notify, and they change the bar's own
 * position only under SBS_AUTOMOVE.
 */
#include "srclib/ui/uiscroll.h"

#include "srclib/gfx/graphics.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uimsg.h"
#include "srclib/win/wheel.h"

IMPLEMENT_CLASS(CUIScroll, CUIControl)

namespace {

constexpr u32 kDisabled = CTL_DISABLED;  // 0x800 in the installer's library
constexpr u32 kHideBits = SBS_AUTOHIDE;
constexpr bool kMoveUnchanged = kUI.scrollMoveUnchanged;
constexpr bool kDisableFirst = kUI.scrollDisableFirst;
// Handled mouse events go on to the parent.
constexpr bool kForwardMouse = kUI.forwardMouse;

// Where the thumb was grabbed, from its middle. Only one bar can be dragged
// at a time, so all bars share it.
i32 s_nGrabOffset = 0;

// Positions and coordinates are 32-bit in the stored members, but a range
// wider than 2^31 would overflow a 32-bit product; the arithmetic runs wide
// and gives the 32-bit result wherever that one is defined.
i32 Scale(i32 base, i64 span, i64 num, i64 den)
{
    // Maps linearly and rounds the quotient toward zero; den must not be 0. Position 25 of 0 to
    // 100 on a track from 10 to 110 gives 10 + 100 * 25 / 100 = 35.
    return static_cast<i32>(base + span * num / den);
}

}  // namespace

CUIScroll::CUIScroll(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CUIControl(parent, rect, style | WS_TRANSPARENT, id, targetId, nullptr)
{
    const TRect& r = Rect();
    m_nTrackStart = IsVertical() ? r.top : r.left;
    m_nTrackEnd = IsVertical() ? r.bottom : r.right;
    m_nThumbPos = m_nTrackStart;
}

CUIScroll::~CUIScroll() = default;

bool CUIScroll::IsDisabled() const { return (Style() & kDisabled) != 0; }

i32 CUIScroll::Clamp(i32 pos) const
{
    if (pos > m_nMax)
        pos = m_nMax;
    if (pos < m_nMin)
        pos = m_nMin;
    return pos;
}

ERR CUIScroll::SetImage(u32 backId, u32 forwardId, CBitmap* thumb, i16 transparentX, i16 transparentY,
                        const char* stateMap)
{
    // Depending on the library, bad parameters are refused before or after the ids and the thumb
    // are stored.
    if (kUI.scrollCheckFirst && (!thumb || !stateMap))
        return BADPARAMS;
    m_dwBackId = backId;
    m_dwForwardId = forwardId;
    m_pThumb = thumb;
    if (!thumb || !stateMap)
        return BADPARAMS;
    const i16 columns = UIReadStateMap(stateMap, m_abStateMap);
    // The bitmap is a strip of equal columns: 120 pixels with 4 columns give a thumb 30 wide.
    m_nThumbWidth = static_cast<i16>(thumb->GetWidth() / columns);
    m_dwTransparent = thumb->GetPixel(transparentX, transparentY);
    // Setting the bar's own rectangle again lays the track anew, now that the thumb's size is
    // known.
    TRect r = Rect();
    SetRect(&r, false, false);
    return ERR_NOERR;
}

void CUIScroll::LayTrack(const TRect& r, bool vertical)
{
    if (vertical) {
        m_nTrackStart = r.top;
        // The track ends at the last place for the thumb's first pixel: with bottom 99 and a thumb
        // 20 high that is 80, and the thumb fills 80 to 99.
        m_nTrackEnd = static_cast<i16>(r.bottom - m_pThumb->GetHeight() + 1);
    } else {
        m_nTrackStart = r.left;
        m_nTrackEnd = static_cast<i16>(r.right - m_nThumbWidth + 1);
    }
    SetPos(m_nPos, false);
}

void CUIScroll::SetRect(const TRect* rect, bool redraw, bool moveChildren)
{
    // Uses the new rectangle directly, because Rect() still holds the old one until the base class
    // has run.
    if (m_pThumb && rect)
        LayTrack(*rect, IsVertical());
    CUIControl::SetRect(rect, redraw, moveChildren);
}

void CUIScroll::SetStyle(u32 style, bool redraw)
{
    // The track keeps the orientation the bar had before the change.
    if (m_pThumb)
        LayTrack(Rect(), IsVertical());
    CUIControl::SetStyle(style, redraw);
}

// Moves the bar without telling the target. The thumb's pixel is compared as well as the position,
// since a new track or a drag without SBS_AUTOMOVE can leave the thumb elsewhere while the
// position is unchanged.
void CUIScroll::SetPos(i32 pos, bool redraw)
{
    pos = Clamp(pos);
    const i64 range = static_cast<i64>(m_nMax) - m_nMin;
    const i16 thumb =
        static_cast<i16>(Scale(m_nTrackStart, m_nTrackEnd - m_nTrackStart, static_cast<i64>(pos) - m_nMin,
                               range ? range : 1));
    if (thumb == m_nThumbPos && pos == m_nPos)
        return;
    m_nThumbPos = thumb;
    m_nPos = pos;
    if (redraw)
        Invalidate(nullptr, false);
}

CWindow* CUIScroll::FindButton(u32 id)
{
    if (!id)
        return nullptr;
    if (CWindow* w = FindChild(id))
        return w;
    return GetParent() ? GetParent()->FindChild(id) : nullptr;
}

void CUIScroll::SetRange(i32 min, i32 max, i32 page, i32 step, bool redraw)
{
    if (max < min)
        max = min;
    m_nMin = min;
    m_nMax = max;
    m_nPage = page;
    m_nStep = step;
    const bool empty = min == max;
    const bool hide = (Style() & kHideBits) != 0;
    // An empty range disables, and with SBS_AUTOHIDE also hides; a range with room does the
    // reverse. The same two masks serve the bar and its buttons.
    const u32 set = empty ? kDisabled : (hide ? WS_VISIBLE : 0);
    const u32 clear = empty ? (hide ? WS_VISIBLE : 0) : kDisabled;
    const bool automatic = (Style() & (SBS_AUTODISABLE | kHideBits)) != 0;
    if (automatic && kDisableFirst)
        ModifyStyle(set, clear, redraw);
    SetPos(m_nPos, redraw);
    if (!automatic)
        return;
    // The buttons answer for themselves; a window that answers with another
    // control (the parent, when no child has the id) is none of ours.
    for (u32 id : {m_dwBackId, m_dwForwardId}) {
        if (!id)
            continue;
        auto* button = reinterpret_cast<CUIControl*>(Notify(id, MSG_GETCONTROL, 0, 0, -1));
        if (button && button->GetId() == id)
            button->ModifyStyle(set, clear, redraw);
    }
    if (!kDisableFirst)
        ModifyStyle(set, clear, redraw);
}

void CUIScroll::Draw(CDC* dc, const TRect*)
{
    // State 4 follows the style at drawing time, so it can linger after the bar is enabled, until
    // the next Draw; OnMouse therefore treats 4 like 0.
    if (IsDisabled())
        m_nState = 4;
    else if (m_nState == 4)
        m_nState = 0;
    if (!m_pThumb)
        return;
    const TRect& r = Rect();
    const i16 x = IsVertical() ? r.left : m_nThumbPos;
    const i16 y = IsVertical() ? m_nThumbPos : r.top;
    dc->DrawBitmap(m_pThumb, x, y, m_nThumbWidth, m_pThumb->GetHeight(),
                   static_cast<i16>(m_abStateMap[m_nState] * m_nThumbWidth), 0, m_dwTransparent, TColorMap::None());
}

// The distance runs along the bar from the thumb's middle, negative before it. A transparent pixel
// inside the thumb's box is not thumb and belongs to the side of the middle it lies on. Needs
// m_pThumb, which OnMouse checks first.
i16 CUIScroll::PartAt(const TPoint& pt, i32* distance)
{
    const TRect& r = Rect();
    i32 px, py;
    bool inStrip;
    if (IsVertical()) {
        px = pt.x - r.left;
        py = pt.y - m_nThumbPos;
        *distance = py - m_pThumb->GetHeight() / 2;
        inStrip = true;
    } else {
        px = pt.x - m_nThumbPos;
        py = pt.y - r.top;
        *distance = px - m_nThumbWidth / 2;
        inStrip = px < m_nThumbWidth;
    }
    // The first column decides whatever the state shows.
    inStrip = inStrip && px >= 0 && py >= 0 && px < m_pThumb->GetWidth() && py < m_pThumb->GetHeight();
    if (inStrip && m_pThumb->GetPixel(static_cast<i16>(px), static_cast<i16>(py)) != m_dwTransparent)
        return PART_THUMB;
    return *distance < 0 ? PART_BEFORE : PART_AFTER;
}

// The reverse of SetPos, but as coarse as the track: with 0 to 1000 on 100 pixels, position 509
// stands at pixel 50, which reads back as 500. A track of length 0 would divide by zero, so the
// position is kept.
i32 CUIScroll::PosFromThumb() const
{
    const i32 track = m_nTrackEnd - m_nTrackStart;
    if (!track)
        return m_nPos;
    return Scale(m_nMin, m_nThumbPos - m_nTrackStart, static_cast<i64>(m_nMax) - m_nMin, track);
}

void CUIScroll::OnMouse(u32 code, const TPoint& pt)
{
    if (IsDisabled() || !m_pThumb) {
        if (kForwardMouse)
            CUIControl::OnMouse(code, pt);
        return;
    }
    // The bar may be deleted during a step or a change of capture, so self is asked before members
    // are touched again.
    CWindowRef self(GetDesktop(), this);
    // States as used here: 0 idle, 1 hovered, 2 pressed with the pointer off the pressed part, 3
    // pressed on it, 4 disabled. Leaving ends a hover but turns 3 into 2, and coming back to the
    // same part restores 3.
    const i16 oldState = m_nState;
    i32 d = 0;
    const i16 h = PartAt(pt, &d);
    switch (code) {
    case MOUSE_CAPTURELOST:
        m_nState = 0;
        m_nPart = PART_NONE;
        break;
    case MOUSE_LEAVE:
        if (m_nState == 1) {
            m_nState = 0;
            m_nPart = PART_NONE;
        } else if (m_nState == 3) {
            m_nState = 2;
        }
        break;
    case MOUSE_ENTER:
        if (m_nState == 0 || m_nState == 4)
            m_nState = 1;
        if (m_nState == 1 && m_nPart == PART_NONE)
            m_nPart = h;
        else if (m_nState == 2 && h == m_nPart)
            m_nState = 3;
        else if (m_nState == 3 && h != m_nPart)
            m_nState = 2;
        break;
    case 0x101:
        if (m_nState == 0 || m_nState == 4)
            m_nState = 1;
        if (m_nState == 1 && m_nPart == PART_NONE)
            m_nPart = h;
        // A drag goes on in state 2 as well, so the thumb follows a pointer that has slipped off
        // it.
        if ((m_nState == 2 || m_nState == 3) && m_nPart == PART_THUMB) {
            const i32 along = IsVertical() ? pt.y : pt.x;
            const i32 half = IsVertical() ? m_pThumb->GetHeight() / 2 : m_nThumbWidth / 2;
            // Keeps the grabbed spot under the pointer. A thumb at 40, 20 high, grabbed at 55 has
            // the offset 55 - 40 - 10 = 5; with the pointer at 65 it stands at 65 - 10 - 5 = 50.
            i32 thumb = along - half - s_nGrabOffset;
            if (thumb > m_nTrackEnd)
                thumb = m_nTrackEnd;
            if (thumb < m_nTrackStart)
                thumb = m_nTrackStart;
            m_nThumbPos = static_cast<i16>(thumb);
            Invalidate(nullptr, false);
            const i32 pos = PosFromThumb();
            if (pos != m_nPos) {
                const i32 old = m_nPos;
                if (Style() & SBS_AUTOMOVE)
                    m_nPos = pos;
                Notify(m_dwTargetId, MSG_SCROLLTRACK, static_cast<uintptr_t>(pos), static_cast<uintptr_t>(old), 0);
            }
        }
        break;
    case EV_WHEELUP:
    case EV_WHEELDOWN:
        // A notch is a step, as the step buttons make.
        Step(static_cast<i32>(code == EV_WHEELUP ? static_cast<i64>(m_nPos) - m_nStep
                                                 : static_cast<i64>(m_nPos) + m_nStep));
        if (!self.Get())
            return;
        break;
    case 0x111:
    case 0x113:
        // A press is taken up from the hover state, so another one changes nothing while the first
        // is held.
        if (m_nState != 1)
            break;
        s_nGrabOffset = d;
        m_nState = 3;
        m_nPart = h;
        if (CDesktop* desk = GetDesktop())
            desk->SetCapture(this);
        if (!self.Get())
            return;
        if (h == PART_BEFORE || h == PART_AFTER) {
            const i32 old = m_nPos;
            const i32 pos = Clamp(static_cast<i32>(h == PART_BEFORE ? static_cast<i64>(m_nPos) - m_nPage
                                                                     : static_cast<i64>(m_nPos) + m_nPage));
            if (pos != old)
                Notify(m_dwTargetId, MSG_SCROLLPAGE, static_cast<uintptr_t>(pos), static_cast<uintptr_t>(old), 0);
            if (Style() & SBS_AUTOMOVE)
                SetPos(pos, true);
            // The new number makes repeats still queued from an earlier press stale, as
            // HandleMessage compares it.
            if (Style() & SBS_AUTOREPEAT)
                PostMessage(this, MSG_SCROLLREPEAT, ++m_dwRepeatSeq, 0, m_dwRepeatDelay);
        }
        break;
    case 0x112: {
        if (m_nState == 2 || (m_nState == 3 && m_nPart == PART_THUMB)) {
            m_nPart = h;
            const i32 old = m_nPos;
            const i32 pos = PosFromThumb();
            if (Style() & SBS_AUTOMOVE)
                m_nPos = pos;
            Notify(m_dwTargetId, MSG_SCROLLTHUMBUP, static_cast<uintptr_t>(pos), static_cast<uintptr_t>(old), 0);
        }
        Invalidate(nullptr, false);
        // Letting go on the pressed part returns to hover, otherwise to idle. It is worked out
        // here because losing the capture resets m_nState to 0.
        const i16 after = m_nState == 3 ? 1 : 0;
        // Giving up the capture tells this bar it lost it; the release's own
        // state is set after that.
        if (CDesktop* desk = GetDesktop())
            if (desk->GetCapture() == this)
                desk->SetCapture(nullptr);
        if (!self.Get())
            return;
        m_nState = after;
        break;
    }
    default:
        break;
    }
    if (m_nState != oldState)
        Invalidate(nullptr, false);
    if (kForwardMouse)
        CUIControl::OnMouse(code, pt);
}

// Takes a position, not a distance, and it may lie outside the range: from 95 of 0 to 100 with a
// step of 10, 105 becomes 100 and is reported. At 100 already, nothing is sent.
void CUIScroll::Step(i32 target)
{
    const i32 old = m_nPos;
    const i32 pos = Clamp(target);
    if (pos != old)
        Notify(m_dwTargetId, MSG_SCROLLSTEP, static_cast<uintptr_t>(pos), static_cast<uintptr_t>(old), 0);
    // With kMoveUnchanged SetPos runs at an unchanged position too, which puts a displaced thumb
    // back on its pixel.
    if ((Style() & SBS_AUTOMOVE) && (pos != old || kMoveUnchanged))
        SetPos(pos, true);
}

uintptr_t CUIScroll::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_BUTTONCLICK: {
        // Compared by address: a button deleted after it posted its click
        // is never read.
        const uintptr_t sender = msg->dwSender;
        if (!sender)
            break;
        if (m_dwBackId && sender == reinterpret_cast<uintptr_t>(FindButton(m_dwBackId)))
            Step(static_cast<i32>(static_cast<i64>(m_nPos) - m_nStep));
        else if (m_dwForwardId && sender == reinterpret_cast<uintptr_t>(FindButton(m_dwForwardId)))
            Step(static_cast<i32>(static_cast<i64>(m_nPos) + m_nStep));
        break;
    }
    case MSG_SCROLLREPEAT:
        // Repeats go on while their press is the latest and the pointer is still on the pressed
        // part. Otherwise nothing is posted again and the chain ends.
        if (msg->dwParam1 != m_dwRepeatSeq || m_nState != 3 || (m_nPart != PART_BEFORE && m_nPart != PART_AFTER))
            break;
        if (Style() & SBS_AUTOREPEAT)
            PostMessage(this, MSG_SCROLLREPEAT, m_dwRepeatSeq, 0, m_dwRepeatInterval);
        Step(static_cast<i32>(m_nPart == PART_BEFORE ? static_cast<i64>(m_nPos) - m_nPage
                                                     : static_cast<i64>(m_nPos) + m_nPage));
        break;
    default:
        break;
    }
    return CUIControl::HandleMessage(msg);
}
