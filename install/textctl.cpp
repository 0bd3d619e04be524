/*
 * Shows wrapped text in a rectangle and, in CEditCtl, lets the user edit it. Both controls keep
 * one NUL-terminated buffer and have BreakTextLines cut it into lines whenever they need them, so
 * caret, selection and line starts are plain offsets into that buffer. In the edit control, keys
 * and cut or paste messages change the text through DeleteSelection and Replace, and then call
 * Changed, which notifies the target, scrolls to the caret and updates the scroll bars. Colours
 * given as values wait for the first Draw, since turning them into pixels needs a device context.
 */
#include "install/textctl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "install/setuputil.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"
#include "srclib/ui/uiscroll.h"

IMPLEMENT_CLASS(CTextCtl, CUIControl)
IMPLEMENT_CLASS(CEditCtl, CTextCtl)

namespace {

constexpr u16 VK_BACK = 8, VK_RETURN = 13, VK_ESCAPE = 27, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36,
              VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_DELETE = 46;
// The caret changes between shown and hidden at this interval, so a full blink takes 500 ms.
constexpr u32 kBlinkMs = 250;
constexpr u32 kGrowStep = 256;

// Right and bottom edges belong to the rectangle: left 10 and right 19 make a width of 10.
i32 Width(const TRect& r) { return r.right - r.left + 1; }
i32 Height(const TRect& r) { return r.bottom - r.top + 1; }

void Ink(u32 pixel, u32 (&ink)[255])
{
    for (u32& p : ink)
        p = pixel;
}

}  // namespace

// Gives at least one line, an empty one for empty text, so callers may index the result unchecked.
// An entry is start, length and the start of the next line: "ab\r\ncd" gives {0, 2, 4} and {4, 2,
// 6}.
std::vector<TTextLine> BreakTextLines(CFont* font, const char* text, u32 len, i32 width, bool wrap)
{
    std::vector<TTextLine> lines;
    u32 at = 0;
    for (;;) {
        u32 eol = at;
        while (eol < len && text[eol] != '\r' && text[eol] != '\n')
            ++eol;
        u32 n = eol - at;
        u32 next;
        if (wrap && font && n > 0) {
            // FitText takes a 16-bit width; without the clamp a larger one could turn negative in
            // the cast.
            const i32 fit = font->FitText(static_cast<i16>(std::clamp<i32>(width, 0, 32767)), text + at,
                                          static_cast<i32>(n));
            if (static_cast<u32>(fit) < n) {
                u32 b = static_cast<u32>(fit);
                // The search starts at the first character that does not fit, as a blank there may
                // be the break. In "one two" with 3 characters fitting, text[3] is the blank, so
                // "one" stays whole and the next line starts at 4.
                while (b > 0 && text[at + b] != ' ')
                    --b;
                if (b > 0) {
                    lines.push_back({at, b, at + b + 1});  // the blank at the break is skipped
                } else {
                    // A word wider than the line is cut where it stops fitting. At least one
                    // character is taken even when none fits, or the loop would never advance.
                    const u32 cut = fit > 0 ? static_cast<u32>(fit) : 1;
                    lines.push_back({at, cut, at + cut});
                }
                at = lines.back().next;
                continue;
            }
        }
        // "\r\n" is passed as one line break, and a lone '\r' or '\n' counts as one too.
        next = eol;
        if (next < len && text[next] == '\r')
            ++next;
        if (next < len && text[next] == '\n')
            ++next;
        lines.push_back({at, n, next});
        // Tested on eol, not on next: a text that ends with a line break gets one more, empty
        // line, on which the caret can stand.
        if (eol >= len)
            break;
        at = next;
    }
    return lines;
}

// ---- CTextCtl ----------------------------------------------------------------

CTextCtl::CTextCtl(CWindow* parent, const TRect* rect, u32 style, u32 id)
    : CUIControl(parent, rect, style, id, 0, nullptr)
{
    m_nLineWidth = static_cast<i16>(Width(Rect()));
}

