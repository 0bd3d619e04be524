// The scroll bar: a thumb image that slides along a horizontal or vertical
// track over an integer range, stepped by two ordinary buttons.
//
// The bar draws only its thumb (it is always TRANSPARENT; the track is
// whatever lies behind it). It reports every move the user makes to its
// target with the new and the old position; with AUTOMOVE it also moves
// itself, otherwise the target decides and calls SetPos. Page repeats while
// the button is held on the track are a message the bar posts to itself
// with the press number; a repeat of an older press is stale and ends the
// chain.
//
// The thumb strip holds one column per look, side by side; which column each
// state shows is the state map, read as a button's. The bar does not own the
// strip.
//
// In the installer's library the bar is CScrollCtl: its
// disabled bit is 0x800, it has no AUTOHIDE, SetImage checks its arguments
// before storing anything, AUTOMOVE sets the position after every step even
// when it did not change, and mouse events are not passed on to the parent.
#pragma once

#include "srclib/ui/uicontrol.h"

class CBitmap;

// Style bits of the scroll bar.
inline constexpr u32 SBS_AUTOMOVE = 0x10000;     // moves its own position to what it reports
inline constexpr u32 SBS_AUTOREPEAT = 0x20000;   // holding the button on the track repeats pages
inline constexpr u32 SBS_AUTODISABLE = 0x40000;  // an empty range disables the bar and its buttons
inline constexpr u32 SBS_VSCROLL = 0x80000;      // vertical; without it horizontal
inline constexpr u32 SBS_AUTOHIDE = kUI.sbsAutoHide;  // as AUTODISABLE, and hides them as well (0: no such bit)

class CUIScroll : public CUIControl {
    DECLARE_CLASS_AS(CUIScroll, "CScrollCtl", 0x2DFD984)
public:
    CUIScroll(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);
    ~CUIScroll() override;

    void SetRect(const TRect* rect, bool redraw, bool moveChildren) override;
    void SetStyle(u32 style, bool redraw) override;
    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnMouse(u32 code, const TPoint& pt) override;

    // Clamps to the range and places the thumb; reports nothing.
    virtual void SetPos(i32 pos, bool redraw);

    // The button ids and the strip are stored even when BADPARAMS is
    // answered for a missing strip or map (the installer's bar stores
    // nothing then).
    ERR SetImage(u32 backId, u32 forwardId, CBitmap* thumb, i16 transparentX, i16 transparentY,
                 const char* stateMap);
    // max below min becomes min; the position is brought into the range.
    void SetRange(i32 min, i32 max, i32 page, i32 step, bool redraw);

    i32 GetMin() const { return m_nMin; }
    i32 GetMax() const { return m_nMax; }
    i32 GetPos() const { return m_nPos; }
    i32 GetPage() const { return m_nPage; }
    i32 GetStep() const { return m_nStep; }
    i16 GetTrackStart() const { return m_nTrackStart; }
    i16 GetTrackEnd() const { return m_nTrackEnd; }
    i16 GetThumbPos() const { return m_nThumbPos; }
    i16 GetState() const { return m_nState; }
    i16 GetPart() const { return m_nPart; }
    i16 GetThumbWidth() const { return m_nThumbWidth; }
    u32 GetTransparent() const { return m_dwTransparent; }
    void SetRepeatTimes(u32 delay, u32 interval)
    {
        m_dwRepeatDelay = delay;
        m_dwRepeatInterval = interval;
    }

    // Parts of the bar under the pointer.
    static constexpr i16 PART_NONE = 0;
    static constexpr i16 PART_BEFORE = 1;  // the track before the thumb
    static constexpr i16 PART_THUMB = 2;
    static constexpr i16 PART_AFTER = 3;   // the track after the thumb

private:
    bool IsVertical() const { return (Style() & SBS_VSCROLL) != 0; }
    bool IsDisabled() const;
    // Track ends for the rectangle in the given orientation, then the thumb
    // placed again.
    void LayTrack(const TRect& r, bool vertical);
    // The part under a desktop point and its signed distance from the
    // thumb's middle along the track.
    i16 PartAt(const TPoint& pt, i32* distance);
    // The position the thumb coordinate stands for.
    i32 PosFromThumb() const;
    i32 Clamp(i32 pos) const;
    // The back or forward button: the window with that id among the bar's
    // children, else its siblings; null for the id 0.
    CWindow* FindButton(u32 id);
    // One step of the position by a button click or a page repeat.
    void Step(i32 target);

    i32 m_nMin = 0;
    i32 m_nMax = 100;
    i32 m_nPos = 0;
    i32 m_nPage = 10;
    i32 m_nStep = 1;
    i16 m_nTrackStart = 0;
    i16 m_nTrackEnd = 0;
    i16 m_nThumbPos = 0;
    u32 m_dwBackId = 0;
    u32 m_dwForwardId = 0;
    CBitmap* m_pThumb = nullptr;
    u8 m_abStateMap[5] = {};
    u32 m_dwTransparent = 0xFFFFFFFF;
    i16 m_nThumbWidth = 0;
    i16 m_nState = 0;
    i16 m_nPart = PART_NONE;
    u32 m_dwRepeatDelay = 1000;
    u32 m_dwRepeatInterval = 300;
    u32 m_dwRepeatSeq = 0;
};

// The installer's own name for the bar.
using CScrollCtl = CUIScroll;
