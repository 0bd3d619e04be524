// Wave input from an SDL capture device, in the shape the recorder expects:
// buffers described by headers (audioout.h) are added to a stream, filled
// in turn and handed back full through the stream's callback.
//
// SDL captures into its own queue on its thread; PlatWaveInPoll, called
// from the main thread, moves what has arrived into the added buffers and
// calls the callback there for each full one, so the callback never runs on
// another thread. Reset hands back the buffers still added, with what they
// hold so far.
//
// Device ids: PLAT_WAVE_MAPPER is SDL's default capture device; 0 to
// PlatWaveInCount() − 1 are SDL's capture devices.
#pragma once

#include "platform/audioout.h"

struct PlatWaveIn;

// The callback message of a buffer handed back.
inline constexpr uint32_t PLAT_WIM_DATA = 0x3C0;
// (stream, message, instance, header, 0)
using PFNWAVEINCB = void (*)(PlatWaveIn*, uint32_t, uintptr_t, uintptr_t, uintptr_t);

uint32_t PlatWaveInCount();
// Null when the device cannot be opened with the format. The stream
// captures only after PlatWaveInStart.
PlatWaveIn* PlatWaveInOpen(uint32_t id, const PlatWaveFormat& fmt, PFNWAVEINCB callback, uintptr_t instance);
bool PlatWaveInPrepare(PlatWaveIn* s, PlatWaveHeader* h);
bool PlatWaveInUnprepare(PlatWaveIn* s, PlatWaveHeader* h);
// Queues a prepared buffer to be filled.
bool PlatWaveInAddBuffer(PlatWaveIn* s, PlatWaveHeader* h);
bool PlatWaveInStart(PlatWaveIn* s);
// Stops capturing and hands back every added buffer (marked done, with the
// bytes recorded so far) through the callback.
bool PlatWaveInReset(PlatWaveIn* s);
// Fails while buffers are added.
bool PlatWaveInClose(PlatWaveIn* s);
// Fills the added buffers from what SDL captured; calls the callback for
// each full one.
void PlatWaveInPoll(PlatWaveIn* s);