CTextCtl::~CTextCtl() = default;

// The buffer grows but never shrinks. If it cannot grow, the text is cut to the room there is: a
// buffer of 10 bytes keeps the first 9 characters.
void CTextCtl::SetText(const char* pText)
{
    const size_t len = pText ? std::strlen(pText) : 0;
    if (m_buf.size() < len + 1) {
        try {
            m_buf.resize(len + 1);
        } catch (const std::bad_alloc&) {
        }
    }
    const size_t n = m_buf.empty() ? 0 : std::min(len, m_buf.size() - 1);
    if (!m_buf.empty()) {
        // A part of the control's own text overlaps the buffer (which then
        // did not grow): moved, not copied.
        std::memmove(m_buf.data(), pText ? pText : "", n);
        m_buf[n] = 0;
        m_pText = m_buf.data();
    }
    Invalidate(nullptr, false);
}

// The margin moves left-aligned lines only; Draw places centred and right-aligned ones without it.
void CTextCtl::SetMargin(i16 px, bool redraw)
{
    m_nMargin = px;
    if (redraw)
        Invalidate(nullptr, false);
}

void CTextCtl::SetLineWidth(i16 px, bool redraw)
{
    m_nLineWidth = px;
    if (redraw)
        Invalidate(nullptr, false);
}

// Takes finished surface pixels, so any mapping still waiting from SetColourValues is dropped.
void CTextCtl::SetColours(u32 fg, u32 bg)
{
    m_dwFg = fg;
    m_dwBg = bg;
    m_bMapColours = false;
    ShowThrough(bg);
}

// Takes colour values and only marks them; MapColours makes the pixels at the next Draw, where
// there is a device context.
void CTextCtl::SetColourValues(u32 fg, u32 bg)
{
    m_dwFgColour = fg;
    m_dwBgColour = bg;
    m_bMapColours = true;
    ShowThrough(bg);
}

void CTextCtl::ShowThrough(u32 bg)
{
    // Without a background of its own the control's old text is erased only
    // by what lies behind it: the window system repaints that first when
    // the control is transparent.
    if (bg == SETUP_NOCOLOUR)
        ModifyStyle(WS_TRANSPARENT, 0, false);
}

// Sets the line width back to the whole rectangle, so a narrower SetLineWidth has to come after
// this call.
void CTextCtl::Setup(const char* pText, CFont* pFont, u32 fg, u32 bg)
{
    SetText(pText);
    m_pFont = pFont;
    SetColourValues(fg, bg);
    m_nLineWidth = static_cast<i16>(Width(Rect()));
}

// Does its work once after each SetColourValues; later draws use the stored pixels.
void CTextCtl::MapColours(CDC* dc)
{
    if (!m_bMapColours)
        return;
    m_dwFg = SetupColourPixel(dc, m_dwFgColour);
    m_dwBg = SetupColourPixel(dc, m_dwBgColour);
    m_bMapColours = false;
}

void CTextCtl::Draw(CDC* dc, const TRect* clip)
{
    MapColours(dc);
    const TRect& rc = Rect();
    if (!(Style() & WS_TRANSPARENT) && m_dwBg != SETUP_NOCOLOUR)
        dc->FillRect(clip, m_dwBg);
    if (!m_pFont || !m_pText || m_dwFg == SETUP_NOCOLOUR)
        return;
    u32 ink[255];
    Ink(m_dwFg, ink);
    const u32 len = static_cast<u32>(std::strlen(m_pText));
    const i32 step = m_pFont->GetHeight() + m_pFont->GetHeader().nLineGap;
    i32 y = rc.top;
    for (const TTextLine& l : BreakTextLines(m_pFont, m_pText, len, m_nLineWidth, true)) {
        // A line is drawn only when its lowest pixel row still fits. With top 0, bottom 19 and a
        // font and step of 10, the lines at 0 and 10 appear and the one at 20 ends the loop.
        if (y + m_pFont->GetHeight() - 1 > rc.bottom)
            break;
        const i32 w = l.length ? m_pFont->GetTextWidth(m_pText + l.start, static_cast<i32>(l.length)) : 0;
        i32 x = rc.left + m_nMargin;
        if (Style() & TXS_CENTER)
            x = rc.left + (Width(rc) - w) / 2;
        else if (Style() & TXS_RIGHT)
            x = rc.right + 1 - w;
        if (l.length)
            m_pFont->DrawGlyphs(dc, static_cast<i16>(x), static_cast<i16>(y), m_pText + l.start,
                                static_cast<i32>(l.length), ink, 255);
        // A negative line gap can bring the step to zero or below; one pixel keeps the lines
        // moving down.
        y += step > 0 ? step : 1;
    }
}

