#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define PLAT_HAS_CPUID_H 1
#endif

#include "platform/automation.h"

bool PlatHasCpuId()
{
    bool has;
    if (autoimpl::CpuOverride(&has))
        return has;
#if defined(__x86_64__)
    return true;
#elif defined(PLAT_HAS_CPUID_H)
    // On 32-bit x86 this probes the ID flag of EFLAGS.
    return __get_cpuid_max(0, nullptr) != 0;
#else
    return false;
#endif
}

void PlatCpuId(uint32_t function, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx)
{
    uint32_t r[4] = {0, 0, 0, 0};
    if (!autoimpl::CpuLeaf(function, r)) {
#ifdef PLAT_HAS_CPUID_H
        if (PlatHasCpuId()) {
            unsigned a, b, c, d;
            __cpuid_count(function, 0, a, b, c, d);
            r[0] = a;
            r[1] = b;
            r[2] = c;
            r[3] = d;
        }
#endif
    }
    *eax = r[0];
    *ebx = r[1];
    *ecx = r[2];
    *edx = r[3];
}
