// The template reader's machinery: numbers read as scanf reads them, tokens,
// parameter expansion (bounded), value lookup through template sections and
// files, styles, identifiers, and the window reader's rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "srclib/data/hashini.h"
#include "srclib/files/memfile.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uitmpl.h"
#include "support/filelayer.h"
#include "support/memterm.h"
#include "support/rects.h"
#include "srclib/core/debug.h"

using testsupport::MemDesktop;
using testsupport::RectText;

namespace {

// Text goes through a memory file into a CHashIni, and Tmpl opens a template context on that ini,
// so the tests that read ini text need no disk for it. A failing ASSERT returns from this function
// only, which must therefore stay void; the test that called it carries on with whatever the ini
// holds.
void ReadText(CHashIni& ini, const std::string& text)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    ASSERT_EQ(f.Write(text.data(), static_cast<u32>(text.size()), nullptr), ERR_NOERR);
    // Back to the start, so that Read sees the text just written.
    f.Seek(0, 0);
    ASSERT_EQ(ini.Read(&f), ERR_NOERR);
}

// An ini made from text and a context open on it.
struct Tmpl {
    explicit Tmpl(const std::string& text, const char* params = "D Params", const char* object = nullptr)
    {
        ReadText(ini, text);
        TmplOpen(&ctx, &ini, params, object);
    }
    // The context is closed in the destructor's body, while the ini it points to still exists; the
    // members are destroyed only after the body has run.
    ~Tmpl() { TmplClose(&ctx); }
    // The local buffer bounds the size a caller may pass: at most 1024. It starts uninitialised,
    // so the returned string relies on TmplGetValue leaving a terminated text even when it fails;
    // the tests below expect "" then.
    std::string Value(const char* key, ERR* err = nullptr, u32 size = TMPL_VALUE_SIZE)
    {
        char buf[1024];
        ERR e = TmplGetValue(&ctx, key, buf, size);
        if (err)
            *err = e;
        return buf;
    }
    CHashIni ini{100, 1000};
    TTmplContext ctx;
};

TEST(TmplNumbers, ReadAsScanfWouldInto32Bits)
{
    struct Case {
        const char* text;
        bool ok;
        u32 value;
    } cases[] = {
        {"12", true, 12},
        {"  12", true, 12},           // blanks before a conversion are skipped
        {"+7", true, 7},
        {"-1", true, 0xFFFFFFFF},     // %lu negates
        {"12abc", true, 12},          // trailing text ignored
        {"0x1F", true, 0x1F},
        {"0x0x1F", true, 0x1F},       // %lx takes its own optional prefix
        {"0X1F", true, 0},            // the literal is lower case: decimal "0"
        {" 0x1F", true, 0},           // the literal does not skip blanks
        {"0xg", true, 0},             // no hex digit: the decimal reading gives 0
        {"0x-10", true, 0xFFFFFFF0},
        {"4294967295", true, 0xFFFFFFFF},
        {"4294967296", true, 0},      // the low 32 bits of a longer number
        {"0x123456789", true, 0x23456789},
        {"", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // The filler value shows whether a refused text leaves the output alone. For an accepted
        // one the three widths must agree on the low bits: "0x123456789" gives 0x23456789 in 32
        // bits and 0x6789 in the i16, and "-1" is 0xFFFFFFFF unsigned but -1 in both signed types.
        u32 u = 0xAAAAAAAA;
        EXPECT_EQ(TmplParseU32(c.text, &u), c.ok);
        EXPECT_EQ(u, c.ok ? c.value : 0xAAAAAAAA);
        i32 i = 0x55;
        EXPECT_EQ(TmplParseI32(c.text, &i), c.ok);
        EXPECT_EQ(i, c.ok ? static_cast<i32>(c.value) : 0x55);
        i16 h = 0x55;
        EXPECT_EQ(TmplParseI16(c.text, &h), c.ok);
        EXPECT_EQ(h, c.ok ? static_cast<i16>(c.value) : 0x55);
    }
}

TEST(TmplNumbers, BytesOnlyBelow256)
{
    // The range check has to look at the whole 32-bit number, not at a narrowed one. 65791 is
    // 0x100FF, whose low 16 bits are 255, and it is still refused; "-1" reads as 0xFFFFFFFF and is
    // refused too, while "-0" is plain 0.
    struct Case {
        const char* text;
        bool ok;
        u8 value;
    } cases[] = {
        {"0", true, 0},     {"255", true, 255},  {"0xFF", true, 255}, {"256", false, 0},
        {"65536", false, 0}, {"65791", false, 0}, {"-1", false, 0},    {"-0", true, 0},
        {"0x100", false, 0}, {"x", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        u8 b = 0x77;
        EXPECT_EQ(TmplParseU8(c.text, &b), c.ok);
        EXPECT_EQ(b, c.ok ? c.value : 0x77);
    }
}

TEST(TmplNumbers, PointsRectanglesAndColours)
{
    // The starting values are ones the text does not contain, so a field that was never written
    // can be told from one that was parsed.
    TPoint pt{-5, -5};
    EXPECT_TRUE(TmplParsePoint("3; -4", &pt));
    EXPECT_EQ(pt.x, 3);
    EXPECT_EQ(pt.y, -4);
    pt = {-5, -5};
    EXPECT_FALSE(TmplParsePoint("3", &pt));  // x stored, y missing
    EXPECT_EQ(pt.x, 3);
    EXPECT_EQ(pt.y, -5);

    TRect r{9, 9, 9, 9};
    // The blank after the 2 does no harm, because a number ignores what trails it within its
    // token.
    EXPECT_TRUE(TmplParseRect("1, 2 ,3,\t4", &r));
    EXPECT_EQ(RectText(r), RectText(TRect{1, 2, 3, 4}));
    r = {9, 9, 9, 9};
    EXPECT_FALSE(TmplParseRect("1, 2, x, 4", &r));  // stops at the first failure
    EXPECT_EQ(RectText(r), RectText(TRect{1, 2, 9, 9}));

    TColorRec c{1, 2, 3, 4};
    // The text gives red, green, blue, but the record lies in memory as blue, green, red and a
    // fourth byte, which is cleared: it was 4 before the call.
    EXPECT_TRUE(TmplParseColor("255, 128, 0", &c));
    u8 bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 128);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 0);
    // Each part is held to a byte's range, so 300 fails the whole colour.
    EXPECT_FALSE(TmplParseColor("255, 300, 0", &c));
}

