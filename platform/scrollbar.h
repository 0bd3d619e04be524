// Inside the window system: the layout and drawing of the scroll bars the
// platform draws beside a window's client area.
#pragma once

#include <cstdint>

namespace winimpl {

struct Wnd;

// Along the bar, image coordinates.
struct BarLayout {
    int start = 0, length = 0;
    int thumb = 0;  // thumb start
};
BarLayout LayoutBar(const Wnd* w, int bar);
// The bar's part at a position along it: 0 first arrow, 1 page before the
// thumb, 2 thumb, 3 page after, 4 second arrow.
int BarPart(const Wnd* w, int bar, int along);
void SendScroll(Wnd* w, int bar, uint32_t code, int pos);
void DrawScrollBars(Wnd* w);

}  // namespace winimpl
