// Inspection windows of the library: the memory window (the fifteen memory
// counters, refreshed twice a second, movable) and the coordinate window (a
// transparent overlay that shows the pointer position and a selection with
// marching dots, and copies the selection's coordinates).
#pragma once

#include "srclib/win/desktop.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/rect.h"
#include "srclib/win/dragdrop.h"

// A rectangle's outline as marching dots: walked clockwise from the top
// left in steps of 4 pixels, each step sets one pixel in a and the next in
// b and leaves two alone; the period carries around the corners. Raising
// the phase by one each tick makes the dots run clockwise. A reversed
// rectangle is ordered first.
void DrawDottedRect(CDC* dc, const TRect& rect, i16 phase, u32 a, u32 b);

// The surface values of black and white on the context.
void BlackWhite(CDC* dc, u32* black, u32* white);

inline constexpr u32 MSG_MEMWINDOWTICK = 0x1C03A06;
// The installer's copy format: only "x y" of the selection's top-left
// corner; each "%0.0s" swallows one of the other four numbers.
inline constexpr char XY_COPY_CORNER[] = "%d %d%0.0s%0.0s%0.0s%0.0s";
inline constexpr u32 MSG_XYWINDOWTICK = 0x1F8237B;

// The text of both label lines of the coordinate window; a returned text
// holds until the next is asked for.
extern char g_chXYWindowBuf[64];

class CXYWindow : public CWindow {
public:
    // Covers the whole desktop and takes its capture and focus. The font is
    // not owned.
    CXYWindow(CWindow* parent, CFont* font);

    void Draw(CDC* dc, const TRect* clip) override;
    void OnMouse(u32 code, const TPoint& pt) override;
    void OnKey(u32 code, u16 key, u16 ch) override;
    uintptr_t HandleMessage(TMessage* msg) override;

    const char* GetPosText();
    // Null without a selection.
    const char* GetRectText();
    void InvalidateMarks();
    void UpdateLabel();

    bool HasSelection() const;
    // The ordered selection.
    TRect Selection() const;
    const TRect& GetLabelBox() const { return m_rcLabel; }
    i16 GetPhase() const { return m_nPhase; }

    // Null: "%d, %d, %d, %d (%d x %d)" (left, top, right, bottom, width,
    // height). The creator may set its own, written as for printf over
    // those six numbers, but it is read here and never given to printf: "%d"
    // (or "%i") writes the next number, a "%s" of precision 0 ("%.0s",
    // "%0.0s") passes over one, "%%" writes "%", and any other conversion
    // stands as written.
    const char* m_pszCopyFormat = nullptr;

private:
    // Gives up the capture and deletes the window.
    void Close();

    TPoint m_ptReference{0, 0};
    TPoint m_ptPointer{0, 0};
    TPoint m_ptFirst{0, 0};
    TPoint m_ptSecond{-1, -1};
    TRect m_rcLabel{0, 0, -1, -1};
    TPoint m_ptGrab{0, 0};
    CFont* m_pFont;
    u32 m_bSelecting = 0;
    u32 m_bMoving = 0;
    i16 m_nPhase = -1;
};

// The memory window is the game's only (debugwnd_game.cpp). It stays out of
// the installer's library, whose drag sources are numbered classes of their
// own and cannot share a window's class record.
#ifndef VARIANT_SETUP
// Where the last memory window stood; the next opens there.
extern TPoint g_ptMemWindowPos;

class CMemWindow : public CWindow, public CDDServer {
public:
    CMemWindow(CWindow* parent, CFont* font);

    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnMouse(u32 code, const TPoint& pt) override;
    // The window is a source that offers nothing to drag.
    CDDServer* GetDragSource(const TPoint& pt) override;

    // Row k of the window: its text, empty for the blank rows. Values show as
    // signed 32-bit numbers (0xFFFFFFFF as -1).
    static void RowText(int row, char* buffer, size_t size);
    static constexpr int ROWS = 20;

private:
    CFont* m_pFont;
    TPoint m_ptGrab{0, 0};
};
#endif
