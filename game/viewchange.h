// A change of view asked for by a script or by the map: the wanted view's
// name waits in g_szPendingView while a function message carries the
// change into a later pass of the main loop, outside the handler or the
// window that asked. A second request before then is ignored, so the first
// one wins.
//
// Names come from scripts and project data: one longer than the buffer is
// refused, never cut (a cut name could name another view), and a request
// whose message cannot be queued leaves nothing pending that would block
// every later change.
#pragma once

#include "srclib/gfx/rect.h"
#include "srclib/win/msgheap.h"

inline constexpr u32 PENDING_VIEW_SIZE = 128;
inline constexpr u32 VIEWCHANGE_CODE = 0x160007BB;
// A view point of 65535 in either half means none.
inline constexpr u32 VIEWPOINT_NONE = 0xFFFFFFFF;

// The view a request waits for; empty when none is pending.
extern char g_szPendingView[PENDING_VIEW_SIZE];

// The view point (x, y) as the message's first parameter carries it.
inline u32 PackViewPoint(i16 x, i16 y) { return static_cast<u16>(x) | (static_cast<u32>(static_cast<u16>(y)) << 16); }

// Asks for a change to the view (dissolve 1 for the dissolve transition):
// nothing (false) without a world, for a name that is no view or longer
// than 127 characters, or while another change is pending. Otherwise the
// name waits, the message is queued due now, and the current view's window
// is hidden at once, repainted where it stood unless bRedraw is clear (the
// dissolve and the map keep the old picture on the screen). False, with
// nothing pending, when the queue refuses the message.
bool RequestViewChange(const char* pszView, u32 dwViewPoint, u32 dwDissolve, bool bRedraw);

// The function of the change message: the world changes to the pending
// view (with its point unless either half is 65535, dissolving when the
// second parameter says so), the new view takes the input, and nothing is
// pending any more. 0.
uintptr_t OnGoToViewMessage(TMessage* pMsg);
