// Input for a test as the host delivers it: SDL events through automation,
// which the display translates as a user's.
#pragma once

#include <gtest/gtest.h>

#include "platform/automation.h"

namespace testsupport {

// A pointer event at a pixel of the oldest window's picture.
inline void PushMouse(AutoSdlKind kind, int x, int y)
{
    AutoSdlEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.picture = true;
    ASSERT_TRUE(AutoSdlPush(e));
}

// A key pressed and released (the host's key name: "Escape", "F2", "I").
inline void PushKey(const char* name)
{
    for (AutoSdlKind kind : {AutoSdlKind::KeyDown, AutoSdlKind::KeyUp}) {
        AutoSdlEvent e;
        e.kind = kind;
        e.key = name;
        ASSERT_TRUE(AutoSdlPush(e));
    }
}

}  // namespace testsupport
