// The text control's text: lines, character positions, caret and selection
// indices, the edit of the buffer and its one-step undo, with no window.
//
// The text is a zero-terminated byte string in a buffer that the owner
// supplies and keeps; one byte is one character. A line break is a carriage
// return, a line feed, or a pair of the two in either order, which counts as
// one step for the caret. Lines wrap at a line width and are aligned left,
// right or centred; a SECURE text measures every character as '*' and never
// wraps at spaces.
//
// The buffer's size holds the terminator: the text is always shorter than
// the buffer, and every edit that would break that is refused. The owner may
// write into the buffer between calls as long as a zero stays inside it
// (the last byte is zeroed when the buffer is given and no edit writes it).
// Widths come from the font's header, which the caller trusts: divisors taken
// from it (the width of '*' less the spacing, the line height) count as at
// least 1.
#pragma once

#include "srclib/gfx/font.h"
#include "srclib/gfx/rect.h"

// Style bits of the text control (bits below 0x10000 belong to every control).
inline constexpr u32 TS_SECURE = 0x10000;         // shown and measured as '*'; no wrapping at spaces
inline constexpr u32 TS_TIGHTHSCROLL = 0x20000;   // horizontal scroll ends with the line width's end at the right edge
inline constexpr u32 TS_TIGHTVSCROLL = 0x40000;   // vertical scroll ends with the last line at the bottom
inline constexpr u32 TS_SELECTION = 0x80000;      // the text can be selected
inline constexpr u32 TS_CURSOR = 0x100000;        // shows a caret and takes the focus when clicked
inline constexpr u32 TS_CURSORVISIBLE = 0x200000; // the caret is in its visible blink phase
inline constexpr u32 TS_EDITABLE = 0x400000;      // the text can be edited (only together with the two above)
inline constexpr u32 TS_EDIT = 0x580000;          // editable, with a caret and a selection
inline constexpr u32 TS_MULTILINE = 0x800000;     // Enter inserts a line break; inserted text keeps its breaks
inline constexpr u32 TS_ALIGN_LEFT = 0x1000000;
inline constexpr u32 TS_ALIGN_RIGHT = 0x2000000;
inline constexpr u32 TS_ALIGN_CENTER = 0x3000000;
inline constexpr u32 TS_ALIGN_MASK = 0x3000000;
inline constexpr u32 TS_NUMBER = 0x4000000;       // only digits can be typed
inline constexpr u32 TS_AUTOWIDTH = 0x8000000;    // the line width follows the text or the control
inline constexpr u32 TS_SELECTONFOCUS = 0x10000000;  // with SELECTION: focus from the engine or a new text selects all
inline constexpr u32 TS_UNDO = 0x20000000;        // edits take undo snapshots

// Undo kinds: a run of edits of one non-zero kind shares one snapshot.
inline constexpr u16 UNDO_ALWAYS = 0;
inline constexpr u16 UNDO_TYPING = 1;
inline constexpr u16 UNDO_LINEBREAK = 2;
inline constexpr u16 UNDO_DELETE = 3;

// One laid-out line.
struct TTextLine {
    u32 dwStart = 0;   // index of its first character
    u32 dwCount = 0;   // its characters, a line break not counted
    u32 dwNext = 0;    // where the next line starts (past a line break)
    i16 nWidth = 0;
    i16 nIndent = 0;   // from the alignment
    bool bAtEnd = false;    // it starts at the terminating zero: the last line
    bool bWrapped = false;  // the text goes on after it without a line break
};

class CTextCore {
public:
    CTextCore() = default;
    virtual ~CTextCore();
    CTextCore(const CTextCore&) = delete;
    CTextCore& operator=(const CTextCore&) = delete;

    // The style word the layout reads (SECURE, the alignment, NUMBER).
    virtual u32 TextStyle() = 0;

    // Takes the buffer (not owned) of size bytes, the font (not owned) and
    // the filter; zeroes the buffer's first and last byte. BADPARAMS, with
    // nothing changed, without a buffer, a font or at least one byte.
    ERR SetBuffer(char* buffer, u32 size, CFont* font, const char* filter);

    // Lays out one line from *pp within *width and moves *pp past it and its
    // line break; *width becomes the line's width. Answers the characters
    // taken.
    u32 BreakLine(const char** pp, i16* width, i16* indent);
    // The line that starts at index start, at the line width.
    void LineAt(u32 start, TTextLine* line);
    // The line with that number; false when the text ends earlier.
    bool FindLine(u32 number, TTextLine* line);

    // Characters before the terminator.
    u32 TextLength() const;
    i16 GetLineCount();
    i16 GetMaxLineWidth();
    // x in text coordinates (the alignment included), the line and the
    // column of a character. NOTFOUND past the text or without a font or a
    // buffer.
    ERR GetCharPos(u32 index, i16* x, i16* line, u32* column);
    // The character nearest to a point in text coordinates.
    u32 CharFromPoint(const TPoint* pt, i16* line);
    void GetWordBounds(u32 index, u32* start, u32* end);
    u32 NextChar(u32 index);
    u32 PrevChar(u32 index);

    // Replaces [from, to) (both limited to the text) by length bytes of text
    // (0xFFFFFFFF: up to its zero); the text may lie in the buffer itself.
    // -1 with the buffer unchanged when the result would not fit, else 0.
    i32 SpliceText(u32 from, u32 to, const char* text, u32 length);
    // Whether the filter lets a typed character in.
    bool FilterAccepts(u8 ch) const;

    // Snapshot of the buffer, caret and selection before an edit; ALLOCFAIL
    // when the snapshot cannot be allocated (the edit itself may go on).
    ERR SaveUndo(u16 kind);
    // Exchanges the text, caret and selection with the snapshot; false
    // without one.
    bool SwapUndo();
    void FreeUndo();

    // '*' as SECURE measures it: the advance and the full cell width.
    i16 StarAdvance();
    i16 StarWidth();

    char* GetBuffer() const { return m_pBuffer; }
    u32 GetBufSize() const { return m_dwBufSize; }
    CFont* GetFont() const { return m_pFont; }
    const char* GetFilter() const { return m_pszFilter; }
    void SetFilter(const char* filter) { m_pszFilter = filter; }
    i16 GetLineWidth() const { return m_nLineWidth; }
    void SetLineWidth(i16 width) { m_nLineWidth = width; }
    i16 GetLineHeight() const { return m_nLineHeight; }
    u32 GetCaret() const { return m_dwCaret; }
    u32 GetSelStart() const { return m_dwSelStart; }
    u32 GetSelEnd() const { return m_dwSelEnd; }
    bool HasSelection() const { return m_dwSelStart < m_dwSelEnd; }
    bool HasUndo() const { return m_bUndo != 0; }
    u16 GetUndoKind() const { return m_nUndoKind; }

protected:
    char* m_pBuffer = nullptr;
    u32 m_dwBufSize = 0;
    CFont* m_pFont = nullptr;
    const char* m_pszFilter = nullptr;
    i16 m_nLineWidth = 32000;
    i16 m_nLineHeight = 0;
    u32 m_dwCaret = 0;
    u32 m_dwSelStart = 0;
    u32 m_dwSelEnd = 0;
    u32 m_bUndo = 0;
    char* m_pUndoBuffer = nullptr;
    u32 m_dwUndoCaret = 0;
    u32 m_dwUndoSelStart = 0;
    u32 m_dwUndoSelEnd = 0;
    u16 m_nUndoKind = 0;

private:
    // FitText of the run from p up to its terminator or line break,
    // scanning the run only as far as the fit can reach.
    i32 FitLine(const char* p, i16 width);
};
