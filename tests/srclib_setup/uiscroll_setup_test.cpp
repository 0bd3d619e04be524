// The installer's scroll bar, CScrollCtl: its class number, the disabled bit
// 0x800, the stricter SetImage and no events passed on to the parent.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "srclib/gfx/graphics.h"
#include "srclib/ui/uiscroll.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::MemInputKind;
using testsupport::Rc;

namespace {

// Records the scroll messages sent to the parent and the pointer events passed up. The range test
// relies on the scroll codes lying between MSG_SCROLLPAGE and MSG_SCROLLTHUMBUP.
struct Owner : CWindow {
    Owner(CWindow* parent, const TRect& r) : CWindow(parent, &r, WS_VISIBLE) {}
    uintptr_t HandleMessage(TMessage* m) override
    {
        if (m->dwCode >= MSG_SCROLLPAGE && m->dwCode <= MSG_SCROLLTHUMBUP)
            codes.push_back(m->dwCode);
        return 0;
    }
    void OnMouse(u32 code, const TPoint&) override { mice.push_back(code); }
    std::vector<u32> codes, mice;
};

// Two 8 x 10 columns: 40 and 80.
std::unique_ptr<CBitmap> Strip()
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(16, 10, PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < 10; ++y)
        for (i16 x = 0; x < 16; ++x)
            b->SetPixel(x, y, 40 * (x / 8 + 1));
    return b;
}

// A vertical bar with id 7 at x 20..27, as wide as one strip column, with range 0 to 100 and a
// page of 10. Its map "11112" draws four looks from column 1 (colour 40) and the fifth from column
// 2 (colour 80).
struct Scene {
    explicit Scene(u32 style)
    {
        AutoClockSet(1'000'000);
        owner = new Owner(d.desktop, Rc(0, 0, 199, 99));
        const TRect r = Rc(20, 0, 27, 59);
        bar = new CScrollCtl(owner, &r, WS_VISIBLE | SBS_VSCROLL | style, 7, 0);
        EXPECT_EQ(bar->SetImage(0, 0, strip.get(), -1, -1, "11112"), ERR_NOERR);
        bar->SetRange(0, 100, 10, 1, false);
        d.Pump();
    }
    MemDesktop d{200, 100};
    std::unique_ptr<CBitmap> strip = Strip();
    Owner* owner = nullptr;
    CScrollCtl* bar = nullptr;
};

}  // namespace

TEST(ScrollCtlSetup, AnswersItsClassNumber)
{
    Scene s(0);
    EXPECT_EQ(s.bar->GetClassId(), 0x2DFD984u);
    EXPECT_EQ(std::string(s.bar->GetClassName()), "CScrollCtl");
    EXPECT_NE(s.bar->IsKindOf(0x8010000u), nullptr) << "a CControl";
}

TEST(ScrollCtlSetup, TheDisabledBitIs0x800)
{
    struct Case {
        u32 bit;
        bool ignores;
    };
    // The press at y 40 falls below the thumb of a bar at position 0, so a working bar pages down
    // by 10. Bit 0x200 must not stop that; 0x800 must leave the position at 0 and show colour 80.
    const Case cases[] = {{0x800, true}, {0x200, false}};
    for (const Case& c : cases) {
        Scene s(SBS_AUTOMOVE | c.bit);
        s.d.Move(24, 40);
        s.d.Input(MemInputKind::LeftDown, 24, 40);
        s.d.Input(MemInputKind::LeftUp, 24, 40);
        s.d.Pump();
        EXPECT_EQ(s.bar->GetPos(), c.ignores ? 0 : 10) << std::hex << c.bit;
        EXPECT_EQ(s.d.Screen(24, 5), c.ignores ? 80u : 40u) << "the disabled look is the map's fifth column";
    }
}

TEST(ScrollCtlSetup, AutoDisableSetsTheInstallersBitOnBarAndButtons)
{
    Scene s(SBS_AUTODISABLE);
    auto* back = new CControl(s.owner, nullptr, WS_VISIBLE, 3, 7, nullptr);
    // Names control 3 as the bar's back button, so that the bar can disable it along with itself.
    ASSERT_EQ(s.bar->SetImage(3, 0, s.strip.get(), -1, -1, "1"), ERR_NOERR);
    // Both ends of the range are equal, so nothing is left to scroll and AUTODISABLE acts.
    s.bar->SetRange(2, 2, 1, 1, true);
    // 0xA00 covers both 0x800 and 0x200, so the check also fails if the other bit gets set.
    EXPECT_EQ(s.bar->Style() & 0xA00u, 0x800u);
    EXPECT_EQ(back->Style() & 0xA00u, 0x800u);
    EXPECT_TRUE(s.bar->Style() & WS_VISIBLE) << "no AUTOHIDE in this library";
    s.bar->SetRange(0, 2, 1, 1, true);
    EXPECT_EQ(s.bar->Style() & 0x800u, 0u);
    EXPECT_EQ(back->Style() & 0x800u, 0u);
}

TEST(ScrollCtlSetup, SetImageChecksBeforeStoringAnything)
{
    Scene s(SBS_AUTOMOVE);
    auto* fwd = new CControl(s.owner, nullptr, WS_VISIBLE, 4, 7, nullptr);
    EXPECT_EQ(s.bar->SetImage(0, 4, nullptr, 0, 0, "1"), 0xFF23u);
    // Plays the click that control 4 would send. Had the refused call kept 4 as the forward
    // button, the bar would have moved.
    fwd->Notify(7, MSG_BUTTONCLICK, 4, 0, 0);
    s.d.Pump();
    EXPECT_EQ(s.bar->GetPos(), 0) << "the forward id was not stored";
    EXPECT_EQ(s.bar->GetThumbWidth(), 8) << "the strip was not replaced";
}

TEST(ScrollCtlSetup, MouseEventsStayWithTheBar)
{
    Scene s(SBS_AUTOMOVE);
    s.d.Move(24, 40);
    s.d.Input(MemInputKind::LeftDown, 24, 40);
    s.d.Input(MemInputKind::LeftUp, 24, 40);
    // Shows that the press reached the bar; without this the empty list would prove nothing.
    EXPECT_EQ(s.bar->GetPos(), 10);
    EXPECT_TRUE(s.owner->mice.empty());
}
