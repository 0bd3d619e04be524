#include "srclib/core/sysmain.h"

#include <cstring>

#include "platform/cpu.h"
#include "platform/mutex.h"
#include "platform/process.h"
#include "srclib/core/memalloc.h"
#include "srclib/ui/uivariant.h"

PlatModule* g_hInstance = nullptr;
PlatModule* g_hPrevInstance = nullptr;
char* g_lpCmdLine = nullptr;
int g_nCmdShow = 0;
PlatMutex* g_hAppMutex = nullptr;
const char* g_pszAppMutexName = "ZPVM Mutex";

int WinMain(PlatModule* hInstance, PlatModule* hPrevInstance, char* lpCmdLine, int nCmdShow, TProgramMain pfnMain)
{
    g_hInstance = hInstance;
    g_hPrevInstance = hPrevInstance;
    g_lpCmdLine = lpCmdLine;
    g_nCmdShow = nCmdShow;
    i16 result = pfnMain ? pfnMain() : 0;
    MemDumpLeaks();
    // The program only holds the mutex open, it never owns it, so there is
    // nothing to release; the hold ends with the process.
    return result;
}

int SysMessageBox(const char* caption, const char* text, u32 style)
{
    return PlatMessageBox(nullptr, caption, text, style | kUI.messageBoxModality);
}

bool CreateAppMutex()
{
    bool existed = false;
    g_hAppMutex = PlatOpenMutex(g_pszAppMutexName, &existed);
    return g_hAppMutex && existed;
}

PlatWindow* ActivateRunningInstance()
{
    // The search is for a top-level window of the class "TermClass", which no
    // program of the system registers (the display's windows are of another
    // class), and the platform offers no search through other processes'
    // windows: there is never such a window to restore.
    return nullptr;
}
