// The control base and the dialog: layout weights, notifications, event
// forwarding, closing and dragging, on the memory display.
#include <gtest/gtest.h>

#include <vector>

#include "platform/automation.h"
#include "srclib/ui/uicontrol.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;
using testsupport::RectText;

namespace {

// Checks the layout arithmetic, message routing and lifetime of controls and dialogs by building
// small window trees on the memory display and comparing rectangles, recorded messages and return
// values. InitControls fixes the layout, and a later SetRect of the dialog places its controls
// from that layout, so tests set weights before it. Ear acts as parent, sibling or child and
// records what arrives. Some messages are handled before the call returns and others wait for
// Pump, so the moment of a check matters.
struct Heard {
    u32 code;
    uintptr_t p1, p2;
};

// A window that writes down what reaches it.
struct Ear : CWindow {
    Ear(CWindow* parent, const TRect& r, u32 id = 0, uintptr_t answer = 0)
        : CWindow(parent, &r, WS_VISIBLE), id(id), answer(answer)
    {
    }
    u32 GetId() override { return id; }
    uintptr_t HandleMessage(TMessage* m) override
    {
        heard.push_back({m->dwCode, m->dwParam1, m->dwParam2});
        // The same answer goes back for every message. The close test uses it as a veto, 1 to
        // refuse and 0 to allow; the Notify test gives each window its own number to see who
        // replied.
        return answer;
    }
    void OnKey(u32 code, u16, u16) override { keys.push_back(code); }
    void OnMouse(u32 code, const TPoint&) override { mice.push_back(code); }
    size_t Count(u32 code) const
    {
        size_t n = 0;
        for (const Heard& h : heard)
            n += h.code == code;
        return n;
    }
    u32 id;
    uintptr_t answer;
    std::vector<Heard> heard;
    std::vector<u32> keys, mice;
};

CUIControl* Control(CWindow* parent, const TRect& r, u32 id = 0, u32 style = WS_VISIBLE)
{
    return new CUIControl(parent, &r, style, id, 0, nullptr);
}

CUIDialog* Dialog(CWindow* parent, const TRect& r, u32 style) { return new CUIDialog(parent, &r, style); }

}  // namespace

TEST(UIControl, WeightsSplitTheDialogsGrowth)
{
    struct Case {
        // Shares of the space before the control, of its width and of the space after it. A growth
        // of 21 with 1, 1, 1 gives each 21 / 3 = 7: the left edge goes from 40 to 47 and the width
        // from 20 to 27, which ends at 73.
        i16 h[3];
        TRect expect;  // after the dialog (0,0,99,99) grows to (0,0,100,99) then to (0,0,120,99)
        TRect expect2;
    };
    // The control is (40,10,59,19) in a dialog 100 wide. Growing by 1 (odd)
    // and then by 21 from the layout.
    const Case cases[] = {
        {{0, 0, 1}, Rc(40, 10, 59, 19), Rc(40, 10, 59, 19)},
        {{1, 0, 1}, Rc(40, 10, 59, 19), Rc(50, 10, 69, 19)},  // 1/2 truncates to 0; 21/2 to 10
        {{0, 1, 0}, Rc(40, 10, 60, 19), Rc(40, 10, 80, 19)},
        {{1, 0, 0}, Rc(41, 10, 60, 19), Rc(61, 10, 80, 19)},
        {{1, 1, 1}, Rc(40, 10, 59, 19), Rc(47, 10, 73, 19)},
    };
    for (const Case& c : cases) {
        MemDesktop d(200, 200);
        auto* dlg = Dialog(d.desktop, Rc(0, 0, 99, 99), WS_VISIBLE);
        CUIControl* ctl = Control(dlg, Rc(40, 10, 59, 19), 1);
        ASSERT_EQ(ctl->SetHAlign(c.h[0], c.h[1], c.h[2]), ERR_NOERR);
        dlg->InitControls();
        TRect r = Rc(0, 0, 100, 99);
        dlg->SetRect(&r, false, true);
        EXPECT_TRUE(EqualRect(ctl->Rect(), c.expect)) << c.h[0] << c.h[1] << c.h[2] << " " << RectText(ctl->Rect());
        r = Rc(0, 0, 120, 99);
        // Measured from the layout, the growth is 21, not 20 from the last size. The 1, 1, 1 case
        // tells these apart: 20 / 3 would add only 6.
        dlg->SetRect(&r, false, true);
        EXPECT_TRUE(EqualRect(ctl->Rect(), c.expect2)) << c.h[0] << c.h[1] << c.h[2] << " " << RectText(ctl->Rect());
        delete dlg;
    }
}

