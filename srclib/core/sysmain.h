// The program entry of every program built on the library and the system
// services beside it: the message box for start-up failures, the
// single-instance mutex, the system version and the processor
// identification.
#pragma once

#include "platform/msgbox.h"  // MB_* styles and ID* answers of SysMessageBox
#include "srclib/core/types.h"

struct PlatModule;
struct PlatMutex;
struct PlatWindow;

// The lock file in the Windows folder that the game and the installer both
// hold open with no sharing while they run, so each keeps the other out.
inline constexpr char PRODUCT_LOCK_NAME[] = "Marbleby.mtx";

// Show commands.
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// Process globals, written once by WinMain before the program's own code runs.
extern PlatModule* g_hInstance;      // the program's module
extern PlatModule* g_hPrevInstance;  // always null
extern char* g_lpCmdLine;            // the arguments; "-tool" selects the tool mode
extern int g_nCmdShow;               // SW_SHOWDEFAULT
// The single-instance mutex; null until CreateAppMutex ran, and when making
// it failed.
extern PlatMutex* g_hAppMutex;
extern const char* g_pszAppMutexName;  // "ZPVM Mutex"

// The program's own main function (the game's GameMain, the setup's
// SetupMain, the uninstaller's UninstMain): the whole program from start-up
// to shut-down. The program passes it in, so the library names nothing the
// program must define.
using TProgramMain = i16 (*)();

// Stores its arguments in the globals, runs the main function, runs the
// memory report and answers the main function's 16-bit result widened with
// its sign: the exit code.
int WinMain(PlatModule* hInstance, PlatModule* hPrevInstance, char* lpCmdLine, int nCmdShow, TProgramMain pfnMain);

// A box with no owner. The game's boxes are task-modal (MB_TASKMODAL is
// added); the setup's are system-modal (MB_SYSTEMMODAL is added) so that they
// stay above every window. Answers the button pressed, 0 on failure.
int SysMessageBox(const char* caption, const char* text, u32 style);

// Opens the single-instance mutex into g_hAppMutex; true when another
// instance of the program holds it.
bool CreateAppMutex();

// Brings the window of a running instance to the front; null when there is
// none.
PlatWindow* ActivateRunningInstance();

// ---- The system and the processor: the game's library only (sysmain_game.cpp)
struct TOSVersion {
    u32 dwPlatform;  // 2: the Windows 95/98 family, 3: the NT family
    u32 dwMajor;
    u32 dwMinor;
    u32 dwBuild;
    char szServicePack[128];
};
inline constexpr u32 VER_PLATFORM_WIN32_WINDOWS = 2;
inline constexpr u32 VER_PLATFORM_WIN32_NT = 3;

void GetOSVersion(TOSVersion* pVersion);
// Platform 2, version at least 4, minor 0 (95) or minor not 0 (98).
bool IsWindows95();
bool IsWindows98();

struct TCPUInfo {
    u32 dwHighestLeaf;        // EAX of function 0
    char szVendor[13];        // EBX, EDX, ECX of function 0, then a zero
    u32 dwSignature;          // EAX of function 1
    u32 dwFeatures;           // EDX of function 1
    u32 adwDescriptors[4];    // EAX, EBX, ECX, EDX of function 2
};

bool HasCPUID();
void CPUID(u32 dwFunction, u32* pEax, u32* pEbx, u32* pEcx, u32* pEdx);
// All zero without CPUID; function 2 only when the highest leaf is above 1
// (the descriptors are left as they were otherwise).
void GetCPUInfo(TCPUInfo* pInfo);
