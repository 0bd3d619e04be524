// Dialogs built from templates: the demo template set loaded into a window
// tree compared with its golden text dump, the template cases of styles,
// rectangles and ids, radio groups, pages and Tab, close buttons and border
// controls, and the resources the readers took given back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "srclib/resload.h"
#include "srclib/uibutton.h"
#include "srclib/uiinidlg.h"
#include "srclib/uilist.h"
#include "srclib/uiscroll.h"
#include "srclib/uitreebox.h"
#include "support/filelayer.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;
using testsupport::RectText;

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Class, rectangle, style and id of every window below w, front-most first,
// indented by depth.
void Dump(CWindow* w, int depth, std::ostringstream& out)
{
    char line[160];
    const TRect& r = w->Rect();
    std::snprintf(line, sizeof line, "%*s%s %d,%d,%d,%d style=0x%X id=0x%X\n", depth * 2, "", w->GetClassName(),
                  r.left, r.top, r.right, r.bottom, w->Style(), w->GetId());
    out << line;
    for (CWindow* c = w->FirstChild(); c; c = c->NextSibling())
        Dump(c, depth + 1, out);
}

// The template folder copied to C:\tmpl\, the resource cache in front of the
// default loader, and a desktop.
class IniDialog : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        const std::string from = std::string(TEST_DATA_DIR) + "/tmpl";
        ASSERT_TRUE(std::filesystem::exists(from + "/demo.ini")) << "tests/data/tmpl/make_tmpl.py makes it";
        for (const auto& e : std::filesystem::directory_iterator(from))
            sb.Put("tmpl/" + e.path().filename().string(), Slurp(e.path().string()));
        g_pRLCache = &cache;
    }
    void TearDown() override
    {
        delete md;
        md = nullptr;
        cache.Purge(0);
        g_pRLCache = nullptr;
        FileLayerTest::TearDown();
    }
    CUIIniDialog* Load(const char* path, ERR expect = ERR_NOERR)
    {
        auto* d = new CUIIniDialog(md->desktop);
        EXPECT_EQ(d->Load(path), expect);
        return d;
    }

    CDefRL loader;
    CRLCache cache{&loader, 500, 0x100000, CRLCache::DefaultSize};
    MemDesktop* md = new MemDesktop(320, 240);
};

TEST_F(IniDialog, TheDemoTemplatesLoadIntoTheGoldenTree)
{
    CUIIniDialog* d = Load("C:/tmpl/demo.ini");
    std::ostringstream dump;
    Dump(d, 0, dump);
    const std::string golden = Slurp(std::string(TEST_DATA_DIR) + "/tmpl/demo.golden");
    EXPECT_EQ(dump.str(), golden) << "the tree as loaded:\n" << dump.str();

    // The dialog's own section.
    EXPECT_TRUE(d->IsVisible()) << "!HIDDEN shows it";
    EXPECT_EQ(d->Style() & DLG_MODAL, DLG_MODAL);
    EXPECT_EQ(d->GetMinSize().x, 100);
    EXPECT_EQ(d->GetEnterId(), 0x10081u) << "an identifier naming a section";
    EXPECT_EQ(d->GetEscId(), 0x10080u);
    // Parameters: from the Params template's own file.
    auto* box = d->GetChild<CUIControl>(0x1000001);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(RectText(box->Rect()), RectText(Rc(24, 14, 39, 29))) << "RectWH=%Gap%... from shared.ini";
    EXPECT_EQ(box->GetUserData(), 77u);
    EXPECT_EQ(box->GetHAlign()[1], 1);
    auto* cancel = d->GetChild<CUIButton>(0x10080);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->GetTargetId(), 0x10081u);
    EXPECT_EQ(d->GetChild<CUIButton>(0x10081)->GetRow(), 1);
    CUIDialog* inner = nullptr;
    for (CWindow* c = d->FirstChild(); c && !inner; c = c->NextSibling())
        inner = KindCast<CUIDialog>(c);
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->IsVisible()) << "a nested dialog that does not clear HIDDEN is hidden";

    d->InitControls();
    EXPECT_EQ(md->desktop->GetModalWindow(), d);
    EXPECT_EQ(md->desktop->GetFocus(), d->FindChild(0x10081));
    auto* tree = d->GetChild<CCommonTreeBox>(0x1000050);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetVScroll(), d->GetChild<CUIScroll>(0x40)) << "bound by id when the controls exist";
    EXPECT_FALSE(d->FindChild(0x2000051)->IsVisible()) << "page 2 is hidden on page 1";
    md->Pump(2);
    // The border control and the frame without a picture.
    TPoint onBorder{100, 165};
    EXPECT_EQ(d->NcHitTest(&onBorder, nullptr), 8);
    TPoint inside{30, 30};
    EXPECT_EQ(d->NcHitTest(&inside, nullptr), 0);
    delete d;
}

