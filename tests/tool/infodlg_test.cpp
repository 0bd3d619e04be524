// The info palette: what it shows when it opens (the current view, or
// "NONE" without one), the game's reports through the tool's hooks and
// their lines cut to the field, a typed view name that changes the view or
// is refused (the kept name comes back, also on Esc and with no world),
// and its close button and command.
#include "tool/infodlg.h"

#include <gtest/gtest.h>

#include <string>

#include "game/planeview.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "toolfixture.h"

namespace {

class InfoPalette : public tooltest::ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        PutToolInterface();
        // Plain views: the palette needs their names, not their pictures.
        g_pfnPlaneViewLoader = CVViewWindow::Create;
        OpenProject();
        AddView("Hall");
        AddView("Shop");
    }
    void TearDown() override
    {
        ToolTest::TearDown();
        g_pfnPlaneViewLoader = CreatePlaneView;
    }

    static void AddView(const char* name)
    {
        CValueBase* vb = g_pProject->GetValueBase();
        const u32 h = vb->NewContainer();
        ASSERT_NE(h, 0u);
        ASSERT_EQ(vb->AddChild(h, vb->FindPath("/World/", 7, 0), name), ERR_NOERR);
        CContainer* c = vb->GetContainerByPath((std::string("/World/") + name + "/").c_str(), 0);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(SetStringIn(c, "Template", "PlaneView"), ERR_NOERR);
        vb->ReleaseContainer(c);
    }

    CInfoDialog* Palette() const { return static_cast<CInfoDialog*>(g_pInfoDialog); }
    std::string Line(u32 id) const
    {
        CUIText* t = Palette() ? Palette()->GetChild<CUIText>(id) : nullptr;
        return t && t->GetBuffer() ? t->GetBuffer() : "<no field>";
    }
    // The author types into the view field and ends with Enter or Esc, as
    // the field tells its palette.
    void TypeView(const char* text, u32 code)
    {
        auto* field = Palette()->GetChild<CUIText>(INFODLG_VIEW);
        ASSERT_NE(field, nullptr);
        field->SetText(text, true);
        field->PostMessage(Palette(), code, 0, 0, 0);
        RunQueue();
    }
};

