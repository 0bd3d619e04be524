// A whole dialog on the memory display: a frame, a track background, a
// scroll bar with its two buttons, a push button and a list of icons and
// names bound to the bar, after one click on the bar's forward button. The
// picture must equal tests/data/uidialog/dialog.bmp, which
// tests/data/uidialog/make_golden.sh renders once through this test (with
// UI_GOLDEN_WRITE set) and which was checked by eye.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fonttest.h"
#include "platform/automation.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/font.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiframe.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uiscroll.h"
#include "support/filelayer.h"
#include "support/memterm.h"
#include "support/rects.h"
#include "support/runprog.h"
#include "support/testsupport.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

// TRect edges are inclusive in these tests, so a control over the whole screen is Rc(0, 0, kW - 1,
// kH - 1), that is 0..159 by 0..119.
constexpr i16 kW = 160, kH = 120;
const std::string kGolden = std::string(TEST_DATA_DIR) + "/uidialog/dialog.bmp";

// An 8-bit bitmap drawn by a function of the pixel.
template <class Fn>
std::unique_ptr<CBitmap> Picture(i16 w, i16 h, Fn fn)
{
    // The controls below get these bitmaps as raw pointers, so whoever keeps the returned pointer
    // must keep it as long as they draw.
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(w, h, PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, static_cast<u32>(fn(x, y)));
    return b;
}

// Glyphs 3 wide plus a blank column, 5 high.
CBMPFont* NameFont()
{
    // Appends the blank column to each row, which spaces the letters: 'A' becomes 4 columns wide
    // and 'N', drawn 4 wide, becomes 5. The rows of one glyph must stay equally long.
    auto g = [](unsigned char c, std::vector<std::string> rows) {
        for (std::string& r : rows)
            r += '.';
        return fonttest::Glyph{c, rows};
    };
    fonttest::GlyphFont f = fonttest::MakeGlyphFont(
        {g(' ', {"...", "...", "...", "...", "..."}), g('A', {".1.", "1.1", "111", "1.1", "1.1"}),
         g('B', {"11.", "1.1", "11.", "1.1", "11."}), g('E', {"111", "1..", "11.", "1..", "111"}),
         g('N', {"1..1", "11.1", "1.11", "1..1", "1..1"}), g('a', {"...", ".11", "1.1", "1.1", ".11"}),
         g('d', {"..1", ".11", "1.1", "1.1", ".11"}), g('e', {"...", ".1.", "111", "1..", ".11"}),
         g('n', {"...", "11.", "1.1", "1.1", "1.1"}), g('v', {"...", "1.1", "1.1", "1.1", ".1."})},
        5, 0);
    auto* font = new CBMPFont;
    EXPECT_EQ(font->SetData(f.bitmap, &f.header), ERR_NOERR);
    return font;
}

