/*
 * Draws one line of text, with an optional highlighted letter, into a private bitmap that serves
 * as the hot spot's picture. Enter passes the "Text" data to SetText, which measures the text with
 * the font, fits the bitmap, opens a memory context on it, paints and then gives the view the new
 * rectangle. The context is tied to the bitmap, so it is dropped before the bitmap is resized or
 * deleted, and Paint runs only while text, font and context all exist.
 */
#include "game/textobj.h"

#include <cstring>
#include <new>

#include "game/viewwnd.h"
#include "srclib/gfx/resload.h"

IMPLEMENT_CLASS(CText, CVHotSpot)

void DrawHighlightedText(CDC* dc, CFont* pFont, const char* pszText, u32 dwColor, u32 dwHLColor, u32 dwLetterHL)
{
    if (!dc || !pFont || !pszText)
        return;
    const size_t len = std::strlen(pszText);
    if (dwLetterHL == 0 || dwLetterHL > len) {
        pFont->DrawGlyphs(dc, 0, 0, pszText, -1, &dwColor, 1);
        return;
    }
    // For "abcd" with letter 2, "a" goes at 0, "b" at the width of "a", and "cd" at the width of
    // "ab".
    const i32 n = static_cast<i32>(dwLetterHL);
    // For the first letter nothing stands before it, so this piece is skipped.
    if (n > 1)
        pFont->DrawGlyphs(dc, 0, 0, pszText, n - 1, &dwColor, 1);
    pFont->DrawGlyphs(dc, pFont->GetTextWidth(pszText, n - 1), 0, pszText + n - 1, 1, &dwHLColor, 1);
    if (static_cast<size_t>(n) < len)
        pFont->DrawGlyphs(dc, pFont->GetTextWidth(pszText, n), 0, pszText + n, -1, &dwColor, 1);
}

CText::CText(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, CVViewWindow* pOwnerView)
    : CVHotSpot(pWorld, pNode, pTemplate, pOwnerView)
{
    if (const char* font = GetString("FontName")) {
        m_sFontName = font;
        void* p = nullptr;
        if (g_pRLCache && g_pRLCache->Load(RT_FONT, m_sFontName.c_str(), &p, -1) == ERR_NOERR)
            m_pFont = static_cast<CFont*>(p);
    }
    ERR err = ERR_NOERR;
    const i32 tcolor = GetLong("TColor", &err);
    SetTransparent(err == ERR_NOERR ? static_cast<u32>(tcolor) : 0);
    const i32 color = GetLong("Color", &err);
    m_dwColor = err == ERR_NOERR ? static_cast<u32>(color) : 255;
    m_dwHLColor = static_cast<u32>(GetLong("HLColor"));
    m_dwLetterHL = static_cast<u32>(GetLong("LetterHL"));
}

CText::~CText()
{
    if (m_pFont) {
        // Unload takes the address of a void pointer, so it works on a local copy.
        void* p = m_pFont;
        if (g_pRLCache)
            g_pRLCache->Unload(RT_FONT, &p);
    }
    // The context holds the picture's bits locked.
    m_pDC.reset();
    // The base is detached from the bitmap before the bitmap it was given is deleted.
    SetBitmap(nullptr);
    m_pPicture.reset();
}

CVObject* CText::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    auto* text = new (std::nothrow) CText(pWorld, pNode, pTemplate);
    if (pErr)
        *pErr = text ? ERR_NOERR : ALLOCFAIL;
    return text;
}

ERR CText::Enter()
{
    const ERR err = CVHotSpot::Enter();
    if (const char* text = GetString("Text"))
        SetText(text);
    return err;
}

void CText::Paint()
{
    TRect rc;
    m_pPicture->GetRect(&rc);
    m_pDC->FillRect(&rc, GetTransparent());
    DrawHighlightedText(m_pDC.get(), m_pFont, m_text->c_str(), m_dwColor, m_dwHLColor, m_dwLetterHL);
}

void CText::SetText(const char* pszText)
{
    m_text.reset();
    if (!pszText)
        return;
    m_text = pszText;
    if (!m_pFont)
        return;
    const i16 w = m_pFont->GetTextWidth(pszText, -1);
    const i16 h = m_pFont->GetHeight();
    // The old context goes before Create can replace the bits it holds. Every early return below
    // leaves it null, which is what makes Redraw do nothing then.
    m_pDC.reset();
    if (!m_pPicture) {
        m_pPicture.reset(new (std::nothrow) CBitmap);
        if (!m_pPicture)
            return;
        SetBitmap(m_pPicture.get());
    }
    if (w <= 0 || h <= 0)
        return;
    // A text of the same size reuses the bitmap; FillRect in Paint wipes the old letters.
    if (m_pPicture->GetWidth() != w || m_pPicture->GetHeight() != h || !m_pPicture->HasBits()) {
        if (m_pPicture->Create(w, h, PF_8, nullptr) != ERR_NOERR)
            return;
    }
    m_pDC.reset(new (std::nothrow) CMemoryDC(m_pPicture.get()));
    if (!m_pDC)
        return;
    Paint();
    TRect rc = GetObjRect();
    // The rectangle's edges are inclusive: a text 40 wide at left 10 ends at 49.
    rc.right = static_cast<i16>(rc.left + w - 1);
    rc.bottom = static_cast<i16>(rc.top + h - 1);
    if (m_pOwnerView && GetZBuffer()) {
        m_pOwnerView->MoveObject(this, &rc);
        // A new text of the old size is no move: it must show all the same.
        m_pOwnerView->InvalidateObject(this);
    } else {
        MoveInView(rc);
    }
}

void CText::Redraw()
{
    // Paint dereferences all three without checking them.
    if (m_text && m_pFont && m_pDC)
        Paint();
}

void CText::SetHighlight(u32 dwLetter, i32 nColor)
{
    m_dwLetterHL = dwLetter;
    if (nColor >= 0)
        m_dwHLColor = static_cast<u32>(nColor);
}
