// The window tree in the installer's library: numbered classes, modality
// that stays inside the desktop, no scroll origin.
#include <gtest/gtest.h>

#include <string>

#include "srclib/win/desktop.h"
#include "support/memterm.h"
#include "support/rects.h"

using testsupport::MemDesktop;
using testsupport::Rc;

TEST(DesktopSetup, WindowsAnswerTheirClassNumbers)
{
    MemDesktop d;
    CWindow w(d.desktop, nullptr, WS_VISIBLE);
    EXPECT_EQ(w.GetClassId(), 0x2010000u);
    EXPECT_EQ(std::string(w.GetClassName()), "CWindow");
    EXPECT_EQ(d.desktop->GetClassId(), 0x2020000u);
    EXPECT_EQ(std::string(d.desktop->GetClassName()), "CDesktop");
    // The number of a base class is accepted too: a desktop is a window, but a plain window is not
    // a desktop.
    EXPECT_NE(d.desktop->IsKindOf(0x2010000u), nullptr);
    EXPECT_EQ(w.IsKindOf(0x2020000u), nullptr);
}

TEST(DesktopSetup, ModalityIsNotHandedToTheDisplay)
{
    MemDesktop d;
    CWindow* modal = new CWindow(d.desktop, nullptr, WS_VISIBLE);
    d.desktop->SetModalWindow(modal);
    EXPECT_EQ(d.desktop->GetModalWindow(), modal);
    // The desktop keeps the modal window to itself, and the terminal's own pointer stays null.
    EXPECT_EQ(d.terminal.m_pModalWindow, nullptr);
    // Deleting the window must also clear the desktop's pointer, or it would refer to a dead
    // object.
    delete modal;
    EXPECT_EQ(d.desktop->GetModalWindow(), nullptr);
}

TEST(DesktopSetup, ScrollEventsLeaveTheOriginAlone)
{
    MemDesktop d;
    d.window->SendEvent(EV_SCROLL, 30, 40);
    EXPECT_EQ(d.desktop->GetOrigin().x, 0);
    EXPECT_EQ(d.desktop->GetOrigin().y, 0);
}

TEST(DesktopSetup, HidingAWindowWithRedrawStillRepaintsItsArea)
{
    MemDesktop d(100, 100);
    CWindow w(d.desktop, nullptr, WS_VISIBLE);
    const TRect r = Rc(10, 10, 29, 29);
    w.SetRect(&r, false, false);
    // Drops whatever was marked so far, so the one rectangle found below can only come from hiding
    // the window.
    d.desktop->DiscardDirty();
    // A style of 0 takes WS_VISIBLE away. The area from 10,10 to 29,29 must be repainted although
    // the window no longer shows.
    w.SetStyle(0, true);
    ASSERT_EQ(d.desktop->GetDirtyCount(), 1);
    EXPECT_TRUE(EqualRect(d.desktop->GetDirtyRects()[0], r));
}