TEST_F(IniDialog, LoadErrors)
{
    struct Case {
        const char* what;
        const char* path;
        const char* text;
        ERR err;
    } cases[] = {
        {"no type", "C:/t/a.ini", "[a]\nRect=0,0,1,1\n", NOTFOUND},
        {"unknown type", "C:/t/b.ini", "[b]\nType=Gizmo\n", NOTFOUND},
        {"no section", "C:/t/c.ini", "[other]\nType=Dialog\n", BADPARAMS},
        {"scroll bar without ImageType", "C:/t/d.ini",
         "[d]\nType=Dialog\n[d Objects]\nS=\nGone=\n[S]\nType=Scroll\nRectWH=0,0,8,20\n", NOTFOUND},
        {"no file", "C:/t/none.ini", nullptr, FILENOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text)
            sb.Put(std::string("t/") + std::filesystem::path(c.path).filename().string(), c.text);
        CUIIniDialog* d = Load(c.path, c.err);
        delete d;
    }
    CUIIniDialog d(md->desktop);
    EXPECT_EQ(d.Load(""), BADPARAMS);
    EXPECT_EQ(d.Load(nullptr), BADPARAMS);
}

TEST_F(IniDialog, RadioGroupsPagesAndTab)
{
    CUIIniDialog* d = Load("C:/tmpl/paged.ini");
    d->InitControls();
    md->Pump();
    CWindow* a1 = d->FindChild(0x1000001);
    CWindow* a2 = d->FindChild(0x1000002);
    CWindow* b1 = d->FindChild(0x2000001);
    CWindow* hidden = d->FindChild(0x2000002);
    CWindow* shared = d->FindChild(0x5);
    EXPECT_EQ(d->GetPage(), 1u);
    EXPECT_TRUE(a1->IsVisible() && a2->IsVisible() && shared->IsVisible());
    EXPECT_FALSE(b1->IsVisible());
    EXPECT_EQ(b1->Style() & CTL_PAGEHIDDEN, CTL_PAGEHIDDEN);
    d->ShowPage(2);
    EXPECT_FALSE(a1->IsVisible());
    EXPECT_TRUE(b1->IsVisible());
    EXPECT_FALSE(hidden->IsVisible()) << "hidden by its template on every page";
    EXPECT_TRUE(shared->IsVisible());
    d->ShowPage(1);

    // Tab walks the TABSTOP children in template order, wrapping around
    // (the hidden ones too: the walk looks at TABSTOP only).
    md->desktop->SetFocus(a1);
    const CWindow* order[] = {a2, b1, hidden, shared, a1};
    for (const CWindow* next : order) {
        md->Input(MemInputKind::KeyDown, 0, 0, 9);
        md->Input(MemInputKind::KeyUp, 0, 0, 9);
        EXPECT_EQ(md->desktop->GetFocus(), next);
    }
    // Focus outside the dialog's children: Tab does nothing of its own.
    md->desktop->SetFocus(d);
    md->Input(MemInputKind::KeyDown, 0, 0, 9);
    md->Input(MemInputKind::KeyUp, 0, 0, 9);
    EXPECT_EQ(md->desktop->GetFocus(), d);

    // A click on member 3 of group 1 turns it on and the others off.
    auto* r0 = d->GetChild<CUIButton>(0x20100);
    auto* r3 = d->GetChild<CUIButton>(0x20103);
    d->SelectRadio(0x20100, 0);
    EXPECT_EQ(d->GetRadioValue(0x201FF), 0);
    md->Click(25, 65);
    md->Pump();
    EXPECT_EQ(r3->GetRow(), 1);
    EXPECT_EQ(r0->GetRow(), 0);
    EXPECT_EQ(d->GetRadioValue(0x20100), 3);
    EXPECT_EQ(d->GetButtonState(0x20103), r3->GetState());
    EXPECT_EQ(d->GetButtonState(0x777), -1);
    d->SelectRadio(0x20100, 0x55);
    EXPECT_EQ(d->GetRadioValue(0x20100), -1) << "no member 0x55: all off";
    delete d;
}

TEST_F(IniDialog, CloseButtonsCloseWithTheirNumber)
{
    // The dialog tells its parent when it closes.
    struct Owner : CWindow {
        explicit Owner(CWindow* p) : CWindow(p, nullptr, WS_VISIBLE) {}
        uintptr_t HandleMessage(TMessage* m) override
        {
            if (m->dwCode == MSG_DLGCLOSED)
                result = static_cast<i64>(m->dwParam1);
            return 0;
        }
        i64 result = -1;
    };
    auto* owner = new Owner(md->desktop);
    auto* d = new CUIIniDialog(owner);
    ASSERT_EQ(d->Load("C:/tmpl/demo.ini"), ERR_NOERR);
    d->InitControls();
    CUIDialog* watched = d;
    d->m_ppSelf = &watched;
    md->Pump();
    md->Click(165, 135);  // the Ok button, close id 0x10081
    md->Pump(2);
    EXPECT_EQ(watched, nullptr);
    EXPECT_EQ(owner->result, 1);
    delete owner;
}

}  // namespace
