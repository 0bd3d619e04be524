// The log palette: the buffer taken over when it opens and given back when
// it goes, lines filtered by category and cut at 255 characters, the
// category menu (its choices, its cancel, a missing image), the bar that
// scrolls the text, the close button keeping the place in [DialogRects]
// and a closing that does not, and a photograph of the palette under a
// real X server.
#include "tool/msgwnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/log.h"
#include "platform/automation.h"
#include "platform/window.h"
#include "sound/mixer.h"
#include "srclib/data/hashini.h"
#include "srclib/ui/uimenu.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/ui/uitext.h"
#include "srclib/win/winoswnd.h"
#include "tool/toolmenu.h"
#include "tool/toolstate.h"
#include "support/testsupport.h"
#include "toolfixture.h"

namespace fs = std::filesystem;

namespace {

class LogPalette : public tooltest::ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        PutToolInterface();
    }

    CMessageWindow* Palette() const { return static_cast<CMessageWindow*>(g_pLogWindow); }
    std::string Text() const
    {
        CUIText* t = Palette() ? Palette()->GetText() : nullptr;
        return t && t->GetBuffer() ? t->GetBuffer() : "<no text>";
    }
    std::string Buffer() const { return g_pszLogBuffer ? g_pszLogBuffer : "<no buffer>"; }
    // A click of the palette's button, as the button tells its dialog.
    void Click(u32 id)
    {
        CWindow* button = Palette()->FindChild(id);
        ASSERT_NE(button, nullptr) << std::hex << id;
        button->PostMessage(Palette(), MSG_BUTTONCLICK, id, 0, 0);
        RunQueue();
    }
    // The menu's answer, as the menu gives it.
    void MenuAnswer(u32 code, u32 bit)
    {
        ASSERT_NE(g_pLogFilterMenu, nullptr);
        g_pLogFilterMenu->SendMessage(Palette(), code, bit, 0, 0);
    }
};

