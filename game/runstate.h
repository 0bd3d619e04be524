// What the whole run shares once start-up has made it: the long-lived
// objects, the run's flags and settings, the tool's hooks, the game clock and
// posting to the desktop queue. Start-up (gamemain) fills these in and takes
// them down; every other game module and the tool only read and use them, so
// they include this header and never the start-up's.
#pragma once

#include "srclib/data/hashini.h"
#include "srclib/gfx/rect.h"

class CDesktop;
class CDesktopQueue;
class COSWindow;
struct TMessage;

// The long-lived objects; each made and deleted by GameMain. (The display
// is the sound code's g_pTerminal, the loader chain's head g_pRLCache.)
extern CHashIni* g_pEngineIni;
extern CDesktopQueue* g_pDesktopQueue;
extern COSWindow* g_pMainWindow;
extern CDesktop* g_pRootView;

// Flags and settings of the run.
extern i32 g_bGameMode;          // 1 in game mode, 0 in tool mode
extern i32 g_bSlowMode;          // [main] Slow, as an integer, non-zero
extern i32 g_bCrashLog;          // [main] CrashLog, as an integer, non-zero
extern i32 g_bOutsidePAKFirst;   // [main] OutsidePAKFirst is present
extern u32 g_dwAnimReadLimit;    // [main] AnimReadLimit; 0xFFFFFFFF: no limit
extern i32 g_bPrinterReady;      // the default printer was opened
extern i32 g_bEditMode;          // tool mode edits the world's objects instead of playing

// The tool mode's objects, reached only through what the tool installs, so
// that nothing here names a tool class. Each pointer may stay null.
struct TToolHooks {
    // Shut-down: deletes the running name search, the data tree editor and
    // the state dialog.
    void (*pfnDeletePalettes)();
    // Shut-down: deletes the log palette.
    void (*pfnDeleteLogWindow)();
    // The queue hook's tool-mode cases (clipboard, accelerators, menu update,
    // menu commands): the queue hook's protocol, 0 consumes.
    u32 (*pfnQueueHook)(TMessage* msg, uintptr_t* result);
    // The log palette's text for the crash record, null without a palette.
    const char* (*pfnLogText)();
    // The info palette, while it is open, shows the current view's name.
    void (*pfnShowViewName)(const char* pszName);
    // The info palette shows the edit mode's selected object: its name and
    // its rectangle (null: none). Both null without the palette.
    void (*pfnShowSelectedObject)(const char* pszName);
    void (*pfnShowObjectRect)(const TRect* pRect);
    // The info palette shows the pointer's view point (edit mode).
    void (*pfnShowMousePos)(const TPoint* pt);
    // The value-base editor, made over the world's value base when there
    // is none, shows the value path ("/World/<view>/<object>").
    void (*pfnEditValuePath)(const char* pszPath);
    // The main window's close request: asks about what would be lost and
    // ends the main loop only when nothing is (false: the program goes on).
    bool (*pfnExit)();
    // The game's own way out (g_bQuitGame set by QuitGame or the sign-in's
    // Quit) in tool mode: asks about what would be lost as Exit asks, and
    // closes the project; false, everything kept, when the teacher stays.
    bool (*pfnAskToQuit)();
    // A tool window the game makes (the z-order usage window), not shown
    // yet: its drawing area on the screen, moved to where the tool puts its
    // own windows.
    void (*pfnPlaceToolWindow)(COSWindow* window, TRect* rect);
};
extern TToolHooks g_ToolHooks;

// The main loop's state: the loop ends once g_bQuitGame is set (the
// QuitGame native, the sign-in's quit), in tool mode only once the teacher
// agreed (pfnAskToQuit; else the flag is cleared and play goes on);
// g_bInMixerStep is 1 while the loop runs the recorder or mixer step.
extern i32 g_bQuitGame;
extern i32 g_bInMixerStep;
// The game is asked to end (g_bQuitGame set), under the cause of what asked
// (the click on a way out): the credits that follow are that click's doing.
void AskToQuit();
extern u32 g_dwQuitCause;

// The pointer's state: 0 hidden, 1 shown, 2 show pending (a pointer-show
// message is on its way).
extern u8 g_btCursorState;

// The event of the pointer-show message (kind 1), posted 10 ms ahead when
// the pointer is to be shown again; the queue hook shows the pointer.
inline constexpr u32 MSG_SHOWPOINTER = 0x2387E478;

// The game's clock in milliseconds: the display's time, or the system's
// tick count while there is no display.
u32 GameClock();

// Posts the message to the desktop queue, due dwDelay milliseconds from now
// by the game clock and after every message posted before it. Nothing
// without a queue.
void PostGameMessage(TMessage* pMsg, u32 dwDelay);