// Weights and rectangles come from templates: extreme ones make products
// beyond 32 bits. They wrap as 32-bit products do, and a sum of -1 never
// traps on the one quotient that does not fit.
TEST(UIControl, ExtremeWeightsWrapInsteadOfOverflowing)
{
    struct Case {
        i16 h[3];
        // In the first case the old width is -32768 - 32767 + 1 = -65534 and the new one 65536, a
        // growth of 131070. The left edge becomes 0 - 65535 for the dialog's move - 5 for the
        // share = -65540, which wraps in 16 bits to -4.
        TRect oldDlg, newDlg, expect;
    };
    const Case cases[] = {
        // 32767 * 131070 wraps to -196606; / 32768 is -5.
        {{32767, 0, 1}, Rc(32767, 0, -32768, 9), Rc(-32768, 0, 32767, 9), Rc(-4, 0, 5, 9)},
        // -32768 * 65536 is the smallest 32-bit number; / -1 wraps to itself.
        {{-32768, 32767, 0}, Rc(0, 0, -1, 9), Rc(-32768, 0, 32767, 9), Rc(-32768, 0, -32759, 9)},
    };
    const i16 v[3] = {0, 0, 1};
    for (const Case& c : cases) {
        const TRect r = AlignToDialog(Rc(0, 0, 9, 9), c.h, v, c.newDlg, c.oldDlg);
        EXPECT_TRUE(EqualRect(r, c.expect)) << c.h[0] << " " << RectText(r);
    }
}

TEST(UIControl, WeightsThatSumToZeroAreRefusedAndTheOldOnesKept)
{
    MemDesktop d(200, 200);
    CUIDialog dlg(d.desktop, nullptr, WS_VISIBLE);
    CUIControl ctl(&dlg, nullptr, WS_VISIBLE, 1, 0, nullptr);
    ASSERT_EQ(ctl.SetVAlign(0, 1, 0), ERR_NOERR);
    EXPECT_EQ(ctl.SetVAlign(0, 0, 0), BADPARAMS);
    // Weights that are not zero themselves can still cancel out, so it is the sum that has to be
    // tested, as it becomes the divisor.
    EXPECT_EQ(ctl.SetHAlign(1, -1, 0), BADPARAMS);
    EXPECT_EQ(ctl.GetVAlign()[1], 1);
    EXPECT_EQ(ctl.GetHAlign()[2], 1) << "the initial weights stay";
    // A resize after a refused set still works (no division by zero).
    TRect r = Rc(0, 0, 50, 50);
    dlg.SetRect(&r, false, true);
}