TEST(TmplTokens, CutAtCommasAndSemicolons)
{
    struct Case {
        const char* text;
        const char* token;
        const char* rest;  // null: a null rest
    } cases[] = {
        {"a,b", "a", "b"},
        {"  \ta b , c", "a b ", "c"},  // blanks inside and after the token stay
        {"a;  b;c", "a", "b;c"},
        {"a,,b", "a", ",b"},
        {"a", "a", ""},
        {"", "", ""},
        {",x", "", "x"},
        {nullptr, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Filled beforehand, so that the empty and null texts prove that the token is really set
        // to "" and not just left alone.
        char token[16] = "garbage";
        const char* rest = "unset";
        EXPECT_TRUE(TmplNextToken(c.text, token, sizeof token, &rest));
        EXPECT_STREQ(token, c.token);
        if (c.rest) {
            EXPECT_STREQ(rest, c.rest);
        } else {
            EXPECT_EQ(rest, nullptr);
        }
    }
    // Room for three characters and the terminator. A token that is too long is cut and reported
    // by FALSE, yet the rest still begins after the comma, so a caller could go on with the next
    // token.
    char small[4];
    const char* rest = nullptr;
    EXPECT_FALSE(TmplNextToken("abcdef,g", small, sizeof small, &rest));
    EXPECT_STREQ(small, "abc");
    EXPECT_STREQ(rest, "g");
}

// Greeting needs a second round of expansion to finish. The others never finish: Self is replaced
// by itself, Ping and Pong by each other, and Grow gains one x each round.
const char* const kParams =
    "[D Params]\n"
    "Name=Ann\n"
    "Greeting=Hello %Name%\n"
    "Self=%Self%\n"
    "Ping=%Pong%\n"
    "Pong=%Ping%\n"
    "Grow=x%Grow%\n"
    "[D]\n"
    "Type=Window\n";

TEST(TmplExpansion, ParametersPercentsAndRunaways)
{
    // A null result means that the text left behind is not compared, only that it is still
    // terminated inside the buffer. Runaway expansion ends with an error instead of looping for
    // ever.
    struct Case {
        const char* text;
        ERR err;
        const char* result;
    } cases[] = {
        {"100%%", ERR_NOERR, "100%%"},          // "%%" is stepped over, not reduced
        {"%Undefined%", ERR_NOERR, ""},
        {"<%Greeting%>", ERR_NOERR, "<Hello Ann>"},  // a value is expanded again
        {"50% off", ERR_NOERR, "50% off"},      // no closing '%': the rest stays
        {"%name%", ERR_NOERR, "Ann"},           // keys ignore case
        {"%Self%", BUFFERTOOSMALL, "%Self%"},   // same length each time
        {"%Ping%", BUFFERTOOSMALL, nullptr},    // two values naming each other
        {"%Grow%", BUFFERTOOSMALL, nullptr},    // grows until the buffer is full
    };
    Tmpl t(kParams);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buf[TMPL_VALUE_SIZE];
        std::strcpy(buf, c.text);
        EXPECT_EQ(TmplExpand(&t.ctx, buf, sizeof buf), c.err);
        EXPECT_LT(std::strlen(buf), sizeof buf);
        if (c.result) {
            EXPECT_STREQ(buf, c.result);
        }
    }
}

