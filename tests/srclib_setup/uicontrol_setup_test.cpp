// The installer's controls: numbered classes, their own dialog message codes,
// the disabled bit 0x800, no forwarding of the pointer, buttons without
// double clicks and frames hit by their pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "srclib/gfx/graphics.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uiframe.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

// Parent window that records what its children send or pass up: message, key and pointer codes in
// separate lists. It answers 0 to each message.
struct Ear : CWindow {
    Ear(CWindow* parent, const TRect& r, u32 id = 0) : CWindow(parent, &r, WS_VISIBLE), id(id) {}
    u32 GetId() override { return id; }
    uintptr_t HandleMessage(TMessage* m) override
    {
        codes.push_back(m->dwCode);
        return 0;
    }
    void OnKey(u32 code, u16, u16) override { keys.push_back(code); }
    void OnMouse(u32 code, const TPoint&) override { mice.push_back(code); }
    size_t Count(u32 code) const
    {
        size_t n = 0;
        for (u32 c : codes)
            n += c == code;
        return n;
    }
    u32 id;
    std::vector<u32> codes, keys, mice;
};

std::unique_ptr<CBitmap> Solid(int w, int h, u32 pixel)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(static_cast<i16>(w), static_cast<i16>(h), PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, pixel);
    return b;
}

}  // namespace

TEST(ControlsSetup, ClassesAnswerTheirNumbersAndNames)
{
    MemDesktop d;
    auto* dlg = new CDialog(d.desktop, nullptr, WS_VISIBLE);
    auto* ctl = new CControl(dlg, nullptr, WS_VISIBLE, 1, 0, nullptr);
    auto* button = new CButtonCtl(dlg, nullptr, WS_VISIBLE, 2, 0);
    auto* frame = new CFrameCtl(dlg, nullptr, WS_VISIBLE, 3, 0);
    auto* bkgnd = new CBkgndCtl(dlg, nullptr, WS_VISIBLE, 4, 0);
    struct Case {
        CObject* obj;
        u32 id;
        const char* name;
    };
    for (const Case& c : {Case{dlg, 0x8020000, "CDialog"}, Case{ctl, 0x8010000, "CControl"},
                          Case{button, 0x8010100, "CButtonCtl"}, Case{frame, 0x8010200, "CFrameCtl"},
                          Case{bkgnd, 0x8010300, "CBkgndCtl"}}) {
        EXPECT_EQ(c.obj->GetClassId(), c.id) << c.name;
        EXPECT_EQ(std::string(c.obj->GetClassName()), c.name);
    }
    EXPECT_NE(button->IsKindOf(0x8010000), nullptr) << "a button is a control";
    EXPECT_EQ(dlg->GetChild<CButtonCtl>(2), button);
    // Child 3 exists but is a frame, so the lookup must check the class as well as the number.
    EXPECT_EQ(dlg->GetChild<CButtonCtl>(3), nullptr);
    delete dlg;
}

TEST(ControlsSetup, DialogMessagesHaveTheirOwnCodes)
{
    EXPECT_EQ(MSG_DLGMOVED, 0x10001u);
    EXPECT_EQ(MSG_DLGCREATED, 0x10002u);
    EXPECT_EQ(MSG_DLGSAVELAYOUT, MSG_DLGCREATED);
    EXPECT_EQ(MSG_DLGCLOSED, 0x10005u);
    EXPECT_EQ(MSG_GETCONTROL, 0x10008u);
    EXPECT_EQ(CTL_DISABLED, 0x800u);

    // The weights work the same under those codes.
    MemDesktop d(200, 200);
    auto* dlg = new CDialog(d.desktop, nullptr, WS_VISIBLE);
    TRect r = Rc(0, 0, 99, 99);
    dlg->SetRect(&r, false, false);
    TRect cr = Rc(40, 40, 59, 59);
    auto* ctl = new CControl(dlg, &cr, WS_VISIBLE, 1, 0, nullptr);
    // The weights share out a change of width between left gap, control and right gap. The dialog
    // grows from 100 to 120, so 20 is split 10, 0, 10: the control moves from 40..59 to 50..69 and
    // stays 20 wide.
    ctl->SetHAlign(1, 0, 1);
    Ear* plain = new Ear(dlg, Rc(0, 0, 9, 9));
    // Has to come before the second SetRect: the message it sends is also the one for saving the
    // layout, from which the new place is worked out. A plain window gets it too.
    dlg->InitControls();
    EXPECT_EQ(plain->Count(0x10002), 1u);
    r = Rc(0, 0, 119, 99);
    dlg->SetRect(&r, false, true);
    EXPECT_TRUE(EqualRect(ctl->Rect(), Rc(50, 40, 69, 59)));
    EXPECT_EQ(plain->Count(0x10001), 1u);
    delete dlg;
}

