// The game's layer over the sound system: the one wave-output mixer (22050
// Hz, 16-bit mono, 16 channels, refilled by the main loop), sound files
// played on the fixed channels 0 to 8, free channels from 9 up for streamed
// sound objects, sounds as resources of the resource cache, and the switch
// between playback and a voice recording. While a recording runs the
// output device is closed, scripts do not run and the main loop steps the
// recorder instead of the mixer.
#pragma once

#include "sound/recorder.h"
#include "sound/waveout.h"
#include "srclib/gfx/rect.h"

class CDefRL;
class CWindow;
struct TMessage;

// A streamed sound (CFileSound) in the resource cache, shared by name.
inline constexpr u32 RT_SOUNDSTREAM = 0x16000014;

// The output format the game asks for: 22050 Hz, 16-bit, mono.
inline constexpr SoundFormat GAME_SOUND_FORMAT = 0x562202;
// Set in g_dwSoundFormat before StartGameSound: no sound is wanted, and the
// mixer plays on the platform's discarding device, so that sounds still
// start, end and notify as they would on a real one.
inline constexpr u32 SOUND_FORMAT_NOSOUND = 0xFFFFFFFF;
// The fixed channels end here; higher ones belong to sound objects.
inline constexpr u16 LAST_FIXED_CHANNEL = 8;
inline constexpr u16 NO_CHANNEL = 0xFFFF;

extern CWaveOutDevice* g_pMixer;
extern u32 g_dwSoundFormat;         // the output's format; 0 when none is usable
extern u32 g_dwSoundBufSize;        // stream buffer of the next sound load; 0: 32,000 bytes
extern CWaveRecorder* g_pRecorder;  // non-zero while a recording runs
extern u32 g_dwRecordStart;         // the clock when the recording started

// A recording stops by itself after this long.
inline constexpr u32 RECORD_LIMIT_MS = 10000;

// Makes and opens the mixer in polled mode, its notifications going to the
// desktop queue. ERR_UNKNOWN when it cannot be opened.
ERR StartGameSound();
// Releases the sound each channel holds and deletes the mixer.
void StopGameSound();

// Takes the channel's sound off it and lets the cache release it; nothing
// for an empty channel, one the mixer does not have, or a mixer not
// initialised.
void EmptyChannel(u16 wChannel);

// Plays a sound file once on a fixed channel, replacing what it played. A
// channel above 8 is logged and answers success without playing. Opens the
// output device again when a recording left it closed.
ERR PlaySoundFixed(const char* pszFile, u16 wChannel);
// A sound the game started is the doing of the click whose handling
// started it, as a picture it changed would be: the rest of that click's
// burst does nothing. Told by every start of a sound.
void SoundStarted();

// PlaySoundFixed on channel 7: 7, or NO_CHANNEL when it failed.
u16 PlaySoundOn7(const char* pszFile);
// The first channel from 9 up without a source; NO_CHANNEL (logged) when
// all are taken or the mixer is not initialised.
u16 FindFreeChannel();

// The sound branch of the game's resource loader. Sounds open with a
// stream buffer of g_dwSoundBufSize; every other type goes to the default
// loader part of pLoader.
ERR LoadSoundResource(CDefRL* pLoader, u32 dwType, const char* pszName, void** ppOut, i32 nArg);
ERR FreeSoundResource(CDefRL* pLoader, u32 dwType, void** ppData);

// Starts a voice recording into a WAV file (11025 Hz, 8-bit, mono); does
// nothing while one runs. A recording that cannot start leaves the output
// playing.
void StartRecording(const char* pszPath);
// Ends a running recording (its WAV file gets its sizes), opens the output
// device again and lets scripts run again.
void StopRecording();

// Moves the system pointer to a point (desktop coordinates) of the window's
// desktop, unless it is there already.
void MoveCursorToPoint(CWindow* pWindow, TPoint pt);

// A mixer step as a self-posting queue message (kind 2, this function as
// its target): posts itself again 5 ms later and steps a running mixer.
// Nothing in the game posts it; the main loop steps the mixer itself.
uintptr_t PumpMixer(TMessage* pMsg);
