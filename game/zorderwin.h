// The z-order usage window of the tool mode: a 16 by 16 grid of the 256 z
// values, each cell coloured by how many objects of the current plane view
// stack at that z (none black, one green, more red), so an author sees
// clashing z values at a glance. It stands in an OS window of its own
// ("ZOrder usage") and counts again once a second, whatever view is current
// then, for as long as it exists; a click frames a cell.
//
// Cell (c, r) stands for z = 16 r + c and covers the pixels from (c w, r h)
// to ((c + 1) w - 1, (r + 1) h - 1), w and h being the window's width and
// height divided by 16.
#pragma once

#include "srclib/win/desktop.h"

class COSWindow;

// The refresh: posted to the window by itself, due a second later.
inline constexpr u32 MSG_ZORDERCOUNT = 0x17020001;
inline constexpr u32 ZORDER_COUNT_MS = 1000;
// Where the window wants to open, its drawing area in screen coordinates;
// the tool moves it off the game's caption and its own other windows.
inline constexpr TRect ZORDER_WINDOW_RECT{100, 100, 355, 355};
inline constexpr char ZORDER_WINDOW_TITLE[] = "ZOrder usage";

class CZOrderUsageWindow : public CWindow {
public:
    static constexpr int CELLS = 16;

    // No cell selected; the first count is made at once.
    CZOrderUsageWindow(CWindow* parent, const TRect* rect, u32 style);
    // Leaves g_pZOrderWindow null when it was this window, however the
    // window goes (with its desktop, its OS window or the display).
    ~CZOrderUsageWindow() override;

    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnMouse(u32 code, const TPoint& pt) override;

    // Every counter anew from the draw list of the current plane view's
    // z-buffer, the background included; all 0 without a world, a current
    // plane view or a z-buffer. The first count of the run also traces each
    // visual object's name and z.
    void Recount();

    u32 GetCount(u8 z) const { return m_adwCounters[z]; }
    // -1 while no cell is selected.
    i16 GetSelectedColumn() const { return m_nSelCol; }
    i16 GetSelectedRow() const { return m_nSelRow; }

private:
    // The size of one cell.
    i16 CellWidth() const;
    i16 CellHeight() const;

    u32 m_adwCounters[256] = {};
    i16 m_nSelCol = -1;
    i16 m_nSelRow = -1;
};

// The window while it exists, else null.
extern CZOrderUsageWindow* g_pZOrderWindow;
// The first count (which traces the objects) has been made.
extern i32 g_bZOrderListed;

// Opens the window in an OS window of its own, owned by the main window;
// nothing when it exists already or when no OS window or desktop can be had.
void OpenZOrderWindow();
// The window goes with its desktop and its OS window; nothing when there is
// none.
void CloseZOrderWindow();

// A close request of the z-order window's own OS window (the host's window
// manager offers one on every captioned window): the window is closed from
// the queue once the request has returned, and the answer is true, so the
// request does not end the program. False for any other message.
bool TakeZOrderCloseRequest(const TMessage* msg);