TEST_F(InfoPalette, OpensOnTheCurrentViewOrNONE)
{
    Command(CMD_INFO_PALETTE);
    EXPECT_EQ(Palette(), nullptr) << "no world, no palette";

    Command(CMD_NEW_GAME);
    ASSERT_NE(g_pWorld, nullptr);
    Command(CMD_INFO_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    EXPECT_EQ(Line(INFODLG_VIEW), "NONE");
    EXPECT_EQ(Line(INFODLG_OBJECT), "") << "only the view line without a view";
    EXPECT_EQ(Line(INFODLG_OBJRECT), "");

    // The world reports each new view while the palette is open.
    ASSERT_EQ(g_pWorld->GoToView("Hall", nullptr, FALSE), ERR_NOERR);
    EXPECT_EQ(Line(INFODLG_VIEW), "Hall");
    EXPECT_STREQ(Palette()->GetViewName(), "Hall");

    Command(CMD_INFO_PALETTE);
    EXPECT_EQ(Palette(), nullptr);
    Command(CMD_INFO_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    EXPECT_EQ(Line(INFODLG_VIEW), "Hall");
    EXPECT_EQ(Line(INFODLG_OBJECT), "No selected object.");
    EXPECT_EQ(Line(INFODLG_OBJRECT), "No selected object.");
}

TEST_F(InfoPalette, ShowsTheGamesReportsCutToTheirFields)
{
    Command(CMD_NEW_GAME);
    Command(CMD_INFO_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    const TPoint at{-3, 470};
    const TRect rc{10, 20, 109, 219};
    const std::string longName(127, 'n');
    g_ToolHooks.pfnShowMousePos(&at);
    g_ToolHooks.pfnShowSelectedObject("Door");
    g_ToolHooks.pfnShowObjectRect(&rc);
    EXPECT_EQ(Line(INFODLG_MOUSE), "Mouse pos: -3, 470");
    EXPECT_EQ(Line(INFODLG_OBJECT), "Selected object: Door");
    EXPECT_EQ(Line(INFODLG_OBJRECT), "Object rectangle: 10, 20, 109, 219");

    // A name longer than the field holds is cut to the field (the
    // template's 128 bytes), not written past it.
    g_ToolHooks.pfnShowSelectedObject(longName.c_str());
    EXPECT_EQ(Line(INFODLG_OBJECT), ("Selected object: " + longName).substr(0, 127));

    // A selection cleared in edit mode.
    g_ToolHooks.pfnShowSelectedObject(nullptr);
    g_ToolHooks.pfnShowObjectRect(nullptr);
    EXPECT_EQ(Line(INFODLG_OBJECT), "No selected object.");
    EXPECT_EQ(Line(INFODLG_OBJRECT), "No selected object.");

    // A view name is kept whole up to 127 characters; the view field keeps
    // what its own buffer holds.
    g_ToolHooks.pfnShowViewName(longName.c_str());
    EXPECT_EQ(std::string(Palette()->GetViewName()), longName);
    EXPECT_EQ(Line(INFODLG_VIEW), longName.substr(0, 63));

    // Closed: the reports go nowhere.
    Command(CMD_INFO_PALETTE);
    ASSERT_EQ(Palette(), nullptr);
    g_ToolHooks.pfnShowMousePos(&at);
    g_ToolHooks.pfnShowSelectedObject("Door");
    g_ToolHooks.pfnShowObjectRect(&rc);
    g_ToolHooks.pfnShowViewName("Hall");
}

TEST_F(InfoPalette, ATypedViewNameGoesThereOrTheKeptNameComesBack)
{
    Command(CMD_NEW_GAME);
    ASSERT_EQ(g_pWorld->GoToView("Hall", nullptr, FALSE), ERR_NOERR);
    Command(CMD_INFO_PALETTE);
    ASSERT_NE(Palette(), nullptr);

    TypeView("Shop", MSG_TEXTENTER);
    ASSERT_NE(g_pWorld->GetCurrentView(), nullptr);
    EXPECT_STREQ(g_pWorld->GetCurrentView()->GetName(), "Shop");
    EXPECT_EQ(Line(INFODLG_VIEW), "Shop");

    struct Case {
        const char* typed;
        u32 code;
    } cases[] = {{"Nowhere", MSG_TEXTENTER}, {"Hall", MSG_TEXTESCAPE}, {"", MSG_TEXTENTER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeView(c.typed, c.code);
        EXPECT_STREQ(g_pWorld->GetCurrentView()->GetName(), "Shop");
        EXPECT_EQ(Line(INFODLG_VIEW), "Shop");
    }

    // The world goes (its last report is "NONE"); the palette stays, and a
    // typed name has nowhere to go.
    delete g_pWorld;
    g_pWorld = nullptr;
    ASSERT_NE(Palette(), nullptr);
    EXPECT_EQ(Line(INFODLG_VIEW), "NONE");
    TypeView("Hall", MSG_TEXTENTER);
    EXPECT_EQ(Line(INFODLG_VIEW), "NONE");
}

TEST_F(InfoPalette, TheCloseButtonClosesItAndKeepsNoPlace)
{
    Command(CMD_NEW_GAME);
    Command(CMD_INFO_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    CWindow* button = Palette()->FindChild(INFODLG_CLOSEBUTTON);
    ASSERT_NE(button, nullptr);
    button->PostMessage(Palette(), MSG_BUTTONCLICK, INFODLG_CLOSEBUTTON, 0, 0);
    RunQueue();
    EXPECT_EQ(g_pInfoDialog, nullptr);
    EXPECT_EQ(ini->FindSection("DialogRects"), nullptr);
}

}  // namespace
