// The installer's four pointer shapes, from install.ini's [Cursors].
#pragma once

#include "install/initext.h"

class CCursor;

extern CCursor* g_pCurArrow;
extern CCursor* g_pCurBusy;
extern CCursor* g_pCurPowerHand;
extern CCursor* g_pCurIBeam;

// The entry is a token line: bitmap file, hot-spot x and y, transparent
// point x and y (the transparent colour is the bitmap's pixel there). Fewer
// than five tokens, an empty name, a failed load, or a hot spot or point
// outside the bitmap: ERR_LOADCURSOR naming the key, and null. The cursor
// owns its bitmap (FreeSetupCursor deletes both).
CCursor* LoadSetupCursor(CIniText* pIni, const char* pSection, const char* pKey);
void FreeSetupCursor(CCursor* pCursor);
// Loads CurBusy, CurArrow, CurPowerHand and CurIBeam of [Cursors]; a missing
// entry leaves that cursor null without a message. False when one failed.
bool LoadSetupCursors(CIniText* pIni);
// Deletes the four cursors and their bitmaps.
void FreeSetupCursors();
