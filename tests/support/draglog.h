// What the drag and drop tests' sources and targets say, in the order they
// say it, with the points they are given written "x,y".
#pragma once

#include <string>
#include <vector>

#include "srclib/gfx/rect.h"

namespace testsupport {

using DragLog = std::vector<std::string>;

inline std::string At(const TPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace testsupport
