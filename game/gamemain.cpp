#include "game/gamemain.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/animobj.h"
#include "game/animstream.h"
#include "game/crash.h"
#include "game/gamerl.h"
#include "game/gamesound.h"
#include "game/intro.h"
#include "game/log.h"
#include "game/mainloop.h"
#include "game/modeswitch.h"
#include "game/natives/natives.h"
#include "game/openhook.h"
#include "game/project.h"
#include "game/queuehook.h"
#include "game/runstate.h"
#include "game/scriptarrays.h"
#include "game/signin.h"
#include "game/tableset.h"
#include "game/world.h"
#include "game/zbuffer.h"
#include "platform/clock.h"
#include "script/runtime.h"
#include "sound/mixer.h"
#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/core/random.h"
#include "srclib/core/sysmain.h"
#include "srclib/core/timestat.h"
#include "srclib/files/lzssfile.h"
#include "srclib/files/mount.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/dither.h"
#include "srclib/gfx/fontaa.h"
#include "srclib/gfx/printer.h"
#include "srclib/gfx/resload.h"
#include "srclib/win/desktop.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"

namespace {

constexpr char kToolMenu[] = "VorlaneToolMenu";
constexpr u32 kToolWindowStyle = 0x00CA0000;
constexpr u32 kGameWindowStyle = 0x80000000;
constexpr u32 kWindowIcon = 128;

// Where the engine configuration was read from; tool mode saves it back there.
std::string s_iniPath;
// The caption of every start-up box after the configuration is read.
char s_szCaption[255] = "Error";

const struct {
    u16 slot;
    const char* name;
} kTimeSlots[] = {
    {1, "TermProcess"}, {2, "MixerProcess"}, {10, "SetRect"},       {11, "AnimUpd"},
    {12, "ZBufUpd"},    {13, "ZBufInval"},    {14, "Start credits"}, {15, "Anim Setup"},
};

// An integer switch: missing or not a whole number counts as off.
i32 IntSwitch(CHashIni* pIni, const char* pszKey)
{
    i32 value = 0;
    return pIni->GetInt("main", pszKey, &value) == ERR_NOERR && value != 0 ? 1 : 0;
}

void Box(const char* pszKey) { SysMessageBox(s_szCaption, GetMessageText(pszKey), MB_OK); }

// The configured text of the key, else the built-in one (a configuration
// from before the key was known lacks it).
std::string MessageOr(const char* pszKey, const char* pszBuiltIn)
{
    if (g_pEngineIni && g_pEngineIni->GetString("Messages", pszKey))
        return GetMessageText(pszKey);
    return std::string(pszBuiltIn) + "\n";
}

// The lock, or the box that says which program of the product runs. Another
// game keeps this one out (OK alone: the child plays the one that runs);
// setup and the uninstaller end by themselves, so Retry waits for them.
bool TakeLockOrExplain()
{
    const bool otherGame = CreateAppMutex();
    for (;;) {
        if (!otherGame && CreateLockFile())
            return true;
        const EProductProgram holder = otherGame ? EProductProgram::Game : LockHolder();
        std::string text;
        if (holder == EProductProgram::Setup)
            text = MessageOr("SetupRunning", "The game is being installed. Wait until the installation has finished, "
                                             "then click Retry.");
        else if (holder == EProductProgram::Uninstaller)
            text = MessageOr("UninstallerRunning",
                             "The game is being removed from this computer, so it cannot start now.");
        if (text.empty()) {
            Box("AlreadyRunning");
            return false;
        }
        if (SysMessageBox(s_szCaption, text.c_str(), MB_RETRYCANCEL | MB_DEFBUTTON2) != IDRETRY)
            return false;
    }
}

// Whether the CD is in its drive: the pack the configuration's /CD/ names is
// there (a configuration that names none has no CD to look for), and every
// [FS] entry mounts. Otherwise nothing stays mounted.
bool MountFromCD(const char* programFolder)
{
    char packPath[512];
    if (CDCheckPath(g_pEngineIni->GetString("FS", "/CD/"), programFolder, packPath, sizeof packPath) &&
        !g_pfnFileExists(packPath))
        return false;
    LzssHookInstall();
    const ERR mounted = FSMountIni(g_pEngineIni, "FS", programFolder);
    LzssHookRemove();
    if (mounted == ERR_NOERR)
        return true;
    FSUnmountIni(g_pEngineIni, "FS");
    return false;
}

void ScriptWrite(const char* pszText) { LogPrintf(LOG_SCRIPTS, "%s", pszText); }

// Deletes the resource loader chain from its head.
void DeleteLoaderChain()
{
    CRL* rl = g_pRLCache;
    g_pRLCache = nullptr;
    while (rl) {
        CRL* next = rl->m_pNext;
        delete rl;
        rl = next;
    }
}

// What steps 10 on made, deleted when it exists: the root view, the display
// (with its windows) and the queue, then the mixer and the loader chain.
void DeleteDisplayAndCaches()
{
    if (g_ToolHooks.pfnDeleteLogWindow)
        g_ToolHooks.pfnDeleteLogWindow();
    delete g_pRootView;
    g_pRootView = nullptr;
    g_pMainWindow = nullptr;
    delete g_pTerminal;
    g_pTerminal = nullptr;
    delete g_pDesktopQueue;
    g_pDesktopQueue = nullptr;
    StopGameSound();
    DeleteLoaderChain();
}

// The end of every path once the configuration was made.
i16 CommonExit()
{
    delete g_pEngineIni;
    g_pEngineIni = nullptr;
    DeleteLockFile();
    WinFSDone();
    FSDone();
    FreeModuleBuffers();
    return 0;
}

// A start-up failure after the library services and the display exist:
// what was made is released before the common exit.
i16 FailAfterServicesText(const char* pszText)
{
    SysMessageBox(s_szCaption, pszText, MB_OK);
    DeleteDisplayAndCaches();
    AAFontCacheTerm();
    return CommonExit();
}
i16 FailAfterServices(const char* pszKey) { return FailAfterServicesText(GetMessageText(pszKey)); }

// Steps 10: queue, display, main window, resource cache. False when the
// display or its window cannot be made.
bool MakeDisplay()
{
    g_pRLCache = new CGameRL;
    g_pDesktopQueue = new CDesktopQueue(100, 10);
    g_pTerminal = CreateWinTerminal(g_pDesktopQueue).release();
    if (!g_pTerminal)
        return false;
    g_pDesktopQueue->AddHook(OnDesktopMessage, 0);
    g_pMainWindow = g_pTerminal->CreateWindow();
    if (!g_pMainWindow)
        return false;
    g_pMainWindow->SetTitle("Marbleby");
    g_pRLCache = new CRLCache(g_pRLCache, 500, 0x106000, GetGameResourceSize);
    return true;
}

// Step 12: tool mode or game mode; false when game mode cannot switch the
// display to 640 x 480.
bool ChooseMode(const TMainSwitches& sw)
{
    if (IsToolCommandLine(g_lpCmdLine)) {
        g_pMainWindow->m_bFullScreen = 0;
        g_pMainWindow->SetProperty(OSPROP_MENUNAME, reinterpret_cast<uintptr_t>(kToolMenu));
        g_pMainWindow->SetProperty(OSPROP_STYLE, kToolWindowStyle);
        return true;
    }
    g_bGameMode = 1;
    if (!sw.bNoModeSwitch && !SwitchTo640x480())
        return false;
    g_pMainWindow->SetProperty(OSPROP_STYLE, kGameWindowStyle);
    return true;
}

// Steps 13 to 15: palette, placement, back buffer, root view, scripts, the
// window on the system. False when the script runtime refuses the game's
// natives: stored code calls them by index, so a game with a shifted or
// missing native must not run.
bool ShowMainWindow()
{
    g_pTerminal->Control(OSCTL_KEEPAWAKE, 1);
    {
        CPalette black;
        black.SetSize(256);
        g_pMainWindow->SetPalette(&black, 0, 0, -1);
    }
    i16 width = 640, height = 480, format = 0;
    g_pTerminal->GetDisplayModeInfo(g_pTerminal->GetDisplayMode(), &width, &height, &format);
    const TRect rc = CenteredGameRect(width, height);
    g_pMainWindow->SetPlacement(&rc, true);
    g_pMainWindow->SetBackBuffer(PF_8);

    g_pRootView = new CDesktop(g_pMainWindow);
    g_pRootView->ModifyStyle(0, WS_COLORUPDATE, false);
    g_pRootView->SetBackground(255);
    static const ScriptRegistrar kGameApi[] = {RegisterNativesModule2, RegisterNativesModule1};
    if (g_ScriptRuntime.Start(kGameApi, 2) != ERR_NOERR)
        return false;
    g_pfnScriptWrite = ScriptWrite;
    TRect all;
    g_pRootView->GetRect(&all);
    g_pRootView->AddDirtyRect(&all, g_pRootView, false);
    g_pRootView->Redraw();
    g_pMainWindow->Create();
    g_pMainWindow->SetProperty(OSPROP_ICON, kWindowIcon);
    g_pTerminal->Pump();
    return true;
}

void ApplyLateSwitches(const TMainSwitches& sw)
{
    g_bOutsidePAKFirst = sw.bOutsidePAKFirst;
    if (sw.bAnimReadLimitSet) {
        g_dwAnimReadLimit = sw.dwAnimReadLimit;
        if (g_dwAnimReadLimit != 0xFFFFFFFF)
            LogPrintf(LOG_ENGINE, "Anim Read Limit: %d\n", static_cast<int>(g_dwAnimReadLimit));
    }
}

// Step 18: the project named by [main] autoload and the first screen.
void StartProject()
{
    const char* autoload = g_pEngineIni->GetString("main", "autoload");
    if (!autoload || !*autoload)
        return;
    if (!OpenStartProject(autoload)) {
        Box("BadInstall");
        if (g_bGameMode)
            g_pTerminal->Quit();
        return;
    }
    switch (ChooseFirstScreen(g_bGameMode, g_pEngineIni->GetString("main", "autorun"))) {
    case EFirstScreen::NewGame: g_pRootView->PostMessage(g_pRootView, EV_COMMAND, CMD_NEWGAME, 0, 0); break;
    case EFirstScreen::SignIn: new CSignInDialog; break;
    case EFirstScreen::Intro: new CIntroWindow; break;
    case EFirstScreen::None: break;
    }
}

void ShutDown()
{
    FreeAllArrays();
    if (g_ToolHooks.pfnDeletePalettes)
        g_ToolHooks.pfnDeletePalettes();
    delete g_pWorld;
    g_pWorld = nullptr;
    if (const ERR err = CloseStartProject()) {
        // The run ends all the same; the working copy stays on disk.
        const std::string text = ProjectSaveError(g_pProject->GetPath().c_str(), err) +
                                 "\nThe changes since the last save stay in " + PROJECT_SHADOW_NAME +
                                 " until the tool starts again.";
        SysMessageBox(PROJECT_SAVE_CAPTION, text.c_str(), MB_OK | MB_TASKMODAL);
        delete g_pProject;
        g_pProject = nullptr;
    }
    // The scripts' tables hold files of the mounted file systems.
    FreeTableRegistries();
    RunCredits();
    RestoreDisplayMode();
    // The exit record, once; a crash box shown before has written its own.
    if (!g_bCrashReported) {
        g_bCrashReported = 1;
        CrashFilter();
    }
    if (g_pMainWindow)
        g_pMainWindow->ShowCursor(0);
    RemoveOpenFileHook();
    DeleteDisplayAndCaches();
    FreeAnimFrameBuffer();
    CloseLogFile();
    if (!g_bGameMode && !s_iniPath.empty())
        g_pEngineIni->Save(s_iniPath.c_str());
    FSUnmountIni(g_pEngineIni, "FS");
    g_pfnScriptWrite = nullptr;
    g_ScriptRuntime.Stop();
    TimeStatDone();
    AAFontCacheTerm();
}

}  // namespace

