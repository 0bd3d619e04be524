/*
 * Shows copy progress as two text lines and a percentage bar over a setup dialog.
 * CProgressWnd::Init reads font, colours and rectangles from the ini section, then has SetTotal
 * make the bar. Later SetLine1, SetLine2 and SetTotal calls renew the stored lines or the bar's
 * bitmap and invalidate the window when asked. DrawOver paints from that stored state, after the
 * base class has drawn its own part.
 */
#include "install/progress.h"

#include <cstdio>

#include "install/setupgfx.h"
#include "install/setupmsg.h"
#include "install/setupstate.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/memdc.h"

namespace {

// Both edges belong to the rectangle: 10 to 19 is 10 wide, and the default 0 to -1 is 0 wide.
i32 Width(const TRect& r) { return r.right - r.left + 1; }

// A rectangle of the window's own coordinates in the desktop's.
TRect Place(const TRect& r, const TRect& window)
{
    TRect out = r;
    OffsetRect(&out, window.left, window.top);
    return out;
}

}  // namespace

CProgressText::CProgressText(CWindow* parent, const TRect* rect, u32 style)
    : CSetupDialog(parent, rect, style), m_dwTextColour(SETUP_NOCOLOUR)
{
    m_nDragHeight = 10;
}

CProgressText::~CProgressText() = default;

void CProgressText::SetLine1(const char* pText, u32 nPercent, const TRect* pRect, bool bRedraw)
{
    if (pText)
        m_text1 = pText;
    if (pRect)
        m_rcDst = *pRect;
    m_nFilePercent = nPercent;
    // Built from the full m_text1, not from the shortened m_line1, so a call with a null text can
    // change the percentage alone. "a.dat" with 40 becomes "a.dat [40%]" before fitting.
    std::string line = m_text1;
    if (nPercent != 255)
        line = m_text1 + " [" + std::to_string(nPercent) + "%]";
    m_line1 = FitPathToWidth(line.c_str(), m_rcDst, m_pFont);
    if (bRedraw)
        Invalidate(nullptr, false);
}

void CProgressText::SetLine2(const char* pText, const TRect* pRect, bool bRedraw)
{
    if (pText)
        m_text2 = pText;
    if (pRect)
        m_rcSrc = *pRect;
    m_line2 = FitPathToWidth(m_text2.c_str(), m_rcSrc, m_pFont);
    if (bRedraw)
        Invalidate(nullptr, false);
}

void CProgressText::DrawOver(CDC* dc, const TRect* clip)
{
    CSetupDialog::DrawOver(dc, clip);
    // Without a text colour both lines stay undrawn, while CProgressBar still paints its bar.
    if (m_dwTextColour == SETUP_NOCOLOUR)
        return;
    const u32 pixel = SetupColourPixel(dc, m_dwTextColour);
    // The window's rectangle is asked for at each draw, so the lines follow a drag.
    DrawWrappedText(dc, m_pFont, pixel, m_line1.c_str(), Place(m_rcDst, Rect()));
    DrawWrappedText(dc, m_pFont, pixel, m_line2.c_str(), Place(m_rcSrc, Rect()));
}

CProgressBar::~CProgressBar() = default;

void CProgressBar::SetTotal(u32 nPercent, const TRect* pRect, bool bRedraw)
{
    // The upper limit keeps the filled part within the bitmap's width in DrawBar.
    if (nPercent != 0)
        m_nTotalPercent = nPercent > 100 ? 100 : nPercent;
    if (pRect) {
        m_rcTotal = *pRect;
        // The old bar goes first: with an empty rectangle or a failed Create there is then no bar,
        // and DrawBar and DrawOver skip it, rather than one of the wrong size.
        m_pBar.reset();
        const i32 w = Width(m_rcTotal), h = m_rcTotal.bottom - m_rcTotal.top + 1;
        if (w > 0 && h > 0) {
            CPalette* pal = nullptr;
            // The 8-bit bitmap takes a copy of setup's palette, or the desktop window's when setup
            // has none.
            if (SetupState() && SetupState()->m_pPalette) {
                pal = new CPalette(*SetupState()->m_pPalette);
            } else if (CDesktop* desktop = GetDesktop(); desktop && desktop->GetOSWindow()) {
                pal = new CPalette;
                desktop->GetOSWindow()->GetPalette(pal);
            }
            auto bar = std::make_unique<CBitmap>();
            if (bar->Create(static_cast<i16>(w), static_cast<i16>(h), PF_8, pal) == ERR_NOERR)
                m_pBar = std::move(bar);
        }
    }
    DrawBar();
    if (bRedraw)
        Invalidate(nullptr, false);
}

