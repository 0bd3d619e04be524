/*
 * Turns key, mouse and self-posted timer messages into edits, caret moves, selections and
 * scrolling of text in an owner's buffer, and paints the result. Edits go through ReplaceText,
 * which saves undo, splices the buffer and posts the change; UpdateLayout then clamps the scroll
 * offsets, feeds the scroll bars and has SetCaret work out the caret rectangle again. Caret and
 * selection are character indices into the buffer, the scroll offsets are pixels across and lines
 * down, and Draw and the mouse code read them all. Blinking and drag scrolling are chains of
 * delayed messages carrying a sequence number. The scroll bars take part once MSG_DLGCREATED has
 * bound them.
 */
#include "srclib/ui/uitext.h"

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/ui/uiscroll.h"

IMPLEMENT_CLASS(CUIText, CUIControl)

namespace {

constexpr u16 VK_BACK = 8, VK_RETURN = 13, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_ESCAPE = 27;
constexpr u16 VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39,
              VK_DOWN = 40, VK_DELETE = 46;
constexpr u32 CHAR_UNDO = 26;       // Ctrl+Z
constexpr u32 CHAR_SELECTALL = 1;   // Ctrl+A
constexpr u32 BLINK_DELAY = 400;
constexpr u32 DRAG_DELAY = 150;
// Left greater than right marks the empty rectangle; InvalidateCaret and Draw test for that before
// they use m_rcCaret.
constexpr TRect NO_CARET{0, 0, -1, -1};

i16 Clamp16(i32 v, i32 hi)
{
    // Upper limit first, then at least 0, as the layout has always applied them.
    if (v > hi)
        v = hi;
    // A negative limit, as when the text is narrower than the view, must still end at 0: with hi =
    // -20, a value of 5 first becomes -20 and then 0.
    if (v < 0)
        v = 0;
    return static_cast<i16>(v);
}

}  // namespace