// ---- CEditCtl ----------------------------------------------------------------

CEditCtl::CEditCtl(CWindow* parent, const TRect* rect, u32 style, u32 id) : CTextCtl(parent, rect, style, id)
{
    if (style & EDS_NOBACKGROUND)
        ShowThrough(SETUP_NOCOLOUR);
    // The control starts with a zeroed buffer of its own, so m_pText is a valid empty string
    // before Setup is called. The capacity counts the closing NUL.
    m_buf.assign(kGrowStep, 0);
    m_pText = m_buf.data();
    m_dwCapacity = kGrowStep;
}

CEditCtl::~CEditCtl() = default;

// One string shared by all edit controls of the program, so text cut in one can be pasted in
// another. It is not the system's clipboard.
std::string& CEditCtl::CutBuffer()
{
    static std::string buffer;
    return buffer;
}

// With a buffer from the caller the edits go straight into it. It stays the caller's and must live
// as long as the control uses it; without one the control keeps its present buffer and text.
void CEditCtl::Setup(char* pBuffer, u32 dwCapacity, CFont* pFont, u32 fg, u32 bg, i16 lineWidth, u32 selColour)
{
    if (pBuffer && dwCapacity > 0) {
        m_pText = pBuffer;
        m_dwCapacity = dwCapacity;
        m_bOwnBuffer = false;
        // Closes the buffer whatever it held, so that strlen stops inside it.
        pBuffer[dwCapacity - 1] = 0;
        m_nLength = static_cast<u32>(std::strlen(pBuffer));
    }
    m_pFont = pFont;
    SetColourValues(fg, bg);
    m_nLineWidth = lineWidth > 0 ? lineWidth : static_cast<i16>(Width(Rect()));
    m_dwSelColour = selColour;
    m_nCaret = m_nAnchor = 0;
    m_bTextSet = true;
    Invalidate(nullptr, false);
}

void CEditCtl::SetText(const char* pText)
{
    // The text may be the control's own (GetText or a part of it): the
    // buffer is emptied and may move below, so the text is copied first.
    const std::string text = pText ? pText : "";
    m_nCaret = m_nAnchor = m_nLength;
    Select(0, m_nLength);
    // With length, caret and anchor at 0, Replace finds no selection and inserts at the start. A
    // caller's buffer of 8 bytes takes the first 7 characters of a longer text.
    m_nLength = 0;
    m_pText[0] = 0;
    m_nCaret = m_nAnchor = 0;
    Replace(text.c_str(), static_cast<u32>(text.size()));
    m_nCaret = m_nAnchor = 0;
    m_nFirstLine = 0;
    m_nHOffset = 0;
    // The first text of a control that had no Setup is its starting value and sends no message;
    // later calls do, even with the same text.
    if (m_bTextSet)
        Notify(m_dwTargetId, MSG_EDITCHANGED, m_dwId, 0, 0);
    m_bTextSet = true;
    UpdateBars();
    Invalidate(nullptr, false);
}

void CEditCtl::SetScrollBars(u32 vertId, u32 horzId)
{
    m_dwVertId = vertId;
    m_dwHorzId = horzId;
    UpdateBars();
}

