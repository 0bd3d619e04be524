// The inventory window on the sample game's template, played through the
// display's own events (SDL's dummy driver fed by automation): places and
// scrolling with 8 and 5 items, a removed item's gap, picking, putting back
// and combining, Esc against F2 and I, focus loss, an added item shown and
// closed on the clock, and a click whose message outlives its frame. A
// picture of the window over a plane view is kept in the build folder
// (artefacts/inventory.png).
#include "game/inventory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/dragimage.h"
#include "game/natives/natives.h"
#include "game/planeview.h"
#include "game/viewwnd.h"
#include "platform/automation.h"
#include "platform/hostpath.h"
#include "platform/pngfile.h"
#include "script/scriptstr.h"
#include "script/values.h"
#include "sound/mixer.h"
#include "srclib/gfx/bmp.h"
#include "srclib/ui/uibutton.h"
#include "srclib/files/transfs.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"
#include "autoinput.h"
#include "sdldisplay.h"
#include "worldfixture.h"

namespace fs = std::filesystem;

namespace {

// What the items' handlers did, in order.
std::vector<std::string> s_events;
std::vector<u32> s_items;  // the items handed to NoteItem

u8* NativeNote(u8* sp, ScriptArg)
{
    SRef s;
    std::memcpy(&s, sp - 4, 4);
    s_events.push_back(ScriptStrText(s));
    ScriptStrRelease(s);
    return sp - 4;
}

u8* NativeNoteItem(u8* sp, ScriptArg)
{
    u32 item;
    std::memcpy(&item, sp - 4, 4);
    s_items.push_back(item);
    return sp - 4;
}

// After the game's natives, whose first module hands items to the scripts
// (the address of their value).
u32 Registrar(CScriptRuntime* rt)
{
    const u16 s = STYPE_STR, it = STYPE_ITEM;
    rt->RegisterNative(NativeNote, "Note", STYPE_VOID, 1, &s);
    rt->RegisterNative(NativeNoteItem, "NoteItem", STYPE_VOID, 1, &it);
    return 100;
}
const ScriptRegistrar kRegistrars[] = {RegisterNativesModule2, RegisterNativesModule1, Registrar};

constexpr i16 kDlgX = 0, kDlgY = 390;  // where the template puts the window
constexpr i16 kItemW = 40, kItemH = 50;
constexpr u8 kKey = 0, kSky = 200;

// The colours of the game's palette as the pictures use them: the
// interface's first (content/make_game_interface.py), two of the sky, the
// items' hues.
u32 Rgb(u32 i)
{
    static const u32 kInterface[] = {0xFF00FF, 0x000000, 0x603818, 0x966030, 0xC48C50, 0xFFFFFF,
                                     0x287828, 0x50AA50, 0x145014, 0xA02828, 0xD25050, 0x6E1414};
    if (i < 12)
        return kInterface[i];
    if (i == kSky || i == kSky + 1)
        return i == kSky ? 0x78B4FA : 0x88C0FF;
    return ((i * 53) & 255) << 16 | ((i * 97) & 255) << 8 | ((i * 151) & 255);
}

CPalette* GamePalette()
{
    auto* pal = new CPalette;
    pal->SetSize(256);
    for (u32 i = 0; i < 256; ++i) {
        const u32 c = Rgb(i);
        const TColorRec rec{static_cast<u8>(c), static_cast<u8>(c >> 8), static_cast<u8>(c >> 16), 0};
        pal->SetEntry(i, &rec);
    }
    return pal;
}

class Inventory : public worldtest::GameWorldTest {
protected:
    Inventory() : GameWorldTest(kRegistrars, 3, "inv.qpj") {}

