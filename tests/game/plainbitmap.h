// An 8-bit bitmap of no palette for the paint tests, pixel (x, y) =
// fill(x, y), as the paint object keeps its tools and the pictures it makes.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "srclib/gfx/graphics.h"

template <typename F>
std::unique_ptr<CBitmap> PlainBitmap(i16 w, i16 h, F fill)
{
    auto b = std::make_unique<CBitmap>();
    EXPECT_EQ(b->Create(w, h, PF_8, nullptr), ERR_NOERR);
    for (i16 y = 0; y < h; ++y)
        for (i16 x = 0; x < w; ++x)
            b->SetPixel(x, y, static_cast<u32>(fill(x, y)));
    return b;
}