CUIText::CUIText(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CUIControl(parent, rect, style | WS_TRANSPARENT, id, targetId, nullptr)
{
}

CUIText::~CUIText() = default;

bool CUIText::HasFocus() const { return GetDesktop() && GetDesktop()->GetFocus() == this; }

bool CUIText::HasCapture() const { return GetDesktop() && GetDesktop()->GetCapture() == this; }

bool CUIText::KeyDown(u32 virtualKey) const
{
    COSTerminal* display = GetDesktop() ? GetDesktop()->GetDisplay() : nullptr;
    return display && display->GetKeyState(virtualKey);
}

// The inverse of the placing done in SetCaret. With the control's left edge at 100 and m_nScrollX
// = 30, a pointer at x = 110 is text x 40. The result depends on the scroll offsets, so it must be
// worked out again after any scrolling.
TPoint CUIText::ToText(const TPoint& pt) const
{
    return TPoint{static_cast<i16>(pt.x - Rect().left + m_nScrollX),
                  static_cast<i16>(pt.y - Rect().top + m_nScrollLine * m_nLineHeight)};
}

// The stored pointer is only compared with what the lookup returns and never dereferenced, so it
// may belong to a window that is already gone. An id of 0 means no bar.
CWindow* CUIText::LiveBar(CWindow* bar, u32 id) const
{
    if (!bar || !id)
        return nullptr;
    // Where Notify found it: a child of the control, else a sibling.
    CWindow* found = const_cast<CUIText*>(this)->FindChild(id);
    if (!found && GetParent())
        found = GetParent()->FindChild(id);
    return found == bar ? bar : nullptr;
}

CUIScroll* CUIText::GetHScroll() const { return LiveBar(m_pHScrollWnd, m_dwHScrollId) ? m_pHScroll : nullptr; }

CUIScroll* CUIText::GetVScroll() const { return LiveBar(m_pVScrollWnd, m_dwVScrollId) ? m_pVScroll : nullptr; }

void CUIText::RestartChain(u32 code, u32* seq, u32 delay)
{
    // The number is raised first, so the new message carries the current one; HandleMessage
    // ignores a message whose number differs.
    StopChain(code, seq);
    PostMessage(this, code, *seq, 0, delay);
}

void CUIText::StopChain(u32 code, u32* seq)
{
    // Raising the number makes stale even a message that has already left the queue; cancelling
    // removes those still waiting. The cast matters because the class has two bases and the queue
    // is given the address of the CWindow part.
    ++*seq;
    if (CMsgHeap* q = GetQueue())
        q->CancelCode(reinterpret_cast<uintptr_t>(static_cast<CWindow*>(this)), code);
}

void CUIText::SetCaretVisible(bool on)
{
    const u32 s = on ? (Style() | TS_CURSORVISIBLE) : (Style() & ~TS_CURSORVISIBLE);
    // Calls the window's SetStyle directly. The control's own would run UpdateLayout, which calls
    // SetCaret, which comes back here without end.
    CWindow::SetStyle(s, false);
}

void CUIText::InvalidateCaret()
{
    if (m_rcCaret.left <= m_rcCaret.right)
        Invalidate(&m_rcCaret, false);
}

void CUIText::SetColors(const TColorRec& text, const TColorRec& selText, const TColorRec& selBk)
{
    m_TextColor = text;
    m_SelTextColor = selText;
    m_SelBkColor = selBk;
    // The pixel values can't be worked out here, since MapColor needs a device context; the flag
    // makes the next Draw do it.
    CWindow::SetStyle(Style() | WS_COLORUPDATE, false);
}

void CUIText::SetRect(const TRect* rect, bool redraw, bool moveChildren)
{
    // The new rectangle must be in place first: UpdateLayout takes the view size from it, and the
    // caret rectangle is kept in desktop coordinates, so it has to follow a move too.
    CUIControl::SetRect(rect, redraw, moveChildren);
    UpdateLayout(false);
}

void CUIText::SetStyle(u32 style, bool redraw)
{
    if (!(style & TS_UNDO))
        FreeUndo();
    CUIControl::SetStyle(style | WS_TRANSPARENT, redraw);
    UpdateLayout(false);
}

// ---- Text and buffer ------------------------------------------------------------

i32 CUIText::SetText(const char* text, bool redraw)
{
    if (!m_pBuffer)
        return -1;
    // The snapshot has to be taken while the buffer still holds the old text.
    SaveUndo(UNDO_ALWAYS);
    // The text must fit: a longer one is cut at the buffer's last byte.
    u32 n = text ? StrLen(text) : 0;
    // One byte is kept for the closing zero: a 16-byte buffer takes at most 15 characters.
    if (n > m_dwBufSize - 1)
        n = m_dwBufSize - 1;
    if (n)
        MemMove(m_pBuffer, text, n);
    m_pBuffer[n] = 0;
    if (HasFocus() && HasStyle(TS_SELECTONFOCUS | TS_SELECTION) && n) {
        // The huge end index is cut down by SetSelection, so it stands for everything up to the
        // end of the buffer.
        SetSelection(0, 0xFFFFFFFF, true);
    } else {
        SetSelection(0, 0, false);
        SetCaret(0, true, false);
        // Without the focus SetCaret leaves the index alone; the new text
        // still starts with the caret at its beginning.
        m_dwCaret = 0;
    }
    UpdateLayout(redraw);
    return 0;
}

// Replaces the characters from..to and leaves the caret index alone apart from cutting it to the
// new length. Callers that want the caret behind the new text, such as OnTyping and InsertText,
// call SetCaret afterwards. With redraw false no layout is done, and the caller has to run
// UpdateLayout itself.
i32 CUIText::ReplaceText(u32 from, u32 to, const char* text, u32 length, bool redraw, u16 undoKind)
{
    if (!m_pBuffer)
        return -1;
    SaveUndo(undoKind);
    if (SpliceText(from, to, text, length) != 0) {
        Post(MSG_TEXTFULL);
        return -1;
    }
    Post(MSG_TEXTCHANGED);
    // The caret stays where it was, unless the text now ends before it (an
    // owner's edit of a field without the focus, whose caret SetCaret keeps).
    const u32 len = TextLength();
    if (m_dwCaret > len)
        m_dwCaret = len;
    // Set directly rather than through SetSelection, so no MSG_TEXTSELECTION goes out for the
    // collapse.
    m_dwSelStart = m_dwSelEnd = m_dwCaret;
    if (redraw)
        UpdateLayout(true);
    return 0;
}

i32 CUIText::InsertText(const char* text)
{
    if (!m_pBuffer || !m_dwBufSize || !text)
        return 0;
    // Without a selection both ends are put on the caret, so the replacement below becomes a plain
    // insertion.
    if (m_dwSelStart >= m_dwSelEnd)
        m_dwSelStart = m_dwSelEnd = m_dwCaret;
    u32 length = 0;
    // A one-line field takes the text up to the first line break: from "ab\r\ncd" it inserts the 2
    // characters "ab". A text that starts with a break inserts nothing and returns 0.
    if (HasStyle(TS_MULTILINE))
        length = StrLen(text);
    else
        while (text[length] && text[length] != '\r' && text[length] != '\n')
            ++length;
    if (!length)
        return 0;
    // Remembered because ReplaceText collapses the selection onto the caret, after which
    // m_dwSelStart no longer tells where the new text begins.
    const u32 start = m_dwSelStart;
    const i32 r = ReplaceText(start, m_dwSelEnd, text, length, true, UNDO_ALWAYS);
    if (r)
        return r;
    SetCaret(start + length, true, false);
    return 0;
}

i32 CUIText::CopySelection(char* out, u32 size)
{
    m_nUndoKind = 0;
    if (!m_pBuffer || !m_dwBufSize || m_dwSelStart >= m_dwSelEnd)
        return 0;
    // A selection may run past the text (a whole-text selection ends at the
    // buffer's last byte); what lies behind the text's zero is no text.
    const u32 len = TextLength();
    const u32 start = m_dwSelStart < len ? m_dwSelStart : len;
    const u32 end = m_dwSelEnd < len ? m_dwSelEnd : len;
    const u32 count = end - start;
    // Compared as signed 64-bit so that a size of 0 gives a limit of -1 instead of wrapping to a
    // huge number; even an empty copy is then refused. A size of 4 allows 3 characters and the
    // zero.
    if (static_cast<i64>(count) > static_cast<i64>(size) - 1)
        return -1;
    MemCpy(out, m_pBuffer + start, count);
    out[count] = 0;
    return 0;
}

i32 CUIText::CutSelection(char* out, u32 size)
{
    // CopySelection clears the undo kind. It is put back so that the SaveUndo inside ReplaceText
    // sees the kind that was current before the cut.
    const u16 kind = m_nUndoKind;
    const i32 r = CopySelection(out, size);
    m_nUndoKind = kind;
    // Nothing is deleted when the copy did not fit, so the text is not lost.
    if (r)
        return r;
    return ReplaceText(m_dwSelStart, m_dwSelEnd, nullptr, 0, true, UNDO_ALWAYS);
}

ERR CUIText::Undo()
{
    if (!SwapUndo())
        return NOTFOUND;
    UpdateLayout(true);
    m_nUndoKind = 0;
    return ERR_NOERR;
}

// With a null buffer and size 0 the other methods take their early exits: SetText and ReplaceText
// answer -1, and Draw paints nothing.
void CUIText::FreeBuffer()
{
    if (m_pBuffer)
        g_pPtrPool->Free(m_pBuffer);
    FreeUndo();
    m_pBuffer = nullptr;
    m_dwBufSize = 0;
    m_dwCaret = m_dwSelStart = m_dwSelEnd = 0;
}

// ---- Caret, selection, scrolling ------------------------------------------------------

void CUIText::SetSelection(u32 from, u32 to, bool redraw)
{
    if (!HasStyle(TS_SELECTION) || !m_dwBufSize)
        return;
    // The limit is the buffer's last byte, not the length of the text. In a 64-byte buffer holding
    // 5 characters, 0..0xFFFFFFFF becomes 0..63; CopySelection and Draw cut that to the real text.
    // An end before the start gives an empty selection.
    const u32 last = m_dwBufSize - 1;
    const u32 start = from < last ? from : last;
    u32 end = to < start ? start : to;
    if (end > last)
        end = last;
    // UpdateLayout passes the current selection through here every time, so without this exit each
    // layout would post a selection change.
    if (start == m_dwSelStart && end == m_dwSelEnd)
        return;
    m_dwSelStart = start;
    m_dwSelEnd = end;
    Post(MSG_TEXTSELECTION);
    if (redraw)
        Invalidate(nullptr, false);
}

void CUIText::SetCaret(u32 index, bool redraw, bool extend)
{
    if (!m_pBuffer || !m_pFont)
        return;
    // The old place is invalidated before the rectangle changes and the new one at the end;
    // leaving out either would leave a stale caret on the screen or not show the new one.
    if (redraw)
        InvalidateCaret();
    const u32 len = TextLength();
    if (index > len)
        index = len;
    // The end of the selection where the caret stands moves and the other stays: with 3..7 and the
    // caret at 7, index 9 gives 3..9. Without a selection the old caret is the fixed end, so caret
    // 5 and index 2 give 2..5. This must run before m_dwCaret is overwritten below.
    if (extend) {
        u32 s, e;
        if (m_dwSelStart < m_dwSelEnd) {
            s = m_dwSelStart;
            e = m_dwSelEnd;
            if (s == m_dwCaret)
                s = index;
            else if (e == m_dwCaret)
                e = index;
        } else {
            s = m_dwCaret < index ? m_dwCaret : index;
            e = m_dwCaret < index ? index : m_dwCaret;
        }
        SetSelection(s, e, true);
    }
    if (HasStyle(TS_CURSOR) && HasFocus()) {
        if (index != m_dwCaret)
            Post(MSG_TEXTCARET);
        m_dwCaret = index;
        i16 x = 0, line = 0;
        GetCharPos(index, &x, &line, nullptr);
        m_nCaretX = x;
        const i16 cx = static_cast<i16>(Rect().left - m_nScrollX + x);
        const i16 cy = static_cast<i16>(Rect().top + (line - m_nScrollLine) * m_nLineHeight);
        // One pixel wide and as high as the font; right and bottom are inclusive, hence the -1.
        m_rcCaret = TRect{cx, cy, cx, static_cast<i16>(cy + m_pFont->GetHeader().wHeight - 1)};
        SetCaretVisible(true);
        // Restarting the chain after each move keeps the caret visible for a full BLINK_DELAY
        // while the user types or moves.
        RestartChain(MSG_TEXTBLINK, &m_dwBlinkSeq, BLINK_DELAY);
    } else {
        StopChain(MSG_TEXTBLINK, &m_dwBlinkSeq);
        SetCaretVisible(false);
        m_rcCaret = NO_CARET;
    }
    if (redraw)
        InvalidateCaret();
}

void CUIText::SetCaretLineCol(u32 line, u32 column, bool redraw, bool extend)
{
    TTextLine l;
    if (!FindLine(line, &l))
        return;
    // A column beyond the line stops at its end: on a line of 4 characters, column 10 lands behind
    // the fourth.
    SetCaret(l.dwStart + (column < l.dwCount ? column : l.dwCount), redraw, extend);
}

void CUIText::ScrollToChar(u32 index, bool redraw)
{
    if (!m_pBuffer || !m_pFont)
        return;
    const u32 len = TextLength();
    if (index > len)
        index = len;
    i16 x = 0, line = 0;
    GetCharPos(index, &x, &line, nullptr);
    const i16 w = Width();
    const i16 cw = static_cast<i16>(m_pFont->GetCharWidth(static_cast<u8>(m_pBuffer[index])));
    const i16 oldX = m_nScrollX, oldLine = m_nScrollLine;
    bool moved = false;
    // Scrolls a little further left than needed, so that some text before the character shows as
    // well: x = 40 with an estimate of 8 gives an offset of 32, never below 0.
    if (x < m_nScrollX) {
        const i32 v = x - m_pFont->GetHeader().nEstimate;
        m_nScrollX = static_cast<i16>(v < 0 ? 0 : v);
        moved = true;
    }
    // Brings the character's right edge to the edge of the view. With w = 100, cw = 8 and x = 150
    // the offset becomes 58, and the view then shows pixels 58 to 157.
    if (x > w - cw + m_nScrollX) {
        m_nScrollX = static_cast<i16>(x + cw - w);
        moved = true;
    }
    if (moved)
        m_nScrollX = Clamp16(m_nScrollX, m_nLineWidth - w + 1);
    if (line < m_nScrollLine)
        m_nScrollLine = line;
    // The number of whole lines in view. Without a caret it counts as 1, so a line further down is
    // brought to the top of the view.
    i32 v = Height() / LineStep();
    if (v == 0 || !HasStyle(TS_CURSOR))
        v = 1;
    if (line >= m_nScrollLine + v)
        m_nScrollLine = static_cast<i16>(line - v + 1);
    // The layout passes the new offsets to the bars and moves the caret rectangle, which depends
    // on them.
    if (m_nScrollX != oldX || m_nScrollLine != oldLine)
        UpdateLayout(redraw);
}

// Safe to call after the owner, a bar or a key has changed text or offsets, in that it brings the
// offsets back into range before anything is derived from them. It needs the order offsets, then
// caret, then selection.
void CUIText::UpdateLayout(bool redraw)
{
    const i16 oldX = m_nScrollX, oldLine = m_nScrollLine;
    const u32 style = Style();
    const i16 w = Width();
    CUIScroll* hbar = GetHScroll();
    CUIScroll* vbar = GetVScroll();
    if (style & TS_AUTOWIDTH)
        m_nLineWidth = hbar ? static_cast<i16>(GetMaxLineWidth() + 1) : static_cast<i16>(Rect().right - Rect().left);
    // The tight style stops when the last pixel reaches the right edge: 500 wide in a view of 200
    // scrolls up to 300, otherwise up to 500.
    const i32 hMax = (style & TS_TIGHTHSCROLL) ? m_nLineWidth - w : m_nLineWidth;
    // The range comes before the position, because SetPos clamps to the range in force. SetPos
    // reports nothing, so this does not come back as a scroll message.
    if (hbar)
        hbar->SetRange(0, hMax, 10, 1, redraw);
    m_nScrollX = Clamp16(m_nScrollX, hMax);
    if (hbar)
        hbar->SetPos(m_nScrollX, redraw);
    if (!m_pFont)
        return;
    i32 v = Height() / LineStep();
    if (v < 1)
        v = 1;
    const i32 n = GetLineCount();
    // With 20 lines and 6 in view the tight limit is 14, the last full page; otherwise the last
    // line can be scrolled past the top. A negative limit ends as 0 in Clamp16.
    const i32 vMax = (style & TS_TIGHTVSCROLL) ? n - v : n;
    if (vbar)
        vbar->SetRange(0, vMax, v, 1, redraw);
    m_nScrollLine = Clamp16(m_nScrollLine, vMax);
    if (vbar)
        vbar->SetPos(m_nScrollLine, redraw);
    SetCaret(m_dwCaret, false, false);
    SetSelection(m_dwSelStart, m_dwSelEnd, false);
    // Compared with the offsets on entry, so a caller that set an offset beforehand gets this
    // message only when clamping changed it.
    if (m_nScrollX != oldX || m_nScrollLine != oldLine)
        Post(MSG_TEXTCARET);
    if (redraw)
        Invalidate(nullptr, false);
}

// The caret is the fixed end of a mouse selection and does not move during the drag.
void CUIText::ExtendSelectionTo(u32 index)
{
    if (!HasStyle(TS_SELECTION))
        return;
    // Whole words are taken at both ends. With the caret in the word 4..8, dragging into 15..19
    // selects 4..19, and dragging back into 0..2 selects 0..8, so the first word stays selected
    // either way.
    if (m_bWordSelect) {
        u32 is, ie, cs, ce;
        GetWordBounds(index, &is, &ie);
        GetWordBounds(m_dwCaret, &cs, &ce);
        if (m_dwCaret < index) {
            SetSelection(cs, ie, true);
            ScrollToChar(ie, true);
        } else {
            SetSelection(is, ce, true);
            ScrollToChar(is, true);
        }
        return;
    }
    if (m_dwCaret < index)
        SetSelection(m_dwCaret, index, true);
    else
        SetSelection(index, m_dwCaret, true);
    ScrollToChar(index, true);
}

// ---- Drawing ---------------------------------------------------------------------------

void CUIText::Draw(CDC* dc, const TRect* clip)
{
    if (!m_pFont || !m_pBuffer || HasStyle(CTL_DISABLED))
        return;
    if (HasStyle(WS_COLORUPDATE)) {
        dc->MapColor(&m_TextColor, &m_dwTextPixel);
        dc->MapColor(&m_SelTextColor, &m_dwSelTextPixel);
        dc->MapColor(&m_SelBkColor, &m_dwSelBkPixel);
        CWindow::SetStyle(Style() & ~WS_COLORUPDATE, false);
    }
    const bool secure = HasStyle(TS_SECURE);
    const i16 spacing = m_pFont->GetHeader().nSpacing;
    const i16 lh = m_nLineHeight;
    TTextLine line;
    i32 number = 0;
    i32 top = Rect().top;
    // Lines are not cached, so each paint walks from the start of the text; top begins to advance
    // at the first line scrolled into view.
    for (u32 start = 0;; start = line.dwNext, ++number) {
        LineAt(start, &line);
        if (number >= m_nScrollLine) {
            if (top > clip->bottom)
                return;
            if (top + lh - 1 >= clip->top) {
                const char* p = m_pBuffer + line.dwStart;
                const u32 k = line.dwCount;
                // Selection ends relative to the line, cut to 0..k. For a line starting at 10 with
                // 6 characters, a selection 4..13 gives -6, cut to 0, and 3. The 64-bit type keeps
                // the negative difference from wrapping.
                const i64 a0 = static_cast<i64>(m_dwSelStart) - line.dwStart;
                const u32 a = static_cast<u32>(a0 < 0 ? 0 : (a0 > k ? k : a0));
                const i64 b0 = static_cast<i64>(m_dwSelEnd) - line.dwStart;
                const u32 b = static_cast<u32>(b0 < a ? a : (b0 > k ? k : b0));
                const i16 y = static_cast<i16>(top);
                const i16 bottom = static_cast<i16>(top + lh - 1);
                i16 x = static_cast<i16>(Rect().left - m_nScrollX + line.nIndent);
                if (secure) {
                    const i16 cell = StarWidth();
                    for (u32 j = 0; j < k; ++j) {
                        const bool selected = j >= a && j < b;
                        if (selected) {
                            const TRect r{x, y, static_cast<i16>(x + cell - 1), bottom};
                            dc->FillRect(&r, m_dwSelBkPixel);
                        }
                        m_pFont->DrawGlyphs(dc, x, y, "*", 1, selected ? &m_dwSelTextPixel : &m_dwTextPixel, 1);
                        x = static_cast<i16>(x + StarAdvance());
                    }
                } else {
                    if (a)
                        m_pFont->DrawGlyphs(dc, x, y, p, static_cast<i32>(a), &m_dwTextPixel, 1);
                    x = static_cast<i16>(x + m_pFont->GetTextWidth(p, static_cast<i32>(a)));
                    const i16 sw = m_pFont->GetTextWidth(p + a, static_cast<i32>(b - a));
                    // Built even when nothing on the line is selected, because the text behind the
                    // selection is placed from its right edge.
                    const TRect sel{x, y, static_cast<i16>(x + sw - 1), bottom};
                    if (b > a) {
                        dc->FillRect(&sel, m_dwSelBkPixel);
                        m_pFont->DrawGlyphs(dc, x, y, p + a, static_cast<i32>(b - a), &m_dwSelTextPixel, 1);
                    }
                    if (k > b)
                        m_pFont->DrawGlyphs(dc, static_cast<i16>(sel.right + 1 - spacing), y, p + b,
                                            static_cast<i32>(k - b), &m_dwTextPixel, 1);
                }
            }
            top += lh;
        }
        if (line.bAtEnd)
            break;
    }
    if (HasStyle(TS_CURSORVISIBLE) && m_dwSelStart >= m_dwSelEnd && m_rcCaret.left <= m_rcCaret.right)
        dc->FillRect(&m_rcCaret, m_dwTextPixel);
}

// ---- Keys ---------------------------------------------------------------------------------

void CUIText::OnTyping(u16 ch)
{
    // Handled before the test for TS_EDIT, so a text that can only be selected answers to it as
    // well.
    if (ch == CHAR_SELECTALL) {
        // What a user types next replaces the whole text, as in every
        // other field they know; the caret goes to the end.
        if (HasStyle(TS_SELECTION) && m_pBuffer) {
            SetCaret(TextLength(), true, false);
            SetSelection(0, TextLength(), true);
        }
        return;
    }
    if (!HasStyle(TS_EDIT))
        return;
    if (ch == CHAR_UNDO) {
        Undo();
        return;
    }
    // Control characters stop here; Enter, Backspace and Escape act through OnKeyDown. Codes above
    // 0xFF do not fit the buffer's single bytes.
    if (ch < 32 || ch > 0xFF || (HasStyle(TS_NUMBER) && !AsciiIsDigit(static_cast<u8>(ch))))
        return;
    u32 from = m_dwCaret, to = m_dwCaret;
    if (HasStyle(TS_SELECTION) && m_dwSelStart < m_dwSelEnd) {
        from = m_dwSelStart;
        to = m_dwSelEnd;
    }
    if (!FilterAccepts(static_cast<u8>(ch))) {
        // The character goes out sign-extended, as a char would.
        Post(MSG_TEXTREFUSED, static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<i8>(ch))));
        return;
    }
    const char c = static_cast<char>(ch);
    if (ReplaceText(from, to, &c, 1, true, UNDO_TYPING) == 0) {
        SetCaret(from + 1, true, false);
        ScrollToChar(m_dwCaret, true);
    }
}

