// The game's sound objects as the main loop steps them: the one wave-output
// mixer and, while a voice recording runs, the recorder that owns the loop's
// sound step instead.
#pragma once

#include "sound/recorder.h"
#include "sound/waveout.h"

extern CWaveOutDevice* g_pMixer;
extern CWaveRecorder* g_pRecorder;  // non-zero while a recording runs
extern u32 g_dwRecordStart;         // the clock when the recording started

// A recording stops by itself after this long.
inline constexpr u32 RECORD_LIMIT_MS = 10000;

// Ends a running recording (its WAV file gets its sizes), opens the output
// device again and lets scripts run again.
void StopRecording();
