// Palette windows of their own, their places kept in [DialogRects], the
// error box and the readers of comma-separated lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "tool/toolwnd.h"
#include "tooldisplay.h"

namespace {

TEST(ReadTextToken, ItemsOfAList)
{
    struct Case {
        const char* text;
        u32 size;
        const char* items;  // the items read, each followed by '|'
        size_t stop;        // where the cursor stands after the first failure
    } cases[] = {
        {" a , b ,c", 16, "a|b|c|", 9},
        {"a b ,  c d  ", 16, "a b|c d|", 12},
        {",a", 16, "", 0},            // an empty first item fails at once
        {"a,,b", 16, "a|", 2},        // so does an empty one later
        {"  ", 16, "", 2},
        {"abc,de", 3, "", 0},         // three characters and the terminator need four
        {"abc,de", 4, "abc|de|", 6},
        {"\tx ,y", 16, "\tx|y|", 5},  // only the blank is skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        char out[16];
        std::string items;
        while (ReadTextToken(&cursor, out, c.size) == ERR_NOERR)
            items += std::string(out) + "|";
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.stop);
    }
    EXPECT_EQ(ReadTextToken(nullptr, nullptr, 0), ERR_UNKNOWN);
}

TEST(ReadIntToken, SkipsOneNumberAndItsComma)
{
    struct Case {
        const char* text;
        bool ok;
        size_t stop;  // the cursor after the call
    } cases[] = {
        {"12, 3", true, 3},
        {"  0x1fA ,x", true, 9},
        {"0X, 1", true, 3},
        {"7 8", true, 2},        // no comma: nothing more is skipped
        {"5", false, 0},         // the text ends after the number
        {" 7  ", false, 0},
        {"x1,", false, 0},       // not a digit
        {"-1,", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        EXPECT_EQ(ReadIntToken(&cursor) == ERR_NOERR, c.ok);
        EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.stop);
    }
}

