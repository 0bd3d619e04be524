// The vocabulary every part of the sound system shares: the sound format
// word and the frame arithmetic between formats, the converter record a
// channel renders through, and the diagnostic trail and state words that the
// game's crash report prints.
//
// A sound format is one 32-bit word: the sample rate in Hz shifted left by 8,
// plus SF_16BIT for signed 16-bit samples (else unsigned 8-bit, 0x80 being
// silence), plus SF_STEREO for two interleaved channels, left first. A frame
// is one sample of every channel; sample data is little-endian.
#pragma once

#include <atomic>

#include "srclib/core/types.h"

using SoundFormat = u32;

inline constexpr SoundFormat SF_STEREO = 1;
inline constexpr SoundFormat SF_16BIT = 2;
inline constexpr SoundFormat SF_NONE = 0xFFFFFFFF;  // no format (a released converter, sound switched off)

constexpr SoundFormat MakeSoundFormat(u32 dwRate, u32 dwBits, u32 dwChannels)
{
    return (dwRate << 8) | (dwBits == 16 ? SF_16BIT : 0) | (dwChannels == 2 ? SF_STEREO : 0);
}
constexpr u32 SoundRate(SoundFormat f) { return f >> 8; }
constexpr u32 SoundChannels(SoundFormat f) { return (f & SF_STEREO) ? 2 : 1; }
constexpr u32 SoundSampleBytes(SoundFormat f) { return (f & SF_16BIT) ? 2 : 1; }
constexpr u32 BytesPerFrame(SoundFormat f) { return SoundSampleBytes(f) * SoundChannels(f); }

// count × rate(to) / rate(from), in double precision, truncated toward zero.
// A rate of 0 gives 0 and a result past 32 bits gives 0xFFFFFFFF, so that no
// format word from a file can make the conversion undefined.
u32 ScaleFrames(u32 dwCount, SoundFormat from, SoundFormat to);

// Converter modes: the last argument of CSound::Mix.
enum : u32 {
    SCM_ADD = 0,  // add converted frames into the 32-bit mixing buffer
    SCM_SET = 1,  // store them into it
    SCM_OUT = 2,  // write device samples into the output buffer
};

struct SoundConverter;

// A converter routine renders dwFrames destination frames from at most
// dwSrcFrames source frames. A routine that would look at a frame past the
// last one it was given (to interpolate toward it, or because its phase runs
// ahead) repeats the last one instead: what follows in the buffer is not
// this stretch of the sound, or not sound at all.
using PFNSNDCONVERT = void (*)(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv);
// A kernel: the same with the volume table in place of the converter.
using PFNSNDKERNEL = void (*)(void* pDst, const void* pSrc, const void* pVolTable, u32 dwFrames, u32 dwSrcFrames);

// Through this every channel renders. Plain data: the mixer keeps one in each
// channel record, zeroed with the record.
struct SoundConverter {
    SoundFormat dwSrcFormat;    // the pair it was built for; SF_NONE when released
    SoundFormat dwDstFormat;
    u16 wLeft, wRight;          // the volumes its table was built for (4096 = unity)
    void* pVolTable;            // the volume table(s), from g_pPtrPool, or 0
    PFNSNDCONVERT pfnConvert[3];  // by mode: add, set, output
    PFNSNDKERNEL pfnKernel[3];    // from SelectKernels: add, set, output
};

// ---------------------------------------------------------------------------
// Diagnostics read by the game's crash report.

inline constexpr u32 MIXER_TRAIL_SIZE = 512;
extern u32 g_adwMixerTrail[MIXER_TRAIL_SIZE];  // checkpoint values, oldest first
extern u32 g_dwMixerTrailCount;                 // valid entries, 0..512

// The handshake between the main thread and a wave-output callback: the main
// thread holds g_bMixerBusy while it changes channel, stream or device state;
// the callback holds g_bInIrq while it mixes and skips its refill when it
// finds g_bMixerBusy set. They are read and written from two threads, hence
// atomic.
extern std::atomic<u32> g_bMixerBusy;
extern std::atomic<u32> g_bInIrq;

// State words that both the main thread and a callback write as they go,
// outside the handshake; each is one atomic word.
extern std::atomic<u32> g_bInMixBuffer;      // set while the buffered mixer mixes a buffer
extern std::atomic<u32> g_bInSndProcess;     // set while the mixer services its channels
extern std::atomic<u16> g_wMixActive;        // playing channels counted by the last buffer
extern std::atomic<u16> g_wMixChannel;       // the channel being worked on; 0xFFFF when none
extern std::atomic<u32> g_dwSoundNotifySeq;  // sequence counter of the notification messages

// Appends a value to the trail and answers the new count. A full trail drops
// its oldest value. Both threads append, one at a time; a crash report reads
// the trail as it stands.
u32 SoundCheckpoint(u32 dwValue);

// What the sound code records before each step: the checkpoint, then the
// game's check of its mixer.
void MixerStep(u32 dwValue);

// The game's check of its mixer's channels, which notes in the trail when the
// mixer does not have its 16 channels. The game sets it while its mixer
// exists; null (programs without sound) checks nothing.
using PFNCHECKMIXER = void (*)();
extern PFNCHECKMIXER g_pfnCheckMixerChannels;

// Holds the busy word for one change: saves it, sets it, waits for a running
// callback to finish, and puts the saved value back at the end, so that an
// enclosing holder still holds it.
class CMixerBusy {
public:
    CMixerBusy();
    ~CMixerBusy();
    CMixerBusy(const CMixerBusy&) = delete;
    CMixerBusy& operator=(const CMixerBusy&) = delete;

private:
    u32 m_dwSaved;
};
