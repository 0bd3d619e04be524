// Inside the window system: each window's picture, handed to its host window,
// and the display modes it is shown in.
#pragma once

#include "platform/winmsg.h"

namespace winimpl {

struct Wnd;

// The picture follows the window rectangle's size.
void ResizeImage(Wnd* w);
void MarkDirty(Wnd* w, const PlatRect& imageRect);
// Hands what changed to the host.
void Present(Wnd* w);
void PresentAll();
// Makes the host window follow the window's rectangle, style and mode.
void SyncHost(Wnd* w);
void SyncAllHosts();
// A host window point to screen coordinates. Where the picture is shown
// scaled, a point in the bars around it is taken to the picture's nearest
// edge; inPicture (when given) says whether the point lay on the picture.
PlatPoint HostToScreen(Wnd* w, int hx, int hy, bool* inPicture = nullptr);
// The other way: the host window point that HostToScreen takes to the
// window's picture pixel ix, iy (where the picture is scaled down, the
// nearest one that does).
PlatPoint ImageToHost(Wnd* w, int ix, int iy);
void ForgetWindowScreen(Wnd* w);
// Automation's reset: the record of pointer moves cleared.
void PresentReset();

// The host surface's pixels, for drawing a block straight into them: only
// where the window shows its picture unscaled in a 32-bit surface with
// nothing over it; null otherwise. Every pixel written carries alpha in its
// top byte. What is drawn there must be noted with NoteHostAhead.
uint32_t* HostPixels(Wnd* w, int* pitchPixels, uint32_t* alpha);
// The rectangle (image coordinates) was drawn into the host surface and not
// into the image.
void NoteHostAhead(Wnd* w, const PlatRect& r);
// Brings the image up to what was drawn straight into the host surface;
// done before anything else draws on the image or reads it.
void SyncImage(Wnd* w);

}  // namespace winimpl
