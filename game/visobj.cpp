/*
 * Gives world objects a place and shape on a view, read from their data and written back after
 * edits. The constructor sets the place directly, before a z-buffer holds the object; later moves
 * go through MoveInView, which keeps the z-buffer and the screen in step. Vertex edits change the
 * polygon, move the object to its bounds and then save both. Weak references form one shared list,
 * which the destructor walks to clear those that name the dying object. The pointer functions work
 * on the shared cursor state.
 */
#include "game/visobj.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/dragimage.h"
#include "game/runstate.h"
#include "game/viewwnd.h"
#include "game/zbuffer.h"
#include "platform/clock.h"
#include "sound/mixer.h"
#include "srclib/win/desktop.h"
#include "srclib/win/oswnd.h"

IMPLEMENT_CLASS(CVVisualObject, CVObject, CZObj)

void (*g_pfnPointerRestriction)(TPoint* pt) = nullptr;

namespace {

inline constexpr u32 POLY_TEXT_SIZE = 256;  // 15 vertices of "-32768,-32768;"

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A signed decimal number after optional blanks, kept within 16 bits; false
// when no digit follows.
bool ReadNumber(const char* p, i16* out, const char** end)
{
    while (IsBlank(*p))
        ++p;
    bool bNegative = false;
    if (*p == '-' || *p == '+')
        bNegative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    i32 v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Digits past the cap are still consumed, so end lies behind the whole number. The largest
        // value reached is 32768 * 10 + 9 = 327689, which fits 32 bits; "99999" becomes 32767
        // below.
        if (v <= 32768)
            v = v * 10 + (*p - '0');
    }
    if (bNegative)
        v = -v;
    *out = static_cast<i16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    *end = p;
    return true;
}

u32 Now() { return g_pTerminal ? g_pTerminal->GetTime() : PlatTickCount(); }

}  // namespace

bool CVVisualObject::ParsePolygon(const char* pszText, TPolygon* pPoly, TRect* pRect)
{
    u32 semicolons = 0;
    for (const char* p = pszText; *p; ++p)
        semicolons += *p == ';';
    // Each ';' announces one more vertex: "0,0;10,0;10,10" has two, so n is 3. A ';' at the very
    // end announces a fourth that is missing, and the text is refused. Beyond 15 vertices the rest
    // is ignored.
    const u32 n = (semicolons < POLY_MAX_VERTICES - 1 ? semicolons : POLY_MAX_VERTICES - 1) + 1;
    if (pPoly->Init(n) != ERR_NOERR) {
        pPoly->Clear();
        return false;
    }
    const char* p = pszText;
    for (u32 i = 0; i < n; ++i) {
        TPoint v;
        const char* end;
        if (!ReadNumber(p, &v.x, &end))
            break;
        const char* comma = std::strchr(end, ',');
        if (!comma)
            break;
        // The rectangle only grows: "Pos" 10,10,20,20 with a vertex 25,5 becomes 10,5,25,20.
        if (v.x < pRect->left)
            pRect->left = v.x;
        if (v.x > pRect->right)
            pRect->right = v.x;
        if (!ReadNumber(comma + 1, &v.y, &end))
            break;
        const char* semicolon = nullptr;
        if (i + 1 < n && !(semicolon = std::strchr(end, ';')))
            break;
        if (v.y < pRect->top)
            pRect->top = v.y;
        if (v.y > pRect->bottom)
            pRect->bottom = v.y;
        pPoly->m_aPoints[i] = v;
        if (i + 1 == n) {
            // A copy of the first vertex closes the outline. It lies at index n, so the array
            // needs one place more than the vertices.
            pPoly->m_aPoints[n] = pPoly->m_aPoints[0];
            return true;
        }
        p = semicolon + 1;
    }
    pPoly->Clear();
    return false;
}

u32 CVVisualObject::FormatPolygon(const TPolygon& poly, char* pszOut, u32 dwSize)
{
    char text[POLY_TEXT_SIZE];
    u32 len = 0;
    for (u32 i = 0; i < poly.m_dwCount && i < POLY_MAX_VERTICES; ++i)
        len += static_cast<u32>(std::snprintf(text + len, sizeof text - len, i ? ";%d,%d" : "%d,%d",
                                              poly.m_aPoints[i].x, poly.m_aPoints[i].y));
    // The size counts the closing zero: "0,0;10,0;10,10" has 14 characters and needs 15. A smaller
    // buffer is left untouched.
    if (!pszOut || dwSize <= len)
        return len + 1;
    std::memcpy(pszOut, text, len + 1);
    return len + 1;
}