    void SetUp() override
    {
        s_events.clear();
        s_items.clear();
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        const std::string ui = PlatHostToZ(std::string(TEST_DATA_DIR) + "/../../content/Game Interface") + "\\";
        ASSERT_EQ(TransMount("/Game Interface/", ui.c_str()), ERR_NOERR);
        ASSERT_NO_FATAL_FAILURE(display.Make());

        sb.Put("Items/.keep", "");
        AddNode("/Templates/", "Item", "none");
        SetString("/Templates/Item/", "Type", "Inventory Item");
        for (int i = 0; i < 8; ++i) {
            const std::string name = "I" + std::to_string(i);
            const std::string file = "C:\\Items\\" + name + ".bmp";
            Picture(file, static_cast<u8>(100 + 10 * i));
            AddNode("/Inventory/", name.c_str(), "Item");
            const std::string path = "/Inventory/" + name + "/";
            SetString(path, "Image", file.c_str());
            PutScript(path, "OnAdd", "Note(\"add " + name + "\");");
            PutScript(path, "OnCombine", "Note(\"combine " + name + "\"); NoteItem(SelectedItem);");
        }
        MakeWorld();
        Pump();
    }
    void TearDown() override
    {
        EndGame();
        delete g_pInventoryWindow;
        display.Drop();
        delete FSUnmount("/Game Interface/");
        GameWorldTest::TearDown();
        g_pfnScriptMarshal = nullptr;
        EXPECT_EQ(g_pActiveDragImage, nullptr);
    }

    // An item's picture: its colour, with the top-left pixel's colour (the
    // one not drawn) along the top row.
    void Picture(const std::string& file, u8 colour)
    {
        CBitmap b;
        ASSERT_EQ(b.Create(kItemW, kItemH, PF_8, GamePalette()), ERR_NOERR);
        for (i16 y = 0; y < kItemH; ++y)
            for (i16 x = 0; x < kItemW; ++x)
                b.SetPixel(x, y, y == 0 ? kKey : colour);
        ASSERT_EQ(BMPSave(file.c_str(), &b, BL_BACKWARD), ERR_NOERR);
    }

    // The item variable of item n and its value.
    GameVarRecord* Var(int n) { return g_pWorld->FindItem(("I" + std::to_string(n)).c_str()); }
    u32 Id(int n) { return ReadU32LE(GameVarValue(Var(n), 8) + 4); }
    u32 Flags(int n) { return ReadU32LE(GameVarValue(Var(n), 8)); }
    void Take(int n) { WriteU32LE(GameVarValue(Var(n), 8), Flags(n) | INVITEM_IN_INVENTORY); }

    // A plane view "Room" on a chequered sky.
    void Room()
    {
        CBitmap sky;
        ASSERT_EQ(sky.Create(640, 480, PF_8, GamePalette()), ERR_NOERR);
        for (i16 y = 0; y < 480; ++y)
            for (i16 x = 0; x < 640; ++x)
                sky.SetPixel(x, y, static_cast<u8>(kSky + (x / 64 + y / 48) % 2));
        ASSERT_EQ(BMPSave("C:\\Items\\room.bmp", &sky, BL_BACKWARD), ERR_NOERR);
        AddNode("/World/", "Room", "PlaneView");
        SetString("/World/Room/", "ImageName", "C:\\Items\\room.bmp");
    }

    // The presented window, kept as artefacts/<png> beside the build.
    static void Photo(const char* png, AutoWindowPicture* pic)
    {
        ASSERT_TRUE(AutoGetWindowPicture(0, pic));
        const std::string dir = std::string(TEST_BINARY_DIR) + "/artefacts";
        fs::create_directories(dir);
        EXPECT_TRUE(PlatWritePng(dir + "/" + png, pic->width, pic->height, pic->pixels));
    }
    // Its pixel at (x, y) of the client area.
    static u32 At(const AutoWindowPicture& pic, int x, int y)
    {
        return pic.pixels[static_cast<size_t>((pic.clientY + y) * pic.width + pic.clientX + x)];
    }

    // What InvShow does: the window, filled.
    CInventoryDialog* Open(int items)
    {
        for (int i = 0; i < items; ++i)
            Take(i);
        auto* dlg = new CInventoryDialog(g_pRootView, g_pWorld);
        dlg->AddInventoryItems();
        Pump();
        return dlg;
    }

