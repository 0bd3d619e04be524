// Inside the window system: the registered window classes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winmsg.h"

namespace winimpl {

struct WinClass {
    std::string name;
    uint32_t style = 0;
    PlatWndProc proc = nullptr;
    int extraWords = 0;
};

// Compared without regard to ASCII case; null for an unknown name.
const WinClass* FindClass(const char* name);

}  // namespace winimpl
