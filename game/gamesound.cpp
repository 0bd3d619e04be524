/*
 * Plays cached sound files on the channels of one polled mixer, and closes that mixer's device
 * while a voice recording runs. PlaySoundFixed loads through g_pRLCache, whose game loader comes
 * back to LoadSoundResource here; the channel then keeps the cache's lock on its source until the
 * source is replaced or the channel emptied. StartGameSound copies g_pDesktopQueue, so the queue
 * must exist first. StopGameSound must run while the resource cache still exists, because each
 * channel's sound is given back through it.
 */
#include "game/gamesound.h"

#include "game/log.h"
#include "game/runstate.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/callscript.h"
#include "sound/sound.h"
#include "srclib/core/timestat.h"
#include "srclib/gfx/resload.h"
#include "srclib/win/desktop.h"

CWaveOutDevice* g_pMixer = nullptr;
u32 g_dwSoundFormat = 0;
u32 g_dwSoundBufSize = 0;
CWaveRecorder* g_pRecorder = nullptr;
u32 g_dwRecordStart = 0;

namespace {

constexpr u16 kChannels = 16;
constexpr u32 kBufferMs = 200;
constexpr u32 kDefaultStreamBuffer = 32000;
constexpr u16 kSoundOn7 = 7;

constexpr SoundFormat kVoiceFormat = 0x2B1100;  // 11025 Hz, 8-bit, mono
constexpr u32 kVoiceLengthFactor = 5;
// The input device is opened only this long after the output was closed.
constexpr u32 kRecordSettleMs = 300;

constexpr u32 kPumpDelayMs = 5;
constexpr u16 kSlotMixer = 2;

// The cache's word for a channel's source: sounds enter the cache as the
// CFileSound the loader made, so that is the word to release them by.
void* CacheWord(CSound* pSource) { return KindCast<CFileSound>(pSource); }

// A source that is no CFileSound gives a null word and is left alone, since the cache has no lock
// to drop for it.
void ReleaseSound(CSound* pSource)
{
    void* data = CacheWord(pSource);
    if (data && g_pRLCache)
        g_pRLCache->Unload(RT_SOUNDSTREAM, &data);
}

}  // namespace

ERR StartGameSound()
{
    g_pMixer = new CWaveOutDevice;
    g_pMixer->m_bPolled = 1;
    // The no-sound request has to be read here: the next statement overwrites g_dwSoundFormat with
    // the real format or 0.
    if (g_dwSoundFormat == SOUND_FORMAT_NOSOUND)
        g_pMixer->SelectDevice(WAVE_DISCARD_ID);
    g_dwSoundFormat = g_pMixer->IsFormatSupported(GAME_SOUND_FORMAT) ? GAME_SOUND_FORMAT : 0;
    if (g_pMixer->Init(g_dwSoundFormat, kChannels, kBufferMs) != ERR_NOERR)
        g_dwSoundFormat = 0;
    g_pMixer->m_pQueue = g_pDesktopQueue;
    // A failed Init only zeroes the format; the result of Open alone decides what the caller gets.
    return g_pMixer->Open() == ERR_NOERR ? ERR_NOERR : ERR_UNKNOWN;
}

void StopGameSound()
{
    if (!g_pMixer)
        return;
    // The sounds are found through the mixer's channel table, so the channels are emptied before
    // the mixer is deleted.
    if (g_pMixer->m_bInit)
        for (u16 i = 0; i < g_pMixer->m_nChannels; ++i)
            EmptyChannel(i);
    delete g_pMixer;
    g_pMixer = nullptr;
}

void EmptyChannel(u16 wChannel)
{
    if (!g_pMixer || !g_pMixer->m_bInit || wChannel >= g_pMixer->m_nChannels)
        return;
    CSound* source = g_pMixer->m_pChannels[wChannel].pSource;
    if (!source)
        return;
    // Off the channel before its lock goes: the release may free it.
    g_pMixer->SetChannelSource(wChannel, nullptr, 0);
    ReleaseSound(source);
}

ERR PlaySoundFixed(const char* pszFile, u16 wChannel)
{
    if (wChannel > LAST_FIXED_CHANNEL) {
        LogPrintf(LOG_ENGINE, "\n!!!! VplaySoundFixed(\"%s\",%u);\n", pszFile ? pszFile : "", static_cast<unsigned>(wChannel));
        return ERR_NOERR;
    }
    if (!g_pMixer || !g_pMixer->m_bInit)
        return ERR_UNKNOWN;
    if (!g_pRLCache)
        return ERR_NOTIMPLEMENTED;
    void* data = nullptr;
    // The new sound is loaded before the old one is touched, so a file that cannot be loaded
    // leaves the channel as it was.
    if (ERR err = g_pRLCache->Load(RT_SOUNDSTREAM, pszFile, &data, -1))
        return err;
    auto* sound = static_cast<CFileSound*>(data);
    CSound* previous = g_pMixer->m_pChannels[wChannel].pSource;
    // When the channel refuses the sound, the lock just taken goes back to the cache. The previous
    // source is released only after it has been replaced.
    if (ERR err = g_pMixer->SetChannelSource(wChannel, sound, 0)) {
        g_pRLCache->Unload(RT_SOUNDSTREAM, &data);
        return err;
    }
    if (previous)
        ReleaseSound(previous);
    // If the device cannot be opened, the sound stays the channel's source, and the next
    // replacement or EmptyChannel releases it.
    if (!g_pMixer->m_bRunning)
        if (ERR err = g_pMixer->Open())
            return err;
    const ERR err = g_pMixer->PlayChannel(wChannel);
    if (err == ERR_NOERR)
        SoundStarted();
    return err;
}