// Wholly on the screen, no larger than it, and off the game's window where
// a place beside it leaves it free; else the place that covers least of it.
TEST(PlaceToolRect, InsideTheScreenOffTheCaptionAndBesideTheOthers)
{
    const TRect big{0, 0, 1919, 1079}, small{0, 0, 799, 599}, xga{0, 0, 1023, 767}, sxga{0, 0, 1279, 1023};
    // A 640 x 480 game with its frame, caption and menu strip, in the middle
    // of the screen as the program puts it.
    auto game = [](i16 left, i16 top) {
        TToolPlaces p;
        p.hasGame = true;
        p.game = TRect{left, top, static_cast<i16>(left + 641), static_cast<i16>(top + 520)};
        p.caption = TRect{left, top, static_cast<i16>(left + 641), static_cast<i16>(top + 39)};
        return p;
    };
    auto on = [](TToolPlaces p, const TRect& screen, std::vector<TRect> others = {}) {
        p.screen = screen;
        p.others = std::move(others);
        return p;
    };
    // The same with the game's text line, 440 pixels down its picture.
    auto withText = [](TToolPlaces p) {
        p.text = TRect{static_cast<i16>(p.game.left + 1), static_cast<i16>(p.caption.bottom + 441),
                       static_cast<i16>(p.game.right - 1), static_cast<i16>(p.caption.bottom + 470)};
        return p;
    };
    const TToolPlaces none;
    const TRect tree{584, 0, 1023, 123};  // the data tree where it goes on 1024 x 768
    // The data tree may be made shorter, down to 110 pixels; the log
    // narrower and shorter; the others keep their size.
    const TPoint treeLeast{440, 110}, logLeast{300, 80}, keep{32767, 32767};
    struct Case {
        const char* what;
        TRect want;
        TToolPlaces around;
        TRect placed;
        TPoint least = {32767, 32767};
    } cases[] = {
        {"inside and apart stays", {10, 20, 409, 319}, on(game(640, 300), big), {10, 20, 409, 319}},
        {"off the right edge comes back", {1800, 20, 2199, 319}, on(none, big), {1520, 20, 1919, 319}},
        {"off the top left comes back", {-50, -30, 349, 269}, on(none, big), {0, 0, 399, 299}},
        {"larger than the screen shrinks", {-10, -10, 999, 699}, on(none, small), {0, 0, 799, 599}},
        {"over the game goes right of it", {1000, 320, 1439, 619}, on(game(640, 300), big), {1282, 320, 1721, 619}},
        {"nearer the left goes left of it", {650, 320, 849, 619}, on(game(640, 300), big), {440, 320, 639, 619}},
        // No room beside the game for the window at its size: shorter, it
        // fits above or below the game, the larger part first.
        {"the tree on 1024 x 768", {660, 40, 1099, 339}, on(game(192, 124), xga), {584, 0, 1023, 123}, treeLeast},
        {"the tree on 1280 x 1024", {660, 40, 1099, 339}, on(game(319, 251), sxga), {660, 772, 1099, 1023},
         treeLeast},
        {"the log on 1024 x 768", {212, 424, 571, 661}, on(game(192, 124), xga), {212, 0, 571, 123}, logLeast},
        {"the log beside the tree", {212, 424, 571, 661}, on(game(192, 124), xga, {{100, 0, 539, 123}}),
         {540, 0, 899, 123}, logLeast},
        {"a tall log narrower", {339, 300, 698, 899}, on(game(319, 251), sxga), {0, 300, 318, 899}, logLeast},
        // Not shorter than its least size: where that does not fit beside the
        // game, the caption stays free, then the least of the game is
        // covered, at the window's own size.
        {"the tree on 800 x 600", {660, 40, 1099, 339}, on(game(79, 39), small), {360, 300, 799, 599}, treeLeast},
        {"the tree kept whole on 1024 x 768", {660, 40, 1099, 339}, on(game(192, 124), xga), {0, 468, 439, 767}, keep},
        {"the tree kept whole on 1280 x 1024", {660, 40, 1099, 339}, on(game(319, 251), sxga), {840, 724, 1279, 1023},
         keep},
        // The game's text line stays clear too, where the screen has room.
        {"the tree on 1280 x 1024 off the text", {660, 40, 1099, 339}, withText(on(game(319, 251), sxga)),
         {840, 291, 1279, 590}, keep},
        {"the tree on 800 x 600 off the text", {660, 40, 1099, 339}, withText(on(game(79, 39), small)),
         {360, 79, 799, 378}, treeLeast},
        // The editor opens where another tool window stands: beside it.
        {"the editor beside the tree", {704, 528, 1183, 887}, on(game(192, 124), xga, {tree}), {0, 408, 479, 767},
         {400, 150}},
        {"beside another window", {100, 100, 299, 199}, on(none, big, {{50, 50, 349, 249}}), {100, 250, 299, 349}},
        // A window with room at its size is not made smaller.
        {"whole where there is room", {1000, 320, 1439, 619}, on(game(640, 300), big), {1282, 320, 1721, 619},
         treeLeast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TRect r = PlaceToolRect(c.want, c.least, c.around);
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.placed.left, c.placed.top, c.placed.right, c.placed.bottom}));
        TRect common;
        if (c.around.hasGame) {
            EXPECT_FALSE(IntersectRect(&common, r, c.around.caption)) << "over the game's caption";
        }
        for (const TRect& other : c.around.others)
            EXPECT_FALSE(IntersectRect(&common, r, other)) << "over another tool window";
        EXPECT_FALSE(IntersectRect(&common, r, c.around.text)) << "over the game's text line";
    }
}

// On screens too small to keep the teacher's windows (the data tree, the log
// and the script editor, opened in that order) off the game and off each
// other, each still keeps off the game's caption and its text line: it lies
// over the game's picture or another tool window instead. A screen with
// room keeps them apart as well.
TEST(PlaceToolRect, TheTextLineStaysClearWhereNoPlaceAvoidsTheGame)
{
    const struct {
        int width, height;
        bool room;
    } screens[] = {{800, 600, false}, {1024, 768, false}, {1280, 1024, true}};
    // The templates' places on the game's picture and their sizes.
    const TRect wanted[] = {{660, 40, 1099, 339}, {20, 300, 379, 537}, {120, 60, 599, 419}};
    for (const auto& s : screens) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        TToolPlaces around;
        around.screen = TRect{0, 0, static_cast<i16>(s.width - 1), static_cast<i16>(s.height - 1)};
        around.hasGame = true;
        // The picture in the middle, the frame 1 pixel around it, the
        // caption and menu strip 40 pixels above it.
        const i16 left = static_cast<i16>(s.width / 2 - 320), top = static_cast<i16>(s.height / 2 - 240);
        around.game = TRect{static_cast<i16>(left - 1), static_cast<i16>(top - 41), static_cast<i16>(left + 640),
                            static_cast<i16>(top + 480)};
        around.caption = TRect{around.game.left, around.game.top, around.game.right, static_cast<i16>(top - 1)};
        around.text = TRect{left, static_cast<i16>(top + 440), static_cast<i16>(left + 639), static_cast<i16>(top + 469)};
        for (TRect want : wanted) {
            OffsetRect(&want, left, top);
            const TRect r = PlaceToolRect(want, TPoint{RectWidth(want), RectHeight(want)}, around);
            SCOPED_TRACE(std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
                         std::to_string(r.bottom));
            EXPECT_EQ(RectWidth(r), RectWidth(want));
            EXPECT_EQ(RectHeight(r), RectHeight(want));
            EXPECT_GE(r.left, 0);
            EXPECT_GE(r.top, 0);
            EXPECT_LT(r.right, s.width);
            EXPECT_LT(r.bottom, s.height);
            TRect common;
            EXPECT_FALSE(IntersectRect(&common, r, around.caption)) << "over the game's caption";
            EXPECT_FALSE(IntersectRect(&common, r, around.text)) << "over the game's text line";
            if (s.room) {
                for (const TRect& other : around.others)
                    EXPECT_FALSE(IntersectRect(&common, r, other)) << "over another tool window";
            }
            around.others.push_back(r);
        }
    }
}