TEST(ControlsSetup, ControlPassesKeysUnchangedAndNoPointerEvents)
{
    MemDesktop d(100, 100);
    Ear parent(d.desktop, Rc(0, 0, 99, 99));
    TRect r = Rc(10, 10, 19, 19);
    // CTL_INACTIVE is set on purpose: the hit test at the end must ignore it.
    auto* ctl = new CControl(&parent, &r, WS_VISIBLE | CTL_INACTIVE, 1, 0, nullptr);
    ctl->OnKey(0x202, 27, 0);
    ctl->OnMouse(0x111, TPoint{12, 12});
    EXPECT_EQ(parent.keys, std::vector<u32>{0x202});
    EXPECT_TRUE(parent.mice.empty());
    EXPECT_TRUE(ctl->HitTest(TPoint{12, 12})) << "no INACTIVE test";
}

TEST(ControlsSetup, DialogTakesFocusComesToFrontAndSwitchesTheDisabledBit)
{
    MemDesktop d(100, 100);
    auto* back = new CDialog(d.desktop, nullptr, WS_VISIBLE);
    TRect r = Rc(0, 0, 49, 49);
    back->SetRect(&r, false, false);
    auto* child = new CControl(back, nullptr, WS_VISIBLE, 5, 0, nullptr);
    back->InitControls();
    EXPECT_EQ(d.desktop->GetFocus(), back) << "a dialog that is not modal takes the focus";

    auto* front = new CDialog(d.desktop, nullptr, WS_VISIBLE);
    // Overlaps the first dialog only at 40..49, so the press at 10, 10 lands on the back dialog
    // alone.
    r = Rc(40, 40, 89, 89);
    front->SetRect(&r, false, false);
    front->InitControls();
    EXPECT_EQ(d.desktop->FirstChild(), front);
    d.Input(MemInputKind::LeftDown, 10, 10);
    d.Input(MemInputKind::LeftUp, 10, 10);
    EXPECT_EQ(d.desktop->FirstChild(), back) << "a press brings the dialog in front";
    EXPECT_EQ(d.desktop->GetFocus(), back);

    back->DisableChild(5);
    EXPECT_TRUE(child->HasStyle(0x800));
    back->EnableChild(5);
    EXPECT_FALSE(child->HasStyle(0x800));
    back->DisableChild(9);  // no such child: nothing

    auto* modal = new CDialog(d.desktop, nullptr, WS_VISIBLE | DLG_MODAL);
    // By the end of InitControls a DLG_MODAL dialog is the desktop's modal window; Close must
    // clear that.
    modal->InitControls();
    EXPECT_EQ(d.desktop->GetModalWindow(), modal);
    EXPECT_EQ(modal->Close(0), 0u);
    EXPECT_EQ(d.desktop->GetModalWindow(), nullptr);
    delete front;
    delete back;
}

