// A recording window procedure and helpers shared by the window-system
// tests: every message a test window hears is logged with the key state of
// that moment, and a test may answer some messages itself.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/automation.h"
#include "platform/screen.h"
#include "platform/window.h"

namespace winsys {

struct Logged {
    PlatWindow* window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool shiftDown;  // GetKeyState(VK_SHIFT) while the message was handled
    bool ctrlDown;
};

// Answers a message instead of the default handling when it returns true.
using Answer = std::function<bool(PlatWindow*, uint32_t, uintptr_t, intptr_t, intptr_t*)>;

std::vector<Logged>& Log();
void SetAnswer(Answer a);

// Classes "WinsysTest" (double clicks) and "WinsysPlain" (none).
void RegisterTestClasses();

// Takes and dispatches every waiting message, the way a program's loop does.
void Pump();
// The logged messages of the kinds given, in order.
std::vector<Logged> Only(std::initializer_list<uint32_t> messages);
std::vector<uint32_t> Codes(const std::vector<Logged>& log);

// Pushes an SDL-level event for the window and pumps.
// screen: x and y are a point of the screen, as the host gives them (the
// host window's place taken off), not of the window.
void Sdl(PlatWindow* w, AutoSdlKind kind, int x = 0, int y = 0, int clicks = 1, int button = 1, bool screen = false);
void Key(PlatWindow* w, AutoSdlKind kind, const char* name);
void Text(PlatWindow* w, const char* utf8);

// A test over real SDL windows (the dummy driver): automation reset before
// and after, windows made by MakeWindow destroyed at the end.
struct WindowTest : ::testing::Test {
    void SetUp() override;
    void TearDown() override;
    PlatWindow* MakeWindow(uint32_t style, int x, int y, int w, int h, const char* cls = "WinsysTest",
                           PlatMenu* menu = nullptr);
    // The window's last picture, client pixel (x, y), 0x00RRGGBB.
    uint32_t ClientPixel(PlatWindow* w, int x, int y);
    std::vector<PlatWindow*> made;
};

}  // namespace winsys