// Finds the target as a point in text pixels and asks CharFromPoint for the character there, so
// one path serves all six keys.
void CUIText::MoveVertically(u16 key, bool shift)
{
    if ((key == VK_UP || key == VK_DOWN) && !HasStyle(TS_MULTILINE | TS_EDIT))
        Post(key == VK_UP ? MSG_TEXTUP : MSG_TEXTDOWN);
    if (!shift && m_dwSelStart < m_dwSelEnd)
        SetSelection(m_dwCaret, m_dwCaret, true);
    m_nUndoKind = 0;
    const i16 lh = LineStep();
    const i16 h = Height();
    i16 line = 0;
    GetCharPos(m_dwCaret, nullptr, &line, nullptr);
    // Read before the switch, because UpdateLayout runs SetCaret, which sets m_nCaretX to the
    // caret's real column.
    i32 x = m_nCaretX;
    i32 y = line * lh;
    switch (key) {
    case VK_PRIOR:
        y -= h - lh + 1;
        // The result may be negative or beyond the text; UpdateLayout clamps it.
        m_nScrollLine = static_cast<i16>(m_nScrollLine - h / lh);
        UpdateLayout(true);
        break;
    case VK_NEXT:
        y += h;
        m_nScrollLine = static_cast<i16>(m_nScrollLine + h / lh);
        UpdateLayout(true);
        break;
    case VK_END:
        x = m_nLineWidth;
        break;
    case VK_HOME:
        x = 0;
        break;
    case VK_UP:
        y -= lh;
        break;
    default:  // VK_DOWN
        y += lh;
        break;
    }
    // The last pixel row of the text: 3 lines of 16 end at row 47.
    const i32 last = GetLineCount() * lh - 1;
    if (y > last)
        y = last;
    if (y < 0)
        y = 0;
    const TPoint pt{static_cast<i16>(x), static_cast<i16>(y)};
    SetCaret(CharFromPoint(&pt, nullptr), true, shift);
    ScrollToChar(m_dwCaret, true);
    // The column aimed at survives short lines on the way.
    m_nCaretX = static_cast<i16>(x);
}