    static void Advance(u32 ms) { AutoClockAdvance(u64{ms} * 1000); }
    void Pump(int passes = 3)
    {
        for (int i = 0; i < passes; ++i)
            term()->Pump();
    }
    static void Mouse(AutoSdlKind kind, int x, int y) { testsupport::PushMouse(kind, x, y); }
    void Click(int x, int y)
    {
        Mouse(AutoSdlKind::MouseMove, x, y);
        Mouse(AutoSdlKind::MouseDown, x, y);
        Mouse(AutoSdlKind::MouseUp, x, y);
        Pump();
    }
    // The middle of item place n (as the window stands unscrolled).
    void ClickPlace(int n) { Click(kDlgX + 110 + 60 * n + kItemW / 2, kDlgY + 15 + kItemH / 2); }
    void Key(const char* name)
    {
        testsupport::PushKey(name);
        Pump();
    }

    // The left edges of the frames, relative to the window, by item number.
    std::vector<int> Places(CInventoryDialog* dlg, int items)
    {
        std::vector<int> out;
        for (int i = 0; i < items; ++i) {
            CVInvItemFrame* f = dlg->FindFrame(Id(i));
            out.push_back(f ? f->Rect().left - dlg->Rect().left : -1);
        }
        return out;
    }
    // The item numbers whose frames take a click at their middle, and that
    // are drawn there.
    std::vector<int> Hit(CInventoryDialog* dlg, int items)
    {
        std::vector<int> out;
        for (int i = 0; i < items; ++i) {
            CVInvItemFrame* f = dlg->FindFrame(Id(i));
            const TPoint mid{static_cast<i16>(f->Rect().left + kItemW / 2), static_cast<i16>(f->Rect().top + 20)};
            if (f && f->HitTest(mid) && g_pRootView->WindowFromPoint(mid) == f)
                out.push_back(i);
        }
        return out;
    }
    static std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> e;
        e.swap(s_events);
        return e;
    }

    testsupport::GameSdlDisplay display;
    CWinTerminal* term() { return display.term.get(); }
};

using Ints = std::vector<int>;
using Strings = std::vector<std::string>;

TEST_F(Inventory, EightItemsShowSevenAndTheButtonsScrollOneAtATime)
{
    CInventoryDialog* dlg = Open(8);
    ASSERT_EQ(g_pInventoryWindow, dlg);
    EXPECT_EQ(dlg->Rect().left, kDlgX);
    EXPECT_EQ(dlg->Rect().top, kDlgY);
    EXPECT_EQ(dlg->GetItemCount(), 8u);
    EXPECT_EQ(Places(dlg, 8), (Ints{110, 170, 230, 290, 350, 410, 470, 530}));
    EXPECT_EQ(dlg->FindFrame(Id(0))->Rect().top, kDlgY + 15);
    EXPECT_EQ(Hit(dlg, 8), (Ints{0, 1, 2, 3, 4, 5, 6})) << "the eighth place starts at 530";
    // The buttons: back (0x3001) at 50, forward at 540, as the template has them.
    struct Step {
        int x;
        u32 first;
        int firstLeft;
    } steps[] = {
        {70, 0, 110},   // back at the first place: nothing
        {560, 1, 50},   // forward
        {560, 1, 50},   // no further
        {70, 0, 110},   // back
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        Click(s.x, kDlgY + 45);
        ASSERT_EQ(g_pInventoryWindow, dlg);
        EXPECT_EQ(dlg->GetFirstVisible(), s.first);
        EXPECT_EQ(Places(dlg, 1)[0], s.firstLeft);
    }
    Click(560, kDlgY + 45);
    EXPECT_EQ(Hit(dlg, 8), (Ints{1, 2, 3, 4, 5, 6, 7}));
    // A click on a place that is not shown picks nothing.
    Click(kDlgX + 50 + 20, kDlgY + 15 + 20);
    EXPECT_EQ(dlg->GetSelectedFrame(), nullptr);
}

