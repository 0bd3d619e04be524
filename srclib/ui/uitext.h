// The text control: a label, a selectable text, a one-line field, a password
// field or a multi-line editor over a buffer its owner supplies, by style
// (the TS_ bits of uitextcore.h).
//
// It lays the text out in lines (uitextcore), scrolls by pixels across and by
// whole lines down, optionally through two scroll bars it finds by id when
// its dialog is created, keeps a caret that blinks while it has the focus and
// a selection made with the keys or the mouse (with scrolling while the
// button is held outside the view), edits with the keys through a filter,
// and keeps one step of undo. Every change is posted to its target
// (MSG_TEXT... of uimsg.h), so the owner hears of it after the control has
// finished its own handling.
//
// Layout is redone from the start of the text on every change: nothing is
// cached, so an owner may write into the buffer and call UpdateLayout.
//
// Only the game's library has the text control (uitext_game.cpp).
#pragma once

#include "srclib/ui/uicontrol.h"
#include "srclib/ui/uitextcore.h"

class CUIScroll;

class CUIText : public CUIControl, public CTextCore {
    DECLARE_CLASS(CUIText, 0)
public:
    // The style gets TRANSPARENT.
    CUIText(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);
    // Frees the undo snapshot; the text buffer is the owner's.
    ~CUIText() override;

    // Both lay the text out again.
    void SetRect(const TRect* rect, bool redraw, bool moveChildren) override;
    // A style without UNDO drops the snapshot.
    void SetStyle(u32 style, bool redraw) override;
    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;
    void OnKey(u32 code, u16 key, u16 ch) override;
    void OnMouse(u32 code, const TPoint& pt) override;
    u32 TextStyle() override { return Style(); }

    // A text longer than the buffer holds is cut to fit. -1 without a buffer.
    i32 SetText(const char* text, bool redraw);
    // -1 without a buffer, and (after MSG_TEXTFULL) when the result would not
    // fit; the selection then collapses onto the caret.
    i32 ReplaceText(u32 from, u32 to, const char* text, u32 length, bool redraw, u16 undoKind);
    // In place of the selection, or at the caret; only the first line unless
    // MULTILINE.
    i32 InsertText(const char* text);
    // The selected part of the text, zero-terminated; -1 when it does not fit
    // into size bytes, 0 (output untouched) for an empty selection.
    i32 CopySelection(char* out, u32 size);
    i32 CutSelection(char* out, u32 size);
    void SetCaret(u32 index, bool redraw, bool extend);
    void SetSelection(u32 from, u32 to, bool redraw);
    void ScrollToChar(u32 index, bool redraw);
    void UpdateLayout(bool redraw);
    void SetCaretLineCol(u32 line, u32 column, bool redraw, bool extend);
    void ExtendSelectionTo(u32 index);
    // NOTFOUND without a snapshot.
    ERR Undo();
    // For an owner that took the buffer from g_pPtrPool.
    void FreeBuffer();

    void SetColors(const TColorRec& text, const TColorRec& selText, const TColorRec& selBk);
    void SetScrollIds(u32 hId, u32 vId)
    {
        m_dwHScrollId = hId;
        m_dwVScrollId = vId;
    }
    i16 GetScrollX() const { return m_nScrollX; }
    i16 GetScrollLine() const { return m_nScrollLine; }
    i16 GetCaretX() const { return m_nCaretX; }
    const TRect& GetCaretRect() const { return m_rcCaret; }
    // The bound bars, null when none was found or it has gone.
    CUIScroll* GetHScroll() const;
    CUIScroll* GetVScroll() const;
    bool HasFocus() const;

private:
    bool HasCapture() const;
    bool KeyDown(u32 virtualKey) const;
    // A desktop point in text coordinates.
    TPoint ToText(const TPoint& pt) const;
    i16 Width() const { return static_cast<i16>(Rect().right - Rect().left + 1); }
    i16 Height() const { return static_cast<i16>(Rect().bottom - Rect().top + 1); }
    i16 LineStep() const { return m_nLineHeight < 1 ? 1 : m_nLineHeight; }
    void Post(u32 code, uintptr_t param1 = 0) { Notify(m_dwTargetId, code, param1, 0, 0); }
    // Starts a new chain of a message the control posts to itself; the one
    // before is dropped from the queue, where it would only wait to be
    // ignored.
    void RestartChain(u32 code, u32* seq, u32 delay);
    void StopChain(u32 code, u32* seq);
    // CURSORVISIBLE is the control's own bit: set without laying out again.
    void SetCaretVisible(bool on);
    void InvalidateCaret();
    void OnTyping(u16 ch);
    void OnKeyDown(u16 key);
    void MoveVertically(u16 key, bool shift);
    void DragScrollStep();
    void BindScrollBars();
    // The bar with that id when it is a scroll bar; *window the same as a window.
    CUIScroll* FetchScrollBar(u32 id, CWindow** window);
    // The bar as a window when it is still where it was found: a dialog
    // deletes its children one by one, and may move them to a desktop of
    // their own, so the bar is looked up again rather than watched.
    CWindow* LiveBar(CWindow* bar, u32 id) const;

    i16 m_nScrollX = 0;
    i16 m_nScrollLine = 0;
    i16 m_nCaretX = 0;
    u32 m_dwHScrollId = 0;
    u32 m_dwVScrollId = 0;
    CUIScroll* m_pHScroll = nullptr;
    CUIScroll* m_pVScroll = nullptr;
    CWindow* m_pHScrollWnd = nullptr;  // the same bars as windows
    CWindow* m_pVScrollWnd = nullptr;
    TColorRec m_TextColor{0, 0, 0, 0};
    TColorRec m_SelTextColor{255, 255, 255, 0};
    TColorRec m_SelBkColor{0, 0, 0, 0};
    u32 m_dwTextPixel = 0xFFFFFFFF;
    u32 m_dwSelTextPixel = 0;
    u32 m_dwSelBkPixel = 0;
    u32 m_bWordSelect = 0;
    TRect m_rcCaret{0, 0, -1, -1};
    u32 m_dwBlinkSeq = 0;
    u32 m_dwDragSeq = 0;
    TPoint m_ptMouse{0, 0};
};