// The bars are looked up by id in the parent at each use, not kept as pointers, so one that is
// made later or deleted needs no extra care here. Id 0 means no bar.
CUIScroll* CEditCtl::Bar(u32 id) const
{
    if (!id || !GetParent())
        return nullptr;
    return KindCast<CUIScroll>(GetParent()->FindChild(id));
}

// The caret goes to the second position, so from may lie behind to. Both are limited to the text's
// length, and the view does not scroll.
void CEditCtl::Select(u32 from, u32 to)
{
    m_nAnchor = std::min(from, m_nLength);
    m_nCaret = std::min(to, m_nLength);
    Invalidate(nullptr, false);
}

std::string CEditCtl::GetSelection() const
{
    const u32 a = std::min(m_nAnchor, m_nCaret), b = std::max(m_nAnchor, m_nCaret);
    return std::string(m_pText + a, b - a);
}

// Computed anew from the present text, so a result must not be used after an edit. Single-line
// controls do not wrap, though a line break in the text still splits it.
std::vector<TTextLine> CEditCtl::Lines() const
{
    return BreakTextLines(m_pFont, m_pText, m_nLength, m_nLineWidth, Multi());
}

u32 CEditCtl::LineOf(const std::vector<TTextLine>& lines, u32 pos) const
{
    for (u32 i = 0; i + 1 < lines.size(); ++i)
        if (pos < lines[i + 1].start)
            return i;
    return static_cast<u32>(lines.size() - 1);
}

// Counts whole lines, and at least 1 so that paging always moves. Edit lines are spaced by the
// font's height alone, without the line gap; PosFromPoint and Draw must keep to the same spacing.
u32 CEditCtl::VisibleLines() const
{
    const i32 h = m_pFont ? m_pFont->GetHeight() : 1;
    const i32 n = Height(Rect()) / (h > 0 ? h : 1);
    return n > 0 ? static_cast<u32>(n) : 1;
}

i32 CEditCtl::TextWidth(const char* text, u32 len) const
{
    if (!m_pFont || len == 0)
        return 0;
    // Measures the stars Draw shows, not the hidden characters, so that caret, mouse and scrolling
    // agree with the picture.
    if (Style() & EDS_PASSWORD)
        return static_cast<i32>(len) * m_pFont->GetTextWidth("*", 1);
    return m_pFont->GetTextWidth(text, static_cast<i32>(len));
}

u32 CEditCtl::PosFromPoint(const TPoint& pt) const
{
    const std::vector<TTextLine> lines = Lines();
    const i32 h = m_pFont ? std::max<i32>(m_pFont->GetHeight(), 1) : 1;
    i32 row = (pt.y - Rect().top) / h + static_cast<i32>(m_nFirstLine);
    // A drag may leave the rectangle, so rows above the first or below the last line are brought
    // back to those.
    row = std::clamp<i32>(row, 0, static_cast<i32>(lines.size()) - 1);
    const TTextLine& l = lines[static_cast<size_t>(row)];
    const i32 x = pt.x - Rect().left + m_nHOffset;
    u32 i = 0;
    // A character is passed once its right edge is at or before x, so a click on a character puts
    // the caret in front of it. With characters 8 wide, x = 20 passes two (16) but not the third
    // (24).
    while (i < l.length && TextWidth(m_pText + l.start, i + 1) <= x)
        ++i;
    return l.start + i;
}

bool CEditCtl::DeleteSelection()
{
    const u32 a = std::min(m_nAnchor, m_nCaret), b = std::max(m_nAnchor, m_nCaret);
    if (a == b)
        return false;
    // The + 1 takes the closing NUL along. In "Hello" with 1 to 3 selected, the 3 bytes "lo" and
    // NUL move to 1 and leave "Hlo".
    std::memmove(m_pText + a, m_pText + b, m_nLength - b + 1);
    m_nLength -= b - a;
    m_nCaret = m_nAnchor = a;
    return true;
}

