#include "srclib/sysmain.h"

#include <cstring>

#include "platform/cpu.h"
#include "platform/mutex.h"
#include "platform/process.h"
#include "srclib/memalloc.h"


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
#ifndef VARIANT_SETUP
    return PlatMessageBox(nullptr, caption, text, style | MB_TASKMODAL);
#else
    // The setup's boxes belong to the task bar window so that they stay on
    // top; here no such window exists and system-modal alone keeps them up.
    return PlatMessageBox(nullptr, caption, text, style | MB_SYSTEMMODAL);
#endif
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

#ifndef VARIANT_SETUP

void GetOSVersion(TOSVersion* pVersion)
{
    // The platform answers as the last release of the Windows 95 family:
    // platform 2, version 4.10, build 2222, no service pack.
    PlatOSVersion v;
    PlatGetOSVersion(&v);
    pVersion->dwPlatform = v.platform;
    pVersion->dwMajor = v.major;
    pVersion->dwMinor = v.minor;
    pVersion->dwBuild = v.build;
    static_assert(sizeof(pVersion->szServicePack) == sizeof(v.servicePack));
    std::memcpy(pVersion->szServicePack, v.servicePack, sizeof(v.servicePack));
    pVersion->szServicePack[sizeof(pVersion->szServicePack) - 1] = 0;
}

bool IsWindows95()
{
    TOSVersion v;
    GetOSVersion(&v);
    return v.dwPlatform == VER_PLATFORM_WIN32_WINDOWS && v.dwMajor >= 4 && v.dwMinor == 0;
}

bool IsWindows98()
{
    TOSVersion v;
    GetOSVersion(&v);
    return v.dwPlatform == VER_PLATFORM_WIN32_WINDOWS && v.dwMajor >= 4 && v.dwMinor != 0;
}

bool HasCPUID()
{
    return PlatHasCpuId();
}

void CPUID(u32 dwFunction, u32* pEax, u32* pEbx, u32* pEcx, u32* pEdx)
{
    PlatCpuId(dwFunction, pEax, pEbx, pEcx, pEdx);
}

void GetCPUInfo(TCPUInfo* pInfo)
{
    if (!HasCPUID()) {
        std::memset(pInfo, 0, sizeof(*pInfo));
        return;
    }
    u32 a, b, c, d;
    CPUID(0, &a, &b, &c, &d);
    pInfo->dwHighestLeaf = a;
    std::memcpy(pInfo->szVendor, &b, 4);
    std::memcpy(pInfo->szVendor + 4, &d, 4);
    std::memcpy(pInfo->szVendor + 8, &c, 4);
    pInfo->szVendor[12] = 0;
    CPUID(1, &a, &b, &c, &d);
    pInfo->dwSignature = a;
    pInfo->dwFeatures = d;
    if (pInfo->dwHighestLeaf > 1)
        CPUID(2, &pInfo->adwDescriptors[0], &pInfo->adwDescriptors[1], &pInfo->adwDescriptors[2],
              &pInfo->adwDescriptors[3]);
}

#endif
