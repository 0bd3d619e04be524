// Push buttons.
//
// CUIButton draws one cell of a bitmap strip: the column shows its state
// (normal, pointer over it, pressed outside, pressed inside, disabled), the
// row a second dimension its owner controls (a toggle, a radio choice, a page
// of faces). It reports clicks, double clicks and state changes to its
// target, can repeat its click while held (a message that re-posts itself on
// the display's clock, so it needs no timer), can step its row on every
// click and can pull itself in front of its siblings. Its hit test is
// pixel-exact: the strip's transparent pixels do not belong to the button.
// CUIImageButton is the same button drawn from a CImage.
//
// The installer's library names it CButtonCtl: there a disabled button
// ignores the pointer altogether, a double click is an ordinary press and
// nothing is passed on to the parent.
#pragma once

#include "srclib/ui/uicontrol.h"

class CBitmap;
class CImage;

// The strip column of each of the five states from a state map text: a
// digit d names column d - 1, a letter its place in the alphabet (A = 0,
// either case); later characters only widen the strip. Answers the number
// of columns the map spans. The scroll bar reads its thumb's map alike.
i16 UIReadStateMap(const char* map, u8 out[5]);

// Button styles.
inline constexpr u32 BTN_AUTOREPEAT = 0x1000000;  // while held inside, the click repeats
inline constexpr u32 BTN_TOGGLE = 0x2000000;      // every click steps the row, modulo the rows
inline constexpr u32 BTN_MOVETOHEAD = 0x4000000;  // comes in front of its siblings under the pointer
inline constexpr u32 BTN_DBLCLICK = 0x8000000;    // a double-click press reports MSG_BUTTONDBLCLICK

// Button states (m_nState); the disabled look is drawn, never stored (except
// by the installer's button).
inline constexpr i16 BST_NORMAL = 0;
inline constexpr i16 BST_HOVER = 1;
inline constexpr i16 BST_PRESSEDOUT = 2;
inline constexpr i16 BST_PRESSED = 3;
inline constexpr i16 BST_DISABLED = 4;

class CUIButton : public CUIControl {
    DECLARE_CLASS_AS(CUIButton, "CButtonCtl", 0x8010100)
public:
    CUIButton(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);
    ~CUIButton() override;

    void Draw(CDC* dc, const TRect* clip) override;
    // Inside the rectangle and, with a transparent colour, not on a
    // transparent pixel of the current row's first column.
    bool HitTest(const TPoint& pt) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnMouse(u32 code, const TPoint& pt) override;
    // row modulo the rows (the remainder keeps the row's sign); with redraw
    // and a change the button is repainted.
    virtual void SetRow(i16 row, bool redraw);

    // The strip (not owned), the point whose pixel is transparent (-1, -1
    // for none), the strip column of each state ("12341": columns '1'..'9'
    // or letters 'A'.. from 0) and the rows. An empty button takes the cell's
    // size. Always ERR_NOERR.
    ERR SetImage(CBitmap* bitmap, i16 x, i16 y, const char* map, i16 rows);

    i16 GetState() const { return m_nState; }
    i16 GetRow() const { return m_nRow; }
    i16 GetRows() const { return m_nRows; }
    i16 GetCellWidth() const { return m_nCellWidth; }
    i16 GetCellHeight() const { return m_nCellHeight; }
    u8 GetStateColumn(int state) const { return m_abStateMap[state]; }
    // Shows the state (0 to 4) in another strip column from now on; the
    // button is repainted when that changes what it shows.
    void SetStateColumn(int state, u8 column)
    {
        if (state < 0 || state > 4 || m_abStateMap[state] == column)
            return;
        m_abStateMap[state] = column;
        Invalidate(nullptr, false);
    }
    // The strip, or null.
    CBitmap* GetBitmap() const { return m_pBitmap; }
    u32 GetTransparent() const { return m_dwTransparent; }
    void SetRepeat(u32 delay, u32 interval)
    {
        m_dwRepeatDelay = delay;
        m_dwRepeatInterval = interval;
    }

protected:
    // The state map of a map text; answers the number of columns it spans.
    i16 ReadStateMap(const char* map);
    // The column drawn now: the disabled look's or the state's.
    i16 DrawState();
    void ResetPress();

    i16 m_nState = BST_NORMAL;
    u8 m_abStateMap[5] = {};
    CBitmap* m_pBitmap = nullptr;
    u32 m_dwTransparent = 0xFFFFFFFF;
    i16 m_nCellWidth = 0, m_nCellHeight = 0;
    u32 m_dwRepeatDelay = 1000;
    u32 m_dwRepeatInterval = 300;
    u32 m_dwRepeatSeq = 0;
    u32 m_bDblClick = 0;
    // One row until an image says otherwise, so SetRow never divides by 0.
    i16 m_nRows = 1;
    i16 m_nRow = 0;

private:
    void Release(i16 newState);
    // Set while the button lets go of the capture itself: the desktop's
    // capture-lost call then changes nothing.
    bool m_bReleasing = false;
};

// The button drawn from an image; it answers CUIButton's class record. Only
// the game's library has it (uibutton_game.cpp).
class CUIImageButton : public CUIButton {
public:
    CUIImageButton(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);
    ~CUIImageButton() override;

    void Draw(CDC* dc, const TRect* clip) override;
    // The image (not owned) gives the rows, the cell size and transparency.
    ERR SetImage(CImage* image, const char* map);
    CImage* GetImage() const { return m_pImage; }

protected:
    CImage* m_pImage = nullptr;
};

// The installer's name of the button.
using CButtonCtl = CUIButton;
