// The z-order usage window over the room of the picture kinds: the grid it
// presents in its own OS window (read back pixel by pixel in its 5-5-5
// format, and saved as PNG beside the build), its count once a second of
// whatever view is current then, the framed cell, and opening and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/queuehook.h"
#include "game/zorderwin.h"
#include "roomfixture.h"
#include "support/memterm.h"

namespace {

using roomtest::RoomTest;
using testsupport::CMemOSWindow;
using testsupport::MemInputKind;

// The colours as the 5-5-5 back buffer holds them.
constexpr u32 kBlack = 0x0000, kGreen = 0x03E0, kRed = 0x7C00, kBlue = 0x001F;
constexpr u32 kGrey = (12u << 10) | (12u << 5) | 12u;  // 100, 100, 100

constexpr int kCell = 16;

class ZOrderWindowTest : public RoomTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        g_bZOrderListed = 0;
        md.queue.AddHook(OnDesktopMessage, 0);
    }
    void TearDown() override
    {
        CloseZOrderWindow();
        md.queue.RemoveHook(OnDesktopMessage);
        RoomTest::TearDown();
    }

    // A plane view over the room's background.
    void View(const char* name)
    {
        AddNode("/World/", name, "PlaneView");
        SetString(std::string("/World/") + name + "/", "ImageName", "C:\\Pics\\bg.bmp");
    }
    // A hot spot of the view at its own z (0: automatic).
    void Put(const char* view, const char* name, i16 x, u8 z)
    {
        const std::string parent = std::string("/World/") + view + "/";
        AddNode(parent, name, "HotSpot");
        Set(parent + name + "/", "Pos", TVBRecordBuf::Rect(x, 10, static_cast<i16>(x + 9), 19));
        SetLong(parent + name + "/", "ZOrder", z);
    }

    // The z-order window's OS window, null when there is none.
    CMemOSWindow* Window()
    {
        CDesktop* desktop = g_pZOrderWindow ? g_pZOrderWindow->GetDesktop() : nullptr;
        return desktop ? static_cast<CMemOSWindow*>(desktop->GetOSWindow()) : nullptr;
    }

    // The window's screen after the pending redraws, saved as a PNG; the
    // raw 5-5-5 pixels, row by row.
    std::vector<u32> Grid(const std::string& png)
    {
        // A count made in one pass is drawn in the next.
        md.Pump(2);
        std::vector<u32> pixels;
        CMemOSWindow* w = Window();
        if (!w)
            return pixels;
        std::vector<u32> rgb;
        for (i16 y = 0; y < 256; ++y) {
            for (i16 x = 0; x < 256; ++x) {
                const u32 p = w->ScreenPixel(x, y);
                pixels.push_back(p);
                auto expand = [p](int shift) { return ((p >> shift) & 31) * 255 / 31; };
                rgb.push_back((expand(10) << 16) | (expand(5) << 8) | expand(0));
            }
        }
        PlatWritePng(std::string(TEST_BINARY_DIR) + "/" + png, 256, 256, rgb);
        return pixels;
    }
    // The colour inside cell (c, r), away from the grid lines and a frame.
    static u32 CellColour(const std::vector<u32>& grid, int c, int r)
    {
        return grid[static_cast<size_t>(r * kCell + 8) * 256 + static_cast<size_t>(c * kCell + 8)];
    }
    // Every cell's colour, z by z.
    static std::vector<u32> Cells(const std::vector<u32>& grid)
    {
        std::vector<u32> cells;
        for (int z = 0; z < 256; ++z)
            cells.push_back(CellColour(grid, z % 16, z / 16));
        return cells;
    }
    // Black everywhere but where the table says.
    static std::vector<u32> Expected(const std::vector<std::pair<int, u32>>& lit)
    {
        std::vector<u32> cells(256, kBlack);
        for (const auto& [z, colour] : lit)
            cells[static_cast<size_t>(z)] = colour;
        return cells;
    }
};

