// The tool's own interface data under content/: every palette template
// loads and holds the controls its palette looks up by id, with the kind the
// palette takes them as; the shared pictures and the font load.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "srclib/gfx/font.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiframe.h"
#include "srclib/ui/uiinidlg.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/ui/uitext.h"
#include "srclib/ui/uitreebox.h"
#include "tooldisplay.h"

namespace {

using ToolInterface = tooltest::ToolFiles;

struct Child {
    u32 id;
    TClassId cls;
};

TEST_F(ToolInterface, EveryTemplateHoldsItsPalettesControls)
{
    const TClassId text = CUIText::s_ClassId, list = CUISList::s_ClassId, button = CUIButton::s_ClassId,
                   back = CUIBkgnd::s_ClassId, tree = CCommonTreeBox::s_ClassId;
    const struct {
        const char* path;
        std::vector<Child> children;
    } templates[] = {
        {"/Tool Interface/MsgDlg/MsgDlg.ini", {{0x3001, text}, {0x20001, button}, {0x20100, button}}},
        {"/Tool Interface/VBEdit/VBEdit.ini",
         {{0x3001, tree}, {0x4001, list}, {0x5001, text}, {0x5002, back}, {0x20001, button}, {0x20002, button},
          {0x20003, button}, {0x20004, button}, {0x20005, button}, {0x20006, button}, {0x20007, button},
          {0x20008, button}, {0x20009, button}}},
        {"/Tool Interface/VBEdit/FindDlg.ini",
         {{0x5001, text}, {0x5002, button}, {0x5003, button}, {0x5004, button}, {0x5011, button}, {0x5012, button}}},
        {"/Tool Interface/VBEdit/ScriptEdit.ini",
         {{0x3001, text}, {0x5001, text}, {0x6001, text}, {0x1007F, text}, {0x2001, button}, {0x2002, button},
          {0x2003, button}, {0x2004, button}, {0x2005, button}, {0x2006, button}, {0x2007, button},
          {0x20100, button}}},
        {"/Tool Interface/DebugDlg/DebugDlg.ini", {{0x10080, button}}},
        {"/Tool Interface/InfoDlg/InfoDlg.ini",
         {{0x3001, text}, {0x3002, text}, {0x3003, text}, {0x3004, text}, {0x20100, button}}},
        {"/Tool Interface/StateDlg/StateDlg.ini",
         {{0x4001, list}, {0x5001, text}, {0x5002, back}, {0x2002, button}, {0x5003, button}}},
        {"/Tool Interface/FileDlg/FileDlg.ini",
         {{0x4001, list}, {0x4003, list}, {0x5001, text}, {0x5002, text}, {0x6001, button}, {0x6002, button}}},
    };
    for (const auto& t : templates) {
        SCOPED_TRACE(t.path);
        auto* d = new CUIIniDialog(g_pRootView);
        ASSERT_EQ(d->Load(t.path), ERR_NOERR);
        for (const Child& c : t.children)
            EXPECT_NE(d->GetChildOfClass(c.id, c.cls), nullptr) << std::hex << "0x" << c.id;
        // Texts the palettes fill have a buffer (a font was found).
        for (const Child& c : t.children) {
            auto* tx = c.cls == text ? d->GetChild<CUIText>(c.id) : nullptr;
            if (tx) {
                EXPECT_NE(tx->GetBuffer(), nullptr) << std::hex << "0x" << c.id;
            }
        }
        EXPECT_NE(d->GetChild<CUIText>(IDD_CAPTION), nullptr) << "a title for the palette's window";
        delete d;
    }
    // The log's text hands its whole text to the 65,536-byte log buffer.
    auto* log = new CUIIniDialog(g_pRootView);
    ASSERT_EQ(log->Load("/Tool Interface/MsgDlg/MsgDlg.ini"), ERR_NOERR);
    EXPECT_LE(log->GetChild<CUIText>(0x3001)->GetBufSize(), 65536u);
    delete log;
}

// A bar tells of every move the control it is to scroll (its target), not
// the dialog: the control that names the bar follows it. In every palette.
TEST_F(ToolInterface, EveryBarTellsTheControlThatScrollsByIt)
{
    const char* paths[] = {"/Tool Interface/MsgDlg/MsgDlg.ini",       "/Tool Interface/VBEdit/VBEdit.ini",
                           "/Tool Interface/VBEdit/ScriptEdit.ini",   "/Tool Interface/StateDlg/StateDlg.ini",
                           "/Tool Interface/FileDlg/FileDlg.ini",     "/Tool Interface/VBEdit/FindDlg.ini",
                           "/Tool Interface/InfoDlg/InfoDlg.ini",     "/Tool Interface/DebugDlg/DebugDlg.ini"};
    int bound = 0;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        auto* d = new CUIIniDialog(g_pRootView);
        ASSERT_EQ(d->Load(path), ERR_NOERR);
        ASSERT_EQ(d->InitControls(), ERR_NOERR);
        for (CWindow* c = d->FirstChild(); c; c = c->NextSibling()) {
            std::vector<CUIScroll*> bars;
            if (auto* t = KindCast<CUIText>(c))
                bars = {t->GetHScroll(), t->GetVScroll()};
            else if (auto* l = KindCast<CUISList>(c))
                bars = {l->GetScroll()};
            else if (auto* tr = KindCast<CCommonTreeBox>(c))
                bars = {tr->GetHScroll(), tr->GetVScroll()};
            for (CUIScroll* bar : bars) {
                if (!bar)
                    continue;
                ++bound;
                EXPECT_EQ(bar->GetTargetId(), c->GetId()) << std::hex << "the bar of 0x" << c->GetId();
            }
            // Every bar names a control of the palette (the file dialog's
            // folder tree takes its place in code).
            if (auto* bar = KindCast<CUIScroll>(c)) {
                EXPECT_NE(bar->GetTargetId(), 0u) << std::hex << "bar 0x" << bar->GetId();
                EXPECT_NE(d->FindChild(bar->GetTargetId()), nullptr) << std::hex << "bar 0x" << bar->GetId();
            }
        }
        delete d;
    }
    // The log's text, the data tree's tree and fields, the script, the game
    // status lines and the file list.
    EXPECT_EQ(bound, 6);
}