// Answers whether the text changed and leaves the call of Changed to the caller. The new text must
// not lie in the control's own buffer, which may move or shift before the copy.
bool CEditCtl::Replace(const char* text, u32 len)
{
    // A selection that goes is a change even when nothing comes in its place.
    const bool deleted = DeleteSelection();
    if (m_nLength + len + 1 > m_dwCapacity) {
        if (m_bOwnBuffer) {
            const u32 need = m_nLength + len + 1;
            // Rounded up to whole steps: 250 characters plus 10 need 261 bytes and get 512.
            const u32 cap = (need + kGrowStep - 1) / kGrowStep * kGrowStep;
            try {
                m_buf.resize(cap);
            } catch (const std::bad_alloc&) {
                // The old buffer is still intact here, so only a deleted selection counts as a
                // change.
                return deleted;
            }
            m_pText = m_buf.data();
            m_dwCapacity = cap;
        } else {
            // The caller's buffer has the size it has: what does not fit
            // stays out.
            len = m_dwCapacity - 1 - m_nLength;
        }
    }
    if (len == 0)
        return deleted;
    // The tail moves first, with its NUL, to open the gap the new text is copied into.
    std::memmove(m_pText + m_nCaret + len, m_pText + m_nCaret, m_nLength - m_nCaret + 1);
    std::memcpy(m_pText + m_nCaret, text, len);
    m_nLength += len;
    m_nCaret += len;
    m_nAnchor = m_nCaret;
    return true;
}

void CEditCtl::Changed()
{
    Notify(m_dwTargetId, MSG_EDITCHANGED, m_dwId, 0, 0);
    // Scrolling comes before the bars, which show the first line and offset it sets.
    ScrollToCaret();
    UpdateBars();
    Invalidate(nullptr, false);
}

void CEditCtl::MoveCaret(u32 pos, bool extend)
{
    // Positions past the end are cut to it, so callers may pass the caret plus one without a
    // check.
    m_nCaret = std::min(pos, m_nLength);
    if (!extend)
        m_nAnchor = m_nCaret;
    ScrollToCaret();
    UpdateBars();
    Invalidate(nullptr, false);
}

void CEditCtl::ScrollToCaret()
{
    const std::vector<TTextLine> lines = Lines();
    const u32 line = LineOf(lines, m_nCaret);
    const u32 visible = VisibleLines();
    if (line < m_nFirstLine)
        m_nFirstLine = line;
    else if (line >= m_nFirstLine + visible)
        m_nFirstLine = line - visible + 1;
    const i32 x = TextWidth(m_pText + lines[line].start, m_nCaret - lines[line].start);
    const i32 w = Width(Rect());
    if (x < m_nHOffset)
        m_nHOffset = x;
    else if (x >= m_nHOffset + w)
        m_nHOffset = x - w + 1;
}

void CEditCtl::UpdateBars()
{
    const std::vector<TTextLine> lines = Lines();
    if (CUIScroll* v = Bar(m_dwVertId)) {
        const i32 visible = static_cast<i32>(VisibleLines());
        // The vertical bar counts lines, the horizontal one pixels. With 10 lines and 4 visible it
        // runs from 0 to 6; text that fits gives 0 to 0.
        v->SetRange(0, std::max<i32>(0, static_cast<i32>(lines.size()) - visible), visible, 1, true);
        v->SetPos(static_cast<i32>(m_nFirstLine), true);
    }
    if (CUIScroll* h = Bar(m_dwHorzId)) {
        i32 widest = 0;
        for (const TTextLine& l : lines)
            widest = std::max(widest, TextWidth(m_pText + l.start, l.length));
        const i32 w = Width(Rect());
        h->SetRange(0, std::max<i32>(0, widest - w), w, 8, true);
        h->SetPos(m_nHOffset, true);
    }
}

void CEditCtl::StartBlink()
{
    m_bCaretOn = true;
    // A new sequence number makes blink messages still under way stale, so that gaining the focus
    // again does not leave two chains blinking at once.
    PostMessage(this, MSG_EDITBLINK, ++m_dwBlinkSeq, 0, kBlinkMs);
    Invalidate(nullptr, false);
}