// The caption names the error: never the address its name lies at.
TEST(ShowErrorBox, TheCaptionNamesTheError)
{
    struct Case {
        ERR err;
        const char* caption;
    } const cases[] = {
        {ERR_NOERR, "Error (NOERR)"},
        {NOTFOUND, "Error (NOTFOUND)"},
        {ACCESSDENIED, "Error (ACCESSDENIED)"},
        {ERR_UNKNOWN, "Error (Unknown error)"},
    };
    AutoReset();
    for (const Case& c : cases) {
        AutoBoxAnswer(IDOK);
        ShowErrorBox("Cannot import", c.err);
    }
    const std::vector<AutoBoxShown> boxes = AutoBoxesShown();
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].caption, cases[i].caption);
        EXPECT_EQ(boxes[i].text, "Cannot import");
        EXPECT_EQ(boxes[i].style & MB_TYPEMASK, MB_OK);
        EXPECT_EQ(boxes[i].style & MB_TASKMODAL, MB_TASKMODAL);
    }
    AutoReset();
}

class ToolWindow : public tooltest::ToolDisplay {
protected:
    // A palette as the commands make it: in the root view, at its template's
    // place.
    CUIDialog* MakePalette(i16 x = 10, i16 y = 20, i16 w = 100, i16 h = 50)
    {
        TRect r;
        SetRectWH(&r, x, y, w, h);
        return new CUIDialog(g_pRootView, &r, WS_VISIBLE);
    }
    static COSWindow* OwnWindow(CUIDialog* d) { return d->GetDesktop()->GetOSWindow(); }
    // The drawing area of the window on the screen.
    static TRect OnScreen(COSWindow* os)
    {
        TRect r;
        os->GetRect(&r, true);
        TPoint corner{0, 0};
        os->ClientToScreen(&corner);
        OffsetRect(&r, corner.x, corner.y);
        return r;
    }
    static std::string Text(const TRect& r)
    {
        char t[64];
        std::snprintf(t, sizeof t, "%d, %d, %d, %d", r.left, r.top, r.right, r.bottom);
        return t;
    }
    std::string Saved(const char* key)
    {
        const char* v = ini->GetString(DLGRECT_SECTION, key);
        return v ? v : "<none>";
    }
};