void CUIText::OnKeyDown(u16 key)
{
    const bool shift = KeyDown(VK_SHIFT);
    switch (key) {
    case VK_RETURN:
    case 0:
        if (HasStyle(TS_MULTILINE | TS_EDIT) && !KeyDown(VK_CONTROL)) {
            if (ReplaceText(m_dwCaret, m_dwCaret, "\r\n", 2, true, UNDO_LINEBREAK) == 0) {
                // ReplaceText left the caret in front of the break, so it is moved over both
                // characters.
                SetCaret(m_dwCaret + 2, true, false);
                ScrollToChar(m_dwCaret, true);
            }
        } else {
            Post(MSG_TEXTENTER);
        }
        break;
    case VK_BACK:
    case VK_DELETE: {
        if (!HasStyle(TS_EDIT) || (key == VK_DELETE && shift))
            break;
        u32 s = m_dwSelStart, e = m_dwSelEnd;
        if (s >= e) {
            s = key == VK_BACK ? PrevChar(m_dwCaret) : m_dwCaret;
            e = key == VK_BACK ? m_dwCaret : NextChar(m_dwCaret);
        }
        // The caret goes to the start of the range first, since ReplaceText keeps its index: after
        // deleting 3..7 from a longer text it would otherwise stay at 7, four characters too far
        // on.
        SetCaret(s, true, false);
        ReplaceText(s, e, nullptr, 0, true, UNDO_DELETE);
        ScrollToChar(m_dwCaret, true);
        break;
    }
    case VK_ESCAPE:
        if (m_dwSelStart < m_dwSelEnd)
            SetSelection(m_dwCaret, m_dwCaret, true);
        m_nUndoKind = 0;
        Post(MSG_TEXTESCAPE);
        break;
    case VK_LEFT:
    case VK_RIGHT:
        m_nUndoKind = 0;
        if (!shift && m_dwSelStart < m_dwSelEnd) {
            m_dwCaret = key == VK_LEFT ? m_dwSelStart : m_dwSelEnd;
            SetSelection(m_dwCaret, m_dwCaret, true);
        }
        SetCaret(key == VK_LEFT ? PrevChar(m_dwCaret) : NextChar(m_dwCaret), true, shift);
        ScrollToChar(m_dwCaret, true);
        break;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
        MoveVertically(key, shift);
        break;
    default:
        break;
    }
}