uintptr_t CEditCtl::HandleMessage(TMessage* msg)
{
    CDesktop* desktop = GetDesktop();
    switch (msg->dwCode) {
    case MSG_EDITBLINK:
        // Each accepted message posts the next one, so a message with an old number, or one that
        // comes without the focus, ends its chain.
        if (desktop && desktop->GetFocus() == this && msg->dwParam1 == m_dwBlinkSeq) {
            m_bCaretOn = !m_bCaretOn;
            PostMessage(this, MSG_EDITBLINK, m_dwBlinkSeq, 0, kBlinkMs);
            Invalidate(nullptr, false);
        }
        return 0;
    case MSG_EDITCOPY:
    case MSG_EDITCUT:
        if (m_nAnchor != m_nCaret) {
            CutBuffer() = GetSelection();
            // In a read-only control a cut does no more than copy.
            if (msg->dwCode == MSG_EDITCUT && !ReadOnly() && DeleteSelection())
                Changed();
        }
        return 0;
    case MSG_EDITPASTE:
        if (!ReadOnly()) {
            const std::string text = CutBuffer();
            if (Replace(text.data(), static_cast<u32>(text.size())))
                Changed();
        }
        return 0;
    case MSG_SCROLLPAGE:
    case MSG_SCROLLSTEP:
    case MSG_SCROLLTRACK:
    case MSG_SCROLLTHUMBUP: {
        const i32 pos = static_cast<i32>(msg->dwParam1);
        CUIScroll* from = KindCast<CUIScroll>(reinterpret_cast<CObject*>(msg->dwSender));
        // A bar deleted since it moved has left no sender to tell which way.
        if (!msg->dwSender)
            return 0;
        if (from && from->GetId() == m_dwHorzId)
            m_nHOffset = std::max(pos, 0);
        else
            m_nFirstLine = static_cast<u32>(std::max(pos, 0));
        if (from)
            from->SetPos(pos, true);
        Invalidate(nullptr, false);
        return 0;
    }
    case MSG_DLGCREATED:
        // A bar that did not exist yet when SetScrollBars named it gets its range and position
        // now.
        UpdateBars();
        break;
    case MSG_DLGMOVED:
        // Drops the selection and leaves the caret where it is.
        Select(m_nCaret, m_nCaret);
        break;
    default:
        break;
    }
    return CTextCtl::HandleMessage(msg);
}