CVVisualObject::CVVisualObject(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate,
                               CVViewWindow* pOwnerView)
    : CVObject(pWorld, pNode, pTemplate), m_pOwnerView(pOwnerView)
{
    m_Polygon.Clear();
    TRect rc = GetRect("Pos");
    const u8 z = static_cast<u8>(GetLong("ZOrder"));
    SetVisibleFlag(GetLong("Visible") != 0);
    m_bAttach = GetLong("Attach") != 0;
    m_nModal = GetLong("Modal");
    SetSolid(GetLong("Solid") != 0);
    SetArea(GetLong("Area") != 0);
    SetHitActive(false);
    if (const char* text = GetString("Polygon"))
        ParsePolygon(text, &m_Polygon, &rc);
    // Comes after the polygon is parsed, because rc may have been widened by its vertices.
    InitPlace(rc, z);
}

namespace {
// Head of the list of all living references, newest first.
CVisualRef* s_pRefs = nullptr;
}

CVisualRef::CVisualRef(CVVisualObject* pObject) : m_pObject(pObject), m_pNext(s_pRefs)
{
    if (s_pRefs)
        s_pRefs->m_pPrev = this;
    s_pRefs = this;
}

CVisualRef::~CVisualRef()
{
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        s_pRefs = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
}

CVVisualObject::~CVVisualObject()
{
    for (CVisualRef* r = s_pRefs; r; r = r->m_pNext)
        if (r->m_pObject == this)
            r->m_pObject = nullptr;
    // Calls through the owner pointer, so an object that outlives its view must have that pointer
    // cleared beforehand.
    if (m_pOwnerView)
        m_pOwnerView->ForgetObject(this);
}

void CVVisualObject::HandleMouse(u32, const TPoint*) {}

void CVVisualObject::SetRect(TRect rc) { MoveInView(rc); }

void CVVisualObject::MoveBy(i16 dx, i16 dy)
{
    TRect rc = GetObjRect();
    OffsetRect(&rc, dx, dy);
    MoveInView(rc);
}

void CVVisualObject::ReplaceColor(u32 dwFrom, u32 dwTo)
{
    CBitmap* image = GetImage();
    // Colours are palette indexes: only 8-bit pictures have them.
    if (!image || image->GetBytesPerPixel() != 1 || image->MakeBitsPlain() != ERR_NOERR)
        return;
    u8* top = image->LockBits();
    if (!top)
        return;
    const u8 from = static_cast<u8>(dwFrom), to = static_cast<u8>(dwTo);
    for (i16 y = 0; y < image->GetHeight(); ++y) {
        // Rows are a pitch apart, which can differ from the width in pixels.
        u8* row = top + static_cast<ptrdiff_t>(y) * image->GetPitch();
        for (i16 x = 0; x < image->GetWidth(); ++x) {
            if (row[x] == from)
                row[x] = to;
        }
    }
    image->UnlockBits();
}

ERR CVVisualObject::SetImage(const char*) { return ERR_NOERR; }

void CVVisualObject::Draw(CDC*, const TPoint*) {}

u64 CVVisualObject::LookAt(const TPoint&) const { return reinterpret_cast<uintptr_t>(GetImage()); }

void CVVisualObject::Update()
{
    CVObject::Update();
    const TRect rc = GetObjRect();
    i32 x = rc.left, y = rc.top;
    if (CallHandler(this, "CalcPos", "void, int* x, int* y", {ScriptCallArg::IntPtr(&x), ScriptCallArg::IntPtr(&y)}) !=
        ERR_NOERR)
        return;
    const i16 nx = static_cast<i16>(x), ny = static_cast<i16>(y);
    if (nx == rc.left && ny == rc.top)
        return;
    // The whole rectangle is shifted, so its size stays: 10,10,30,20 with x set to 15 becomes
    // 15,10,35,20.
    TRect moved = rc;
    OffsetRect(&moved, static_cast<i16>(nx - rc.left), static_cast<i16>(ny - rc.top));
    MoveInView(moved);
    if (m_pOwnerView)
        m_pOwnerView->Update();
}

bool CVVisualObject::ContainsPoint(const TPoint* pViewPoint) const
{
    if (m_Polygon.m_dwCount)
        return m_Polygon.Contains(*pViewPoint);
    return PtInRect(GetObjRect(), *pViewPoint);
}