void CUIText::OnKey(u32 code, u16 key, u16 ch)
{
    switch (code) {
    case KEY_FOCUSGAINED:
        if (key == 0 && HasStyle(TS_SELECTONFOCUS | TS_SELECTION) && m_pBuffer && m_pBuffer[0]) {
            SetSelection(0, 0xFFFFFFFF, true);
        } else {
            SetCaret(m_dwCaret, true, false);
            ScrollToChar(m_dwCaret, true);
        }
        Post(MSG_TEXTFOCUS);
        break;
    case KEY_FOCUSLOST:
        SetCaretVisible(false);
        StopChain(MSG_TEXTBLINK, &m_dwBlinkSeq);
        // Must come before the rectangle is emptied, or there would be nothing left to repaint and
        // the caret would stay on the screen.
        InvalidateCaret();
        m_rcCaret = NO_CARET;
        SetSelection(m_dwSelStart, m_dwSelStart, true);
        Post(MSG_TEXTBLUR);
        break;
    case EV_CHAR:
        OnTyping(ch);
        break;
    case EV_KEYDOWN:
        OnKeyDown(key);
        break;
    default:
        break;
    }
    CUIControl::OnKey(code, key, ch);
}

// ---- Mouse ----------------------------------------------------------------------------------

void CUIText::OnMouse(u32 code, const TPoint& pt)
{
    CDesktop* desktop = GetDesktop();
    if (HasStyle(CTL_DISABLED)) {
        if (desktop && HasCapture())
            desktop->SetCapture(nullptr);
        return;
    }
    // Kept in desktop coordinates for DragScrollStep, which runs without a mouse event and
    // converts it again after the text has scrolled.
    m_ptMouse = pt;
    const TPoint tp = ToText(pt);
    const u32 i = CharFromPoint(&tp, nullptr);
    switch (code) {
    case EV_MOUSEMOVE:
        if (HasCapture())
            ExtendSelectionTo(i);
        break;
    case EV_LBUTTONDOWN:
        if (!desktop)
            break;
        if (!HitTest(pt) && HasFocus()) {
            desktop->SetFocus(nullptr);
            break;
        }
        // A click on a control without the focus only brings the focus; placing the caret and
        // dragging need a click while it has it.
        if (HasFocus()) {
            SetCaret(i, true, false);
            SetSelection(m_dwCaret, m_dwCaret, true);
            desktop->SetCapture(this);
            RestartChain(MSG_TEXTDRAGSCROLL, &m_dwDragSeq, DRAG_DELAY);
        } else if (HasStyle(TS_CURSOR)) {
            desktop->SetFocus(this);
        }
        m_bWordSelect = 0;
        break;
    case EV_LBUTTONUP:
        if (HasCapture()) {
            ExtendSelectionTo(i);
            // The drag chain needs no stop here: its next message finds the capture gone and does
            // not repeat.
            desktop->SetCapture(nullptr);
        }
        m_bWordSelect = 0;
        break;
    case EV_LBUTTONDBLCLK: {
        if (!desktop)
            break;
        u32 s, e;
        GetWordBounds(i, &s, &e);
        if (s < e) {
            // The word is selected only when the caret already stood in it, so the old index is
            // read before SetCaret replaces it.
            const u32 old = m_dwCaret;
            SetCaret(i, true, false);
            if (old >= s && old <= e)
                SetSelection(s, e, true);
        }
        desktop->SetCapture(this);
        RestartChain(MSG_TEXTDRAGSCROLL, &m_dwDragSeq, DRAG_DELAY);
        m_bWordSelect = 1;
        break;
    }
    default:
        break;
    }
}