TEST(UIDialog, ResizingTwiceAndBackRestoresEveryChild)
{
    MemDesktop d(300, 300);
    auto* dlg = Dialog(d.desktop, Rc(10, 10, 109, 89), WS_VISIBLE);
    CUIControl* a = Control(dlg, Rc(20, 20, 40, 30), 1);
    a->SetHAlign(1, 1, 1);
    a->SetVAlign(2, 1, 3);
    CUIControl* b = Control(dlg, Rc(60, 50, 100, 80), 2);
    b->SetHAlign(1, 0, 0);
    b->SetVAlign(0, 1, 0);
    Ear* plain = new Ear(dlg, Rc(15, 70, 24, 79));
    dlg->InitControls();
    // Copies, since Rect will follow the resizes. The width grows by 38 and then stands at 29 less
    // than the layout, and neither divides by a's horizontal sum of 3; coming back exactly shows
    // that the remainders do not add up.
    const TRect a0 = a->Rect(), b0 = b->Rect();

    TRect r = Rc(13, 17, 150, 120);
    dlg->SetRect(&r, false, true);
    // Not a control, so it has no weights. The dialog's corner goes from 10,10 to 13,17, and 15,70
    // plus 3,7 is 18,77.
    EXPECT_TRUE(EqualRect(plain->Rect(), Rc(18, 77, 27, 86))) << "moved by the offset, never resized";
    r = Rc(0, 0, 70, 60);
    dlg->SetRect(&r, false, true);
    EXPECT_TRUE(EqualRect(plain->Rect(), Rc(5, 60, 14, 69)));
    r = Rc(10, 10, 109, 89);
    dlg->SetRect(&r, false, true);
    EXPECT_TRUE(EqualRect(a->Rect(), a0)) << RectText(a->Rect());
    EXPECT_TRUE(EqualRect(b->Rect(), b0)) << RectText(b->Rect());
    EXPECT_TRUE(EqualRect(plain->Rect(), Rc(15, 70, 24, 79)));
    EXPECT_EQ(plain->Count(MSG_DLGMOVED), 3u);
    delete dlg;
}

TEST(UIDialog, SaveLayoutMakesTheCurrentPlacesTheBase)
{
    MemDesktop d(300, 300);
    auto* dlg = Dialog(d.desktop, Rc(0, 0, 99, 99), WS_VISIBLE);
    CUIControl* outer = Control(dlg, Rc(10, 10, 49, 49), 1);
    CUIControl* inner = Control(outer, Rc(20, 20, 29, 29), 2);
    dlg->InitControls();
    TRect moved = Rc(30, 30, 39, 39);
    // Placed by hand, the control no longer stands where InitControls recorded it. From the old
    // base the shift by 5 would end at 25, from the saved one it ends at 35.
    inner->SetRect(&moved, false, false);
    dlg->SaveLayout();
    EXPECT_TRUE(EqualRect(inner->GetLayoutRect(), moved)) << "passed on to the control's own children";
    TRect r = Rc(5, 0, 104, 99);
    dlg->SetRect(&r, false, true);
    EXPECT_TRUE(EqualRect(inner->Rect(), Rc(35, 30, 44, 39)));
    delete dlg;
}

TEST(UIControl, NotifyFindsChildThenSiblingThenParent)
{
    MemDesktop d(100, 100);
    Ear parent(d.desktop, Rc(0, 0, 99, 99), 0, 77);
    CUIControl* ctl = Control(&parent, Rc(0, 0, 9, 9), 1);
    Ear* sibling = new Ear(&parent, Rc(0, 0, 9, 9), 5, 55);
    Ear* child = new Ear(ctl, Rc(0, 0, 1, 1), 6, 66);

    struct Case {
        u32 target;
        Ear* expect;
        uintptr_t answer;
    };
    // 0 means the parent. 6 is found among the control's children and 5 among its siblings; 9
    // belongs to nobody here and falls back to the parent.
    const Case cases[] = {{0, &parent, 77}, {6, child, 66}, {5, sibling, 55}, {9, &parent, 77}};
    for (const Case& c : cases) {
        const size_t before = c.expect->heard.size();
        // The last argument decides the route: -1 is handled inside the call and returns the
        // receiver's answer, whereas 0 below only queues the message and returns 0.
        EXPECT_EQ(ctl->Notify(c.target, 0x1234, 1, 2, -1), c.answer) << c.target;
        ASSERT_EQ(c.expect->heard.size(), before + 1) << "handled before Notify returned";
    }
    // Posted: nothing until the queue runs.
    EXPECT_EQ(ctl->Notify(5, 0x4321, 3, 4, 0), 0u);
    EXPECT_EQ(sibling->Count(0x4321), 0u);
    d.Pump();
    EXPECT_EQ(sibling->Count(0x4321), 1u);
}