// Builds and drives the dialog entirely in its constructor, so a test that holds a DialogScene
// looks at the finished state. The member initialisers further down run before the constructor
// body, which is why the strips, icons, font and desktop can be used in it.
struct DialogScene {
    DialogScene()
    {
        AutoClockSet(1'000'000);
        const TRect all = Rc(0, 0, kW - 1, kH - 1);
        // A control created later lies in front of its earlier siblings, so the order of creation
        // below is the order from back to front. The frame covers the whole dialog and has to come
        // first, and the track background has to precede the bar that shares its rectangle.
        dlg = new CUIDialog(d.desktop, &all, WS_VISIBLE);

        // A two-pixel bevel around a mid-grey panel, cut 4 / 4 / 4 / 4.
        auto* frame = new CUIFrame(dlg, &all, WS_VISIBLE, 1, 0);
        EXPECT_EQ(frame->SetImage(frameStrip.get(), -1, -1, 1, 4, 4, 4, 4), ERR_NOERR);

        // The track fills the gap between the arrows exactly: the up button ends at y = 21, the
        // track runs from 22 to 87 and the down button starts at 88.
        const TRect track = Rc(130, 22, 141, 87);
        auto* back = new CUIBkgnd(dlg, &track, WS_VISIBLE | WS_COLORAWARE, 2, 0);
        // The first edge colour goes to the left and top, the second to the right and bottom. Dark
        // before light makes the track look sunken, the reverse of the frame and the Ok button.
        const TColorRec trackColor{90, 90, 90, 0}, edge1{60, 60, 60, 0}, edge2{230, 230, 230, 0};
        back->SetColors(&trackColor, &edge1, &edge2);

        // Each rectangle has the size of one picture cell: 12 x 12 for the arrows (130..141), 40 x
        // 12 for Ok (10..49 by 104..115).
        const TRect up = Rc(130, 10, 141, 21), down = Rc(130, 88, 141, 99), ok = Rc(10, 104, 49, 115);
        auto* upButton = new CUIButton(dlg, &up, WS_VISIBLE, 3, 5);
        upButton->SetImage(arrowStrip.get(), -1, -1, "11221", 2);
        auto* downButton = new CUIButton(dlg, &down, WS_VISIBLE, 4, 5);
        downButton->SetImage(arrowStrip.get(), -1, -1, "11221", 2);
        // Both arrows share one strip; row 1 holds the arrow that points down.
        downButton->SetRow(1, false);
        auto* okButton = new CUIButton(dlg, &ok, WS_VISIBLE, 6, 0);
        okButton->SetImage(okStrip.get(), -1, -1, "1", 1);

        // The last constructor arguments link the controls by id: both arrows name 5, this bar,
        // and the bar names 7, the list. Changing an id means changing the argument that refers to
        // it.
        bar = new CUIScroll(dlg, &track, WS_VISIBLE | SBS_VSCROLL, 5, 7);
        EXPECT_EQ(bar->SetImage(3, 4, thumbStrip.get(), 0, 0, "1"), ERR_NOERR);

        const TRect lr = Rc(10, 10, 119, 99);
        list = new CUISList(dlg, &lr,
                            WS_VISIBLE | WS_COLORAWARE | LS_ROWS | LS_SINGLE | LS_FIXED | LS_ICONONLY | LS_TEXTONLY,
                            7, 0, 5, 100, 10);
        list->SetItemRoutines(ListDrawIconBeside, ListMeasureIconBeside);
        list->SetFont(font.get());
        list->SetBkColor(TColorRec{200, 200, 200, 0});
        // Gives all eight state values a colour pair, so a selected item looks the same whatever
        // its other state bits are.
        for (u32 st = 0; st < 8; ++st) {
            const bool sel = st & LIST_STATE_SELECTED;
            list->SetStateColors(st, sel ? TColorRec{250, 250, 250, 0} : TColorRec{20, 20, 20, 0},
                                 sel ? TColorRec{60, 60, 60, 0} : TColorRec{255, 255, 255, 1});
        }
        const char* names[] = {"Ann", "Ben", "Eve", "Ned", "Bea", "Ena", "Nad"};
        // Seven names share three icons in turn: items 0, 3 and 6 (Ann, Ned, Nad) show the first
        // one.
        for (u32 i = 0; i < std::size(names); ++i)
            EXPECT_EQ(list->InsertItem(const_cast<char*>(names[i]), icons[i % 3].get(), i, 0, LIST_NONE, false),
                      ERR_NOERR);
        // Comes after the last control is created, since controls that refer to each other by id
        // are bound when all of them exist.
        dlg->InitControls();
        // Selects Ben. After the one-line scroll below he is the top row, so the picture also
        // covers the selected colours.
        list->Select(1, true, false, true);
        d.Pump();

        // One click on the forward button scrolls the list by a line.
        d.Click(135, 93);
        // Takes the pointer off the button, to a spot over the frame's border, before the last
        // redraw.
        d.Move(155, 3);
        d.Pump(2);
    }

    std::unique_ptr<CBitmap> frameStrip = Picture(12, 12, [](int x, int y) {
        // The distance to the nearest edge: (5, 1) gives min(1, 6) = 1, the second ring, hence
        // 170.
        const int ring = std::min(std::min(x, y), std::min(11 - x, 11 - y));
        return ring == 0 ? 240 : ring == 1 ? 170 : 130;
    });
    // Two columns (normal, pressed) and two rows (up, down arrow).
    std::unique_ptr<CBitmap> arrowStrip = Picture(24, 24, [](int x, int y) {
        const int col = x / 12, row = y / 12, cx = x % 12, cy = y % 12;
        const int tip = row == 0 ? cy - 3 : 8 - cy;  // rows from the arrow's tip
        // The arrow widens by one pixel on each side per row: in the upper cell cy = 3 has tip 0
        // and lights only cx = 5, cy = 7 has tip 4 and lights cx 1..9.
        if (tip >= 0 && tip <= 4 && std::abs(cx - 5) <= tip)
            return 250;
        return col == 0 ? 110 : 70;
    });
    std::unique_ptr<CBitmap> okStrip = Picture(40, 12, [](int x, int y) {
        // The light edges are tested first, so they win the two shared corners (39, 0) and (0,
        // 11).
        return (x == 0 || y == 0) ? 240 : (x == 39 || y == 11) ? 60 : 160;
    });
    // The thumb's corners are transparent (value 1, the pixel at 0, 0).
    std::unique_ptr<CBitmap> thumbStrip = Picture(12, 16, [](int x, int y) {
        // Must precede the edge test below, which the corners satisfy too.
        if ((x == 0 || x == 11) && (y == 0 || y == 15))
            return 1;
        return (x == 0 || x == 11 || y == 0 || y == 15) ? 180 : 220;
    });
    std::unique_ptr<CBitmap> icons[3] = {
        Picture(8, 8, [](int x, int y) { return (x + y) % 4 < 2 ? 40 : 230; }),
        Picture(8, 8, [](int x, int y) { return (x == y || x == 7 - y) ? 30 : 180; }),
        Picture(8, 8, [](int x, int y) { return (x > 1 && x < 6 && y > 1 && y < 6) ? 100 : 250; }),
    };
    std::unique_ptr<CBMPFont> font{NameFont()};

