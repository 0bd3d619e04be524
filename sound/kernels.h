// Mixing kernels, the generic converters and the volume tables.
//
// A channel renders through kernels for the common rate pairs: loops made for
// one rate ratio, channel layout, pair of sample widths and mode, which apply
// the volume through a lookup table. Every other pair goes through the
// generic converters, which resample by nearest neighbour and multiply by
// the volume.
//
// Kernel tables hold 80 entries at ratio × 16 + channel case × 4 + width case:
//   ratio case   0 source rate twice the destination's, 1 four times,
//                2 equal, 3 half, 4 a quarter
//   channel case 0 stereo to stereo, 1 mono to mono, 2 mono to stereo,
//                3 stereo to mono (left samples only)
//   width case   0 16 to 16 bits, 1 8 to 8, 2 8 to 16, 3 16 to 8
// The add and set kernels write 32-bit sums whatever the destination width,
// so width cases 0 and 3 share the 16-bit-source routine there and 1 and 2
// the 8-bit one.
//
// Volume tables: a 16-bit source looks a sample up by its top 12 bits in 4096
// signed 16-bit entries, entry i = (i as a signed 12-bit number × volume) >> 8,
// clamped; an 8-bit source by its byte in 256 entries, entry i =
// ((i − 128) × volume) >> 12 + 128, clamped. 4096 is unity. A stereo
// destination has two tables in one block, left first.
#pragma once

#include <array>

#include "sound/soundfmt.h"

inline constexpr u32 KERNEL_COUNT = 80;
extern const std::array<PFNSNDKERNEL, KERNEL_COUNT> g_apfnMixAdd;
extern const std::array<PFNSNDKERNEL, KERNEL_COUNT> g_apfnMixSet;
extern const std::array<PFNSNDKERNEL, KERNEL_COUNT> g_apfnMixOut;

// Entries of one side's volume table.
inline constexpr u32 VOLTABLE16_ENTRIES = 4096;
inline constexpr u32 VOLTABLE8_ENTRIES = 256;

// 1 and the three kernels of the pair (add, set, output), or 0 and three
// nulls when the pair has none.
u32 SelectKernels(SoundFormat dst, SoundFormat src, PFNSNDKERNEL* ppfnAdd, PFNSNDKERNEL* ppfnSet,
                  PFNSNDKERNEL* ppfnOut);

// The converter routines of pairs without kernels. They read formats and
// volumes from the converter and need no table. The phase starts afresh at
// every call.
void GenericAdd(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv);
void GenericSet(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv);
void GenericOut(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv);

void BuildVolumeTable16(i16* pTable, u16 wVolume);
void BuildVolumeTable8(u8* pTable, u16 wVolume);

// 32-bit sums to device samples: 16-bit clamped to −32768..32767; 8-bit
// (value >> 8) + 128 clamped to 0..255.
void MixToPcm8x4(u8* pOut, const i32* pIn, u32 dwCount);
void MixToPcm16x2(i16* pOut, const i32* pIn, u32 dwCount);