void ReadMainSwitches(CHashIni* pIni, TMainSwitches* pOut)
{
    *pOut = TMainSwitches{};
    pOut->bSlow = IntSwitch(pIni, "Slow");
    pOut->bCrashLog = IntSwitch(pIni, "CrashLog");
    pOut->bNoModeSwitch = pIni->FindEntry("main", "NoModeSwitch") ? 1 : 0;
    pOut->bNoSound = pIni->FindEntry("main", "NoSound") ? 1 : 0;
    pOut->bOutsidePAKFirst = pIni->FindEntry("main", "OutsidePAKFirst") ? 1 : 0;
    if (const char* limit = pIni->GetString("main", "AnimReadLimit"); limit && *limit) {
        const i32 n = TextToNum(limit);
        pOut->bAnimReadLimitSet = true;
        pOut->dwAnimReadLimit = n == 0 ? 0xFFFFFFFF : static_cast<u32>(n);
    }
}

bool CDCheckPath(const char* pszCDValue, const char* pszBase, char* pszOut, u32 dwSize)
{
    if (!pszCDValue || std::strlen(pszCDValue) <= 6)
        return false;
    // Past the mount kind and its comma ("Trans,") and the blanks after it.
    const char* folder = pszCDValue + 6;
    while (*folder == ' ' || *folder == '\t')
        ++folder;
    const int n = std::snprintf(pszOut, dwSize, "%sPack2.pak", FSMountPath(pszBase, folder).c_str());
    return n > 0 && static_cast<u32>(n) < dwSize;
}