TEST(UIControl, PassesEventsOnWithTheForwardBitAndInactiveIsNeverHit)
{
    MemDesktop d(100, 100);
    Ear parent(d.desktop, Rc(0, 0, 99, 99));
    CUIControl* ctl = Control(&parent, Rc(10, 10, 29, 29), 1);
    ctl->OnKey(0x202, 27, 0);
    ctl->OnMouse(0x111, TPoint{12, 12});
    // The forward bit is 0x8000: 0x202 becomes 0x8202 and 0x111 becomes 0x8111. It lets a parent
    // tell an event of its own from one a child passed up.
    EXPECT_EQ(parent.keys, std::vector<u32>{0x8202});
    EXPECT_EQ(parent.mice, std::vector<u32>{0x8111});
    EXPECT_TRUE(ctl->HitTest(TPoint{12, 12}));
    ctl->ModifyStyle(CTL_INACTIVE, 0, false);
    EXPECT_FALSE(ctl->HitTest(TPoint{12, 12}));
    EXPECT_EQ(reinterpret_cast<CUIControl*>(d.desktop->SendMessage(ctl, MSG_GETCONTROL, 0, 0, 0)), ctl);
}

TEST(UIControl, DestroyCallbackRunsWithTheControl)
{
    // Static, so the lambda can reach it without a capture. After the delete the pointer is only
    // compared, not followed.
    static CUIControl* gone = nullptr;
    MemDesktop d;
    CUIDialog dlg(d.desktop, nullptr, WS_VISIBLE);
    auto* ctl = new CUIControl(&dlg, nullptr, WS_VISIBLE, 3, 0, [](CUIControl* c) { gone = c; });
    delete ctl;
    EXPECT_EQ(gone, ctl);
}

TEST(UIDialog, CloseAsksTheParentAndChainsModality)
{
    MemDesktop d(100, 100);
    Ear owner(d.desktop, Rc(0, 0, 99, 99), 0, 1);
    auto* lower = Dialog(&owner, Rc(0, 0, 49, 49), WS_VISIBLE | DLG_MODAL);
    lower->InitControls();
    auto* upper = Dialog(&owner, Rc(10, 10, 59, 59), WS_VISIBLE | DLG_MODAL);
    upper->InitControls();
    CUIDialog* self = upper;
    // The dialog gets the address of this variable and sets it to null when it goes away, which is
    // how a caller learns that its pointer is dead. The variable must therefore outlive the
    // dialog.
    upper->m_ppSelf = &self;
    EXPECT_EQ(d.desktop->GetModalWindow(), upper);

    EXPECT_EQ(upper->Close(42), 1u) << "the parent's veto is answered";
    EXPECT_EQ(self, upper) << "and the dialog stays";
    ASSERT_EQ(owner.Count(MSG_DLGCLOSED), 1u);
    EXPECT_EQ(owner.heard.back().p1, 42u);

    // The parent now agrees, so the next Close destroys the dialog before it returns, and upper
    // must not be used after it.
    owner.answer = 0;
    EXPECT_EQ(upper->Close(7), 0u);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(d.desktop->GetModalWindow(), lower) << "the next modal sibling";
    EXPECT_EQ(lower->Close(0), 0u);
    EXPECT_EQ(owner.FirstChild(), nullptr);
}

