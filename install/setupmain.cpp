#include "install/setupmain.h"

#include <iterator>
#include <memory>
#include <string>

#include "install/cursors.h"
#include "install/pagedlzss.h"
#include "install/productlock.h"
#include "install/runprog.h"
#include "install/setupapp.h"
#include "install/setupfiles.h"
#include "install/setupgfx.h"
#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "install/setupwhy.h"
#include "install/shortcut.h"
#include "install/tokens.h"
#include "platform/endsignal.h"
#include "platform/hostpath.h"
#include "platform/process.h"
#include "platform/window.h"
#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"
#include "srclib/core/random.h"
#include "srclib/core/sysmain.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/resload.h"
#include "srclib/win/winoswnd.h"
#include "srclib/win/winterm.h"

namespace {

// The objects of the setup were measured against 128,000 bytes when their
// pointers took 4 bytes; most of them are made of pointers, so the same
// objects take about twice the room here.
constexpr u32 kObjectMemLimit = 2 * 128000;

constexpr char kBuiltInTitle[] = "Setup";
// What runs in the way, with its install.ini key and the built-in text,
// which names no product: any CD may be the one setup runs from.
struct TRunningText {
    EProductProgram who;
    const char* key;
    const char* text;
};
constexpr TRunningText kRunning[] = {
    {EProductProgram::Setup, "SetupRunning",
     "Another setup of this product is running already. Finish it or quit it, then click Retry."},
    {EProductProgram::Uninstaller, "UninstallerRunning",
     "This product is being removed from this computer. Wait until that has finished, then click Retry."},
    // The game, or a holder that wrote no name.
    {EProductProgram::Unknown, "AlreadyRunning",
     "Please close other applications of this product before running this program."},
};
// The key a CD gives for whatever runs in the way, where it has no text for
// the program that runs.
constexpr char kAnyRunningKey[] = "AlreadyRunning";

CFile* g_hSetupLock = nullptr;
COSWindow* g_pOSWindow = nullptr;

// The window of the run: the one SetupMain made, else (a test's) the
// application's.
COSWindow* SetupWindow()
{
    if (g_pOSWindow)
        return g_pOSWindow;
    CDesktop* desktop = g_pMain ? g_pMain->GetDesktop() : nullptr;
    return desktop ? desktop->GetOSWindow() : nullptr;
}

void TakeDownFiles()
{
    WinFSDone();
    FSDone();
}

// A fixed drive of the map whose folder is not there is a map that names
// the wrong place: said with the folder, before anything is installed.
bool DrivesAreThere()
{
    for (const TPlatDrive& d : PlatGetDrives()) {
        TPlatRoot root;
        if (d.type != PLAT_DRIVE_FIXED || PlatDriveRoot(d.letter, &root) != PLATERR_PATH_NOT_FOUND)
            continue;
        ShowSetupMessage(ERR_FILENOTFOUND, {std::string(1, d.letter) + ":\\ = " + (d.root.empty() ? "/" : d.root)});
        return false;
    }
    return true;
}

}  // namespace

bool CreateSetupLock(ERR* pErr)
{
    if (!g_hSetupLock)
        g_hSetupLock = TakeProductLock(pErr, EProductProgram::Setup);
    else if (pErr)
        *pErr = ERR_NOERR;
    return g_hSetupLock != nullptr;
}

void RemoveSetupLock()
{
    ReleaseProductLock(g_hSetupLock);
    g_hSetupLock = nullptr;
}

bool TakeSetupLockOrExplain()
{
    for (;;) {
        ERR err = ERR_NOERR;
        if (CreateSetupLock(&err))
            return true;
        std::string title = kBuiltInTitle, text;
        if (err != SHARING) {
            // Not another program's: the lock cannot be made where it belongs.
            std::string path;
            if (!ProductLockPath(&path))
                path = SETUP_LOCK_NAME;
            if (ShowSetupMessage(ERR_CANNOTWRITE, {path}, SetupFileWhy(err, true)) != MSG_RETRY)
                return false;
            continue;
        }
        // Another program of the product runs: the box says which, and
        // Retry tries again once it has ended (Cancel, the default, ends a
        // run that nobody answers).
        const EProductProgram holder = ProductLockHolder();
        const TRunningText* running = &kRunning[std::size(kRunning) - 1];
        for (const TRunningText& r : kRunning)
            if (r.who == holder) {
                running = &r;
                break;
            }
        text = running->text;
        CIniText ini;
        if (LoadInstallIni("install.ini", &ini, nullptr, false) == 0) {
            std::string value;
            if (ReadIniValue(&ini, "Messages", "Error", &value, 255) == ERR_NOERR)
                title = value;
            if (ReadIniValue(&ini, "Messages", running->key, &value, 255) == ERR_NOERR ||
                ReadIniValue(&ini, "Messages", kAnyRunningKey, &value, 255) == ERR_NOERR)
                text = value;
        }
        if (SysMessageBox(title.c_str(), text.c_str(), MB_RETRYCANCEL | MB_DEFBUTTON2) != IDRETRY)
            return false;
    }
}