void CProgressBar::DrawBar()
{
    if (!m_pBar)
        return;
    const i32 w = m_pBar->GetWidth(), h = m_pBar->GetHeight();
    // Rounds down: 33% of 150 pixels is 49, so left covers columns 0 to 48 and right 49 to 149. At
    // 0% left is empty and at 100% right is, hence the tests before filling and drawing text.
    const i32 filled = static_cast<i32>(m_nTotalPercent) * w / 100;
    CMemoryDC dc(m_pBar.get());
    const u32 fill = SetupColourPixel(&dc, m_dwFill), empty = SetupColourPixel(&dc, m_dwEmpty);
    const TRect left{0, 0, static_cast<i16>(filled - 1), static_cast<i16>(h - 1)};
    const TRect right{static_cast<i16>(filled), 0, static_cast<i16>(w - 1), static_cast<i16>(h - 1)};
    if (filled > 0)
        dc.FillRect(&left, fill);
    if (filled < w)
        dc.FillRect(&right, empty);
    if (!m_pFont)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", m_nTotalPercent);
    const i32 len = static_cast<i32>(std::char_traits<char>::length(text));
    i32 x = (w - m_pFont->GetTextWidth(text, len)) / 2;
    if (x < 0)
        x = 0;
    const i32 y = (h - m_pFont->GetHeight()) / 2;
    // Each half of the text takes the other half's colour, so the number
    // stays readable where the boundary crosses it.
    u32 ink[255];
    for (const auto& [part, colour] : {std::pair{left, empty}, std::pair{right, fill}}) {
        if (part.right < part.left)
            continue;
        for (u32& p : ink)
            p = colour;
        // Both passes draw the whole text at the same place; the clip lets through just the glyph
        // parts over this half.
        dc.SetClipRect(&part);
        m_pFont->DrawGlyphs(&dc, static_cast<i16>(x), static_cast<i16>(y), text, len, ink, 255);
    }
}

void CProgressBar::DrawOver(CDC* dc, const TRect* clip)
{
    CProgressText::DrawOver(dc, clip);
    if (m_pBar) {
        const TRect at = Place(m_rcTotal, Rect());
        dc->DrawBitmap(m_pBar.get(), at.left, at.top, m_pBar->GetWidth(), m_pBar->GetHeight(), 0, 0, NO_TRANSPARENT,
                       TColorMap::None());
    }
}

CProgressWnd::CProgressWnd(CWindow* parent, CIniText* pIni, const char* pSection)
    : CProgressBar(parent, nullptr, WS_VISIBLE), m_pIni(pIni), m_section(pSection ? pSection : "")
{
}

u32 CProgressWnd::Init()
{
    const char* s = m_section.c_str();
    std::string background;
    if (ReadIniValue(m_pIni, s, "BACKGROUND", &background) != ERR_NOERR) {
        ShowSetupMessage(ERR_MISSSEC, {s, "BACKGROUND"});
        return 4;
    }
    m_pFont = LoadIniFont(m_pIni, s, "FONT");
    if (!m_pFont)
        return 4;
    for (const auto& [key, colour] : {std::pair{"CLRFILL", &m_dwFill}, std::pair{"CLREMPTY", &m_dwEmpty}}) {
        if (LoadIniColour(m_pIni, s, key, colour) != ERR_NOERR) {
            ShowSetupMessage(ERR_MISSSEC, {s, key});
            return 4;
        }
    }
    if (LoadLayout(background.c_str()) != 0)
        return 4;
    if (!LoadButton(m_pIni, s, "EXITBTN", this, 10, 0, 0))
        return 4;
    if (LoadIniRect(m_pIni, s, "DSTRECT", &m_rcDst) || LoadIniRect(m_pIni, s, "SRCRECT", &m_rcSrc) ||
        LoadIniRect(m_pIni, s, "TOTALRECT", &m_rcTotal))
        return 4;
    // The one optional entry: without it the window still opens, showing no text lines.
    if (LoadIniColour(m_pIni, s, "COLORTEXT", &m_dwTextColour) != ERR_NOERR)
        m_dwTextColour = SETUP_NOCOLOUR;
    const TRect total = m_rcTotal;
    // Passing the rectangle creates the bar, and 0 leaves the percentage at its initial 0. Font
    // and bar colours must be loaded by now, because DrawBar puts them into the bitmap, which
    // stays as it is until the next SetTotal.
    SetTotal(0, &total, false);
    return 0;
}

uintptr_t CProgressWnd::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_BUTTONCLICK) {
        // The click only sets the caller's flag and closes nothing; the copy has to look at it.
        // The flag must stay alive while it is set here.
        if (m_pPause)
            *m_pPause = true;
        return 0;
    }
    return CProgressBar::HandleMessage(msg);
}
