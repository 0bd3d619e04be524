// The game program from start-up to shut-down: the engine configuration
// ("tool.ini" in the program folder), the single-instance lock, the mounted
// content, the message queue, the display and the main window, the
// resource cache, the script runtime, the choice between game mode and tool
// mode, the main loop and the take-down in a fixed order. Every failure
// before the main loop is a message box followed by an orderly exit.
#pragma once

#include "srclib/data/hashini.h"
#include "srclib/gfx/rect.h"

// The run-wide state that start-up makes and takes down lives in
// game/runstate.h; this header is start-up's own.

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

// The file "Pack2.pak" must exist in the folder that [FS] /CD/ names (a
// relative folder counts from pszBase, the program folder, as the mounts
// do). The path to test, or false when the value is missing or too short
// for a folder after its kind ("Trans,").
bool CDCheckPath(const char* pszCDValue, const char* pszBase, char* pszOut, u32 dwSize);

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