void MinimizeSetupWindow(bool bMinimize)
{
    COSWindow* window = SetupWindow();
    uintptr_t handle = 0;
    if (!window || window->GetProperty(OSPROP_HANDLE, &handle) != ERR_NOERR || !handle)
        return;
    PlatShowWindow(reinterpret_cast<PlatWindow*>(handle), bMinimize ? SW_MINIMIZE : SW_SHOWMAXIMIZED);
}

i16 SetupMain()
{
    // Asked to end, setup undoes what it made before it ends.
    PlatCatchEndSignals();
    SetSetupMinimizer(MinimizeSetupWindow);
    g_dwNewMemLimit = kObjectMemLimit;
    if (FSInit(5) != ERR_NOERR)
        return SETUP_EXIT_FAILED;
    WinFSInit();
    FSInitVolumes();
    // The command line names the folder of the CD files.
    if (g_lpCmdLine && *g_lpCmdLine)
        FSSetProgramFolder(g_lpCmdLine);
    if (!DrivesAreThere() || !TakeSetupLockOrExplain()) {
        TakeDownFiles();
        PlatRemoveEmptyFoldersMade();
        return SETUP_EXIT_FAILED;
    }
    MountLzss();
    ShortcutInit();
    InitLanguageTables();

    auto* loader = new CDefRL();
    auto* cache = new CRLCache(loader, 256, 102400, CRLCache::DefaultSize);
    g_pRLCache = cache;
    auto* queue = new CDesktopQueue(100, 10);
    std::unique_ptr<CWinTerminal> terminal = CreateWinTerminal(queue);
    CDesktop* desktop = nullptr;
    i16 width = 640, height = 480, format = PF_8;
    if (terminal) {
        terminal->GetDisplayModeInfo(terminal->GetDisplayMode(), &width, &height, &format);
        g_pOSWindow = terminal->CreateWindow();
    }
    if (g_pOSWindow) {
        TRect screen;
        SetRectWH(&screen, 0, 0, width, height);
        g_pOSWindow->SetPlacement(&screen, true);
        g_pOSWindow->SetBackBuffer(PF_8);
        desktop = new CDesktop(g_pOSWindow);
        desktop->ModifyStyle(WS_SETCURSOR, DS_TRIMDIRTY, false);
        desktop->SetWindowCursor(nullptr);
        desktop->Invalidate(nullptr, false);
        desktop->Redraw();
        g_pOSWindow->Create();
    }

    u32 result = SETUP_CANCEL;
    if (desktop) {
        g_pMain = new CSetupApp(desktop, "install.ini");
        result = g_pMain->Init();
        if (result == 0)
            result = g_pMain->Run();
        if (result != 0 && g_pMain->UndoneWhole())
            ShowSetupMessage(g_pMain->EarlierInstallationKept() ? ERR_EARLIERKEPT : ERR_INSTALLNOTCOMPLETE);
    }
    RemoveSetupLock();

    delete g_pMain;
    g_pMain = nullptr;
    MinimizeSetupWindow(true);
    delete desktop;
    g_pOSWindow = nullptr;
    terminal.reset();
    delete queue;
    FreeFontCache();
    ShortcutDone();
    FreeSetupCursors();
    UnmountLzss();
    TakeDownFiles();
    g_pRLCache = nullptr;
    delete cache;
    delete loader;

    // The folders of the platform's own places that this run made (the
    // Windows folder of the lock, a private C: drive's folder) and left
    // empty go: a run that installed nothing leaves nothing.
    PlatRemoveEmptyFoldersMade();

    // Started once the lock is gone, so that a game started this way can
    // take it.
    if (!g_chRunAtExit.empty())
        RunProgram(g_chRunAtExit.c_str(), "");

    TracePrintf("Max memory used: %lu\n", static_cast<unsigned long>(g_dwMaxMemUsed));
    TracePrintf("Max memory used for handles: %lu\n", static_cast<unsigned long>(g_dwMaxHandleMemUsed));
    TracePrintf("Max memory used for ptrs: %lu\n", static_cast<unsigned long>(g_dwMaxPtrMemUsed));
    TracePrintf("Max memory used for new: %lu\n", static_cast<unsigned long>(g_dwMaxNewMemUsed));
    // Bitmaps here stay in memory for their whole life: none is ever
    // swapped out, so the count the report keeps a line for is 0.
    TracePrintf("Bytes swapped in bitmaps: %lu\n", 0ul);
    if (const int sig = PlatEndSignal())
        return static_cast<i16>(128 + sig);
    return result == 0 ? 0 : SETUP_EXIT_FAILED;
}
