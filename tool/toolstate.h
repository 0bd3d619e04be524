// What the tool mode keeps for the whole run: the tool clipboard, the
// palettes and the memory window its commands open, and the closing of the
// project with the palettes that show it.
//
// A palette is kept in its global, and it is given the global's address as
// its external pointer, so a palette closed by its own close button (or with
// its OS window) leaves the global null instead of stale.
#pragma once

#include "srclib/core/object.h"
#include "srclib/core/types.h"

class CFont;
class CMemWindow;
class CUIDialog;
class CUIText;

// The tool clipboard: zero-terminated, exchanged with the system clipboard
// when a window of the program is deactivated and activated.
inline constexpr u32 TOOL_CLIP_SIZE = 16384;
extern char g_szClipText[TOOL_CLIP_SIZE];

extern CUIDialog* g_pVBEditor;     // the data tree palette
extern CUIDialog* g_pLogWindow;    // the log palette (a CMessageWindow)
extern CUIDialog* g_pInfoDialog;   // the info palette
extern CUIDialog* g_pStateDialog;  // the game status palette
extern CMemWindow* g_pMemStatWindow;
// The font the memory window draws with, held from the resource cache while
// the window exists.
extern CFont* g_pMemStatFont;

// The text control that has the keyboard focus in the desktop of the OS
// window that holds the system's keyboard focus, or null.
CUIText* FocusedText();

// Destroys a palette without closing it, so its place is not saved: a
// palette on an OS window of its own goes with that window (which would
// otherwise stay behind, empty). Null does nothing.
void DestroyPalette(CUIDialog* dialog);

// In this order: the script editors, the running search, the data tree
// palette and the game status palette are destroyed (their places not
// saved), the world is deleted, and the project is closed and deleted
// (committed unless bCommit is false). A project whose commit fails stays
// open with its changes, a box says why, and the answer is false.
bool CloseProjectWithPalettes(bool bCommit = true);
// What Close Project, Open Project and Exit do first: asks about every
// script editor's unstored text and then about the project's unsaved
// changes (Yes saves, No lets them go, Cancel keeps everything), and closes
// the project with its palettes. False, with everything still open, when
// the teacher cancelled or a store or save failed (its box shown).
bool CloseProjectAsking();
// The box of a project save that failed: the file (the open project's when
// pszPath is null), why in words a teacher can act on with the error's name,
// and that nothing is lost.
void ShowProjectSaveError(const char* pszPath, ERR err);

// Shut-down: what the tool commands left open (the log palette apart, which
// the game deletes after the others).
void DeleteToolPalettes();
// The memory window goes (its area redrawn) and its font back to the
// resource cache.
void CloseMemoryWindow();
void DeleteLogPalette();