namespace {

// A 10 x 10 button with id 7 inside an Ear that fills the desktop, with the pointer already
// resting on it. Tests add their own style bits and then read what reached the ear.
struct SetupButtonRig {
    explicit SetupButtonRig(u32 style) : d(100, 100), ear(d.desktop, Rc(0, 0, 99, 99)), strip(Solid(40, 10, 50))
    {
        TRect r = Rc(40, 40, 49, 49);
        button = new CButtonCtl(&ear, &r, WS_VISIBLE | style, 7, 0);
        // The strip is 40 wide and the button 10, so the map's digits name four columns of one
        // button width each.
        button->SetImage(strip.get(), -1, -1, "1234", 1);
        d.Move(45, 45);
        d.Pump();
    }
    // The order matters: members are built from top to bottom, and ear needs the desktop of d.
    // They are destroyed in reverse, so ear is gone before its desktop.
    MemDesktop d;
    Ear ear;
    std::unique_ptr<CBitmap> strip;
    CButtonCtl* button;
};

}  // namespace

TEST(ControlsSetup, DisabledButtonIgnoresThePointerAndLetsGo)
{
    SetupButtonRig rig(CTL_DISABLED);
    rig.d.Input(MemInputKind::LeftDown, 45, 45);
    rig.d.Input(MemInputKind::LeftUp, 45, 45);
    rig.d.Pump();
    EXPECT_TRUE(rig.ear.codes.empty());
    EXPECT_TRUE(rig.ear.mice.empty()) << "nothing passed on";
    EXPECT_EQ(rig.button->GetState(), BST_DISABLED) << "drawing stores the disabled look";

    // ModifyStyle takes the bits to set first and the bits to clear second: this call enables the
    // button, the later one with the arguments swapped disables it.
    rig.button->ModifyStyle(0, CTL_DISABLED, true);
    // Drawing updates the stored state, hence the pump. The pointer still lies on the button, yet
    // the state is BST_NORMAL until it moves again.
    rig.d.Pump();
    EXPECT_EQ(rig.button->GetState(), BST_NORMAL) << "enabled again";
    rig.d.Move(46, 46);
    EXPECT_EQ(rig.button->GetState(), BST_HOVER);

    // Disabled in the middle of a press: the capture is given up.
    rig.d.Input(MemInputKind::LeftDown, 46, 46);
    ASSERT_EQ(rig.d.desktop->GetCapture(), rig.button);
    rig.button->ModifyStyle(CTL_DISABLED, 0, true);
    // Capture is tested after one more pointer event, which gives the button the chance to notice
    // that it was disabled while pressed.
    rig.d.Move(47, 47);
    EXPECT_EQ(rig.d.desktop->GetCapture(), nullptr);
}

TEST(ControlsSetup, ButtonHasNoDoubleClicks)
{
    SetupButtonRig rig(0x8000000);
    rig.d.Input(MemInputKind::LeftDown, 45, 45);
    rig.d.Input(MemInputKind::LeftUp, 45, 45);
    // The second press arrives as a double click and must count as a plain press, so with its
    // release it makes the second of the two clicks.
    rig.d.Input(MemInputKind::LeftDoubleClick, 45, 45);
    rig.d.Input(MemInputKind::LeftUp, 45, 45);
    rig.d.Pump();
    EXPECT_EQ(rig.ear.Count(MSG_BUTTONCLICK), 2u);
    EXPECT_EQ(rig.ear.Count(MSG_BUTTONDBLCLICK), 0u);
    for (u32 code : rig.ear.mice)
        EXPECT_LT(code, 0x8000u) << "nothing passed on from the button";
}

