#include "platform/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define PLAT_HAS_CPUID_H 1
#endif

#include "platform/automation.h"

#include <ctime>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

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

namespace {

uint64_t NowNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint32_t PlatCpuClockMHz()
{
    uint32_t mhz;
    if (autoimpl::CpuClock(&mhz))
        return mhz;
#if defined(__x86_64__) || defined(__i386__)
    // Counter ticks over a stretch of the system's clock give the rate; a
    // sleep of 20 ms is long enough for the result to be exact to the MHz
    // and short enough not to be noticed.
    const uint64_t t0 = NowNanoseconds();
    const uint64_t c0 = __rdtsc();
    timespec pause{0, 20 * 1000 * 1000};
    while (nanosleep(&pause, &pause) != 0) {
    }
    const uint64_t c1 = __rdtsc();
    const uint64_t t1 = NowNanoseconds();
    const uint64_t ns = t1 - t0;
    if (ns == 0)
        return 0;
    return static_cast<uint32_t>((c1 - c0) * 1000 / ns);
#else
    return 0;
#endif
}