ERR CVVisualObject::AddVertex(const TPoint* pt)
{
    // Works on a copy, so a refused vertex leaves polygon and rectangle unchanged.
    TPolygon poly = m_Polygon;
    if (!poly.m_dwCount)
        poly.SetRect(&GetObjRect());
    const ERR err = poly.AddVertex(*pt);
    if (err != ERR_NOERR)
        return err;
    m_Polygon = poly;
    TRect bounds;
    m_Polygon.GetBounds(&bounds);
    MoveInView(bounds);
    return SaveShape();
}

ERR CVVisualObject::RemoveVertex(u32 i)
{
    m_Polygon.RemoveVertex(i);
    TRect rc = GetObjRect();
    // When the polygon is gone, the object keeps its present rectangle.
    if (m_Polygon.m_dwCount)
        m_Polygon.GetBounds(&rc);
    MoveInView(rc);
    return SaveShape();
}

ERR CVVisualObject::SaveShape()
{
    CContainer* own = GetContainer();
    if (!own)
        return NOTFOUND;
    const TRect& rc = GetObjRect();
    ERR err = own->SetByName("Pos", TVBRecordBuf::Rect(rc.left, rc.top, rc.right, rc.bottom));
    if (err != ERR_NOERR)
        return err;
    if (!m_Polygon.m_dwCount) {
        err = own->RemoveByName("Polygon");
        // Nothing to delete is the wanted state already, so NOTFOUND counts as success.
        return err == NOTFOUND ? ERR_NOERR : err;
    }
    u8 rec[4 + POLY_TEXT_SIZE];
    const u32 len = FormatPolygon(m_Polygon, reinterpret_cast<char*>(rec + 4), POLY_TEXT_SIZE);
    // The record starts with its total length and its type, two bytes each; a text of 15 bytes
    // with its zero gives 19.
    WriteU16LE(rec, static_cast<u16>(4 + len));
    WriteU16LE(rec + 2, VBT_STRING);
    return own->SetByName("Polygon", reinterpret_cast<const TVBRecord*>(rec));
}

ERR CVVisualObject::MoveInView(const TRect& rc)
{
    ZBuffer* zb = GetZBuffer();
    if (!zb) {
        InitPlace(rc, GetZ());
        return ERR_NOERR;
    }
    const TRect old = GetObjRect();
    if (EqualRect(old, rc))
        return ERR_NOERR;
    // Pixel mode marks the cells itself; cell mode leaves the screen to the
    // view, which must repaint where the object was and where it goes.
    if (zb->IsCellMode() && m_pOwnerView) {
        const TRect& view = m_pOwnerView->Rect();
        // The loop shifts copies from view to window coordinates, so rc reaches the z-buffer
        // unshifted. With the view at 100,50, a corner at 10,10 becomes 110,60.
        for (TRect r : {old, rc}) {
            if (IsRectEmpty(r))
                continue;
            OffsetRect(&r, view.left, view.top);
            m_pOwnerView->Invalidate(&r, true);
        }
    }
    return zb->MoveObject(this, &rc);
}

// ---- pointer services ----------------------------------------------------------

bool GetGameMousePos(TPoint* pt)
{
    bool bOver = false;
    if (g_pMainWindow)
        bOver = g_pMainWindow->GetMousePos(pt);
    else
        *pt = {0, 0};
    // The restriction may change the point, but not the answer whether the pointer is over the
    // window.
    if (g_pfnPointerRestriction)
        g_pfnPointerRestriction(pt);
    return bOver;
}

void ShowMousePointer(bool bShow)
{
    if (bShow ? g_btCursorState != 0 : g_btCursorState == 0)
        return;
    if (!bShow) {
        // In state 2 the show has only been requested, so there is no window cursor to hide yet.
        if (g_btCursorState == 1 && g_pMainWindow)
            g_pMainWindow->HideCursor(0);
        g_btCursorState = 0;
        // The pointer the game draws goes with it.
        DragImagePointerChanged();
        return;
    }
    // Set before the message is posted, so a second show call returns early and posts no second
    // message.
    g_btCursorState = 2;
    if (!g_pDesktopQueue)
        return;
    TMessage m{};
    m.wKind = MSGKIND_EVENT;
    m.dwCode = MSG_SHOWPOINTER;
    m.dwTime = Now();
    m.dwDueTime = m.dwTime + 10;
    m.dwSeq = ++g_dwMessageSeq;
    g_pDesktopQueue->Post(&m);
}