TEST(ControlsSetup, FrameIsHitOffItsTransparentPixels)
{
    MemDesktop d;
    // Two frames of 10 x 10: the first transparent (5) on its left half,
    // the second on its right half.
    CBitmap strip;
    ASSERT_EQ(strip.Create(10, 20, PF_8, nullptr), ERR_NOERR);
    // The condition writes 5 where the row half and the column half agree: in frame 0 (rows 0..9)
    // at x 0..4, in frame 1 (rows 10..19) at x 5..9.
    for (i16 y = 0; y < 20; ++y)
        for (i16 x = 0; x < 10; ++x)
            strip.SetPixel(x, y, (y < 10) == (x < 5) ? 5u : 60u);
    TRect r = Rc(20, 20, 29, 29);
    CFrameCtl f(d.desktop, &r, WS_VISIBLE, 1, 0);
    f.SetImage(&strip, 0, 0, 2, 3, 4, 3, 4);
    struct Case {
        i16 frame;
        i16 x;
        bool hit;
    };
    // The control starts at 20, 20, so point 21, 25 falls on strip pixel 1, 5 in frame 0, which is
    // 5 and no hit, and on pixel 1, 15 in frame 1, which is 60 and a hit.
    for (const Case& c : {Case{0, 21, false}, Case{0, 27, true}, Case{1, 21, true}, Case{1, 27, false}}) {
        f.SetFrame(c.frame, true);
        EXPECT_EQ(f.HitTest(TPoint{c.x, 25}), c.hit) << "frame " << c.frame << " x " << c.x;
    }
    EXPECT_FALSE(f.HitTest(TPoint{35, 25})) << "outside";

    // Takes -1, -1 where the first control gave 0, 0, the place of a transparent pixel. The point
    // that missed in frame 0 now hits.
    CFrameCtl plain(d.desktop, &r, WS_VISIBLE, 2, 0);
    plain.SetImage(&strip, -1, -1, 2, 0, 0, 0, 0);
    EXPECT_TRUE(plain.HitTest(TPoint{21, 25})) << "no transparent colour: every inside point";
}

// The background maps its colours at every draw, with or without
// COLORUPDATE (which it never clears), so a new palette shows at the next
// paint; its setter leaves TRANSPARENT as the creator set it.
TEST(ControlsSetup, BackgroundMapsItsColoursAtEveryDrawAndKeepsItsTransparentBit)
{
    MemDesktop d(40, 40);
    d.desktop->SetBackground(9);
    const TRect r = Rc(5, 5, 24, 24);
    CBkgndCtl bg(d.desktop, &r, WS_VISIBLE | WS_TRANSPARENT, 1, 0);
    const TColorRec fill{80, 80, 80, 0}, light{200, 200, 200, 0}, dark{30, 30, 30, 0};
    EXPECT_EQ(bg.SetColors(&fill, &light, &dark), ERR_NOERR);
    EXPECT_TRUE(bg.HasStyle(WS_TRANSPARENT)) << "a fill leaves it set";
    EXPECT_TRUE(bg.HasFill() && bg.HasFrame());

    // The grey ramp, then the same ramp reversed (entry i = 255 - i).
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "ramp");
        if (reversed) {
            CPalette p;
            ASSERT_EQ(p.SetSize(256), ERR_NOERR);
            for (u32 i = 0; i < 256; ++i) {
                const u8 v = static_cast<u8>(255 - i);
                const TColorRec c{v, v, v, 0};
                p.SetEntry(i, &c);
            }
            d.window->SetPalette(&p, 0, 0, -1);
        }
        d.desktop->Invalidate(nullptr, false);
        d.Pump();
        // In the ramp, index and grey are equal; reversed, grey 80 is found at 175, 200 at 55 and
        // 30 at 225.
        const auto at = [&](u32 level) { return reversed ? 255 - level : level; };
        EXPECT_EQ(d.Screen(15, 15), at(80));
        EXPECT_EQ(d.Screen(5, 5), at(200)) << "top and left";
        EXPECT_EQ(d.Screen(24, 24), at(30)) << "bottom and right";
        EXPECT_FALSE(bg.HasStyle(WS_COLORUPDATE)) << "nobody asked for a new mapping";
    }

    // Sets COLORUPDATE and clears TRANSPARENT in one call, to prove that neither the setter nor
    // the draw turns them back.
    bg.ModifyStyle(WS_COLORUPDATE, WS_TRANSPARENT, false);
    bg.SetColors(nullptr, nullptr, nullptr);
    EXPECT_FALSE(bg.HasStyle(WS_TRANSPARENT)) << "no fill leaves it clear";
    EXPECT_TRUE(bg.HasFill()) << "and the fill as it was";
    d.desktop->Invalidate(nullptr, false);
    d.Pump();
    // The reversed palette is still in force from the last round, so grey 80 shows as 175.
    EXPECT_EQ(d.Screen(15, 15), 255u - 80u);
    EXPECT_TRUE(bg.HasStyle(WS_COLORUPDATE)) << "drawing never clears it";
}