TEST_F(Inventory, FiveItemsDoNotScrollAndARemovedItemLeavesItsPlaceEmpty)
{
    CInventoryDialog* dlg = Open(5);
    EXPECT_EQ(Places(dlg, 5), (Ints{110, 170, 230, 290, 350}));
    for (int x : {560, 70}) {
        Click(x, kDlgY + 45);
        EXPECT_EQ(dlg->GetFirstVisible(), 0u);
        EXPECT_EQ(Places(dlg, 5), (Ints{110, 170, 230, 290, 350}));
    }
    EXPECT_EQ(dlg->RemoveItem(Id(2)), ERR_NOERR);
    EXPECT_EQ(dlg->RemoveItem(Id(2)), BADPARAMS) << "no frame any more";
    EXPECT_EQ(dlg->RemoveItem(0), BADPARAMS);
    EXPECT_EQ(Places(dlg, 5), (Ints{110, 170, -1, 290, 350}));
    EXPECT_EQ(dlg->GetItemCount(), 5u);
    ASSERT_EQ(dlg->AddItem(Id(6)), ERR_NOERR);
    EXPECT_EQ(Places(dlg, 7)[6], 410) << "a new item takes the next place";
    // No picture: no frame, and the place is not used.
    SetString("/Inventory/I7/", "Image", "C:\\Items\\none.bmp");
    EXPECT_EQ(dlg->AddItem(Id(7)), ALLOCFAIL);
    SetString("/Inventory/I7/", "Image", "");
    EXPECT_EQ(dlg->AddItem(Id(7)), ALLOCFAIL);
    EXPECT_EQ(dlg->AddItem(12345), ALLOCFAIL);
    EXPECT_EQ(dlg->GetItemCount(), 6u);
}

TEST_F(Inventory, PickPutBackAndCombine)
{
    CInventoryDialog* dlg = Open(3);
    ClickPlace(0);
    ASSERT_NE(dlg->GetSelectedFrame(), nullptr);
    EXPECT_EQ(dlg->GetSelectedFrame()->GetItemId(), Id(0));
    EXPECT_EQ(g_pWorld->GetSelectedItem(), Id(0));
    ASSERT_NE(dlg->GetDragImage(), nullptr);
    EXPECT_EQ(g_pActiveDragImage, dlg->GetDragImage());
    // The picture is under the pointer, its middle at the pointer.
    Mouse(AutoSdlKind::MouseMove, 300, 200);
    Pump();
    EXPECT_EQ(dlg->GetDragImage()->Rect().left, 300 - kItemW / 2);
    EXPECT_EQ(dlg->GetDragImage()->Rect().top, 200 - kItemH / 2);
    // The picked one again: put back.
    ClickPlace(0);
    EXPECT_EQ(dlg->GetSelectedFrame(), nullptr);
    EXPECT_EQ(g_pWorld->GetSelectedItem(), 0u);
    EXPECT_EQ(g_pActiveDragImage, nullptr);
    EXPECT_FALSE(dlg->GetDragImage()->IsVisible());
    // Another while one is picked: the clicked item's OnCombine with the
    // picked one, which stays picked.
    ClickPlace(0);
    TakeEvents();
    ClickPlace(2);
    EXPECT_EQ(TakeEvents(), Strings{"combine I2"}) << Log();
    EXPECT_EQ(s_items, std::vector<u32>{Var(0)->address});
    EXPECT_EQ(dlg->GetSelectedFrame()->GetItemId(), Id(0));
    EXPECT_EQ(g_pWorld->GetSelectedItem(), Id(0));
    // SelectItem does what a click does, but leaves the world alone.
    EXPECT_EQ(dlg->SelectItem(Id(1)), ERR_NOERR);
    EXPECT_EQ(dlg->GetSelectedFrame()->GetItemId(), Id(1));
    EXPECT_EQ(g_pWorld->GetSelectedItem(), Id(0));
    EXPECT_EQ(dlg->SelectItem(Id(7)), BADPARAMS);
    EXPECT_EQ(dlg->SelectItem(0), ERR_NOERR);
    EXPECT_EQ(dlg->GetSelectedFrame(), nullptr);
    // Removing the picked item puts its picture down.
    ClickPlace(1);
    EXPECT_EQ(dlg->RemoveItem(Id(1)), ERR_NOERR);
    EXPECT_EQ(dlg->GetSelectedFrame(), nullptr);
    EXPECT_EQ(g_pActiveDragImage, nullptr);
}