// ---- Messages -------------------------------------------------------------------------------

CUIScroll* CUIText::FetchScrollBar(u32 id, CWindow** window)
{
    // *window is left as it was for the id 0; LiveBar refuses that id, so the old value is not
    // used.
    if (!id)
        return nullptr;
    // Whoever answers (a sibling, or the parent when no window has the id)
    // counts only when it is a scroll bar.
    auto* control = reinterpret_cast<CUIControl*>(Notify(id, MSG_GETCONTROL, 0, 0, -1));
    auto* bar = control ? static_cast<CUIScroll*>(control->IsKindOf(CUIScroll::s_ClassId)) : nullptr;
    *window = bar;
    return bar;
}

void CUIText::BindScrollBars()
{
    m_pHScroll = FetchScrollBar(m_dwHScrollId, &m_pHScrollWnd);
    m_pVScroll = FetchScrollBar(m_dwVScrollId, &m_pVScrollWnd);
    for (CUIScroll* bar : {m_pHScroll, m_pVScroll})
        if (bar)
            bar->ModifyStyle(SBS_AUTOMOVE | SBS_AUTODISABLE, 0, false);
    // Gives the newly bound bars their first range and position.
    UpdateLayout(false);
}

void CUIText::DragScrollStep()
{
    const i16 w = Width();
    const i16 lh = LineStep();
    const i32 estimate = 10 * m_pFont->GetHeader().nEstimate;
    // One step is at most a quarter of the view: an estimate of 8 gives 80, but a view 200 wide
    // limits it to 50.
    const i32 step = estimate < w / 4 ? estimate : w / 4;
    const TPoint p = ToText(m_ptMouse);
    TPoint target = p;
    bool scroll = false;
    if (p.x < m_nScrollX && m_nScrollX > 0) {
        target.x = static_cast<i16>(m_nScrollX - step);
        scroll = true;
    } else if (p.x >= m_nScrollX + w) {
        target.x = static_cast<i16>(m_nScrollX + w + step);
        scroll = true;
    }
    const i32 viewTop = m_nScrollLine * lh;
    // Only whole lines count as inside. At a height of 100 and lines of 16 the limit is 96, so a
    // pointer at row 97 already scrolls down.
    const i32 whole = Height() / lh;
    if (p.y < viewTop) {
        target.y = static_cast<i16>(viewTop - 1);
        scroll = true;
    } else if (p.y >= viewTop + whole * lh) {
        target.y = static_cast<i16>(viewTop + Height());
        scroll = true;
    }
    if (!scroll)
        return;
    ScrollToChar(CharFromPoint(&target, nullptr), true);
    // Converted again because the scrolling has put other text under the resting pointer.
    const TPoint now = ToText(m_ptMouse);
    ExtendSelectionTo(CharFromPoint(&now, nullptr));
}

