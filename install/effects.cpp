/*
 * Runs a transition between two pictures in a window that drives itself by posted messages. Source
 * and destination are set first; Start then hands them to the effect and posts the first step.
 * Each step repaints and posts the next until the effect answers 0, when the parent is sent
 * MSG_EFFECTDONE.
 */
#include "install/effects.h"

#include "install/setupstate.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/memdc.h"

namespace {

void DrawWhole(CDC* dc, CBitmap* picture, i32 x, i32 y)
{
    if (picture)
        dc->DrawBitmap(picture, static_cast<i16>(x), static_cast<i16>(y), picture->GetWidth(), picture->GetHeight(),
                       0, 0, NO_TRANSPARENT, TColorMap::None());
}

}  // namespace

void CCutEffect::Draw(CDC* dc, i16 x, i16 y)
{
    if (m_bStepped)
        DrawWhole(dc, m_pDst, x + m_ptDst.x, y + m_ptDst.y);
    else
        DrawWhole(dc, m_pSrc, x + m_ptSrc.x, y + m_ptSrc.y);
}

// Answering 0 at once makes the cut a single step: the source shows before it, the destination
// after.
u32 CCutEffect::Step(u32)
{
    m_bStepped = true;
    return 0;
}

void CCutEffect::SetPictures(CBitmap* dst, CBitmap* src)
{
    m_pDst = dst;
    m_pSrc = src;
}

// Answers a cut whatever the arguments; the unnamed ones are ignored.
std::unique_ptr<CEffect> CreateEffect(i32, i32 p2, i32 p1, i32, i32 width, i32 height)
{
    return std::make_unique<CCutEffect>(p2, p1, width, height);
}

CEffectWnd::CEffectWnd(CWindow* parent, const TRect* rect, u32 style, std::unique_ptr<CEffect> effect)
    : CWindow(parent, rect, style), m_pEffect(std::move(effect))
{
}

CEffectWnd::~CEffectWnd()
{
    Drop(m_pSrc, m_bOwnSrc);
    Drop(m_pDst, m_bOwnDst);
}

// Deletes only an owned picture; a borrowed one is just forgotten. The references let it reset the
// caller's members.
void CEffectWnd::Drop(CBitmap*& picture, bool& owned)
{
    if (owned)
        delete picture;
    picture = nullptr;
    owned = false;
}

// Paints the parent into a new 8-bit bitmap, which the caller owns; null when the window has no
// area or Create fails. Edges are inclusive: left 100 and right 199 give a width of 100, and the
// origin shift puts the parent's pixel at x 100 into column 0.
CBitmap* CEffectWnd::Snapshot()
{
    const TRect& rc = Rect();
    const i16 w = static_cast<i16>(rc.right - rc.left + 1), h = static_cast<i16>(rc.bottom - rc.top + 1);
    if (w <= 0 || h <= 0)
        return nullptr;
    auto* picture = new CBitmap;
    CPalette* pal = nullptr;
    // Copied because the bitmap takes ownership, while the setup state keeps its own palette.
    if (SetupState() && SetupState()->m_pPalette)
        pal = new CPalette(*SetupState()->m_pPalette);
    // The bitmap owns the palette from here on, also when Create fails.
    if (picture->Create(w, h, PF_8, pal) != ERR_NOERR) {
        delete picture;
        return nullptr;
    }
    if (CWindow* parent = GetParent()) {
        CMemoryDC dc(picture);
        dc.OffsetOrigin(static_cast<i16>(-rc.left), static_cast<i16>(-rc.top));
        parent->Draw(&dc, &rc);
    }
    return picture;
}

// Without a picture, the parent is captured as it looks at this call, so the moment of calling
// matters. A given picture stays the caller's and must last as long as it is shown.
void CEffectWnd::SetSource(CBitmap* picture, i16 x, i16 y)
{
    Drop(m_pSrc, m_bOwnSrc);
    m_pSrc = picture ? picture : Snapshot();
    m_bOwnSrc = !picture;
    m_ptSrc = picture ? TPoint{x, y} : TPoint{0, 0};
}

void CEffectWnd::SetDestination(CBitmap* picture, i16 x, i16 y)
{
    Drop(m_pDst, m_bOwnDst);
    m_pDst = picture ? picture : Snapshot();
    m_bOwnDst = !picture;
    m_ptDst = picture ? TPoint{x, y} : TPoint{0, 0};
}

u32 CEffectWnd::Start()
{
    // Only the source is required; a null destination draws nothing and leaves the filled
    // background.
    if (!m_pEffect || !m_pSrc)
        return EFFECT_NOSOURCE;
    m_pEffect->SetPictures(m_pDst, m_pSrc);
    m_pEffect->SetOffsets(m_ptDst, m_ptSrc);
    PostMessage(this, MSG_EFFECTSTEP, 0, 0, 0);
    return 0;
}

void CEffectWnd::Draw(CDC* dc, const TRect* clip)
{
    dc->FillRect(clip, 0);
    if (m_pEffect)
        m_pEffect->Draw(dc, Rect().left, Rect().top);
}

uintptr_t CEffectWnd::HandleMessage(TMessage* msg)
{
    if (msg->dwCode != MSG_EFFECTSTEP)
        return CWindow::HandleMessage(msg);
    // The effect's answer is kept as the state and sent along with the next step's message; Start
    // begins with 0.
    m_dwState = m_pEffect ? m_pEffect->Step(static_cast<u32>(msg->dwParam1)) : 0;
    Invalidate(nullptr, false);
    if (m_dwState != 0)
        PostMessage(this, MSG_EFFECTSTEP, m_dwState, 0, m_dwState);
    else if (GetParent())
        PostMessage(GetParent(), MSG_EFFECTDONE, 0, 0, 0);
    return 0;
}
