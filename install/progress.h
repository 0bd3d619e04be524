// The progress window shown while files are copied: a picture, the file
// being written with its percentage, the file being read, a bar of the
// whole copy, and a button that asks the copy to pause. It is not modal:
// the copy goes on while it is shown.
//
// Rectangle entries (DSTRECT, SRCRECT, TOTALRECT) are relative to the
// window's top-left corner, so they move with it when it is dragged.
#pragma once

#include <memory>
#include <string>

#include "install/setupdlg.h"

class CFont;

class CProgressText : public CSetupDialog {
public:
    CProgressText(CWindow* parent, const TRect* rect, u32 style);
    ~CProgressText() override;

    void DrawOver(CDC* dc, const TRect* clip) override;

    // Keeps a given text and rectangle; with a percentage (not 255) the line
    // reads "text [p%]"; shortened to DSTRECT's width.
    void SetLine1(const char* pText, u32 nPercent, const TRect* pRect, bool bRedraw);
    // The source line, shortened to SRCRECT's width.
    void SetLine2(const char* pText, const TRect* pRect, bool bRedraw);

    const std::string& GetLine1() const { return m_line1; }
    const std::string& GetLine2() const { return m_line2; }

protected:
    std::string m_text1, m_line1, m_text2, m_line2;
    TRect m_rcDst{0, 0, -1, -1}, m_rcSrc{0, 0, -1, -1}, m_rcTotal{0, 0, -1, -1};
    u32 m_nFilePercent = 255;
    u32 m_nTotalPercent = 0;
    CFont* m_pFont = nullptr;
    u32 m_dwTextColour;
};

class CProgressBar : public CProgressText {
public:
    using CProgressText::CProgressText;
    ~CProgressBar() override;

    void DrawOver(CDC* dc, const TRect* clip) override;

    // 0 keeps the last percentage; a rectangle makes a new bar of its size.
    // The bar is drawn anew, the window redrawn when asked.
    void SetTotal(u32 nPercent, const TRect* pRect, bool bRedraw);
    CBitmap* GetBar() const { return m_pBar.get(); }
    u32 GetTotal() const { return m_nTotalPercent; }

protected:
    void DrawBar();

    std::unique_ptr<CBitmap> m_pBar;
    u32 m_dwFill = 0, m_dwEmpty = 0;
};

class CProgressWnd : public CProgressBar {
public:
    CProgressWnd(CWindow* parent, CIniText* pIni, const char* pSection);

    // 0, or 4 when a part fails (reported).
    u32 Init();
    // Any button asks for a pause: *pPause becomes true.
    uintptr_t HandleMessage(TMessage* msg) override;
    void SetPauseFlag(bool* pPause) { m_pPause = pPause; }

private:
    CIniText* m_pIni;
    std::string m_section;
    bool* m_pPause = nullptr;
};