void SoundStarted()
{
    if (g_pDesktopQueue)
        CDesktop::ClickActed(g_pDesktopQueue->GetCause());
}

u16 PlaySoundOn7(const char* pszFile) { return PlaySoundFixed(pszFile, kSoundOn7) == ERR_NOERR ? kSoundOn7 : NO_CHANNEL; }

u16 FindFreeChannel()
{
    if (!g_pMixer || !g_pMixer->m_bInit)
        return NO_CHANNEL;
    // With 16 channels and 8 as the last fixed one, the search covers 9 to 15.
    for (u16 i = LAST_FIXED_CHANNEL + 1; i < g_pMixer->m_nChannels; ++i)
        if (!g_pMixer->m_pChannels[i].pSource)
            return i;
    LogPrintf(LOG_ENGINE, "No free upper channels!");
    return NO_CHANNEL;
}

ERR LoadSoundResource(CDefRL* pLoader, u32 dwType, const char* pszName, void** ppOut, i32 nArg)
{
    // The qualified call bypasses virtual dispatch. A plain pLoader->Load would land in
    // CGameRL::Load, which calls this function again without end.
    if (dwType != RT_SOUNDSTREAM)
        return pLoader->CDefRL::Load(dwType, pszName, ppOut, nArg);
    if (!ppOut || !pszName)
        return BADPARAMS;
    // The default is stored in the global itself, so later loads use it too until another size is
    // set.
    if (g_dwSoundBufSize == 0)
        g_dwSoundBufSize = kDefaultStreamBuffer;
    ERR err = ERR_NOERR;
    CFileSound* sound = OpenFileSound(pszName, g_dwSoundBufSize, &err);
    *ppOut = sound;
    // A null sound is reported as an error even when OpenFileSound set none.
    if (!sound)
        return err ? err : ALLOCFAIL;
    return err;
}

ERR FreeSoundResource(CDefRL* pLoader, u32 dwType, void** ppData)
{
    if (dwType != RT_SOUNDSTREAM)
        return pLoader->CDefRL::Unload(dwType, ppData);
    if (ppData) {
        delete static_cast<CFileSound*>(*ppData);
        *ppData = nullptr;
    }
    return ERR_NOERR;
}

void StartRecording(const char* pszPath)
{
    if (g_pRecorder || g_bRecordingVoice)
        return;
    // What nobody holds goes now: the recording may need the memory.
    if (auto* cache = KindCast<CRLCache>(g_pRLCache))
        cache->Purge(0);
    if (g_pMixer)
        g_pMixer->Close();
    g_pRecorder = new CWaveRecorder;
    const u32 start = PlatTickCount();
    // This wait blocks the caller for the full settle time, after the output was closed and before
    // the input is opened.
    while (PlatTickCount() - start < kRecordSettleMs)
        PlatClockPause();
    // The steps run in this order and the first failure skips the rest. g_bRecordingVoice is set
    // only when all three succeed, so a failed start falls through to the clean-up below.
    if (g_pRecorder->Open(kVoiceFormat, kVoiceLengthFactor, RECORDER_MAPPER) == ERR_NOERR &&
        g_pRecorder->StartFile(pszPath) == 0 && g_pRecorder->Start() == ERR_NOERR) {
        g_dwRecordStart = GameClock();
        g_bRecordingVoice = 1;
        return;
    }
    // Nothing was recorded: the file stays as it was.
    g_pRecorder->DropFile();
    delete g_pRecorder;
    g_pRecorder = nullptr;
    g_bRecordingVoice = 0;
    // With the output left closed, sound objects would wait for ends that
    // never come, and the animations they time would stall.
    if (g_pMixer)
        g_pMixer->Open();
}

void StopRecording()
{
    // Capture stops before the file is closed, and the recorder is gone before the output device
    // opens again. Without a recorder, the call still reopens the output and clears the flag.
    if (g_pRecorder) {
        g_pRecorder->Stop();
        g_pRecorder->CloseFile();
        delete g_pRecorder;
        g_pRecorder = nullptr;
    }
    if (g_pMixer)
        g_pMixer->Open();
    g_bRecordingVoice = 0;
}

void MoveCursorToPoint(CWindow* pWindow, TPoint pt)
{
    CDesktop* desktop = pWindow ? pWindow->GetDesktop() : nullptr;
    COSWindow* os = desktop ? desktop->GetOSWindow() : nullptr;
    if (!os)
        return;
    // The system pointer is read in screen coordinates, so the point is converted before the two
    // are compared. If the position cannot be read, the pointer is moved anyway.
    os->ClientToScreen(&pt);
    PlatPoint now{};
    if (PlatGetCursorPos(&now) && now.x == pt.x && now.y == pt.y)
        return;
    PlatSetCursorPos(pt.x, pt.y);
}

uintptr_t PumpMixer(TMessage* pMsg)
{
    // The copy is posted before the mixer is looked at, so the chain of messages goes on while the
    // mixer is missing or stopped.
    TMessage again = *pMsg;
    PostGameMessage(&again, kPumpDelayMs);
    if (g_pMixer && g_pMixer->m_bRunning) {
        g_bInMixerStep = 1;
        TimeStatStart(kSlotMixer);
        g_pMixer->Process();
        TimeStatStop(kSlotMixer);
        g_bInMixerStep = 0;
    }
    return 0;
}
