// Rectangles in tests: short to write, readable in failure messages.
#pragma once

#include <string>

#include "srclib/gfx/rect.h"

namespace testsupport {

inline TRect Rc(int l, int t, int r, int b)
{
    return TRect{static_cast<i16>(l), static_cast<i16>(t), static_cast<i16>(r), static_cast<i16>(b)};
}

inline std::string RectText(const TRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

}  // namespace testsupport