TEST_F(Inventory, EscPutsThePickedItemBackWhileF2AndIKeepItAsTheCursor)
{
    struct Case {
        const char* key;
        bool keeps;
    } cases[] = {{"Escape", false}, {"F2", true}, {"I", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The key that closed the window before is no part of this case's
        // click on the same place.
        Advance(1000);
        g_pWorld->SetSelectedItem(0);
        g_pWorld->SetCursor(nullptr);
        CInventoryDialog* dlg = Open(2);
        ClickPlace(1);
        ASSERT_NE(dlg->GetSelectedFrame(), nullptr);
        Key(c.key);
        EXPECT_EQ(g_pInventoryWindow, nullptr) << "closed";
        EXPECT_EQ(g_pWorld->GetSelectedItem(), c.keeps ? Id(1) : 0u);
        EXPECT_EQ(g_pWorld->GetCursorTag(), c.keeps ? CURSOR_TAG_ITEM : 0u);
        if (!c.keeps)
            continue;
        // The next window shows the item as picked: an outline, its picture
        // under the pointer.
        dlg = Open(2);
        ASSERT_NE(dlg->GetSelectedFrame(), nullptr);
        EXPECT_EQ(dlg->GetSelectedFrame()->GetItemId(), Id(1));
        EXPECT_EQ(g_pActiveDragImage, dlg->GetDragImage());
        delete dlg;
        Pump();
    }
    // Other keys pass; losing the focus closes.
    CInventoryDialog* dlg = Open(1);
    Key("Z");
    EXPECT_EQ(g_pInventoryWindow, dlg);
    TRect rc{0, 0, 10, 10};
    auto* other = new CWindow(g_pRootView, &rc, WS_VISIBLE);
    g_pRootView->SetFocus(other);
    EXPECT_EQ(g_pInventoryWindow, nullptr);
    delete other;
}

TEST_F(Inventory, AnAddedItemShowsForASecondBeforeOnAddAndTheWindowClosesASecondLater)
{
    CInventoryDialog* dlg = Open(2);
    TakeEvents();
    // What InvAddVisual does: the item's address, due in a second.
    ASSERT_EQ(dlg->PostMessage(dlg, MSG_INV_ADDED, Var(5)->address, 0, INV_ADD_SHOW_MS), ERR_NOERR);
    Advance(999);
    Pump();
    EXPECT_EQ(dlg->FindFrame(Id(5)), nullptr);
    EXPECT_EQ(TakeEvents(), Strings{});
    Advance(1);
    Pump();
    ASSERT_NE(dlg->FindFrame(Id(5)), nullptr) << Log();
    EXPECT_EQ(Places(dlg, 6)[5], 230);
    EXPECT_EQ(TakeEvents(), Strings{"add I5"});
    EXPECT_TRUE(Flags(5) & INVITEM_IN_INVENTORY);
    Advance(999);
    Pump();
    EXPECT_EQ(g_pInventoryWindow, dlg);
    Advance(1);
    Pump();
    EXPECT_EQ(g_pInventoryWindow, nullptr);

    // An item without a picture: no frame, no handler, no flag, and the
    // window stays.
    dlg = Open(0);
    SetString("/Inventory/I6/", "Image", "C:\\Items\\none.bmp");
    dlg->PostMessage(dlg, MSG_INV_ADDED, Var(6)->address, 0, 0);
    dlg->PostMessage(dlg, MSG_INV_ADDED, 12, 0, 0);  // nothing of the arena's
    Pump();
    EXPECT_EQ(TakeEvents(), Strings{});
    EXPECT_FALSE(Flags(6) & INVITEM_IN_INVENTORY);
    Advance(5000);
    Pump();
    EXPECT_EQ(g_pInventoryWindow, dlg);
}

TEST_F(Inventory, AClickWhoseFrameWentMeanwhileDoesNothing)
{
    CInventoryDialog* dlg = Open(3);
    CVInvItemFrame* frame = dlg->FindFrame(Id(1));
    // The frame's own notice goes with it; one that another posted about it
    // is checked against the frames there are when it runs.
    frame->OnMouse(EV_LBUTTONDOWN, TPoint{0, 0});
    dlg->PostMessage(dlg, MSG_INV_FRAMECLICK, reinterpret_cast<uintptr_t>(frame), 1, 0);
    ASSERT_EQ(dlg->RemoveItem(Id(1)), ERR_NOERR);
    Pump();
    EXPECT_EQ(dlg->GetSelectedFrame(), nullptr);
    EXPECT_EQ(g_pWorld->GetSelectedItem(), 0u);
}

TEST_F(Inventory, TheWindowOverAPlaneView)
{
    ASSERT_NO_FATAL_FAILURE(Room());
    // A box in the room that takes items.
    AddNode("/World/Room/", "Box", "HotSpot");
    Set("/World/Room/Box/", "Pos", TVBRecordBuf::Rect(400, 100, 499, 199));
    SetLong("/World/Room/Box/", "Active", 1);
    SetLong("/World/Room/Box/", "Visible", 1);
    PutScript("/World/Room/Box/", "OnCombine", "Note(\"box combine\"); NoteItem(SelectedItem);");
    SetString("/World/Room/Box/", "OnCombine Descr", "void, item SelectedItem");
    ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
    Open(8);
    ClickPlace(2);
    Mouse(AutoSdlKind::MouseMove, 320, 200);
    Pump();
    AutoWindowPicture pic;
    ASSERT_NO_FATAL_FAILURE(Photo("inventory.png", &pic));
    auto at = [&](int x, int y) { return At(pic, x, y); };
    const u32 panel = at(600, kDlgY + 45);
    EXPECT_EQ(panel, Rgb(3)) << "the panel's fill";
    EXPECT_EQ(at(5, 100), Rgb(kSky)) << "the view above the window";
    // Item 2 is picked: a white outline in its place, its picture under
    // the pointer; the others are pictures; the eighth is not shown.
    EXPECT_EQ(at(230, kDlgY + 15), Rgb(5));
    EXPECT_EQ(at(230 + 20, kDlgY + 30), panel);
    EXPECT_EQ(at(320, 200), Rgb(120));
    EXPECT_EQ(at(110 + 20, kDlgY + 30), Rgb(100));
    EXPECT_EQ(at(470 + 20, kDlgY + 30), Rgb(160));
    EXPECT_EQ(at(535, kDlgY + 30), panel);
    // Closing with the item picked over a plane view: the cursor follows
    // the mouse.
    Key("F2");
    ASSERT_NE(g_pWorld->GetCursorImage(), nullptr);
    EXPECT_EQ(g_pActiveDragImage, g_pWorld->GetCursorImage());
    EXPECT_EQ(g_pWorld->GetCursorFrame(), nullptr);
    // A click through the carried picture on the box combines the item
    // with it.
    TakeEvents();
    Click(450, 150);
    EXPECT_EQ(TakeEvents(), Strings{"box combine"});
    EXPECT_EQ(s_items, std::vector<u32>{Var(2)->address});
}

// The scroll buttons look as they act: with nothing to scroll that way a
// button is disabled, does not light up under the pointer and takes no
// press; one that can scroll lights up (the template's second column).
TEST_F(Inventory, AScrollButtonLightsUpOnlyWhenItCanScroll)
{
    ASSERT_NO_FATAL_FAILURE(Room());
    ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
    constexpr i16 kBackX = 60, kForwardX = 540;
    const u32 normal = Rgb(6), lit = Rgb(7);  // the green faces
    struct Case {
        int items, forwards;
        bool back, forward;
    } cases[] = {{1, 0, false, false}, {7, 0, false, false}, {8, 0, false, true}, {8, 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, " << c.forwards << " forward");
        CInventoryDialog* dlg = Open(c.items);
        for (int i = 0; i < c.forwards; ++i)
            dlg->Scroll(0);
        for (const auto& [id, x, can] : {std::tuple{INV_SCROLL_BACK_ID, kBackX, c.back},
                                         std::tuple{u32{0x3002}, kForwardX, c.forward}}) {
            SCOPED_TRACE(id);
            auto* button = dlg->GetChild<CUIButton>(id);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ((button->GetStyle() & CTL_DISABLED) == 0, can);
            Mouse(AutoSdlKind::MouseMove, x + 20, kDlgY + 45);
            Pump();
            AutoWindowPicture pic;
            ASSERT_TRUE(AutoGetWindowPicture(0, &pic));
            // A pixel of the face beside the arrow.
            EXPECT_EQ(At(pic, x + 6, kDlgY + 25 + 20), can ? lit : normal);
            const u32 first = dlg->GetFirstVisible();
            Click(x + 20, kDlgY + 45);
            EXPECT_EQ(dlg->GetFirstVisible() != first, can);
            if (dlg->GetFirstVisible() != first)
                dlg->Scroll(id != INV_SCROLL_BACK_ID);
            Mouse(AutoSdlKind::MouseMove, 320, 100);
            Pump();
        }
        delete dlg;
        Pump();
    }
}

TEST_F(Inventory, TheGameOpensItFromAScriptAndCombinesThroughItsHandlers)
{
    // A room with a bag that opens the inventory when clicked and a box
    // that takes items: the game's natives and its item hook, driven by
    // the display's events.
    ASSERT_NO_FATAL_FAILURE(Room());
    struct Spot {
        const char* name;
        TRect rc;
        const char* handler;
        const char* signature;
        const char* script;
    } spots[] = {
        {"Bag", {20, 20, 119, 119}, "OnLButtonDown", "void, int x, int y", "Note(\"bag\"); InvShow();"},
        {"Box", {400, 100, 499, 199}, "OnCombine", "void, item SelectedItem",
         "Note(\"box combine\"); NoteItem(SelectedItem); InvUse(SelectedItem); InvHide();"},
    };
    for (const Spot& sp : spots) {
        const std::string path = std::string("/World/Room/") + sp.name + "/";
        AddNode("/World/Room/", sp.name, "HotSpot");
        Set(path, "Pos", TVBRecordBuf::Rect(sp.rc.left, sp.rc.top, sp.rc.right, sp.rc.bottom));
        SetLong(path, "Active", 1);
        SetLong(path, "Visible", 1);
        PutScript(path, sp.handler, sp.script);
        SetString(path, (std::string(sp.handler) + " Descr").c_str(), sp.signature);
    }
    ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
    for (int i = 0; i < 4; ++i)
        Take(i);
    Pump();
    Advance(100);  // the view takes presses once it has settled
    Pump();
    TakeEvents();

    Click(50, 50);
    EXPECT_EQ(TakeEvents(), Strings{"bag"}) << Log();
    CInventoryDialog* dlg = g_pInventoryWindow;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetItemCount(), 4u);
    // Item 0 picked and combined with item 2 in the window: item 2's handler
    // gets item 0.
    ClickPlace(0);
    ClickPlace(2);
    EXPECT_EQ(TakeEvents(), Strings{"combine I2"});
    EXPECT_EQ(s_items, std::vector<u32>{Var(0)->address});
    Mouse(AutoSdlKind::MouseMove, 320, 200);
    Pump();
    AutoWindowPicture pic;
    ASSERT_NO_FATAL_FAILURE(Photo("inventory_natives.png", &pic));
    auto at = [&](int x, int y) { return At(pic, x, y); };
    EXPECT_EQ(at(110 + 20, kDlgY + 15), Rgb(5)) << "item 0 picked: its outline";
    EXPECT_EQ(at(170 + 20, kDlgY + 30), Rgb(110));
    EXPECT_EQ(at(320, 200), Rgb(100)) << "item 0 under the pointer";

    // Kept as the cursor, carried to the box: the box's handler has it,
    // uses it and closes nothing that is open.
    Key("F2");
    ASSERT_EQ(g_pInventoryWindow, nullptr);
    s_items.clear();
    Click(450, 150);
    EXPECT_EQ(TakeEvents(), Strings{"box combine"}) << Log();
    EXPECT_EQ(s_items, std::vector<u32>{Var(0)->address});
    EXPECT_EQ(Flags(0), INVITEM_IN_INVENTORY | INVITEM_USED);
    EXPECT_EQ(Flags(2), INVITEM_IN_INVENTORY);
}

}  // namespace
