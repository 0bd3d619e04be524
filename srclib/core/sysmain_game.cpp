// What the game's library asks of the system and the processor.
#include <cstring>

#include "platform/cpu.h"
#include "platform/process.h"
#include "srclib/core/sysmain.h"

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
    // The copy takes all 128 bytes as they come, so a text that filled the field would have no
    // end; this cuts it to 127 characters.
    pVersion->szServicePack[sizeof(pVersion->szServicePack) - 1] = 0;
}

bool IsWindows95()
{
    TOSVersion v;
    GetOSVersion(&v);
    // For version 4.10 the minor number is 10, so this answers false and IsWindows98 true.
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
    // The registers are copied in the order EBX, EDX, ECX, which is how the processor spreads the
    // text: "Genu", "ineI" and "ntel" make "GenuineIntel". Copying them in the order of the
    // variables would swap the last two parts.
    std::memcpy(pInfo->szVendor, &b, 4);
    std::memcpy(pInfo->szVendor + 4, &d, 4);
    std::memcpy(pInfo->szVendor + 8, &c, 4);
    pInfo->szVendor[12] = 0;
    CPUID(1, &a, &b, &c, &d);
    pInfo->dwSignature = a;
    pInfo->dwFeatures = d;
    // A processor whose highest leaf is 1 has no function 2 to ask. A caller that reads
    // adwDescriptors regardless should clear the structure first.
    if (pInfo->dwHighestLeaf > 1)
        CPUID(2, &pInfo->adwDescriptors[0], &pInfo->adwDescriptors[1], &pInfo->adwDescriptors[2],
              &pInfo->adwDescriptors[3]);
}