TEST(UIDialog, CloseLeavesADialogItsOwnerDeletedAlone)
{
    // An owner that deletes the dialog when it hears of the close.
    struct Owner : CWindow {
        explicit Owner(CWindow* parent) : CWindow(parent, nullptr, WS_VISIBLE) {}
        uintptr_t HandleMessage(TMessage* m) override
        {
            // The dialog is destroyed while its own Close is still waiting for this answer. Close
            // then has to return without touching the object or deleting it again, although 0
            // means it may go.
            if (m->dwCode == MSG_DLGCLOSED)
                delete FirstChild();
            return 0;
        }
    };
    MemDesktop d;
    Owner owner(d.desktop);
    CUIDialog* dlg = Dialog(&owner, Rc(0, 0, 9, 9), WS_VISIBLE);
    EXPECT_EQ(dlg->Close(0), 0u);
    EXPECT_EQ(owner.FirstChild(), nullptr);
}

TEST(UIDialog, InitControlsTellsTheChildrenAndGivesTheFocus)
{
    MemDesktop d(100, 100);
    CUIDialog dlg(d.desktop, nullptr, WS_VISIBLE);
    Ear* a = new Ear(&dlg, Rc(0, 0, 9, 9), 4);
    Ear* b = new Ear(&dlg, Rc(0, 0, 9, 9), 5);
    // Must come before InitControls, which is the call that hands out the focus.
    dlg.SetFocusId(4);
    EXPECT_EQ(dlg.InitControls(), ERR_NOERR);
    EXPECT_EQ(a->Count(MSG_DLGCREATED), 1u);
    EXPECT_EQ(b->Count(MSG_DLGCREATED), 1u);
    EXPECT_EQ(d.desktop->GetFocus(), a);
    EXPECT_EQ(dlg.GetChildOfClass(4, CWindow::s_ClassId), static_cast<void*>(static_cast<CWindow*>(a)));
    EXPECT_EQ(dlg.GetChildOfClass(4, CUIControl::s_ClassId), nullptr) << "not a control";
    EXPECT_EQ(dlg.GetChildOfClass(8, CWindow::s_ClassId), nullptr);
    // The first mask is added and the second taken away, so this hides child 5.
    dlg.ModifyChildStyle(5, 0, WS_VISIBLE, false);
    EXPECT_FALSE(b->IsVisible());
    dlg.ModifyChildStyle(8, 0, WS_VISIBLE, false);  // no such child: nothing
}

TEST(UIDialog, DefaultSizesAreNoLimit)
{
    MemDesktop d;
    CUIDialog dlg(d.desktop, nullptr, WS_VISIBLE);
    EXPECT_TRUE(EqualPoint(dlg.GetMinSize(), TPoint{0, 0}));
    EXPECT_TRUE(EqualPoint(dlg.GetMaxSize(), TPoint{32767, 32767}));
}

namespace {

// The top three rows are the top border, the right three columns the right
// border, the rest of the first ten rows the caption.
struct BorderDialog : CUIDialog {
    BorderDialog(CWindow* parent, const TRect& r) : CUIDialog(parent, &r, WS_VISIBLE) {}
    i16 NcHitTest(const TPoint* pt, CCursor**) override
    {
        const TRect& r = Rect();
        if (!PtInRect(r, *pt))
            return HIT_CLIENT;
        // Borders are tested before the caption, and the top before the right side, so the upper
        // right corner counts as top. With the right edge at 79, x > 76 gives the three columns 77
        // to 79.
        if (pt->y < r.top + 3)
            return HIT_TOP;
        if (pt->x > r.right - 3)
            return HIT_RIGHT;
        if (pt->y < r.top + 10)
            return HIT_CAPTION;
        return HIT_CLIENT;
    }
};

}  // namespace