EFirstScreen ChooseFirstScreen(i32 bGameMode, const char* pszAutorun)
{
    const bool bSet = pszAutorun && *pszAutorun;
    if (!bGameMode && !bSet)
        return EFirstScreen::None;
    if (bSet && StrCmpI(pszAutorun, "SignIn") == 0)
        return EFirstScreen::SignIn;
    if (bSet && StrCmpI(pszAutorun, "Intro") == 0)
        return EFirstScreen::Intro;
    return EFirstScreen::NewGame;
}

bool IsToolCommandLine(const char* pszCmdLine) { return pszCmdLine && std::strcmp(pszCmdLine, "-tool") == 0; }

TRect CenteredGameRect(i16 width, i16 height)
{
    TRect rc;
    rc.left = static_cast<i16>(width / 2 - 320);
    rc.top = static_cast<i16>(height / 2 - 240);
    rc.right = static_cast<i16>(rc.left + 639);
    rc.bottom = static_cast<i16>(rc.top + 479);
    return rc;
}

void FreeModuleBuffers()
{
    FreeLogBuffer();
    FreeRandomSites();
    if (g_szUserID)
        g_pPtrPool->Free(g_szUserID);
    g_szUserID = nullptr;
}

i16 GameMain()
{
    // Table definitions read their type names and column numbers through
    // the language tables.
    LangInit();
    FSInit(50);
    WinFSInit();
    FSInitVolumes();

    s_iniPath = std::string(g_pPrgVol ? g_pPrgVol->chPath : "") + "tool.ini";
    g_pEngineIni = new CHashIni(100, 1000, new CSizedPtrPool, TRUE);
    if (g_pEngineIni->Load(s_iniPath.c_str()) != ERR_NOERR) {
        SysMessageBox("Error", "Installation is incorrect. Please reinstall.", MB_OK);
        return CommonExit();
    }
    if (g_pEngineIni->GetStringCopy("Messages", "Error", s_szCaption, sizeof s_szCaption) != ERR_NOERR)
        std::strcpy(s_szCaption, "Error");

    // Another instance (or the installer) runs: its lock file stays.
    if (!TakeLockOrExplain()) {
        delete g_pEngineIni;
        g_pEngineIni = nullptr;
        WinFSDone();
        FSDone();
        return 0;
    }

    TMainSwitches sw;
    ReadMainSwitches(g_pEngineIni, &sw);
    g_bSlowMode = sw.bSlow;
    g_bCrashLog = sw.bCrashLog;

    // The installation names its own folders relative to the program's, so
    // a copy of it plays in the copy, from whatever folder it is started.
    const char* programFolder = g_pPrgVol ? g_pPrgVol->chPath : nullptr;
    // A CD put back in its drive plays on: Retry looks again.
    while (!MountFromCD(programFolder))
        if (SysMessageBox(s_szCaption, GetMessageText("CDNotFound"), MB_RETRYCANCEL | MB_DEFBUTTON2) != IDRETRY)
            return CommonExit();

    TimeStatInit();
    for (const auto& t : kTimeSlots)
        TimeStatName(t.slot, t.name);
    AAFontCacheInit();
    g_bPrinterReady = PrinterInit();
    FSInitVolumes();
    SetupGameConverters();

    if (!MakeDisplay())
        return FailAfterServices("CannotSwitchVideoMode");
    if (sw.bNoSound)
        g_dwSoundFormat = SOUND_FORMAT_NOSOUND;
    if (StartGameSound() != ERR_NOERR)
        return FailAfterServices("SoundUnavailable");
    if (!ChooseMode(sw))
        return FailAfterServices("CannotSwitchVideoMode");
    if (!ShowMainWindow()) {
        RestoreDisplayMode();
        return FailAfterServicesText("The game's script functions could not be registered, so its scripts "
                                     "cannot run. Please reinstall.");
    }
    ApplyLateSwitches(sw);
    InstallOpenFileHook();
    StartProject();

    RunMainLoop();
    ShutDown();
    CommonExit();
    TraceZBufferStats();
    TraceAnimStats();
    return 0;
}