void CEditCtl::OnKey(u32 code, u16 key, u16 ch)
{
    if (code == KEY_FOCUSGAINED) {
        Notify(m_dwTargetId, MSG_EDITFOCUS, m_dwId, 0, 0);
        StartBlink();
        return;
    }
    if (code == KEY_FOCUSLOST) {
        Notify(m_dwTargetId, MSG_EDITBLUR, m_dwId, 0, 0);
        m_bCaretOn = false;
        // Makes the pending blink message stale, so the caret stays hidden.
        ++m_dwBlinkSeq;
        Invalidate(nullptr, false);
        return;
    }
    CDesktop* desktop = GetDesktop();
    COSTerminal* display = desktop ? desktop->GetDisplay() : nullptr;
    const bool shift = display && display->GetKeyState(16);
    if (code == EV_KEYDOWN) {
        const std::vector<TTextLine> lines = Lines();
        const u32 line = LineOf(lines, m_nCaret);
        const u32 col = m_nCaret - lines[line].start;
        auto toLine = [&](i64 target) {
            const u32 l = static_cast<u32>(std::clamp<i64>(target, 0, static_cast<i64>(lines.size()) - 1));
            return lines[l].start + std::min(col, lines[l].length);
        };
        switch (key) {
        case VK_BACK:
            if (ReadOnly())
                return;
            if (m_nAnchor == m_nCaret && m_nCaret > 0) {
                // Without a selection, the character before the caret is selected and deleted by
                // the same path as any selection.
                m_nAnchor = m_nCaret - 1;
                if (m_nAnchor > 0 && m_pText[m_nAnchor] == '\n' && m_pText[m_nAnchor - 1] == '\r')
                    --m_nAnchor;  // a line break pair goes as one
            }
            if (DeleteSelection())
                Changed();
            return;
        case VK_DELETE:
            if (ReadOnly())
                return;
            if (m_nAnchor == m_nCaret && m_nCaret < m_nLength) {
                m_nAnchor = m_nCaret + 1;
                // At the last character m_nAnchor is the text's length, where the closing NUL
                // stands, so this read stays in the buffer.
                if (m_pText[m_nCaret] == '\r' && m_pText[m_nAnchor] == '\n')
                    ++m_nAnchor;
            }
            if (DeleteSelection())
                Changed();
            return;
        case VK_RETURN:
            // Sent for single-line and read-only controls too; only an editable multi-line one
            // also takes the line break.
            Notify(m_dwTargetId, MSG_EDITENTER, m_dwId, 0, 0);
            if (Multi() && !ReadOnly() && Replace("\r\n", 2))
                Changed();
            return;
        case VK_ESCAPE:
            Notify(m_dwTargetId, MSG_EDITESCAPE, m_dwId, 0, 0);
            return;
        case VK_LEFT:
            MoveCaret(m_nCaret > 0 ? m_nCaret - 1 : 0, shift);
            return;
        case VK_RIGHT:
            MoveCaret(m_nCaret + 1, shift);
            return;
        case VK_HOME:
            MoveCaret(lines[line].start, shift);
            return;
        case VK_END:
            MoveCaret(lines[line].start + lines[line].length, shift);
            return;
        case VK_UP:
            MoveCaret(toLine(static_cast<i64>(line) - 1), shift);
            return;
        case VK_DOWN:
            MoveCaret(toLine(static_cast<i64>(line) + 1), shift);
            return;
        case VK_PRIOR:
            if (Multi())
                MoveCaret(toLine(static_cast<i64>(line) - VisibleLines()), shift);
            return;
        case VK_NEXT:
            if (Multi())
                MoveCaret(toLine(static_cast<i64>(line) + VisibleLines()), shift);
            return;
        default:
            return;
        }
    }
    if (code != EV_CHAR)
        return;
    const u8 c = static_cast<u8>(ch ? ch : key);
    const bool password = (Style() & EDS_PASSWORD) != 0;
    if (c == 3 || c == 22 || c == 24) {  // Ctrl+C, Ctrl+V, Ctrl+X
        // Sent as messages so that the read-only rules stay in one place, HandleMessage. In a
        // password control these keys do nothing.
        if (!password)
            SendMessage(this, c == 3 ? MSG_EDITCOPY : (c == 22 ? MSG_EDITPASTE : MSG_EDITCUT), 0, 0, 0);
        return;
    }
    // Backspace, Enter and Escape were dealt with as key presses; their characters must not get
    // into the text as well.
    if (c < 32 || ReadOnly())
        return;
    if ((Style() & EDS_DIGITS) && !(c >= '0' && c <= '9'))
        return;
    if (!Multi()) {
        // The text may not grow wider than its line.
        std::string after(m_pText, m_nLength);
        // Measured on a copy in which the selection is already replaced, so a full line still lets
        // the user type over selected text.
        const u32 a = std::min(m_nAnchor, m_nCaret), b = std::max(m_nAnchor, m_nCaret);
        after.replace(a, b - a, 1, static_cast<char>(c));
        if (TextWidth(after.data(), static_cast<u32>(after.size())) > m_nLineWidth)
            return;
    }
    const char text = static_cast<char>(c);
    if (Replace(&text, 1))
        Changed();
}