    // Members are destroyed in reverse order, so the desktop goes before the bitmaps and the font
    // that its controls point to. Keep it declared after them.
    MemDesktop d{kW, kH};
    CUIDialog* dlg = nullptr;
    CUIScroll* bar = nullptr;
    CUISList* list = nullptr;
};

class UIDialogPicture : public testsupport::FileLayerTest {
protected:
    UIDialogPicture() : FileLayerTest(8) {}
    testsupport::TempDir dir{"uidialog"};
};

// The screen's pixels in an 8-bit bitmap with the display's grey palette.
std::unique_ptr<CBitmap> Screenshot(MemDesktop& d)
{
    auto* grey = new CPalette;
    grey->SetSize(256);
    // Index i shows as grey i. The palette matters for the saved file, which ImageMagick reads as
    // colours; the pixel loop in the test compares bare indexes.
    for (u32 i = 0; i < 256; ++i) {
        const TColorRec c{static_cast<u8>(i), static_cast<u8>(i), static_cast<u8>(i), 0};
        grey->SetEntry(i, &c);
    }
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(kW, kH, PF_8, grey), ERR_NOERR);
    const std::vector<u32> px = d.ScreenPixels();
    for (i16 y = 0; y < kH; ++y)
        for (i16 x = 0; x < kW; ++x)
            b->SetPixel(x, y, px[static_cast<size_t>(y) * kW + x]);
    return b;
}

}  // namespace

TEST_F(UIDialogPicture, EqualsTheGoldenPicture)
{
    DialogScene s;
    // These two checks stand before the write branch, so a scene that failed to scroll is never
    // saved as the golden picture.
    ASSERT_EQ(s.list->GetFirst(), 1u) << "the forward button scrolled the list";
    ASSERT_EQ(s.bar->GetPos(), 1);
    std::unique_ptr<CBitmap> shot = Screenshot(s.d);

    // Any value counts, even an empty one. The run ends as skipped, not passed, because nothing
    // was compared.
    if (std::getenv("UI_GOLDEN_WRITE")) {
        ASSERT_EQ(BMPSave(PlatHostToZ(kGolden).c_str(), shot.get(), BL_BACKWARD), ERR_NOERR);
        GTEST_SKIP() << "wrote " << kGolden;
    }

    ERR err = ERR_UNKNOWN;
    std::unique_ptr<CBitmap> golden(BMPLoad(PlatHostToZ(kGolden).c_str(), &err, FALSE));
    ASSERT_NE(golden, nullptr) << ErrText(err) << ": make it with tests/data/uidialog/make_golden.sh";
    // The sizes are asserted, not just expected: the loop below reads kW x kH pixels from both
    // bitmaps.
    ASSERT_EQ(golden->GetWidth(), kW);
    ASSERT_EQ(golden->GetHeight(), kH);
    int differ = 0;
    // The counter rises only on a mismatch, and only the first five are reported singly. With 12
    // wrong pixels there are five messages and then the total of 12.
    for (i16 y = 0; y < kH; ++y)
        for (i16 x = 0; x < kW; ++x)
            if (golden->GetPixel(x, y) != shot->GetPixel(x, y) && differ++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << shot->GetPixel(x, y) << ", golden "
                              << golden->GetPixel(x, y);
    EXPECT_EQ(differ, 0);

    // ImageMagick agrees, reading our file beside the golden one.
    const std::string ours = dir.path + "/ours.bmp";
    ASSERT_EQ(BMPSave(PlatHostToZ(ours).c_str(), shot.get(), BL_BACKWARD), ERR_NOERR);
    ASSERT_TRUE(testsupport::OnPath("compare")) << "ImageMagick is needed (scripts/test.sh installs it)";
    // compare exits with 0 only when the pictures match, so its exit code is the verdict; "null:"
    // discards the difference image.
    EXPECT_EQ(testsupport::RunProgram({"compare", "-metric", "AE", ours, kGolden, "null:"}, {}, 60000,
                                      dir.path + "/metric.txt", true),
              0)
        << "ImageMagick's compare counts differing pixels";
}