TEST_F(ToolInterface, TheSharedPicturesAndTheFontLoad)
{
    for (const char* path : {"/Tool Interface/Shared/frame.bmp", "/Tool Interface/Shared/check.bmp",
                             "/Tool Interface/Shared/nodeicon.bmp", "/Tool Interface/Shared/thumb.bmp"}) {
        void* bmp = nullptr;
        EXPECT_EQ(g_pRLCache->Load(RT_BITMAP, path, &bmp, -1), ERR_NOERR) << path;
        if (bmp)
            g_pRLCache->Unload(RT_BITMAP, &bmp);
    }
    void* font = nullptr;
    ASSERT_EQ(g_pRLCache->Load(RT_FONT, "/tool interface/shared/arial10.fnt", &font, -1), ERR_NOERR);
    auto* f = static_cast<CFont*>(font);
    EXPECT_GE(f->GetHeight(), 9);
    EXPECT_LE(f->GetHeight(), 16);
    EXPECT_GT(f->GetTextWidth("Filter changed to 0x0000001F.", -1), 60);
    g_pRLCache->Unload(RT_FONT, &font);
}

// The menu draws its check mark whole, with no transparent colour, so the
// mark's ground must be the colour of the menu frame's fill it stands on.
TEST_F(ToolInterface, TheCheckMarkStandsOnTheMenuFramesFill)
{
    void* frame = nullptr;
    void* check = nullptr;
    ASSERT_EQ(g_pRLCache->Load(RT_BITMAP, "/Tool Interface/Shared/frame.bmp", &frame, -1), ERR_NOERR);
    ASSERT_EQ(g_pRLCache->Load(RT_BITMAP, "/Tool Interface/Shared/check.bmp", &check, -1), ERR_NOERR);
    auto colour = [](void* b, i16 x, i16 y) {
        auto* bmp = static_cast<CBitmap*>(b);
        TColorRec c{};
        EXPECT_NE(bmp->GetPalette(), nullptr);
        if (bmp->GetPalette()) {
            EXPECT_EQ(bmp->GetPalette()->GetEntry(bmp->GetPixel(x, y), &c), ERR_NOERR);
        }
        return std::vector<int>{c.red, c.green, c.blue};
    };
    const auto* f = static_cast<CBitmap*>(frame);
    const std::vector<int> fill = colour(frame, static_cast<i16>(f->GetWidth() / 2), static_cast<i16>(f->GetHeight() / 2));
    for (auto [x, y] : {std::pair<i16, i16>{0, 0}, {8, 8}, {0, 8}})
        EXPECT_EQ(colour(check, x, y), fill) << x << ", " << y;
    g_pRLCache->Unload(RT_BITMAP, &frame);
    g_pRLCache->Unload(RT_BITMAP, &check);
}

}  // namespace
