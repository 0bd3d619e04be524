// Menus run by the platform: resources, opening, choosing, grey items,
// keyboard use and the item states.
#include <gtest/gtest.h>

#include <functional>

#include "platform/cursor.h"
#include "platform/menu.h"
#include "platform/winmsg.h"
#include "winsys.h"

using namespace winsys;

namespace {

const PlatMenuItemDef kTestMenu[] = {
    {0, "&File", 0, 0},
    {1, "&New\tCtrl+N", 101, 0},
    {1, "&Open...", 102, MF_GRAYED},
    {1, nullptr, 0, 0},
    {1, "E&xit", 103, 0},
    {0, "&Edit", 0, 0},
    {1, "&Undo", 201, MF_CHECKED},
    {1, "&More", 0, 0},
    {2, "&Deep", 301, 0},
    {0, "&Help", 401, 0},
};

// Where things are: the strip is 20 pixels high; its first item starts at
// x 2 and is its label's width (6 a letter) and 12 wide; a pop-up opens below
// its strip item, its items 17 high (separators 8) from 2 below its top.
constexpr int kFileX = 10, kEditX = 45, kHelpX = 85, kStripY = 10;
constexpr int kPopupTop = 22;
int FileItemY(int k)  // 0 New, 1 Open, 2 separator, 3 Exit
{
    static const int centres[] = {kPopupTop + 8, kPopupTop + 17 + 8, kPopupTop + 34 + 4, kPopupTop + 42 + 8};
    return centres[k];
}

struct MenuTest : WindowTest {
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(PlatRegisterMenu("TestMenu", kTestMenu, sizeof(kTestMenu) / sizeof(kTestMenu[0])));
        PlatMenu* menu = PlatLoadMenu(nullptr, "testMENU");
        ASSERT_TRUE(menu);
        w = MakeWindow(WS_CAPTION | WS_SYSMENU, 0, 0, 320, 240, "WinsysTest", menu);
        PlatShowWindow(w, SW_SHOW);
        Pump();
        Log().clear();
    }
    void Click(int x, int y)
    {
        Sdl(w, AutoSdlKind::MouseDown, x, y);
        Sdl(w, AutoSdlKind::MouseUp, x, y);
    }
    // The picture's pixel at a window point.
    uint32_t At(int x, int y)
    {
        AutoWindowPicture pic;
        AutoGetWindowPicture(PlatWindowNumber(w), &pic);
        return pic.pixels[static_cast<size_t>(y) * pic.width + x];
    }
    std::vector<uintptr_t> Commands()
    {
        std::vector<uintptr_t> ids;
        for (const Logged& l : Only({WM_COMMAND}))
            ids.push_back(l.wParam);
        return ids;
    }
    bool Closed()
    {
        for (const Logged& l : Only({WM_MENUSELECT}))
            if (HiWord(l.wParam) == 0xFFFF && l.lParam == 0)
                return true;
        return false;
    }
    PlatWindow* w = nullptr;
};

constexpr uint32_t kFace = 0xC0C0C0;

