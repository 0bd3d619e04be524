// The text control's text without a window: line breaking, positions and hit
// tests, stepping, word bounds, the buffer edit, the filter and the undo
// snapshot. The font is 10 pixels per character, 8 high, spacing 0.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "srclib/ui/uitextcore.h"
#include "texttest.h"

namespace {

// Opens protected parts of CTextCore to the tests and owns what the core points to: the font and
// the text buffer live here, while SetBuffer gets raw pointers to both.
struct Core : CTextCore {
    // The check is an EXPECT because ASSERT returns from the function, which a constructor does
    // not allow.
    explicit Core(u32 styleBits = 0, u32 size = 64, int charWidth = 10, int spacing = 0) : style(styleBits)
    {
        font = texttest::BlockFont(charWidth, 8, spacing);
        // The core is told of size bytes, so a write past its limit lands in the eight extra ones,
        // where a test can see it.
        buf.assign(size + 8, '#');  // bytes past the buffer stay '#'
        EXPECT_EQ(SetBuffer(buf.data(), size, font.get(), nullptr), ERR_NOERR);
    }
    u32 TextStyle() override { return style; }
    using CTextCore::m_dwBufSize;
    using CTextCore::m_dwCaret;
    using CTextCore::m_pBuffer;
    using CTextCore::m_pszFilter;
    // Writes the text straight into the buffer, past SpliceText and the undo, and leaves the caret
    // where it was. The text must be shorter than the buffer so that its terminator fits; a failed
    // ASSERT leaves Set but not the test that called it.
    void Set(const std::string& text, i16 width = 32000)
    {
        ASSERT_LT(text.size(), m_dwBufSize);
        std::memcpy(m_pBuffer, text.c_str(), text.size() + 1);
        m_nLineWidth = width;
    }
    // The visible lines: every line but the empty one at the very end.
    std::vector<std::string> Lines()
    {
        std::vector<std::string> out;
        TTextLine l;
        // Each line gives the start of the next, so the walk relies on LineAt moving forward.
        // dwCount leaves out the break characters but keeps a space joined at a wrap: "aaa bbb" at
        // 45 gives "aaa " and "bbb".
        for (u32 s = 0;; s = l.dwNext) {
            LineAt(s, &l);
            if (l.bAtEnd)
                break;
            out.emplace_back(m_pBuffer + l.dwStart, l.dwCount);
        }
        return out;
    }
    u32 style;
    std::unique_ptr<CBMPFont> font;
    std::string buf;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(TextCore, BreaksLines)
{
    // At 45 one space of 10 is held back, so 35 takes three characters and the space after them
    // still fits: "aaa " is 40 wide. SECURE holds nothing back, so four stars fit and "aa bb"
    // becomes "aa b" and "b".
    struct Case {
        const char* name;
        std::string text;
        i16 width;
        u32 style;
        Lines lines;
        i16 count;  // GetLineCount: the visible lines and the one at the end
    } cases[] = {
        {"three words at 45", "aaa bbb ccc", 45, 0, {"aaa ", "bbb ", "ccc"}, 4},
        {"a long word cut mid-word", "aaaaaaaaaa", 45, 0, {"aaa", "aaa", "aaa", "a"}, 5},
        {"a character wider than the line", "ab", 5, 0, {"a", "b"}, 3},
        {"no room at all still advances", "ab", -20, 0, {"a", "b"}, 3},
        {"a space at the wrap joins the line", "abc defg", 45, 0, {"abc ", "def", "g"}, 4},
        {"CR LF is one break", "ab\r\ncd", 32000, 0, {"ab", "cd"}, 3},
        {"LF CR is one break", "ab\n\rcd", 32000, 0, {"ab", "cd"}, 3},
        {"two CRs are two breaks", "ab\r\rcd", 32000, 0, {"ab", "", "cd"}, 4},
        {"a break at the end", "ab\r\n", 32000, 0, {"ab"}, 2},
        {"empty text", "", 100, 0, {}, 1},
        {"SECURE never breaks at spaces", "aa bb", 45, TS_SECURE, {"aa b", "b"}, 3},
        {"SECURE narrower than one cell", "ab", 5, TS_SECURE, {"a", "b"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core t(c.style);
        t.Set(c.text, c.width);
        EXPECT_EQ(t.Lines(), c.lines);
        EXPECT_EQ(t.GetLineCount(), c.count);
    }
}

TEST(TextCore, AlignsAndMeasuresLines)
{
    struct Case {
        u32 style;
        i16 indent, width;
    } cases[] = {
        {0, 0, 20},
        {TS_ALIGN_LEFT, 0, 20},
        {TS_ALIGN_RIGHT, 25, 20},
        {TS_ALIGN_CENTER, 12, 20},  // (45 - 20) / 2 truncated
        {TS_SECURE | TS_ALIGN_RIGHT, 25, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Core t(c.style);
        t.Set("ab", 45);
        TTextLine l;
        t.LineAt(0, &l);
        EXPECT_EQ(l.nIndent, c.indent);
        EXPECT_EQ(l.nWidth, c.width);
    }
    Core t;
    // The widest line counts, wherever it stands: the six characters of "abcdef" make 60, and the
    // breaks add nothing.
    t.Set("abc\r\nabcdef\nab", 32000);
    EXPECT_EQ(t.GetMaxLineWidth(), 60);
    t.Set("", 32000);
    EXPECT_EQ(t.GetMaxLineWidth(), 0);
}

TEST(TextCore, SecureWithStarNoWiderThanSpacingDoesNotDivideByZero)
{
    // '*' is 3 wide with spacing 3: an advance of 0 counts as 1.
    Core t(TS_SECURE, 64, 3, 3);
    // With an advance of 1, a width of 2 takes two characters per line. The point at x 100 is far
    // right of the first line and so stops at its end, index 2.
    t.Set("abc", 2);
    EXPECT_EQ(t.Lines(), (Lines{"ab", "c"}));
    TPoint p{100, 0};
    EXPECT_EQ(t.CharFromPoint(&p, nullptr), 2u);
}

TEST(TextCore, CharPositions)
{
    // Both indexes at a break, before the pair and inside it, report the end of the line: column
    // 2, x 20. For centred text x includes the indent: (60 - 20) / 2 = 20 plus two characters
    // gives 40.
    struct Case {
        const char* name;
        std::string text;
        i16 width;
        u32 style;
        u32 index;
        ERR err;
        i16 x, line;
        u32 column;
    } cases[] = {
        {"start", "abc", 32000, 0, 0, ERR_NOERR, 0, 0, 0},
        {"text end", "abc", 32000, 0, 3, ERR_NOERR, 30, 0, 3},
        {"past the end", "abc", 32000, 0, 4, NOTFOUND, 0, 0, 0},
        {"second line", "ab\r\ncd", 32000, 0, 5, ERR_NOERR, 10, 1, 1},
        {"in the break", "ab\r\ncd", 32000, 0, 2, ERR_NOERR, 20, 0, 2},
        {"inside the pair", "ab\r\ncd", 32000, 0, 3, ERR_NOERR, 20, 0, 2},
        {"after a break at the end", "ab\r\n", 32000, 0, 4, ERR_NOERR, 0, 1, 0},
        {"a wrap point starts the next line", "aaa bbb", 45, 0, 4, ERR_NOERR, 0, 1, 0},
        {"break of a centred line", "ab\ncdef", 60, TS_ALIGN_CENTER, 2, ERR_NOERR, 20 + 20, 0, 2},
        {"centred second line", "ab\ncdef", 60, TS_ALIGN_CENTER, 4, ERR_NOERR, 10 + 10, 1, 1},
        {"SECURE counts whole stars", "abc", 32000, TS_SECURE, 2, ERR_NOERR, 20, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core t(c.style);
        t.Set(c.text, c.width);
        i16 x = 0, line = 0;
        u32 col = 0;
        EXPECT_EQ(t.GetCharPos(c.index, &x, &line, &col), c.err);
        // The outputs count only on success; the zeros in the NOTFOUND row are never compared.
        if (c.err == ERR_NOERR) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(col, c.column);
        }
    }
}

TEST(TextCore, CharFromPoint)
{
    // A hit goes to the nearer edge of a character: the second one covers 10 to 20, so x 14 gives
    // index 1 and x 16 gives index 2. On the wrapped line "aaa " the answer is 3, not 4, because
    // index 4 already belongs to the next line.
    struct Case {
        const char* name;
        std::string text;
        i16 width;
        u32 style;
        TPoint pt;
        u32 index;
        i16 line;
    } cases[] = {
        {"left half of a character", "abc", 32000, 0, {14, 3}, 1, 0},
        {"right half goes behind it", "abc", 32000, 0, {16, 3}, 2, 0},
        {"right of the line", "abc", 32000, 0, {500, 3}, 3, 0},
        {"above the text", "abc", 32000, 0, {5, -1}, 0, 0},
        {"below the last line", "ab\r\ncd", 32000, 0, {5, 40}, 6, 2},
        {"second line", "ab\r\ncd", 32000, 0, {12, 9}, 5, 1},
        {"a wrapped line stops before its space", "aaa bbb", 45, 0, {44, 0}, 3, 0},
        {"right-aligned: left of the line", "ab", 60, TS_ALIGN_RIGHT, {0, 0}, 0, 0},
        {"SECURE", "abcd", 32000, TS_SECURE, {26, 0}, 3, 0},
        {"SECURE left of an indented line", "ab", 60, TS_SECURE | TS_ALIGN_RIGHT, {0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core t(c.style);
        t.Set(c.text, c.width);
        // A line number that no row expects, so an output left unwritten shows up. For a point
        // above the text just the index is checked.
        i16 line = -5;
        EXPECT_EQ(t.CharFromPoint(&c.pt, &line), c.index);
        if (c.pt.y >= 0) {
            EXPECT_EQ(line, c.line);
        }
    }
}

TEST(TextCore, StepsOverLineBreakPairs)
{
    Core t;
    // The indexes are a 0, CR LF 1 and 2, LF CR 3 and 4, b 5, end 6. A step never stops at 2 or 4,
    // and further steps at either end of the text stay there.
    t.Set("a\r\n\n\rb");
    std::vector<u32> forward{0};
    while (forward.size() < 8)
        forward.push_back(t.NextChar(forward.back()));
    EXPECT_EQ(forward, (std::vector<u32>{0, 1, 3, 5, 6, 6, 6, 6}));
    std::vector<u32> back{6};
    while (back.size() < 6)
        back.push_back(t.PrevChar(back.back()));
    EXPECT_EQ(back, (std::vector<u32>{6, 5, 3, 1, 0, 0}));
    EXPECT_EQ(t.PrevChar(40), 40u) << "past the text: unchanged";
}

TEST(TextCore, WordBounds)
{
    struct Case {
        u32 index, start, end;
    } cases[] = {
        {0, 0, 3}, {2, 0, 3}, {3, 0, 3},  // a space right after a word belongs to its end
        {4, 4, 4},                         // a space after a space stays empty
        {6, 5, 8}, {8, 5, 8},              // the end of the text
    };
    Core t;
    t.Set("abc  def");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        u32 s = 99, e = 99;
        t.GetWordBounds(c.index, &s, &e);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.end);
    }
}

TEST(TextCore, SpliceKeepsTheTextInsideTheBuffer)
{
    // The buffer holds 8 bytes, so seven characters and the terminator are the limit. A length of
    // 0xFFFFFFFF means up to the terminator, while 0xFFFFFFFE is taken as a real count and
    // refused. A refused edit returns -1 and leaves the text as it was.
    struct Case {
        const char* name;
        u32 from, to;
        const char* text;
        u32 length;
        i32 result;
        const char* after;
    } cases[] = {
        {"insert", 1, 1, "XY", 0xFFFFFFFF, 0, "aXYbcd"},
        {"replace", 1, 3, "X", 1, 0, "aXd"},
        {"delete", 1, 3, nullptr, 0, 0, "ad"},
        {"ends limited to the text", 9, 2, "X", 1, 0, "abcdX"},
        {"exactly full", 4, 4, "XYZ", 3, 0, "abcdXYZ"},
        {"one too many", 4, 4, "XYZW", 4, -1, "abcd"},
        {"a length near 4 GB", 0, 4, "X", 0xFFFFFFFE, -1, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core t(0, 8);
        t.Set("abcd");
        EXPECT_EQ(t.SpliceText(c.from, c.to, c.text, c.length), c.result);
        EXPECT_STREQ(t.m_pBuffer, c.after);
        EXPECT_EQ(t.buf.substr(8), std::string(8, '#'));
    }
    Core t(0, 16);
    t.Set("abcdef");
    // The source lies in the part that the insert moves. Moving "abcdef" up by 3 first and then
    // reading at offset 2 would give "cab" instead of "cde".
    EXPECT_EQ(t.SpliceText(0, 0, t.m_pBuffer + 2, 3), 0) << "a text from the buffer itself";
    EXPECT_STREQ(t.m_pBuffer, "cdeabcdef");
}

TEST(TextCore, SetBufferRefusesWhatCannotHoldAText)
{
    Core t;
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(t.SetBuffer(small, 0, t.font.get(), nullptr), BADPARAMS) << "no room for the terminator";
    EXPECT_EQ(t.SetBuffer(small, 4, nullptr, nullptr), BADPARAMS) << "no font";
    EXPECT_EQ(t.SetBuffer(nullptr, 4, t.font.get(), nullptr), BADPARAMS);
    EXPECT_EQ(t.m_dwBufSize, 64u) << "the old buffer stays";
    EXPECT_EQ(std::string(small, 4), "xxxx");
    // One byte is enough for an empty text: SetBuffer writes the terminator at once, and after
    // that not even one character fits.
    EXPECT_EQ(t.SetBuffer(small, 1, t.font.get(), nullptr), ERR_NOERR);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(t.SpliceText(0, 0, "a", 1), -1);
}

TEST(TextCore, Filters)
{
    // The first character of a filter picks the mode: '-' refuses the characters listed after it,
    // '+' accepts just those. The sign is not part of the list, so '+' itself is refused in the
    // last row.
    struct Case {
        const char* filter;
        const char* accepted;
        const char* refused;
    } cases[] = {
        {nullptr, "ax-9", ""},
        {"-xyz", "abc09", "xyz"},
        {"+0123456789", "0369", "ax-+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter ? c.filter : "none");
        Core t;
        t.m_pszFilter = c.filter;
        for (const char* p = c.accepted; *p; ++p)
            EXPECT_TRUE(t.FilterAccepts(u8(*p))) << *p;
        for (const char* p = c.refused; *p; ++p)
            EXPECT_FALSE(t.FilterAccepts(u8(*p))) << *p;
    }
}

TEST(TextCore, UndoIsOneLevelAndSharedByARunOfOneKind)
{
    Core t(TS_UNDO);
    t.Set("abc");
    t.m_dwCaret = 3;
    for (char ch : std::string("xyz")) {
        // The snapshot must be taken before the edit. The second and third calls of the same kind
        // keep the first one, "abc" with the caret at 3, so a single undo takes back all three
        // letters.
        ASSERT_EQ(t.SaveUndo(UNDO_TYPING), ERR_NOERR);
        char s[2] = {ch, 0};
        t.SpliceText(t.m_dwCaret, t.m_dwCaret, s, 1);
        // SpliceText does not move the caret, so the test does it, as the caret of 6 after the
        // second swap shows.
        ++t.m_dwCaret;
    }
    EXPECT_STREQ(t.m_pBuffer, "abcxyz");
    // SwapUndo exchanges the text and caret with the snapshot, so calling it again works as a
    // redo.
    ASSERT_TRUE(t.SwapUndo());
    EXPECT_STREQ(t.m_pBuffer, "abc");
    EXPECT_EQ(t.m_dwCaret, 3u);
    ASSERT_TRUE(t.SwapUndo());
    EXPECT_STREQ(t.m_pBuffer, "abcxyz");
    EXPECT_EQ(t.m_dwCaret, 6u);

    Core plain;  // without UNDO nothing is kept
    plain.Set("abc");
    // Saving without the style still reports success; that nothing was kept shows in the failed
    // swap.
    EXPECT_EQ(plain.SaveUndo(UNDO_ALWAYS), ERR_NOERR);
    EXPECT_FALSE(plain.SwapUndo());

    // A new buffer drops the snapshot: it was as large as the old one.
    std::string big(256, 0);
    EXPECT_EQ(t.SetBuffer(big.data(), 256, t.font.get(), nullptr), ERR_NOERR);
    EXPECT_FALSE(t.SwapUndo());
}

// The line breaker scans a paragraph only as far as its line can reach; it
// must cut exactly where fitting the whole paragraph at once would.
TEST(TextCore, BreaksLongParagraphsAsAWholeFitWould)
{
    // The plain form of the rule, used as the yardstick: it returns how many characters the line
    // starting at p takes, without its break.
    auto reference = [](CFont* font, const char* p, i16 w) {
        u32 n = 0;
        while (p[n] && p[n] != '\r' && p[n] != '\n')
            ++n;
        // The width of one space is held back so that a space at the wrap can join the line. f is
        // at most n, so p[f] below is at worst the break or the terminator.
        u32 f = static_cast<u32>(font->FitText(static_cast<i16>(w - font->GetCharWidth(' ')), p, static_cast<i32>(n)));
        if (p[f] == ' ')
            ++f;
        u32 k = f;
        // The paragraph goes on, so the cut moves back to just behind the last space. With no
        // space in reach s ends at 0 and the word is cut at f.
        if (f < n) {
            u32 s = f;
            while (s > 0 && p[s - 1] != ' ')
                --s;
            if (s)
                k = s;
        }
        // At least one character is taken, however narrow the line, or the text would never end.
        // An empty paragraph still gives 0.
        if (!k && n)
            k = 1;
        return k;
    };
    // The seed is fixed, so a failing round comes up again on the next run.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        Core t(0, 4096, 1 + static_cast<int>(rng() % 12), static_cast<int>(rng() % 3));
        std::string text;
        const size_t len = rng() % 3000;
        for (size_t i = 0; i < len; ++i) {
            const u32 r = rng() % 40;
            // Of 40 values six give a space and one a line feed, so paragraphs run to about 40
            // characters on average, with some far longer and some empty.
            text += r < 6 ? ' ' : r == 6 ? '\n' : static_cast<char>('a' + r % 26);
        }
        // Half of the rounds use a width from 0 to 1999, narrower than one character at times; the
        // others use 32000, where few lines wrap.
        const i16 width = static_cast<i16>(rng() % 2 ? rng() % 2000 : 32000);
        t.Set(text, width);
        const char* p = t.m_pBuffer;
        while (*p) {
            SCOPED_TRACE(round);
            const u32 want = reference(t.font.get(), p, width);
            // w goes in as the room available and comes back as the width of the line. q comes
            // back as the start of the next line, past the break, which lets the loop move on even
            // when the count is 0.
            i16 w = width;
            const char* q = p;
            ASSERT_EQ(t.BreakLine(&q, &w, nullptr), want);
            ASSERT_EQ(w, t.font->GetTextWidth(p, static_cast<i32>(want)));
            p = q;
        }
    }
}
