// Processor identification (the CPUID instruction of x86 processors).
#pragma once

#include <cstdint>

// True when the processor has the identification instruction (always on
// x86-64; never on processors of other families).
bool PlatHasCpuId();
// The four result registers of the identification function; zeros where
// there is no such instruction.
void PlatCpuId(uint32_t function, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx);
// The processor's clock in MHz, from the time-stamp counter measured
// against the system's clock over a short sleep (no busy waiting); 0 where
// the processor has no such counter.
uint32_t PlatCpuClockMHz();