TEST(TmplExpansion, ATextThatDoesNotFitIsRefused)
{
    Tmpl t(kParams);
    char buf[8] = "ab%Name";
    EXPECT_EQ(TmplExpand(&t.ctx, buf, 6), BUFFERTOOSMALL);  // the text alone does not fit
    // Six characters and the terminator fill the stated size of 7 exactly, so this is the smallest
    // size that is accepted.
    char fits[8] = "%Name%";
    EXPECT_EQ(TmplExpand(&t.ctx, fits, 7), ERR_NOERR);
    EXPECT_STREQ(fits, "Ann");
    // The finished text "Hello Ann" would need only 10 bytes and fit in 11. The step between is
    // what fails, so the size must cover every intermediate text and not just the last one.
    char greeting[16] = "%Greeting%";
    EXPECT_EQ(TmplExpand(&t.ctx, greeting, 11), BUFFERTOOSMALL);  // "Hello %Name%" needs 13
    EXPECT_STREQ(greeting, "%Greeting%");  // unchanged by the step that failed
}

TEST(TmplValues, ObjectSectionThenTemplateSection)
{
    // The Template value is itself expanded, from %Base% to Defaults, before the section is looked
    // up. Text is in both sections and the object's own wins; Rect is only in Defaults and comes
    // from there.
    Tmpl t("[D Params]\n"
           "Base=Defaults\n"
           "W=30\n"
           "[Defaults]\n"
           "Rect=1,2,3,4\n"
           "Text=from template\n"
           "[Obj]\n"
           "Template=%Base%\n"
           "Text=own %W%\n",
           "D Params", "Obj");
    EXPECT_STREQ(t.ctx.pObjTmplSection, "Defaults");
    EXPECT_EQ(t.Value("Text"), "own 30");
    EXPECT_EQ(t.Value("Rect"), "1,2,3,4");
    ERR err = ERR_NOERR;
    EXPECT_EQ(t.Value("Missing", &err), "");
    EXPECT_EQ(err, NOTFOUND);
    EXPECT_EQ(t.Value("Text", &err, 6), "");  // "own 30" needs 7 bytes
    EXPECT_EQ(err, BUFFERTOOSMALL);
}

TEST(TmplValues, LongValuesAreRefusedBeforeCopying)
{
    std::string big(300, 'a');
    Tmpl t("[D]\nType=Window\nText=" + big + "\n", nullptr, "D");
    ERR err = ERR_NOERR;
    EXPECT_EQ(t.Value("Text", &err), "");
    EXPECT_EQ(err, BUFFERTOOSMALL);
    // The getters take it as missing.
    u32 style = 7;
    t.ctx.pKind = nullptr;
    // A caller that sets its default first keeps it when the value cannot be read: style is still
    // 7.
    EXPECT_FALSE(TmplGetU32(&t.ctx, "Text", &style));
    EXPECT_EQ(style, 7u);
}

TEST(TmplValues, SelectingSectionsThatAreMissing)
{
    // The parameter section does not exist, which leaves pParams null but does not stop the object
    // B from being selected.
    Tmpl t("[A]\nTemplate=Nowhere\nType=Window\n[B]\nType=Window\n", "No Params", "B");
    EXPECT_EQ(t.ctx.pParams, nullptr);
    EXPECT_STREQ(t.ctx.pObject, "B");
    EXPECT_EQ(TmplSelectObject(&t.ctx, "Missing"), NOTFOUND);
    EXPECT_STREQ(t.ctx.pObject, "B");  // unchanged
    EXPECT_EQ(TmplSelectObject(&t.ctx, "A"), NOTFOUND);  // its template section is missing
    // A null name is a different error from a name that is not in the ini.
    EXPECT_EQ(TmplSelectObject(&t.ctx, nullptr), ERR_UNKNOWN);
    EXPECT_EQ(TmplSelectParams(&t.ctx, ""), ERR_NOERR);
    TTmplContext empty;
    EXPECT_EQ(TmplGetValue(&empty, "Type", nullptr, 0), ERR_UNKNOWN);
}