TEST_F(MenuTest, OpeningAMenuTellsTheWindowBeforeThePopupIsDrawnAndChoosingPostsItsCommand)
{
    int selects = 0;
    uint32_t pixelAtSelect = 0;
    SetAnswer([&](PlatWindow*, uint32_t m, uintptr_t wp, intptr_t, intptr_t*) {
        if (m == WM_MENUSELECT && HiWord(wp) != 0xFFFF && selects++ == 0)
            pixelAtSelect = At(20, FileItemY(0));
        return false;
    });
    EXPECT_NE(At(20, FileItemY(0)), kFace);
    Sdl(w, AutoSdlKind::MouseDown, kFileX, kStripY);
    EXPECT_EQ(Only({WM_NCLBUTTONDOWN})[0].wParam, static_cast<uintptr_t>(HTMENU));
    std::vector<uint32_t> order = Codes(Only({WM_ENTERMENULOOP, WM_INITMENU, WM_MENUSELECT, WM_INITMENUPOPUP}));
    EXPECT_EQ(order, (std::vector<uint32_t>{WM_ENTERMENULOOP, WM_INITMENU, WM_MENUSELECT, WM_INITMENUPOPUP}));
    std::vector<Logged> sel = Only({WM_MENUSELECT});
    EXPECT_EQ(LoWord(sel[0].wParam), 0u);  // the strip's first item
    EXPECT_TRUE(HiWord(sel[0].wParam) & MF_POPUP);
    EXPECT_TRUE(HiWord(sel[0].wParam) & MF_HILITE);
    EXPECT_EQ(sel[0].lParam, reinterpret_cast<intptr_t>(PlatGetMenu(w)));
    EXPECT_NE(pixelAtSelect, kFace);         // not drawn yet when the window heard it
    EXPECT_EQ(At(20, FileItemY(1) + 7), kFace);  // drawn now
    // Letting go over the strip item keeps the menu open.
    Sdl(w, AutoSdlKind::MouseUp, kFileX, kStripY);
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(Closed());

    Sdl(w, AutoSdlKind::MouseMove, 20, FileItemY(3));
    Click(20, FileItemY(3));
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Commands(), (std::vector<uintptr_t>{103}));
    EXPECT_NE(At(20, FileItemY(1) + 7), kFace);  // the pop-up is gone from the picture
    // The clicks went to the menu, not to the window.
    EXPECT_TRUE(Only({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

TEST_F(MenuTest, GreyItemsAndSeparatorsCannotBeChosen)
{
    Click(kFileX, kStripY);
    Click(20, FileItemY(1));  // grey
    Click(20, FileItemY(2));  // separator
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(Closed());
    EXPECT_EQ(At(20, FileItemY(1) + 7), kFace);  // still open
    // A click outside the menu ends it without a command and is not passed on.
    Click(200, 200);
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Only({WM_LBUTTONDOWN}).empty());
    // A grey item enabled again can be chosen.
    EXPECT_EQ(PlatEnableMenuItem(PlatGetMenu(w), 102, true), static_cast<int>(MF_GRAYED));
    Click(kFileX, kStripY);
    Click(20, FileItemY(1));
    EXPECT_EQ(Commands(), (std::vector<uintptr_t>{102}));
}

TEST_F(MenuTest, TheKeyboardOpensMenusByMnemonicAndMovesThroughThem)
{
    auto alt = [&](const char* key, const char* text) {
        Key(w, AutoSdlKind::KeyDown, "Left Alt");
        Key(w, AutoSdlKind::KeyDown, key);
        Text(w, text);
        Key(w, AutoSdlKind::KeyUp, key);
        Key(w, AutoSdlKind::KeyUp, "Left Alt");
        Pump();
    };
    alt("F", "f");
    ASSERT_FALSE(Only({WM_INITMENUPOPUP}).empty());
    // The first item is highlighted; Down twice passes the grey item and
    // skips the separator.
    Key(w, AutoSdlKind::KeyDown, "Down");
    Key(w, AutoSdlKind::KeyDown, "Down");
    Key(w, AutoSdlKind::KeyDown, "Return");
    Pump();
    EXPECT_EQ(Commands(), (std::vector<uintptr_t>{103}));
    // Keys typed while the menu ran did not reach the window.
    EXPECT_TRUE(Only({WM_KEYDOWN}).empty());

    Log().clear();
    alt("E", "e");
    Text(w, "u");
    Pump();
    EXPECT_EQ(Commands(), (std::vector<uintptr_t>{201}));

    // Escape closes the pop-up and then the menu.
    Log().clear();
    alt("F", "f");
    Key(w, AutoSdlKind::KeyDown, "Escape");
    Key(w, AutoSdlKind::KeyDown, "Escape");
    Pump();
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(Commands().empty());

    // Alt on its own selects the strip; Right and Return open the next menu.
    Log().clear();
    Key(w, AutoSdlKind::KeyDown, "Left Alt");
    Key(w, AutoSdlKind::KeyUp, "Left Alt");
    Pump();
    EXPECT_FALSE(Only({WM_MENUSELECT}).empty());
    Key(w, AutoSdlKind::KeyDown, "Right");
    Key(w, AutoSdlKind::KeyDown, "Right");
    Key(w, AutoSdlKind::KeyDown, "Return");  // Help is a command on the strip
    Pump();
    EXPECT_EQ(Commands(), (std::vector<uintptr_t>{401}));
}

// Escape closes a pop-up opened by its mnemonic or by the mouse and leaves
// the strip item chosen, showing no menu: the click after reaches the window
// where it was aimed (a child clicks the bag once, not twice), and so does
// one after Alt alone chose the strip. A press outside a pop-up that shows
// only closes it, as before.
TEST_F(MenuTest, AClickAfterEscapeClosedThePopupReachesTheWindow)
{
    auto altF = [&] {
        Key(w, AutoSdlKind::KeyDown, "Left Alt");
        Key(w, AutoSdlKind::KeyDown, "F");
        Text(w, "f");
        Key(w, AutoSdlKind::KeyUp, "F");
        Key(w, AutoSdlKind::KeyUp, "Left Alt");
    };
    auto altAlone = [&] {
        Key(w, AutoSdlKind::KeyDown, "Left Alt");
        Key(w, AutoSdlKind::KeyUp, "Left Alt");
    };
    auto mouse = [&] { Click(kFileX, kStripY); };
    struct Case {
        const char* what;
        std::function<void()> open;
        bool escape;
        bool reaches;
    };
    const Case cases[] = {
        {"Alt+F, then Escape", altF, true, true},
        {"opened with the mouse, then Escape", mouse, true, true},
        {"Alt alone", altAlone, false, true},
        {"opened with the mouse, the pop-up showing", mouse, false, false},
        {"Alt+F, the pop-up showing", altF, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        Pump();
        ASSERT_FALSE(Only({WM_ENTERMENULOOP}).empty());
        if (c.escape)
            Key(w, AutoSdlKind::KeyDown, "Escape");
        Pump();
        ASSERT_FALSE(Closed()) << "Escape closes the pop-up, not the menu";
        Log().clear();
        Click(200, 200);
        Pump();
        EXPECT_TRUE(Closed());
        EXPECT_TRUE(Commands().empty());
        std::vector<Logged> downs = Only({WM_LBUTTONDOWN});
        ASSERT_EQ(downs.size(), c.reaches ? 1u : 0u);
        if (c.reaches) {
            EXPECT_EQ(Only({WM_LBUTTONUP}).size(), 1u);
            // Not taken for the second click of a double click either.
            EXPECT_TRUE(Only({WM_LBUTTONDBLCLK}).empty());
        }
        // The next click is a click as ever (each case's elsewhere: the
        // clock stands still, and one place would make double clicks).
        Log().clear();
        const int x = 60 + 30 * static_cast<int>(&c - cases);
        Sdl(w, AutoSdlKind::MouseDown, x, 150, 1);
        Sdl(w, AutoSdlKind::MouseUp, x, 150, 1);
        EXPECT_EQ(Only({WM_LBUTTONDOWN}).size(), 1u);
        Log().clear();
    }
}

TEST_F(MenuTest, SubMenusOpenAsThePointerPasses)
{
    Click(kEditX, kStripY);
    int moreY = kPopupTop + 17 + 8;
    Sdl(w, AutoSdlKind::MouseMove, kEditX + 10, moreY);
    std::vector<Logged> popups = Only({WM_INITMENUPOPUP});
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].wParam, reinterpret_cast<uintptr_t>(PlatGetSubMenu(PlatGetSubMenu(PlatGetMenu(w), 1), 1)));
    // The sub-menu lies to the right of its parent item.
    int subX = 38 + 2 + 2 + 18 + 6 * 5 + 18 + 2 + 10;
    Click(subX, moreY - 2 + 8);
    EXPECT_EQ(Commands(), (std::vector<uintptr_t>{301}));
}

// A window that draws a pointer of its own (the game, playing in the tool)
// hides the system's over its client area alone: over its menu strip, an
// open menu and other windows (the tool's palettes) the user keeps a pointer
// to aim with.
TEST_F(MenuTest, AWindowsOwnPointerHidesTheSystemsOverItsClientAreaAlone)
{
    PlatWindow* palette = MakeWindow(WS_POPUP, 400, 40, 100, 80);
    PlatShowWindow(palette, SW_SHOW);
    PlatHideCursorOver(w, true);
    Pump();
    const struct {
        const char* name;
        PlatWindow* in;
        int x, y;
        bool shown;
    } spots[] = {
        {"the client area", w, 160, 120, false},
        {"the menu strip", w, kHelpX + 60, kStripY, true},
        {"the strip's first row", w, 160, 0, true},
        {"the client area's first row", w, 160, 20, false},
        {"the palette", palette, 50, 40, true},
        {"the client area's far corner", w, 319, 239, false},
    };
    for (const auto& s : spots) {
        Sdl(s.in, AutoSdlKind::MouseMove, s.x, s.y);
        EXPECT_EQ(AutoCursorShown(), s.shown) << s.name;
    }

    // A menu open: over it and over the client area beside it.
    Click(kFileX, kStripY);
    ASSERT_FALSE(Only({WM_INITMENUPOPUP}).empty());
    Sdl(w, AutoSdlKind::MouseMove, kFileX + 10, FileItemY(3));
    EXPECT_TRUE(AutoCursorShown()) << "over the open menu";
    Sdl(w, AutoSdlKind::MouseMove, 200, 200);
    EXPECT_TRUE(AutoCursorShown()) << "beside the open menu";
    Key(w, AutoSdlKind::KeyDown, "Escape");
    Key(w, AutoSdlKind::KeyDown, "Escape");
    Pump();
    ASSERT_TRUE(Closed());
    Sdl(w, AutoSdlKind::MouseMove, 210, 200);
    EXPECT_FALSE(AutoCursorShown()) << "the menu closed";

    // Given back, it shows there too; the program's own count still hides
    // it everywhere.
    PlatHideCursorOver(w, false);
    EXPECT_TRUE(AutoCursorShown());
    PlatShowCursor(false);
    Sdl(palette, AutoSdlKind::MouseMove, 50, 40);
    EXPECT_FALSE(AutoCursorShown());
    PlatShowCursor(true);
    EXPECT_TRUE(AutoCursorShown());
}

TEST_F(MenuTest, ResourcesItemStatesAndTheStripsPlace)
{
    struct Bad {
        const char* why;
        std::vector<PlatMenuItemDef> items;
    };
    const Bad bad[] = {
        {"empty", {}},
        {"starts deep", {{1, "a", 1, 0}}},
        {"skips a level", {{0, "a", 0, 0}, {2, "b", 1, 0}}},
        {"pop-up under a separator", {{0, "a", 0, 0}, {1, nullptr, 0, 0}, {2, "b", 2, 0}}},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(PlatRegisterMenu("Bad", b.items.data(), b.items.size())) << b.why;
    EXPECT_EQ(PlatLoadMenu(nullptr, "Bad"), nullptr);
    EXPECT_EQ(PlatLoadMenu(nullptr, "Nothing"), nullptr);

    PlatMenu* m = PlatGetMenu(w);
    EXPECT_EQ(PlatGetMenuItemCount(m), 3);
    EXPECT_EQ(PlatGetMenuItemId(m, 2), 401u);
    EXPECT_EQ(PlatCheckMenuItem(m, 201, false), static_cast<int>(MF_CHECKED));
    EXPECT_EQ(PlatCheckMenuItem(m, 201, true), 0);
    EXPECT_EQ(PlatGetMenuState(m, 201), MF_CHECKED);
    EXPECT_EQ(PlatGetMenuState(m, 102), MF_GRAYED);
    EXPECT_EQ(PlatCheckMenuItem(m, 999, true), -1);
    EXPECT_TRUE(PlatSetMenuItemText(m, 301, "&Deeper"));
    EXPECT_FALSE(PlatSetMenuItemText(m, 999, "x"));

    // The strip takes the top of the window; removing it gives the client
    // area that room and tells the window.
    PlatRect c;
    PlatGetClientRect(w, &c);
    EXPECT_EQ(c.Height(), 220);
    PlatRect r{0, 0, 100, 50};
    PlatAdjustWindowRect(&r, WS_CAPTION, true, 0);
    EXPECT_EQ(r.top, -20);
    Log().clear();
    PlatSetMenu(w, nullptr);
    PlatDestroyMenu(m);
    PlatGetClientRect(w, &c);
    EXPECT_EQ(c.Height(), 240);
    ASSERT_EQ(Only({WM_SIZE}).size(), 1u);
    EXPECT_EQ(Only({WM_SIZE})[0].lParam, PackPointParam(320, 240));
}

}  // namespace