uintptr_t CUIText::HandleMessage(TMessage* msg)
{
    const uintptr_t sender = msg->dwSender;
    switch (msg->dwCode) {
    case MSG_DLGCREATED:
        BindScrollBars();
        break;
    case MSG_TEXTBLINK:
        if (msg->dwParam1 == m_dwBlinkSeq && HasStyle(TS_CURSOR) && HasFocus()) {
            // With a selection the flag stays on and nothing is repainted, as Draw shows no caret
            // then; the chain goes on so that blinking resumes when the selection ends.
            if (m_dwSelStart < m_dwSelEnd) {
                SetCaretVisible(true);
            } else {
                SetCaretVisible(!HasStyle(TS_CURSORVISIBLE));
                InvalidateCaret();
            }
            PostMessage(this, MSG_TEXTBLINK, m_dwBlinkSeq, 0, BLINK_DELAY);
        }
        break;
    case MSG_TEXTDRAGSCROLL:
        // The font is tested here because DragScrollStep uses it without a check of its own.
        if (msg->dwParam1 == m_dwDragSeq && HasCapture() && m_pFont && m_pBuffer) {
            RestartChain(MSG_TEXTDRAGSCROLL, &m_dwDragSeq, DRAG_DELAY);
            DragScrollStep();
        }
        break;
    case MSG_SCROLLPAGE:
    case MSG_SCROLLSTEP:
    case MSG_SCROLLTRACK:
    case MSG_SCROLLTHUMBUP: {
        const i16 pos = static_cast<i16>(msg->dwParam1 & 0xFFFF);
        CWindow* h = LiveBar(m_pHScrollWnd, m_dwHScrollId);
        CWindow* v = LiveBar(m_pVScrollWnd, m_dwVScrollId);
        // The sender is compared with bars that are still in place; a scroll message from any
        // other window changes nothing here.
        if (h && sender == reinterpret_cast<uintptr_t>(h)) {
            m_nScrollX = pos;
            UpdateLayout(true);
        } else if (v && sender == reinterpret_cast<uintptr_t>(v)) {
            m_nScrollLine = pos;
            UpdateLayout(true);
        }
        break;
    }
    default:
        break;
    }
    return CUIControl::HandleMessage(msg);
}