TEST(TmplStyles, NamesNumbersAndUnknownNames)
{
    // A name sets its bits, a leading '!' clears them and a number is or-ed in: "tabstop, 0x10000"
    // gives 0x400 | 0x10000 = 0x10400. A blank before a comma stays in the token, so "TABSTOP "
    // matches no name. An unknown name is traced and skipped, the names after it still count, and
    // the call returns TRUE.
    struct Case {
        const char* text;
        const TTmplStyle* table;
        u32 before, after;
        const char* trace;
    } cases[] = {
        {"MODAL, !HIDDEN", g_aTmplStylesDialog, 0x2, 0x400, ""},  // visible bit inverted: 2 is "hidden"
        {"TABSTOP ,HIDDEN", g_aTmplStylesControl, 0, 0x2, "Unknown style: TABSTOP \n"},
        {"tabstop, 0x10000", g_aTmplStylesControl, 0, 0x10400, ""},
        {"HSCROLL", g_aTmplStylesScroll, 0x5, 0x5, "Unknown style: HSCROLL\n"},
        {"!VSCROLL, !Bogus", g_aTmplStylesScroll, 0x80001, 0x1, "Unknown style: !Bogus\n"},
        {"", g_aTmplStylesWindow, 0x21, 0x21, ""},
        {"EDIT", g_aTmplStylesText, 0, 0x580000, ""},
        {"SORTEDALPHABETICAL,DRAWLINE", g_aTmplStylesTree, 0, 0x90000000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_chDebugBuf[0] = 0;  // the game's trace formats here and goes nowhere else
        u32 style = c.before;
        EXPECT_TRUE(TmplParseStyle(c.text, &style, c.table));
        EXPECT_EQ(style, c.after);
        EXPECT_STREQ(g_chDebugBuf, c.trace);
    }
    u32 style = 0;
    EXPECT_FALSE(TmplParseStyle(nullptr, &style, g_aTmplStylesWindow));
}

TEST(TmplIds, NumbersOrSectionsWithTheirOwnTemplate)
{
    // TargetId takes every step: %OkName% expands to OkButton, which is no number and so is taken
    // as a section name. That section has no Id of its own, and its template ButtonDefaults
    // supplies 0x10080.
    Tmpl t("[D Params]\n"
           "OkName=OkButton\n"
           "[ButtonDefaults]\n"
           "Id=0x10080\n"
           "[OkButton]\n"
           "Template=ButtonDefaults\n"
           "[Other]\n"
           "TargetId=%OkName%\n"
           "Focus=42\n"
           "Esc=NoSuch\n",
           "D Params", "Other");
    u32 id = 0;
    EXPECT_TRUE(TmplGetId(&t.ctx, "TargetId", &id));
    EXPECT_EQ(id, 0x10080u);
    EXPECT_TRUE(TmplGetId(&t.ctx, "Focus", &id));
    EXPECT_EQ(id, 42u);
    // Neither a value naming a section that does not exist (Esc) nor an absent key (Enter) may
    // touch the output.
    id = 5;
    EXPECT_FALSE(TmplGetId(&t.ctx, "Esc", &id));
    EXPECT_FALSE(TmplGetId(&t.ctx, "Enter", &id));
    EXPECT_EQ(id, 5u);
    EXPECT_STREQ(t.ctx.pObject, "Other");  // the second context left this one alone
}

// The entry of nulls ends the table. Types are matched without regard to case, as "window" in
// section B below shows.
const TTmplKind kWindowKinds[] = {{"Window", TmplReadWindow, nullptr, g_aTmplStylesWindow},
                                  {nullptr, nullptr, nullptr, nullptr}};

TEST(TmplWindows, RectanglesRelativeToTheParent)
{
    MemDesktop md(320, 240);
    // A corner away from 0,0 makes the parent's offset visible in the children's rectangles.
    TRect pr{100, 100, 299, 199};
    CWindow parent(md.desktop, &pr, WS_VISIBLE);
    Tmpl t("[Dlg]\nType=Window\n"
           "[Dlg Objects]\nA=\nB=\nC=\nMissing=\nD=\n"
           "[A]\nType=Window\nRectWH=10, 20, 30, 40\nRect=0,0,1,1\n"
           "[B]\nType=window\nRect=1,2,3,4\nStyle=HIDDEN,TRANSPARENT\n"
           "[C]\nType=Window\nRectWH=1,2,x,4\n"
           "[D]\nType=Gadget\n",
           nullptr, "Dlg");
    // The call reports NOTFOUND for the list as a whole, but the children that could be made stay
    // in the parent.
    EXPECT_EQ(TmplCreateChildren(&parent, &t.ctx, "Dlg Objects", nullptr, kWindowKinds), NOTFOUND);
    // Later objects lie in front: first child is the last made.
    CWindow* c = parent.FirstChild();
    ASSERT_NE(c, nullptr);
    CWindow* b = c->NextSibling();
    ASSERT_NE(b, nullptr);
    CWindow* a = b->NextSibling();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->NextSibling(), nullptr);
    // RectWH wins over Rect when both are given. Right and bottom are inclusive: 100 + 10 = 110 on
    // the left and 110 + 30 - 1 = 139 on the right; 120 and 120 + 40 - 1 = 159 downwards.
    EXPECT_EQ(RectText(a->Rect()), RectText(TRect{110, 120, 139, 159}));
    EXPECT_EQ(a->Style(), WS_VISIBLE);
    EXPECT_EQ(RectText(b->Rect()), RectText(TRect{101, 102, 103, 104}));
    // HIDDEN takes WS_VISIBLE away, which A has without any Style line.
    EXPECT_EQ(b->Style(), WS_TRANSPARENT);
    // The good numbers 1 and 2 are dropped with the bad one, and the empty rectangle is not moved
    // by the parent's corner either.
    EXPECT_EQ(RectText(c->Rect()), RectText(TRect{1, 1, 0, 0}));  // malformed: the rectangle stays
}