TEST_F(ToolWindow, APaletteGetsAnOwnedWindowAtItsPlace)
{
    CUIDialog* d = MakePalette(10, 20, 100, 50);
    // A control placed after it was made, as a template's controls are.
    auto* control = new CUIControl(d, nullptr, WS_VISIBLE, 0x3001, 0, nullptr);
    TRect place;
    SetRectWH(&place, 15, 30, 20, 10);
    control->SetRect(&place, false, false);
    SetupToolWindow(d);
    Pump();
    ASSERT_TRUE(d->HasStyle(DLG_OSWINDOW));
    COSWindow* os = OwnWindow(d);
    ASSERT_NE(os, main);
    EXPECT_EQ(os->m_bFullScreen, 0u);
    // Its place in the root view lies over the game; the screen has room
    // beside the main window, where it goes at its own size.
    TPoint mainCorner{0, 0};
    main->ClientToScreen(&mainCorner);
    TRect game{mainCorner.x, mainCorner.y, static_cast<i16>(mainCorner.x + kMainW - 1),
               static_cast<i16>(mainCorner.y + kMainH - 1)};
    const TRect placed = OnScreen(os);
    TRect both;
    EXPECT_FALSE(IntersectRect(&both, placed, game)) << Text(placed);
    EXPECT_EQ(RectWidth(placed), 100);
    EXPECT_EQ(RectHeight(placed), 50);
    ASSERT_NE(os->m_pBackBuffer, nullptr);
    EXPECT_EQ(os->m_pBackBuffer->GetFormat(), PF_555) << "whatever the game area's format";
    uintptr_t owner = 0, mainHandle = 0, style = 0;
    os->GetProperty(OSPROP_PARENT, &owner);
    main->GetProperty(OSPROP_HANDLE, &mainHandle);
    os->GetProperty(OSPROP_STYLE, &style);
    EXPECT_NE(mainHandle, 0u);
    EXPECT_EQ(owner, mainHandle);
    EXPECT_EQ(style, 0x90000000u);
    EXPECT_EQ(d->GetParent(), d->GetDesktop()) << "the palette fills a desktop of its own";
    EXPECT_EQ(g_pRootView->FirstChild(), nullptr);
    EXPECT_EQ(Text(control->Rect()), "5, 10, 24, 19") << "the control keeps its place in the palette";
    delete d;
}

TEST_F(ToolWindow, PlacesLastFromOneRunToTheNext)
{
    CUIDialog* d = MakePalette();
    SetupToolWindow(d);
    SaveDialogRect(d, DLGRECT_LOG);
    EXPECT_EQ(Saved(DLGRECT_LOG), Text(OnScreen(OwnWindow(d))));

    ini->SetString(DLGRECT_SECTION, DLGRECT_VBEDIT, "200, 0x96, 319, 249");
    RestoreDialogRect(d, DLGRECT_VBEDIT);
    Pump();
    EXPECT_EQ(Text(OnScreen(OwnWindow(d))), "200, 150, 319, 249");
    SaveDialogRect(d, DLGRECT_VBEDIT);
    EXPECT_EQ(Saved(DLGRECT_VBEDIT), "200, 150, 319, 249");
    delete d;
}

TEST_F(ToolWindow, ABadSavedPlaceLeavesThePaletteWhereItIs)
{
    CUIDialog* d = MakePalette();
    SetupToolWindow(d);
    const std::string before = Text(OnScreen(OwnWindow(d)));
    for (const char* value : {"200, 150, 319", "", "a, b, c, d", "300, 150, 200, 249", "200,150,319,x"}) {
        SCOPED_TRACE(value);
        ini->SetString(DLGRECT_SECTION, DLGRECT_STATE, value);
        RestoreDialogRect(d, DLGRECT_STATE);
        EXPECT_EQ(Text(OnScreen(OwnWindow(d))), before);
    }
    RestoreDialogRect(d, "NoSuchKey");
    RestoreDialogRect(d, nullptr);
    RestoreDialogRect(nullptr, DLGRECT_STATE);
    EXPECT_EQ(Text(OnScreen(OwnWindow(d))), before);
    delete d;
}

TEST_F(ToolWindow, OnlyAPalettesOwnWindowIsMovedOrSaved)
{
    // A palette still in the root view: the main window is not its to move.
    CUIDialog* d = MakePalette();
    const std::string mainBefore = Text(OnScreen(main));
    ini->SetString(DLGRECT_SECTION, DLGRECT_FIND, "0, 0, 99, 49");
    RestoreDialogRect(d, DLGRECT_FIND);
    SaveDialogRect(d, DLGRECT_LOG);
    EXPECT_EQ(Text(OnScreen(main)), mainBefore);
    EXPECT_EQ(Saved(DLGRECT_LOG), "<none>");

    // No engine configuration: nothing is read or written.
    SetupToolWindow(d);
    g_pEngineIni = nullptr;
    const std::string before = Text(OnScreen(OwnWindow(d)));
    RestoreDialogRect(d, DLGRECT_FIND);
    SaveDialogRect(d, DLGRECT_LOG);
    g_pEngineIni = ini.get();
    EXPECT_EQ(Text(OnScreen(OwnWindow(d))), before);
    EXPECT_EQ(Saved(DLGRECT_LOG), "<none>");
    delete d;
}

}  // namespace
