// Inside the window system: the layout and drawing of the scroll bars the
// platform draws beside a window's client area.
#pragma once

#include <cstdint>

struct PlatWindow;

namespace winimpl {

// Along the bar, image coordinates.
struct BarLayout {
    int start = 0, length = 0;
    int thumb = 0;  // thumb start
};
BarLayout LayoutBar(const PlatWindow* w, int bar);
// The bar's part at a position along it: 0 first arrow, 1 page before the
// thumb, 2 thumb, 3 page after, 4 second arrow.
int BarPart(const PlatWindow* w, int bar, int along);
void SendScroll(PlatWindow* w, int bar, uint32_t code, int pos);
void DrawScrollBars(PlatWindow* w);

}  // namespace winimpl
