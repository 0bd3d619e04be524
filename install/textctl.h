// The installer's own text controls: the static text CTextCtl and the edit
// line CEditCtl built on it (the game has other ones).
//
// Lines break at a line break (CR LF counts as one) or where the font's fit
// for the line width ends, moved back to the last blank that fits (that
// blank is skipped); a word longer than the line is cut where it stops
// fitting.
#pragma once

#include <string>
#include <vector>

#include "srclib/ui/uicontrol.h"

class CFont;
class CUIScroll;

// Text style bits.
inline constexpr u32 TXS_CENTER = 0x1000000;
inline constexpr u32 TXS_LEFT = 0x2000000;
inline constexpr u32 TXS_RIGHT = 0x4000000;
// Edit style bits.
inline constexpr u32 EDS_READONLY = 0x800;
inline constexpr u32 EDS_NOBACKGROUND = 0x100000;
inline constexpr u32 EDS_MULTILINE = 0x200000;
inline constexpr u32 EDS_PASSWORD = 0x400000;
inline constexpr u32 EDS_DIGITS = 0x800000;

// Edit control messages: to itself, and notifications to its target.
inline constexpr u32 MSG_EDITBLINK = 0x8820000;
inline constexpr u32 MSG_EDITCHANGED = 0x8820001;
inline constexpr u32 MSG_EDITCUT = 0x8820002;
inline constexpr u32 MSG_EDITCOPY = 0x8820003;
inline constexpr u32 MSG_EDITPASTE = 0x8820004;
inline constexpr u32 MSG_EDITENTER = 0x8820005;
inline constexpr u32 MSG_EDITFOCUS = 0x8820006;
inline constexpr u32 MSG_EDITBLUR = 0x8820007;
inline constexpr u32 MSG_EDITESCAPE = 0x8820008;

// One line of a laid-out text: its first byte and its length, and where the
// next line starts.
struct TTextLine {
    u32 start, length, next;
};
// The lines of text[0, len) for the width; at least one line.
std::vector<TTextLine> BreakTextLines(CFont* font, const char* text, u32 len, i32 width, bool wrap);

class CTextCtl : public CUIControl {
    DECLARE_CLASS(CTextCtl, 0x2DF8539)
public:
    CTextCtl(CWindow* parent, const TRect* rect, u32 style, u32 id);
    ~CTextCtl() override;

    void Draw(CDC* dc, const TRect* clip) override;

    // Copies the text into the control's buffer: reused when large enough,
    // else a larger one; when none can be had the text is cut to the old one.
    virtual void SetText(const char* pText);
    void SetMargin(i16 px, bool redraw);
    void SetLineWidth(i16 px, bool redraw);
    // Surface pixels as they are, or colours (setup colours) mapped at the
    // next paint. SETUP_NOCOLOUR for none.
    void SetColours(u32 fg, u32 bg);
    void SetColourValues(u32 fg, u32 bg);
    void Setup(const char* pText, CFont* pFont, u32 fg, u32 bg);

    const char* GetText() const { return m_pText ? m_pText : ""; }
    CFont* GetFont() const { return m_pFont; }
    void SetFont(CFont* pFont) { m_pFont = pFont; }
    i16 GetLineWidth() const { return m_nLineWidth; }

protected:
    void MapColours(CDC* dc);
    // A control that paints no background (bg SETUP_NOCOLOUR) is drawn over
    // what lies behind it, repainted first.
    void ShowThrough(u32 bg);

    std::vector<char> m_buf;  // the control's own text
    char* m_pText = nullptr;
    CFont* m_pFont = nullptr;
    u32 m_dwFg = 0, m_dwBg = 0;  // pixels once mapped
    u32 m_dwFgColour = 0, m_dwBgColour = 0;
    bool m_bMapColours = false;
    i16 m_nMargin = 0;
    i16 m_nLineWidth = 0;
};

class CEditCtl : public CTextCtl {
    DECLARE_CLASS(CEditCtl, 0x2B8437E)
public:
    CEditCtl(CWindow* parent, const TRect* rect, u32 style, u32 id);
    ~CEditCtl() override;

    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnKey(u32 code, u16 key, u16 ch) override;
    void OnMouse(u32 code, const TPoint& pt) override;

    // Edits the caller's buffer of dwCapacity bytes in place (never past
    // it), or with a null buffer a buffer of the control's own that grows by
    // 256 bytes when full. The selection colour is a setup colour.
    void Setup(char* pBuffer, u32 dwCapacity, CFont* pFont, u32 fg, u32 bg, i16 lineWidth, u32 selColour);
    // Replaces the text, caret at its start; notifies MSG_EDITCHANGED when a
    // text had been set before.
    void SetText(const char* pText) override;
    // The vertical and horizontal bars (siblings with these ids; 0 none)
    // that follow and move the text.
    void SetScrollBars(u32 vertId, u32 horzId);

    u32 GetCaret() const { return m_nCaret; }
    u32 GetAnchor() const { return m_nAnchor; }
    u32 GetLength() const { return m_nLength; }
    u32 GetFirstLine() const { return m_nFirstLine; }
    i32 GetHOffset() const { return m_nHOffset; }
    bool CaretShown() const { return m_bCaretOn; }
    void Select(u32 from, u32 to);
    std::string GetSelection() const;
    // The shared cut-and-paste buffer of all edit controls.
    static std::string& CutBuffer();

private:
    bool Multi() const { return (Style() & EDS_MULTILINE) != 0; }
    bool ReadOnly() const { return (Style() & EDS_READONLY) != 0; }
    std::vector<TTextLine> Lines() const;
    u32 LineOf(const std::vector<TTextLine>& lines, u32 pos) const;
    u32 VisibleLines() const;
    i32 TextWidth(const char* text, u32 len) const;
    u32 PosFromPoint(const TPoint& pt) const;
    // Replaces the selection by the bytes (as many as fit); true when the
    // text changed, also when only the selection went.
    bool Replace(const char* text, u32 len);
    bool DeleteSelection();
    void MoveCaret(u32 pos, bool extend);
    void ScrollToCaret();
    void UpdateBars();
    void Changed();
    void StartBlink();

    u32 m_dwCapacity = 0;
    bool m_bOwnBuffer = true;
    u32 m_nLength = 0;
    u32 m_nCaret = 0, m_nAnchor = 0;
    u32 m_nFirstLine = 0;
    i32 m_nHOffset = 0;
    bool m_bCaretOn = false;
    u32 m_dwBlinkSeq = 0;
    u32 m_dwSelColour = 0, m_dwSel = 0;
    bool m_bTextSet = false;
    bool m_bMouseSelect = false;
    bool m_bFocusByPress = false;
    CUIScroll* Bar(u32 id) const;
    u32 m_dwVertId = 0, m_dwHorzId = 0;
};
