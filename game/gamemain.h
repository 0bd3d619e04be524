// The game program from start-up to shut-down: the engine configuration
// ("tool.ini" in the program folder), the single-instance lock, the mounted
// content, the message queue, the display and the main window, the
// resource cache, the script runtime, the choice between game mode and tool
// mode, the main loop and the take-down in a fixed order. Every failure
// before the main loop is a message box followed by an orderly exit.
#pragma once

#include "srclib/hashini.h"
#include "srclib/rect.h"

class CDesktop;
class CDesktopQueue;
class COSWindow;
class CMsgHeap;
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
};
extern TToolHooks g_ToolHooks;

// The start-up switches of section [main] as GameMain reads them.
struct TMainSwitches {
    i32 bSlow = 0;
    i32 bCrashLog = 0;
    i32 bNoModeSwitch = 0;
    i32 bNoSound = 0;  // the output plays into nothing
    i32 bOutsidePAKFirst = 0;
    u32 dwAnimReadLimit = 0xFFFFFFFF;
    bool bAnimReadLimitSet = false;  // a limit was given (and is logged)
};
void ReadMainSwitches(CHashIni* pIni, TMainSwitches* pOut);

// The file "Pack2.pak" must exist in the folder that [FS] /CD/ names. The
// path to test, or false when the value is missing or too short for a
// folder after its kind ("Trans,").
bool CDCheckPath(const char* pszCDValue, char* pszOut, u32 dwSize);

// The game's clock in milliseconds: the display's time, or the system's
// tick count while there is no display.
u32 GameClock();

// Posts the message to the desktop queue, due dwDelay milliseconds from now
// by the game clock and after every message posted before it. Nothing
// without a queue.
void PostGameMessage(TMessage* pMsg, u32 dwDelay);

// Whether the command line selects the tool mode: exactly "-tool".
bool IsToolCommandLine(const char* pszCmdLine);

// The 640 x 480 rectangle in the middle of a display of that size.
TRect CenteredGameRect(i16 width, i16 height);

// The first screen once the autoload project is open: in game mode, or
// when [main] autorun has a value, "SignIn" (in any case) the sign-in,
// "Intro" the intro, anything else the New game command (which only the
// tool carries out); none in tool mode without a value.
enum class EFirstScreen { None, SignIn, Intro, NewGame };
EFirstScreen ChooseFirstScreen(i32 bGameMode, const char* pszAutorun);
inline constexpr u32 CMD_NEWGAME = 40013;

// Frees what the modules keep for the whole run (the log buffer and the
// buffers of the modules that come later).
void FreeModuleBuffers();

// The whole program; 0 on every path.
i16 GameMain();
