/*
 * Lays out text into lines, maps between indices and positions, and edits the text in place with a
 * one-step undo. No line table is kept: BreakLine measures one line, LineAt records it, and the
 * lookups walk line by line from the start of the buffer, so nothing has to be refreshed after an
 * edit but a far position costs more. SetBuffer comes first, as it supplies the buffer and font
 * that the walks need. For an edit that can be undone, SaveUndo runs before SpliceText, which
 * leaves caret and selection for the caller to move.
 */
#include "srclib/ui/uitextcore.h"

#include <string>
#include <utility>

#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"

namespace {

// Characters that end a line's run of text.
inline bool IsStop(char c) { return c == 0 || c == '\r' || c == '\n'; }
inline bool IsBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// Only the snapshot is owned here; buffer, font and filter stay with whoever supplied them.
CTextCore::~CTextCore() { FreeUndo(); }

ERR CTextCore::SetBuffer(char* buffer, u32 size, CFont* font, const char* filter)
{
    // Size 0 has no byte for the terminator, and every layout needs the font.
    if (!buffer || size < 1 || !font)
        return BADPARAMS;
    // The snapshot has the old buffer's size: swapping it into a larger one
    // would run past it.
    FreeUndo();
    m_pBuffer = buffer;
    m_dwBufSize = size;
    m_pFont = font;
    m_pszFilter = filter;
    // The text starts empty, and the zero in the last byte bounds every scan even if the owner
    // later fills all the bytes before it.
    buffer[0] = 0;
    buffer[size - 1] = 0;
    const TFontHeader& h = font->GetHeader();
    m_nLineHeight = static_cast<i16>(h.wHeight + h.nLineGap);
    m_dwCaret = m_dwSelStart = m_dwSelEnd = 0;
    return ERR_NOERR;
}

i16 CTextCore::StarAdvance()
{
    // Neighbouring characters share the spacing, so n stars measure n advances plus one spacing.
    // The result is a divisor in BreakLine, hence at least 1.
    const i16 c = static_cast<i16>(m_pFont->GetCharWidth('*') - m_pFont->GetHeader().nSpacing);
    return c < 1 ? 1 : c;
}

i16 CTextCore::StarWidth()
{
    const i16 c = static_cast<i16>(m_pFont->GetCharWidth('*'));
    return c < 1 ? 1 : c;
}

i32 CTextCore::FitLine(const char* p, i16 width)
{
    // FitText answers how many leading characters fit, so a fit that stops
    // inside a scanned prefix is the fit of the whole run: a long paragraph is
    // never scanned further than its first line reaches.
    u32 scanned = 0;
    // The limit grows from 64 to 192 to 448 characters, so a short line measures little and a long
    // one needs few rounds.
    u32 chunk = 64;
    for (;;) {
        u32 m = scanned;
        const u32 limit = scanned + chunk;
        while (m < limit && !IsStop(p[m]))
            ++m;
        const i32 f = m_pFont->FitText(width, p, static_cast<i32>(m));
        // The answer is final if the run ended before the limit or the fit stopped inside the
        // prefix. If the whole prefix fits, more text might fit too, so the scan goes on.
        if (m < limit || static_cast<u32>(f) < m)
            return f;
        scanned = m;
        chunk *= 2;
    }
}

u32 CTextCore::BreakLine(const char** pp, i16* width, i16* indent)
{
    const char* p = *pp;
    // Without a font neither *pp nor *width is changed, so a loop over lines must check the font
    // first, as the walks below do.
    if (!m_pFont)
        return *p ? 1 : 0;
    const u32 style = TextStyle();
    const i16 w = *width;
    const i16 spacing = m_pFont->GetHeader().nSpacing;
    u32 k = 0;
    i16 lineWidth;
    if (style & TS_SECURE) {
        const i16 c = StarAdvance();
        const u32 fit = static_cast<u32>(static_cast<i32>(w)) / static_cast<u32>(c);
        while (k < fit && !IsStop(p[k]))
            ++k;
        // A cell wider than the line still takes its own line, as in the
        // plain case; a line of nothing would never advance.
        if (k == 0 && !IsStop(p[0]))
            k = 1;
        lineWidth = static_cast<i16>(static_cast<i32>(c) * static_cast<i32>(k) + spacing);
    } else {
        // One space width is held back so that the space behind the last fitting word can stay on
        // this line instead of opening the next.
        u32 f = static_cast<u32>(FitLine(p, static_cast<i16>(w - m_pFont->GetCharWidth(' '))));
        if (p[f] == ' ')
            ++f;
        k = f;
        if (!IsStop(p[f])) {
            // The line wraps: after the last space it holds, else mid-word.
            u32 s = f;
            // With "hello world" and a fit of 8, the search goes back from 8 to 6: the line takes
            // "hello " and the next one starts at "world". If no space is found, s reaches 0 and
            // the break stays mid-word at f.
            while (s > 0 && p[s - 1] != ' ')
                --s;
            if (s > 0)
                k = s;
        }
        // At least one character is taken even if it is too wide; otherwise the walks would stay
        // at the same index forever.
        if (k == 0 && !IsStop(p[0]))
            k = 1;
        lineWidth = m_pFont->GetTextWidth(p, static_cast<i32>(k));
    }
    i16 ind = 0;
    const i16 room = static_cast<i16>(w - lineWidth);
    switch (style & TS_ALIGN_MASK) {
    case TS_ALIGN_RIGHT:
        ind = room;
        break;
    case TS_ALIGN_CENTER:
        ind = static_cast<i16>(room / 2);
        break;
    default:
        break;
    }
    if (indent)
        *indent = ind;
    *width = lineWidth;
    p += k;
    if (IsBreak(*p)) {
        // Only two different break characters form a pair: "\r\n" is one break, "\n\n" is two and
        // leaves an empty line between them. Reading p[1] stays within the text because *p is not
        // the terminator.
        const char other = *p == '\r' ? '\n' : '\r';
        p += p[1] == other ? 2 : 1;
    }
    *pp = p;
    return k;
}

void CTextCore::LineAt(u32 start, TTextLine* line)
{
    const char* p = m_pBuffer + start;
    i16 w = m_nLineWidth;
    i16 indent = 0;
    // w goes in as the available width and comes back as the measured one.
    const u32 k = BreakLine(&p, &w, &indent);
    line->dwStart = start;
    line->dwCount = k;
    line->dwNext = static_cast<u32>(p - m_pBuffer);
    line->nWidth = w;
    line->nIndent = indent;
    // At the terminator dwNext equals dwStart, so every loop that follows dwNext must stop on
    // bAtEnd.
    line->bAtEnd = m_pBuffer[start] == 0;
    line->bWrapped = !IsStop(m_pBuffer[start + k]);
}

bool CTextCore::FindLine(u32 number, TTextLine* line)
{
    if (!m_pBuffer || !m_pFont)
        return false;
    LineAt(0, line);
    for (u32 i = 0; i < number; ++i) {
        if (line->bAtEnd)
            return false;
        LineAt(line->dwNext, line);
    }
    return true;
}

u32 CTextCore::TextLength() const
{
    if (!m_pBuffer || !m_dwBufSize)
        return 0;
    const void* z = MemChr(m_pBuffer, 0, m_dwBufSize);
    return z ? static_cast<u32>(static_cast<const char*>(z) - m_pBuffer) : m_dwBufSize - 1;
}

i16 CTextCore::GetLineCount()
{
    if (!m_pBuffer || !m_pFont)
        return 0;
    i16 count = 0;
    TTextLine line;
    for (u32 start = 0;; start = line.dwNext) {
        LineAt(start, &line);
        // The line that starts at the terminator counts too: an empty text gives 1, and "abc" on
        // one line gives 2.
        ++count;
        if (line.bAtEnd)
            return count;
    }
}

i16 CTextCore::GetMaxLineWidth()
{
    if (!m_pBuffer || !m_pFont || !m_pBuffer[0])
        return 0;
    i16 widest = 0;
    const char* p = m_pBuffer;
    for (;;) {
        // Taken before BreakLine moves p, so that the loop ends after the pass that began at the
        // terminator.
        const bool atEnd = *p == 0;
        // BreakLine overwrites w with the measured width, so the limit is set again for each line.
        // It is the largest i16, not the control's line width, so the usual wrapping does not
        // narrow the result.
        i16 w = 32767;
        BreakLine(&p, &w, nullptr);
        if (w > widest)
            widest = w;
        if (atEnd)
            return widest;
    }
}

ERR CTextCore::GetCharPos(u32 index, i16* x, i16* lineOut, u32* column)
{
    if (!m_pBuffer || !m_pFont)
        return NOTFOUND;
    TTextLine line;
    i16 number = 0;
    for (u32 start = 0;; start = line.dwNext, ++number) {
        LineAt(start, &line);
        const u32 end = line.dwStart + line.dwCount;
        u32 col;
        i16 px;
        // An index equal to the line's end belongs here only if the text ends there. At a wrap the
        // same index is column 0 of the next line.
        if (index < end || (index == end && m_pBuffer[end] == 0)) {
            col = index - line.dwStart;
            if (TextStyle() & TS_SECURE)
                px = static_cast<i16>(line.nIndent + StarWidth() * static_cast<i32>(col));
            else
                px = static_cast<i16>(line.nIndent + m_pFont->GetTextWidth(m_pBuffer + line.dwStart, static_cast<i32>(col)));
        } else if (index < line.dwNext && IsBreak(m_pBuffer[end])) {
            // Inside the line break that ends the line: behind its last character.
            col = line.dwCount;
            px = static_cast<i16>(line.nIndent + line.nWidth);
        } else {
            if (line.bAtEnd)
                return NOTFOUND;
            continue;
        }
        if (x)
            *x = px;
        if (lineOut)
            *lineOut = number;
        if (column)
            *column = col;
        return ERR_NOERR;
    }
}

u32 CTextCore::CharFromPoint(const TPoint* pt, i16* lineOut)
{
    if (!m_pBuffer || !m_pFont || pt->y < 0)
        return 0;
    TTextLine line;
    i16 number = 0;
    i32 top = 0;
    for (u32 start = 0;; start = line.dwNext, ++number, top += m_nLineHeight) {
        LineAt(start, &line);
        if (pt->y >= top && pt->y < top + m_nLineHeight)
            break;
        if (line.bAtEnd) {
            if (lineOut)
                *lineOut = number;
            return TextLength();
        }
    }
    if (lineOut)
        *lineOut = number;
    const i32 r0 = pt->x - line.nIndent;
    if (TextStyle() & TS_SECURE) {
        // Adding half a cell rounds to the nearest boundary: with a cell of 8, x = 3 gives column
        // 0 and x = 4 gives column 1.
        const i32 cell = StarWidth();
        // Left of an indented line is its first character, not one before it.
        const i32 col = r0 + cell / 2 < 0 ? 0 : (r0 + cell / 2) / cell;
        return line.dwStart + (static_cast<u32>(col) < line.dwCount ? static_cast<u32>(col) : line.dwCount);
    }
    // In a wrapped line the index behind the last character is already the next line's first, so
    // the result stops one short. dwCount is at least 1 here because BreakLine takes at least one
    // character.
    const u32 most = line.bWrapped ? line.dwCount - 1 : line.dwCount;
    const i16 spacing = m_pFont->GetHeader().nSpacing;
    i32 r = r0;
    u32 i = 0;
    for (; i < most; ++i) {
        const i32 cw = m_pFont->GetCharWidth(static_cast<u8>(m_pBuffer[line.dwStart + i]));
        // The left half of a character gives its own index, the right half the next. With width 8
        // and spacing 1, r = 10 passes the first character, becomes 3 and stops at index 1.
        if (r <= cw / 2)
            break;
        r -= cw - spacing;
    }
    return line.dwStart + i;
}

void CTextCore::GetWordBounds(u32 index, u32* start, u32* end)
{
    if (!m_pBuffer || !m_dwBufSize) {
        *start = *end = index;
        return;
    }
    const u32 i = index < m_dwBufSize - 1 ? index : m_dwBufSize - 1;
    u32 s = i, e = i;
    // A space directly behind a word still selects that word: in "ab cd" index 2 gives 0 to 2. A
    // space at the start or after another space gives an empty range.
    if (!(m_pBuffer[i] == ' ' && (i == 0 || m_pBuffer[i - 1] == ' '))) {
        while (s > 0 && m_pBuffer[s - 1] != ' ' && m_pBuffer[s - 1] != 0)
            --s;
        while (e < m_dwBufSize - 1 && m_pBuffer[e] != 0 && m_pBuffer[e] != ' ')
            ++e;
    }
    *start = s;
    *end = e;
}

u32 CTextCore::NextChar(u32 index)
{
    if (!m_pBuffer || index >= TextLength())
        return index;
    const char c = m_pBuffer[index];
    // In "a\r\nb" index 1 steps to 3, and PrevChar steps from 3 back to 1, so the caret does not
    // stop inside the pair.
    if (IsBreak(c) && m_pBuffer[index + 1] == (c == '\r' ? '\n' : '\r'))
        return index + 2;
    return index + 1;
}

u32 CTextCore::PrevChar(u32 index)
{
    if (!m_pBuffer || index == 0 || index > TextLength())
        return index;
    if (index >= 2) {
        const char a = m_pBuffer[index - 2], b = m_pBuffer[index - 1];
        if ((a == '\r' && b == '\n') || (a == '\n' && b == '\r'))
            return index - 2;
    }
    return index - 1;
}

i32 CTextCore::SpliceText(u32 from, u32 to, const char* text, u32 length)
{
    if (!m_pBuffer)
        return -1;
    if (!text)
        length = 0;
    else if (length == 0xFFFFFFFF)
        length = StrLen(text);
    const u32 len = TextLength();
    const u32 a = from < len ? from : len;
    // A reversed range becomes empty at a, which makes the call a plain insertion.
    const u32 b = to < len ? (to < a ? a : to) : len;
    // 64-bit: a length near 4 GB must not wrap into something that fits.
    const u64 result = u64(len - b) + a + length;
    // Equality is refused as well, since the terminator needs a byte: a buffer of 8 holds at most
    // 7 characters.
    if (result >= m_dwBufSize)
        return -1;
    // A text taken from the buffer itself would be overwritten by the move.
    std::string copy;
    if (length && text >= m_pBuffer && text < m_pBuffer + m_dwBufSize) {
        copy.assign(text, length);
        text = copy.data();
    }
    // The tail moves first, with its terminator (the + 1), because the new text may cover the
    // place where it stood.
    MemMove(m_pBuffer + a + length, m_pBuffer + b, len - b + 1);
    if (length)
        MemCpy(m_pBuffer + a, text, length);
    return 0;
}

bool CTextCore::FilterAccepts(u8 ch) const
{
    if (!m_pszFilter)
        return true;
    // The first byte is the mode and is not itself listed: "-abc" refuses a, b and c, while "+abc"
    // accepts only those three.
    const bool refuseListed = m_pszFilter[0] == '-';
    bool listed = false;
    if (m_pszFilter[0])
        for (const char* p = m_pszFilter + 1; *p; ++p)
            if (static_cast<u8>(*p) == ch) {
                listed = true;
                break;
            }
    return refuseListed ? !listed : listed;
}

ERR CTextCore::SaveUndo(u16 kind)
{
    if (!(TextStyle() & TS_UNDO) || !m_pBuffer || !m_dwBufSize)
        return ERR_NOERR;
    if (!m_pUndoBuffer) {
        m_pUndoBuffer = static_cast<char*>(g_pPtrPool->Alloc(m_dwBufSize));
        if (!m_pUndoBuffer)
            return ALLOCFAIL;
    }
    // While typing "abc" only the first call takes a snapshot, so one undo removes the whole run.
    // A later UNDO_DELETE differs in kind and replaces it.
    if (kind != UNDO_ALWAYS && kind == m_nUndoKind)
        return ERR_NOERR;
    m_nUndoKind = kind;
    MemCpy(m_pUndoBuffer, m_pBuffer, m_dwBufSize);
    m_dwUndoCaret = m_dwCaret;
    m_dwUndoSelStart = m_dwSelStart;
    m_dwUndoSelEnd = m_dwSelEnd;
    m_bUndo = 1;
    return ERR_NOERR;
}

bool CTextCore::SwapUndo()
{
    if (!m_bUndo || !m_pUndoBuffer || !m_pBuffer)
        return false;
    // Because this is an exchange, the snapshot then holds the undone state and a second call
    // restores it.
    MemSwap(m_pBuffer, m_pUndoBuffer, m_dwBufSize);
    std::swap(m_dwCaret, m_dwUndoCaret);
    std::swap(m_dwSelStart, m_dwUndoSelStart);
    std::swap(m_dwSelEnd, m_dwUndoSelEnd);
    // Ends the current run, so the next edit of any kind takes a fresh snapshot of the text now
    // shown.
    m_nUndoKind = 0;
    return true;
}

void CTextCore::FreeUndo()
{
    if (m_pUndoBuffer)
        g_pPtrPool->Free(m_pUndoBuffer);
    // Clearing the pointer makes a repeated call harmless and lets SaveUndo allocate again at the
    // current buffer size.
    m_pUndoBuffer = nullptr;
    m_bUndo = 0;
    m_nUndoKind = 0;
}