void CEditCtl::OnMouse(u32 code, const TPoint& pt)
{
    CDesktop* desktop = GetDesktop();
    switch (code) {
    case EV_LBUTTONDOWN: {
        // Must be read before SetFocus, after which the control would seem to have had the focus
        // already.
        m_bFocusByPress = desktop && desktop->GetFocus() != this;
        if (desktop) {
            desktop->SetFocus(this);
            desktop->SetCapture(this);
        }
        MoveCaret(PosFromPoint(pt), false);
        m_bMouseSelect = true;
        return;
    }
    case EV_MOUSEMOVE:
        if (m_bMouseSelect)
            MoveCaret(PosFromPoint(pt), true);
        return;
    case EV_LBUTTONUP:
        if (!m_bMouseSelect)
            return;
        m_bMouseSelect = false;
        if (desktop)
            desktop->SetCapture(nullptr);
        // A click that brought the focus and did not drag selects the whole text; a further click
        // only places the caret.
        if (m_bFocusByPress && m_nAnchor == m_nCaret)
            Select(0, m_nLength);
        return;
    case MOUSE_CAPTURELOST:
        m_bMouseSelect = false;
        return;
    default:
        return;
    }
}

void CEditCtl::Draw(CDC* dc, const TRect* clip)
{
    // Must come before MapColours, which clears the flag; the other way round the selection colour
    // would never be mapped.
    if (m_bMapColours)
        m_dwSel = SetupColourPixel(dc, m_dwSelColour);
    MapColours(dc);
    const TRect& rc = Rect();
    if (!(Style() & (WS_TRANSPARENT | EDS_NOBACKGROUND)) && m_dwBg != SETUP_NOCOLOUR)
        dc->FillRect(clip, m_dwBg);
    if (!m_pFont || m_dwFg == SETUP_NOCOLOUR)
        return;
    u32 ink[255];
    Ink(m_dwFg, ink);
    const std::vector<TTextLine> lines = Lines();
    const i32 h = m_pFont->GetHeight();
    const u32 selA = std::min(m_nAnchor, m_nCaret), selB = std::max(m_nAnchor, m_nCaret);
    const bool password = (Style() & EDS_PASSWORD) != 0;
    std::string stars;
    i32 y = rc.top;
    for (u32 i = m_nFirstLine; i < lines.size() && y + h - 1 <= rc.bottom; ++i, y += h) {
        const TTextLine& l = lines[i];
        const char* text = m_pText + l.start;
        if (password) {
            stars.assign(l.length, '*');
            text = stars.data();
        }
        const i32 x0 = rc.left - m_nHOffset;
        // Limits the selection to this line: for a line from 4 to 10, a selection from 2 to 6
        // becomes 4 to 6. A line outside it gets a equal to b and no bar.
        const u32 a = std::clamp(selA, l.start, l.start + l.length), b = std::clamp(selB, l.start, l.start + l.length);
        if (a < b) {
            // The right edge is inclusive, hence the - 1: two selected characters 8 wide at x = 0
            // fill 0 to 15.
            const TRect sel{static_cast<i16>(x0 + TextWidth(text, a - l.start)), static_cast<i16>(y),
                            static_cast<i16>(x0 + TextWidth(text, b - l.start) - 1), static_cast<i16>(y + h - 1)};
            TRect part;
            if (IntersectRect(&part, sel, *clip))
                dc->FillRect(&part, m_dwSel);
        }
        // Drawn after the selection bar, which would otherwise cover the glyphs.
        if (l.length)
            m_pFont->DrawGlyphs(dc, static_cast<i16>(x0), static_cast<i16>(y), text, static_cast<i32>(l.length), ink,
                                255);
        // When a long word is cut without a blank, the end of one line and the start of the next
        // are the same position. LineOf settles on the later line, so the caret is drawn once.
        if (m_bCaretOn && m_nCaret >= l.start && m_nCaret <= l.start + l.length &&
            LineOf(lines, m_nCaret) == i) {
            const i16 cx = static_cast<i16>(x0 + TextWidth(text, m_nCaret - l.start));
            dc->Line(cx, static_cast<i16>(y), cx, static_cast<i16>(y + h - 1), m_dwFg, 0xFFFF);
        }
    }
}