TEST_F(ZOrderWindowTest, CellsShowHowManyObjectsOfTheCurrentViewStackAtEachZ)
{
    struct Object {
        const char* name;
        u8 z;
    };
    struct Case {
        const char* what;
        const char* view;  // null: no world
        std::vector<Object> objects;
        std::vector<std::pair<int, u32>> lit;
    } cases[] = {
        {"no world: an empty grid", nullptr, {}, {}},
        {"the background alone", "Empty", {}, {{1, kGreen}}},
        {"automatic z values follow the background",
         "Auto",
         {{"A", 0}, {"B", 0}, {"C", 0}},
         {{1, kGreen}, {2, kGreen}, {3, kGreen}, {4, kGreen}}},
        {"equal z values clash; an automatic one goes on after the last",
         "Clash",
         {{"A", 40}, {"B", 40}, {"C", 0}, {"D", 255}},
         {{1, kGreen}, {40, kRed}, {41, kGreen}, {255, kGreen}}},
    };
    for (const Case& c : cases) {
        if (!c.view)
            continue;
        ASSERT_NO_FATAL_FAILURE(View(c.view));
        i16 x = 20;
        for (const Object& o : c.objects) {
            ASSERT_NO_FATAL_FAILURE(Put(c.view, o.name, x, o.z));
            x = static_cast<i16>(x + 20);
        }
    }
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete g_pWorld;
        g_pWorld = nullptr;
        if (c.view) {
            MakeWorld();
            ASSERT_EQ(g_pWorld->GoToView(c.view, nullptr, FALSE), ERR_NOERR);
        }
        OpenZOrderWindow();
        ASSERT_NE(Window(), nullptr);
        const std::vector<u32> grid = Grid("zorder_counts_" + std::to_string(run++) + ".png");
        ASSERT_EQ(grid.size(), 256u * 256u);
        EXPECT_EQ(Cells(grid), Expected(c.lit));
        // The counts behind the colours.
        u32 total = 0;
        for (int z = 0; z < 256; ++z)
            total += g_pZOrderWindow->GetCount(static_cast<u8>(z));
        EXPECT_EQ(total, c.view ? c.objects.size() + 1 : 0u);
        // Grey lines on every sixteenth row and column, the cells' top and
        // left edges.
        EXPECT_EQ(grid[0], kGrey);
        EXPECT_EQ(grid[static_cast<size_t>(16 * 256 + 100)], kGrey);
        EXPECT_EQ(grid[static_cast<size_t>(100 * 256 + 240)], kGrey);
        EXPECT_EQ(grid[static_cast<size_t>(255 * 256 + 255)], CellColour(grid, 15, 15));
        CloseZOrderWindow();
    }
}

TEST_F(ZOrderWindowTest, OpensInItsOwnCaptionedWindowOnceAndClosesWithIt)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    const int before = md.terminal.m_nWindowsMade;
    OpenZOrderWindow();
    CZOrderUsageWindow* first = g_pZOrderWindow;
    CMemOSWindow* os = Window();
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(std::string(os->m_szTitle), "ZOrder usage");
    EXPECT_TRUE(os->m_bCreated);
    ASSERT_NE(os->m_pBackBuffer, nullptr);
    EXPECT_EQ(os->m_pBackBuffer->GetFormat(), PF_555);
    EXPECT_EQ(RectWidth(os->m_rcDrawing), 256);
    EXPECT_EQ(RectHeight(os->m_rcDrawing), 256);

    OpenZOrderWindow();
    EXPECT_EQ(g_pZOrderWindow, first) << "opening twice keeps one window";
    EXPECT_EQ(md.terminal.m_nWindowsMade, before + 1);

    CloseZOrderWindow();
    EXPECT_EQ(g_pZOrderWindow, nullptr);
    EXPECT_FALSE(md.terminal.HasWindow(os));
    CloseZOrderWindow();
    OpenZOrderWindow();
    EXPECT_NE(g_pZOrderWindow, nullptr) << "opens again after closing";
    EXPECT_EQ(md.terminal.m_nWindowsMade, before + 2);
}