TEST(TmplWindows, CreatingWithoutATypeOrKinds)
{
    MemDesktop md;
    Tmpl t("[D]\nRect=1,1,2,2\n", nullptr, "D");
    CWindow* w = nullptr;
    // A section without a Type is NOTFOUND, while a missing table of kinds is the caller's mistake
    // and gives BADPARAMS. Neither touches w.
    EXPECT_EQ(TmplCreateObject(&w, md.desktop, &t.ctx, kWindowKinds), NOTFOUND);
    EXPECT_EQ(TmplCreateObject(&w, md.desktop, &t.ctx, nullptr), BADPARAMS);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(TmplLoadObjects(nullptr, &t.ctx, nullptr, kWindowKinds), BADPARAMS);
}

// Template sections in files of their own, through the resource cache.
class TmplFiles : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        // Set before a test opens a context, since templates in other files are loaded through
        // this global.
        g_pRLCache = &loader;
    }
    void TearDown() override
    {
        // A test's local contexts are already closed when TearDown runs, so they had the cache
        // until their end. The global is cleared here because loader dies with the fixture.
        g_pRLCache = nullptr;
        FileLayerTest::TearDown();
    }
    CDefRL loader;
};

TEST_F(TmplFiles, TemplatesAndParametersFromOtherFiles)
{
    sb.Put("lib/common.ini",
           "[Shared Params]\nColor=1,2,3\nW=50\n"
           "[Button]\nRect=0,0,%W%,10\nText=shared\n");
    // Template holds a file and a section, cut at the comma; blanks after the comma are skipped. A
    // single name, as in the tests above, means a section of the same ini.
    Tmpl t("[D Params]\nTemplate=C:\\lib\\common.ini, Shared Params\n"
           "[Obj]\nTemplate=C:\\lib\\common.ini,Button\nText=own\n",
           "D Params", "Obj");
    ASSERT_NE(t.ctx.pObjTmplIni, nullptr);
    ASSERT_NE(t.ctx.pParamsTmplIni, nullptr);
    EXPECT_EQ(t.Value("Text"), "own");
    // Rect comes from Button in the common file, and its %W% from Shared Params there, as D Params
    // has no W of its own.
    EXPECT_EQ(t.Value("Rect"), "0,0,50,10");  // the template's value, expanded with parameters from a file
    TColorRec c{};
    // Parameters are found in the Params template's file.
    char buf[TMPL_VALUE_SIZE] = "%Color%";
    EXPECT_EQ(TmplExpand(&t.ctx, buf, sizeof buf), ERR_NOERR);
    EXPECT_TRUE(TmplParseColor(buf, &c));
    EXPECT_EQ(c.red, 1);
    EXPECT_EQ(c.blue, 3);

    Tmpl missing("[Obj]\nTemplate=C:\\lib\\common.ini,NoSection\n[X]\nType=Window\n", nullptr, "X");
    // The file exists and only the section is missing; the failed selection must not leave the
    // file's ini in the context.
    EXPECT_EQ(TmplSelectObject(&missing.ctx, "Obj"), NOTFOUND);
    EXPECT_EQ(missing.ctx.pObjTmplIni, nullptr);
}

}  // namespace
