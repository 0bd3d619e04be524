// Inside the window system: what the pointer shows.
#pragma once

#include <cstdint>

namespace winimpl {

// The sizing arrows over a frame's edges, the arrow elsewhere.
void ShowArrowForHit(intptr_t hit);
// Hands the current shape and the show count to SDL.
void ApplyCursor();

}  // namespace winimpl
