// Passive controls that decorate dialogs and screens.
//
// CUIFrame draws one frame of a bitmap strip into its rectangle as a
// nine-piece picture: corners once, edges and centre tiled, so one small
// bitmap frames a panel of any size. The strip holds its frames one above
// the other. The frame never takes the mouse here; in the installer's
// library (CFrameCtl) it is hit wherever its bitmap is not transparent.
// CUIBkgnd fills its rectangle with one colour and/or draws a two-colour
// frame around it; the installer's library (CBkgndCtl) maps its colours at
// every draw and leaves its style bits to its creator.
#pragma once

#include "srclib/ui/uicontrol.h"

class CBitmap;

class CUIFrame : public CUIControl {
    DECLARE_CLASS_AS(CUIFrame, "CFrameCtl", 0x8010200)
public:
    CUIFrame(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);
    ~CUIFrame() override;

    void Draw(CDC* dc, const TRect* clip) override;
    bool HitTest(const TPoint& pt) override;
    // MSG_FRAMESHOW, MSG_FRAMEHIDE and MSG_FRAMETOFRONT, then the control's.
    uintptr_t HandleMessage(TMessage* msg) override;
    // With redraw, shows frame modulo the frames (the remainder keeps the
    // argument's sign); without, nothing changes.
    virtual void SetFrame(i16 frame, bool redraw);

    // The strip (not owned), the point whose pixel is transparent (-1, -1
    // for none), the frames in it and the cut: left and middle column
    // widths, top and middle row heights (the rest is the right column and
    // bottom row). An empty control takes one frame's size. BADPARAMS for a
    // null bitmap, which leaves the frame as it was.
    ERR SetImage(CBitmap* bitmap, i16 x, i16 y, i16 frames, i16 leftW, i16 midW, i16 topH, i16 midH);

    i16 GetFrame() const { return m_nFrame; }
    i16 GetFrames() const { return m_nFrames; }
    i16 GetLeftWidth() const { return m_nLeftWidth; }
    i16 GetMidWidth() const { return m_nMidWidth; }
    i16 GetTopHeight() const { return m_nTopHeight; }
    i16 GetMidHeight() const { return m_nMidHeight; }
    i16 GetCellWidth() const { return m_nCellWidth; }
    i16 GetCellHeight() const { return m_nCellHeight; }

protected:
    i16 m_nFrames = 1;
    i16 m_nFrame = 0;
    i16 m_nLeftWidth = 0;
    i16 m_nMidWidth = 0;
    i16 m_nTopHeight = 0;
    i16 m_nMidHeight = 0;
    CBitmap* m_pBitmap = nullptr;
    u32 m_dwTransparent = 0xFFFFFFFF;
    i16 m_nCellWidth = 0;
    i16 m_nCellHeight = 0;
};

class CUIBkgnd : public CUIControl {
    DECLARE_CLASS_AS(CUIBkgnd, "CBkgndCtl", 0x8010300)
public:
    CUIBkgnd(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);
    ~CUIBkgnd() override;

    // Maps its colours again only while COLORUPDATE is set (the installer's:
    // at every draw).
    void Draw(CDC* dc, const TRect* clip) override;
    // A fill colour clears TRANSPARENT, none sets it (the installer's leaves
    // TRANSPARENT alone); frame colour 1 alone gives a one-colour frame.
    // Null leaves that colour as it is. Always ERR_NOERR.
    ERR SetColors(const TColorRec* fill, const TColorRec* frame1, const TColorRec* frame2);

    bool HasFill() const { return m_bFill != 0; }
    bool HasFrame() const { return m_bFrame != 0; }

protected:
    u32 m_bFill = 0;
    u32 m_bFrame = 0;
    TColorRec m_FillColor{};
    TColorRec m_FrameColor1{};
    TColorRec m_FrameColor2{};
    u32 m_dwFillPixel = 0, m_dwFramePixel1 = 0, m_dwFramePixel2 = 0;
};

// The installer's names of the two classes.
using CFrameCtl = CUIFrame;
using CBkgndCtl = CUIBkgnd;
