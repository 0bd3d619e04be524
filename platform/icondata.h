// Inside the window system: the pixels of an icon resource.
#pragma once

#include <cstdint>
#include <vector>

struct PlatIcon {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
};