TEST(UIDialog, DraggingTheTopEdgeStopsAtTheMaximumAndGoesOnFromThere)
{
    MemDesktop d(200, 200);
    BorderDialog dlg(d.desktop, Rc(20, 50, 79, 89));  // 40 high
    dlg.SetMaxSize(TPoint{100, 50});
    dlg.SetMinSize(TPoint{20, 20});
    CUIControl* ctl = Control(&dlg, Rc(30, 70, 39, 79), 1);
    ctl->SetVAlign(0, 0, 1);
    dlg.InitControls();

    struct Step {
        int y;
        i16 top;
    };
    d.Input(MemInputKind::LeftDown, 40, 50);
    EXPECT_EQ(dlg.GetHitCode(), HIT_TOP);
    // The bottom stays at 89 and heights run from 20 to 50. At y 30 the height would be 60, so the
    // top stops at 89 - 50 + 1 = 40; at 100 it stops at 89 - 20 + 1 = 70. At 45 the top is 45
    // again: the way past the limit is not carried along.
    const Step steps[] = {{30, 40}, {35, 40}, {45, 45}, {100, 70}};
    for (const Step& s : steps) {
        d.Move(40, s.y);
        EXPECT_EQ(dlg.Rect().top, s.top) << "pointer at y " << s.y;
        EXPECT_EQ(dlg.Rect().bottom, 89);
    }
    EXPECT_EQ(ctl->Rect().top, 70 + (70 - 50)) << "controls follow the top edge";
    d.Input(MemInputKind::LeftUp, 40, 100);
    EXPECT_EQ(dlg.GetHitCode(), 0);

    // The caption moves the whole dialog.
    d.Input(MemInputKind::LeftDown, 40, 75);
    d.Move(50, 80);
    // The press at 40,75 is five rows below the top, now 70, and so in the caption. The move by
    // 10,5 shifts the four edges alike and keeps the height of 20.
    EXPECT_TRUE(EqualRect(dlg.Rect(), Rc(30, 75, 89, 94))) << RectText(dlg.Rect());
    d.Input(MemInputKind::LeftUp, 50, 80);
    d.Move(60, 90);
    EXPECT_EQ(dlg.Rect().left, 30) << "released: no more dragging";
}