// The host's window manager offers a close button on the captioned window:
// it closes the window, in a later pass, and the program goes on. The main
// window's close still ends the program.
TEST_F(ZOrderWindowTest, ItsCloseButtonClosesOnlyTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    OpenZOrderWindow();
    CMemOSWindow* os = Window();
    ASSERT_NE(os, nullptr);
    md.terminal.Push({MemInputKind::Close, os->m_nNumber});
    EXPECT_NE(md.terminal.Pump(), 0) << "the program goes on";
    md.Pump();
    EXPECT_EQ(g_pZOrderWindow, nullptr);
    EXPECT_FALSE(md.terminal.HasWindow(os));

    md.terminal.Push({MemInputKind::Close, md.window->m_nNumber});
    EXPECT_EQ(md.terminal.Pump(), 0) << "the main window's close ends it";
}

// The count runs once a second for whatever view is current, and not in
// between.
TEST_F(ZOrderWindowTest, CountsAgainEachSecondTheViewThatIsCurrentThen)
{
    ASSERT_NO_FATAL_FAILURE(Put("Room", "A", 20, 30));
    ASSERT_NO_FATAL_FAILURE(View("Hall"));
    ASSERT_NO_FATAL_FAILURE(Put("Hall", "B", 0, 77));
    ASSERT_NO_FATAL_FAILURE(Put("Hall", "C", 20, 77));
    ASSERT_NO_FATAL_FAILURE(Enter());
    OpenZOrderWindow();
    EXPECT_EQ(Cells(Grid("zorder_room.png")), Expected({{1, kGreen}, {30, kGreen}}));

    ASSERT_EQ(g_pWorld->GoToView("Hall", nullptr, FALSE), ERR_NOERR);
    md.Pump(3);
    AutoClockAdvance(999 * 1000);
    EXPECT_EQ(Cells(Grid("zorder_before.png")), Expected({{1, kGreen}, {30, kGreen}})) << "not yet a second";
    AutoClockAdvance(1 * 1000);
    EXPECT_EQ(Cells(Grid("zorder_hall.png")), Expected({{1, kGreen}, {77, kRed}}));

    // Without a world the next count is empty.
    delete g_pWorld;
    g_pWorld = nullptr;
    AutoClockAdvance(1000 * 1000);
    EXPECT_EQ(Cells(Grid("zorder_noworld.png")), Expected({}));
}

// A left click frames the cell under it in blue; a click on the same cell
// changes nothing, another moves the frame.
TEST_F(ZOrderWindowTest, AClickFramesTheCellInBlue)
{
    ASSERT_NO_FATAL_FAILURE(Enter());
    OpenZOrderWindow();
    CMemOSWindow* os = Window();
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(g_pZOrderWindow->GetSelectedColumn(), -1);
    EXPECT_EQ(g_pZOrderWindow->GetSelectedRow(), -1);
    struct Case {
        int x, y;
        int col, row;
    } cases[] = {{37, 20, 2, 1}, {47, 31, 2, 1}, {255, 255, 15, 15}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        md.terminal.Push({MemInputKind::LeftDown, os->m_nNumber, c.x, c.y});
        md.terminal.Push({MemInputKind::LeftUp, os->m_nNumber, c.x, c.y});
        const std::vector<u32> grid = Grid("zorder_selected.png");
        EXPECT_EQ(g_pZOrderWindow->GetSelectedColumn(), c.col);
        EXPECT_EQ(g_pZOrderWindow->GetSelectedRow(), c.row);
        auto at = [&](int x, int y) { return grid[static_cast<size_t>(y) * 256 + static_cast<size_t>(x)]; };
        const int left = c.col * kCell, top = c.row * kCell;
        // The frame's four edges, the cell's inside untouched.
        EXPECT_EQ(at(left + 5, top), kBlue);
        EXPECT_EQ(at(left + 15, top + 5), kBlue);
        EXPECT_EQ(at(left + 5, top + 15), kBlue);
        EXPECT_EQ(at(left, top + 5), kBlue);
        EXPECT_EQ(at(left + 8, top + 8), c.col == 1 && c.row == 0 ? kGreen : kBlack);
        // Only one frame: the cell of the case before is plain again.
        int blue = 0;
        for (u32 p : grid)
            blue += p == kBlue;
        EXPECT_EQ(blue, 4 * 15);
    }
}

}  // namespace
