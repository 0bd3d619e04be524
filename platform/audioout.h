// Wave output on SDL2 audio, in the shape the sound system's device expects:
// devices with capabilities, an open stream of one PCM format, buffers
// described by headers that are prepared, written in turn and marked done
// once the device has consumed them.
//
// A stream is an SDL device in queue mode: a written buffer is copied into
// SDL's queue at once (with the stream's volume applied as a software gain)
// and its header counts as done when SDL has taken all its bytes from the
// queue. Done marks are brought up to date by PlatWaveOutPoll, which a
// polled owner calls before it looks at its headers; an owner that gave a
// callback gets it from a platform thread instead, never from SDL's own
// audio thread. Reset drops what is still queued.
//
// Device ids: PLAT_WAVE_MAPPER is the system's default device; 0 to
// PlatWaveOutCount() − 1 are SDL's output devices. Where SDL cannot start
// any audio driver, or the one it starts cannot open its default output
// (no sound card), it falls back to its dummy driver, which consumes buffers
// in real time and plays nothing.
//
// PLAT_WAVE_DISCARD is a device of the platform's own for a program that
// wants no sound: it takes every format, consumes buffers at the stream's
// rate by the program's millisecond clock (so a test's virtual clock paces
// it) and plays nothing. It never starts SDL's audio, and it is not listed
// among the devices.
#pragma once

#include <cstdint>

inline constexpr uint32_t PLAT_WAVE_MAPPER = 0xFFFFFFFF;
inline constexpr uint32_t PLAT_WAVE_DISCARD = 0xFFFFFFFE;

// Capability bits.
inline constexpr uint32_t PLAT_WAVECAPS_VOLUME = 0x0004;
inline constexpr uint32_t PLAT_WAVECAPS_LRVOLUME = 0x0008;

// Format bits: rate 1, 2, 4 (11025, 22050, 44100 Hz), mono or stereo, 8 or
// 16 bits, in the order 1M08 1S08 1M16 1S16 2M08 ... 4S16.
inline constexpr uint32_t PLAT_WAVE_FORMAT_1M08 = 0x001;

struct PlatWaveCaps {
    char szName[32];
    uint32_t dwFormats;   // PLAT_WAVE_FORMAT_* bits
    uint32_t dwSupport;   // PLAT_WAVECAPS_* bits
    uint16_t wChannels;
};

struct PlatWaveFormat {
    uint16_t wChannels;        // 1 or 2
    uint32_t dwRate;
    uint16_t wBits;            // 8 or 16
};

// Header flags.
inline constexpr uint32_t PLAT_WHDR_DONE = 0x01;
inline constexpr uint32_t PLAT_WHDR_PREPARED = 0x02;
inline constexpr uint32_t PLAT_WHDR_INQUEUE = 0x10;

struct PlatWaveHeader {
    uint8_t* lpData;
    uint32_t dwBufferLength;
    uint32_t dwBytesRecorded;   // input: what the device filled in
    uintptr_t dwUser;
    uint32_t dwFlags;
};

struct PlatWaveOut;

// The callback message of a consumed buffer.
inline constexpr uint32_t PLAT_WOM_DONE = 0x3BD;
// The callback of callback mode: (stream, message, instance, header, 0).
using PFNWAVEOUTCB = void (*)(PlatWaveOut*, uint32_t, uintptr_t, uintptr_t, uintptr_t);

uint32_t PlatWaveOutCount();
// False for an unknown id or an injected failure.
bool PlatWaveOutCaps(uint32_t id, PlatWaveCaps* caps);
// The stream, or null when the device cannot be opened with the format.
// With a callback, PLAT_WOM_DONE arrives from the platform's thread for each
// buffer consumed.
PlatWaveOut* PlatWaveOutOpen(uint32_t id, const PlatWaveFormat& fmt, PFNWAVEOUTCB callback, uintptr_t instance);
// Each answers false on failure (a header that is not prepared, still
// queued, or a stream that is gone).
bool PlatWaveOutPrepare(PlatWaveOut* s, PlatWaveHeader* h);
bool PlatWaveOutUnprepare(PlatWaveOut* s, PlatWaveHeader* h);
bool PlatWaveOutWrite(PlatWaveOut* s, PlatWaveHeader* h);
// Drops everything queued; every queued header is marked done.
bool PlatWaveOutReset(PlatWaveOut* s);
// Fails while buffers are queued.
bool PlatWaveOutClose(PlatWaveOut* s);
// Marks the headers SDL has consumed as done.
void PlatWaveOutPoll(PlatWaveOut* s);
// A header's flags, read safely while the platform's thread may mark it.
uint32_t PlatWaveOutFlags(PlatWaveOut* s, const PlatWaveHeader* h);
// Low word left, high word right, 0xFFFF full.
bool PlatWaveOutSetVolume(PlatWaveOut* s, uint32_t volume);
bool PlatWaveOutGetVolume(PlatWaveOut* s, uint32_t* volume);