TEST_F(LogPalette, TakesTheBufferOverAndGivesItsTextBack)
{
    LogPrintf(LOG_ENGINE, "first\n");
    LogPrintf(LOG_SCRIPTS, "second\n");
    Command(CMD_LOG_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    EXPECT_EQ(Text(), "first\nsecond\n");
    EXPECT_EQ(g_pszLogBuffer, nullptr) << "the palette holds the text now";
    LogPrintf(LOG_WARNING, "third\n");
    EXPECT_EQ(Text(), "first\nsecond\nthird\n");
    EXPECT_EQ(g_pszLogBuffer, nullptr);

    // Closed: the whole text is in a new buffer, and it grows there again.
    Command(CMD_LOG_PALETTE);
    EXPECT_EQ(Palette(), nullptr);
    EXPECT_EQ(Buffer(), "first\nsecond\nthird\n");
    LogPrintf(LOG_TOOL, "fourth\n");
    // Reopened: the text is back, the filter is everything again.
    Command(CMD_LOG_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    EXPECT_EQ(Text(), "first\nsecond\nthird\nfourth\n");
    EXPECT_EQ(Palette()->GetFilter(), 0xFFFFFFFFu);
}

TEST_F(LogPalette, TheFilterDecidesWhatTheOpenPaletteShowsNotWhatTheBufferKeeps)
{
    Command(CMD_LOG_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    Palette()->SetFilter(0x1B);  // no scripts
    EXPECT_EQ(Text(), "Filter changed to 0x0000001B.");
    LogPrintf(LOG_SCRIPTS, "hidden\n");
    LogPrintf(LOG_ENGINE | LOG_SCRIPTS, " shared\n");
    EXPECT_EQ(Text(), "Filter changed to 0x0000001B. shared\n");
    Command(CMD_LOG_PALETTE);
    // Lines of any category go to the buffer while the palette is closed.
    LogPrintf(LOG_SCRIPTS, "kept\n");
    EXPECT_EQ(Buffer(), "Filter changed to 0x0000001B. shared\nkept\n");
}

TEST_F(LogPalette, ALineLongerThan255CharactersIsCut)
{
    Command(CMD_LOG_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    const std::string longLine(600, 'x');
    LogPrintf(LOG_ENGINE, "%s", longLine.c_str());
    EXPECT_EQ(Text(), std::string(255, 'x'));
    Palette()->AddLine(LOG_ENGINE, "%s|", longLine.c_str());
    EXPECT_EQ(Text().size(), 510u);
}

TEST_F(LogPalette, TheCategoryMenuFlipsTheChosenBit)
{
    Command(CMD_LOG_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    Click(MSGDLG_FILTERBUTTON);
    ASSERT_NE(g_pLogFilterMenu, nullptr);
    CUIMenu* menu = g_pLogFilterMenu;
    ASSERT_EQ(menu->GetItemCount(), 5u);
    const char* texts[] = {"Tool       ", "Engine", "Scripts", "Resource", "Warning"};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_STREQ(menu->GetItem(i)->pszText, texts[i]);
        EXPECT_EQ(menu->GetItem(i)->dwCommand, 1u << i);
        EXPECT_EQ(menu->GetItem(i)->wFlags & MENUITEM_CHECKED, MENUITEM_CHECKED);
    }
    // Placed from the button: 15 pixels right of its left edge, a pixel
    // above its bottom, 101 pixels square; modal, with the focus.
    const TRect& b = Palette()->FindChild(MSGDLG_FILTERBUTTON)->Rect();
    EXPECT_EQ(menu->Rect().left, b.left + 15);
    EXPECT_EQ(menu->Rect().top, b.bottom - 1);
    CDesktop* desktop = Palette()->GetDesktop();
    EXPECT_EQ(desktop->GetModalWindow(), menu);
    EXPECT_EQ(desktop->GetFocus(), menu);

    // Choosing "Tool" clears its bit, and the line saying so is not shown.
    MenuAnswer(MSG_MENUCHOSEN, LOG_TOOL);
    EXPECT_EQ(g_pLogFilterMenu, nullptr);
    EXPECT_EQ(Palette()->GetFilter(), 0xFFFFFFFEu);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(desktop->GetModalWindow(), nullptr);
    EXPECT_EQ(desktop->GetFocus(), Palette()->FindChild(MSGDLG_TEXT));

    // Its item now shows unchecked; choosing it again says so.
    Click(MSGDLG_FILTERBUTTON);
    ASSERT_NE(g_pLogFilterMenu, nullptr);
    EXPECT_EQ(g_pLogFilterMenu->GetItem(0)->wFlags & MENUITEM_CHECKED, 0);
    EXPECT_EQ(g_pLogFilterMenu->GetItem(1)->wFlags & MENUITEM_CHECKED, MENUITEM_CHECKED);
    MenuAnswer(MSG_MENUCHOSEN, LOG_TOOL);
    EXPECT_EQ(Text(), "Filter changed to 0xFFFFFFFF.");

    // The five category bits alone: the line names 0x1F.
    Palette()->SetFilter(0x1E);
    Click(MSGDLG_FILTERBUTTON);
    MenuAnswer(MSG_MENUCHOSEN, LOG_TOOL);
    EXPECT_EQ(Text(), "Filter changed to 0xFFFFFFFF.Filter changed to 0x0000001F.");

    // Closed without a choice: the filter stays.
    Click(MSGDLG_FILTERBUTTON);
    MenuAnswer(MSG_MENUCANCEL, 0);
    EXPECT_EQ(g_pLogFilterMenu, nullptr);
    EXPECT_EQ(Palette()->GetFilter(), 0x1Fu);
    EXPECT_EQ(desktop->GetModalWindow(), nullptr);
}

TEST_F(LogPalette, WithoutItsFrameOrFontTheMenuDoesNotOpen)
{
    for (const char* missing : {"Tool Interface/Shared/frame.bmp", "Tool Interface/Shared/arial10.fnt"}) {
        SCOPED_TRACE(missing);
        cache.Purge(0);
        const std::string keep = sb.Get(sb.Host(missing));
        fs::remove(sb.Host(missing));
        Command(CMD_LOG_PALETTE);
        ASSERT_NE(Palette(), nullptr);
        Click(MSGDLG_FILTERBUTTON);
        EXPECT_EQ(g_pLogFilterMenu, nullptr);
        Command(CMD_LOG_PALETTE);
        sb.Put(missing, keep);
    }
}

// The bar beside the text scrolls the text, by the mouse as the author
// works it through the host: the thumb dragged down, then a click in the
// trough below the thumb, a page further.
TEST_F(LogPalette, ItsBarScrollsTheText)
{
    for (int i = 0; i < 200; ++i)
        LogPrintf(LOG_ENGINE, "line %d\n", i);
    Command(CMD_LOG_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    Pump();
    CUIText* text = Palette()->GetText();
    ASSERT_NE(text, nullptr);
    CUIScroll* bar = text->GetVScroll();
    ASSERT_NE(bar, nullptr) << "the text finds the bar its template names";
    ASSERT_GT(bar->GetMax(), 100);
    ASSERT_EQ(text->GetScrollLine(), 0);
    ASSERT_EQ(bar->GetPos(), 0);

    uintptr_t handle = 0;
    Palette()->GetDesktop()->GetOSWindow()->GetProperty(OSPROP_HANDLE, &handle);
    auto host = [&](AutoSdlKind kind, int x, int y) {
        AutoSdlEvent e;
        e.kind = kind;
        e.window = PlatWindowNumber(reinterpret_cast<PlatWindow*>(handle));
        e.x = x;
        e.y = y;
        ASSERT_TRUE(AutoSdlPush(e));
        Pump();
        RunQueue();
    };
    const TRect& r = bar->Rect();
    const int x = (r.left + r.right) / 2;
    const int grab = bar->GetThumbPos() + 3;
    host(AutoSdlKind::MouseMove, x, grab);
    host(AutoSdlKind::MouseDown, x, grab);
    for (int y = grab + 20; y <= grab + 60; y += 20)
        host(AutoSdlKind::MouseMove, x, y);
    host(AutoSdlKind::MouseUp, x, grab + 60);
    const i32 dragged = bar->GetPos();
    EXPECT_GT(dragged, 0) << "the thumb moved";
    EXPECT_EQ(text->GetScrollLine(), dragged) << "and the text with it";

    const int below = bar->GetThumbPos() + 30;
    ASSERT_LT(below, r.bottom);
    host(AutoSdlKind::MouseMove, x, below);
    host(AutoSdlKind::MouseDown, x, below);
    host(AutoSdlKind::MouseUp, x, below);
    EXPECT_EQ(bar->GetPos(), dragged + bar->GetPage()) << "a page on";
    EXPECT_EQ(text->GetScrollLine(), bar->GetPos());
}

// The close button keeps the palette's place for the next opening; the
// program's end, which deletes the palette, does not.
TEST_F(LogPalette, TheCloseButtonKeepsThePlace)
{
    Command(CMD_LOG_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    COSWindow* os = Palette()->GetDesktop()->GetOSWindow();
    ASSERT_NE(os, nullptr);
    const TRect moved{200, 150, 439, 349};
    os->SetPlacement(&moved, true);
    Click(MSGDLG_CLOSEBUTTON);
    EXPECT_EQ(Palette(), nullptr);
    const char* saved = ini->GetString("DialogRects", "LogPalette");
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved, "200, 150, 439, 349");

    Command(CMD_LOG_PALETTE);
    ASSERT_NE(Palette(), nullptr);
    TRect at;
    os = Palette()->GetDesktop()->GetOSWindow();
    os->GetRect(&at, false);
    TPoint corner{0, 0};
    os->ClientToScreen(&corner);
    EXPECT_EQ(corner.x, 200);
    EXPECT_EQ(corner.y, 150);
    ini->SetString("DialogRects", "LogPalette", "1, 2, 3, 4");
    DeleteLogPalette();
    EXPECT_EQ(Palette(), nullptr);
    EXPECT_STREQ(ini->GetString("DialogRects", "LogPalette"), "1, 2, 3, 4");
}

// Under a real X server: the palette with a few lines below the main
// window, photographed from the screen. The picture
// stays in the build folder (artefacts/log_palette.png) for people to look at.
class LogPaletteShot : public LogPalette {
public:
    void TestBody() override {}
    int Shoot(const std::string& png)
    {
        SetUp();
        LogPrintf(LOG_ENGINE, "File not found: /Game Interface/Cursors/Hand.bmp\n");
        LogPrintf(LOG_SCRIPTS, "Hall.OnEntry(3): unknown native Foo\n");
        LogPrintf(LOG_WARNING, "Globals section in VB is not found.\n");
        Command(CMD_LOG_PALETTE);
        if (!Palette())
            return 20;
        const int code = PhotographScreen(png);
        TearDown();
        return code == 0 && g_pLogWindow == nullptr ? 0 : 21;
    }
};

CHILD_ROLE(xvfb_log_palette)
{
    LogPaletteShot shot;
    return shot.Shoot(arg);
}

TEST(LogPaletteXvfb, ThePaletteOnARealScreen) { tooltest::PhotographUnderXvfb("xvfb_log_palette", "log_palette.png"); }

}  // namespace