// A dialog moved by its caption keeps the pointer: it follows all the way,
// in however many small steps and however long the drag takes.
TEST(UIDialog, DraggedByItsCaptionInSmallStepsItFollowsAllTheWay)
{
    struct Case {
        const char* what;
        int step;    // pixels per move, right
        u32 stepMs;  // between moves
    };
    const Case cases[] = {
        {"96 px in 1 px steps", 1, 10},
        {"96 px in 2 px steps at once", 2, 0},
        {"95 px in 5 px steps, slowly", 5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoClockSet(5'000'000);
        MemDesktop d(300, 200);
        BorderDialog dlg(d.desktop, Rc(20, 50, 79, 89));
        d.Input(MemInputKind::LeftDown, 40, 55);
        ASSERT_EQ(dlg.GetHitCode(), HIT_CAPTION);
        int x = 40;
        // A step that would pass 136 is left out: 5 px steps end at 135, a way of 95, the others
        // at 136. The checks use x as it ended.
        for (; x + c.step <= 136; x += c.step) {
            AutoClockAdvance(c.stepMs * 1000);
            d.Move(x + c.step, 55);
        }
        d.Input(MemInputKind::LeftUp, x, 55);
        EXPECT_EQ(dlg.Rect().left, 20 + (x - 40));
        EXPECT_GE(x - 40, 95);
        EXPECT_EQ(dlg.GetHitCode(), 0);
        EXPECT_EQ(d.desktop->GetCapture(), nullptr);
    }
}

TEST(UIDialog, TheBordersDecideTheCursor)
{
    MemDesktop d(200, 200);
    BorderDialog dlg(d.desktop, Rc(20, 50, 79, 89));
    CUIControl* ctl = Control(&dlg, Rc(30, 70, 39, 79), 1);
    CCursor* cursor = nullptr;
    EXPECT_EQ(dlg.GetCursor(TPoint{40, 51}, &cursor), &dlg) << "over a border";
    EXPECT_NE(dlg.GetCursor(TPoint{35, 75}, &cursor), &dlg) << "over a control in the client area";
    (void)ctl;
}

TEST(UIDialog, AttachedToItsOwnOSWindow)
{
    MemDesktop d(200, 200);
    auto* os = static_cast<testsupport::CMemOSWindow*>(d.terminal.CreateWindow());
    os->m_bFullScreen = 0;
    TRect place = Rc(0, 0, 79, 59);
    // The OS window gets its place before the dialog is attached, as its 80 x 60 area becomes the
    // dialog's rectangle. From 40 x 30 that is a growth of 40 and 30, and the control's weights
    // put it all into its position.
    os->SetPlacement(&place, true);
    os->SetBackBuffer(PF_8);

    auto* dlg = new BorderDialog(d.desktop, Rc(10, 10, 49, 39));
    dlg->SetMinSize(TPoint{30, 20});
    CUIControl* ctl = Control(dlg, Rc(40, 30, 49, 39), 1);
    ctl->SetHAlign(1, 0, 0);
    ctl->SetVAlign(1, 0, 0);
    dlg->InitControls();
    CUIDialog* self = dlg;
    dlg->m_ppSelf = &self;

    EXPECT_EQ(dlg->AttachOSWindow(nullptr), BADPARAMS);
    ASSERT_EQ(dlg->AttachOSWindow(os), ERR_NOERR);
    EXPECT_EQ(d.desktop->FirstChild(), nullptr) << "gone from the old desktop";
    CDesktop* own = dlg->GetDesktop();
    ASSERT_NE(own, d.desktop);
    EXPECT_EQ(own->GetOSWindow(), os);
    EXPECT_TRUE(EqualRect(dlg->Rect(), Rc(0, 0, 79, 59)));
    EXPECT_TRUE(EqualRect(ctl->Rect(), Rc(70, 50, 79, 59))) << "the controls come along: " << RectText(ctl->Rect());
    EXPECT_TRUE(dlg->HasStyle(DLG_OSWINDOW));
    EXPECT_TRUE(os->m_bCreated);
    EXPECT_EQ(os->m_pHitTestOwner, static_cast<void*>(dlg));
    EXPECT_TRUE(EqualPoint(os->m_ptMinTrack, TPoint{30, 20}));
    EXPECT_TRUE(EqualPoint(os->m_ptMaxTrack, TPoint{32767, 32767}));
    ASSERT_NE(os->m_pfnHitTest, nullptr);
    TPoint top{30, 1}, inside{30, 30};
    // The callback gets only the OS window and still answers as the dialog's NcHitTest does: 30,1
    // is in the top three rows, 30,30 is below the caption.
    EXPECT_EQ(os->m_pfnHitTest(os, &top, 0), HIT_TOP);
    EXPECT_EQ(os->m_pfnHitTest(os, &inside, 0), HIT_CLIENT);

    // The drawing area grows: the dialog fills it and its controls follow.
    place = Rc(0, 0, 99, 79);
    os->SetPlacement(&place, true);
    // This pump brings the new placement to the dialog. 20 more in each direction moves the
    // control from 70,50 to 90,70.
    d.Pump();
    EXPECT_TRUE(EqualRect(dlg->Rect(), Rc(0, 0, 99, 79)));
    EXPECT_TRUE(EqualRect(ctl->Rect(), Rc(90, 70, 99, 79))) << RectText(ctl->Rect());

    // Closing destroys the OS window, which takes desktop and dialog along.
    EXPECT_EQ(dlg->Close(0), 0u);
    EXPECT_EQ(self, nullptr);
    EXPECT_FALSE(d.terminal.HasWindow(os));
    // The display's first window never had a dialog attached, and the callback answers 0 instead
    // of following an empty owner.
    EXPECT_EQ(CUIDialog::NcHitTestCallback(d.window, &top, 0), 0) << "a window without owner";
}
