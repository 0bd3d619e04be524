/*
 * Plays a streamed sound as a timed object of the game world, keeping its clock and a mixer
 * channel together. The stream comes from the resource cache and goes back to it, and the in and
 * out points are clamped to its length. Timer events start and stop the channel; start and end
 * messages return through OnMessage, where they start a linked animation, restart a loop or end
 * the object's time. When nothing can be heard, the object sends its own start message and lets
 * the out point end it, so scripts and animations still advance.
 */
#include "game/soundobj.h"

#include <new>

#include "game/animobj.h"
#include "game/gamesound.h"
#include "game/log.h"
#include "game/planeview.h"
#include "game/runstate.h"
#include "sound/mixer.h"
#include "sound/sound.h"
#include "srclib/gfx/resload.h"
#include "srclib/win/desktop.h"
#include "srclib/win/msgheap.h"

IMPLEMENT_CLASS(CVSound, CVTimerObj)

CVSound::CVSound(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate)
    : CVTimerObj(pWorld, pNode, pTemplate)
{
    // Without a stream the object still exists with m_pSound null, so the other methods test for
    // that; volume and pan are then not read.
    const char* name = GetString("FileName");
    void* data = nullptr;
    if (name && g_pRLCache && g_pRLCache->Load(RT_SOUNDSTREAM, name, &data, -1) == ERR_NOERR && data)
        m_pSound = static_cast<CFileSound*>(data);
    if (!m_pSound) {
        if (name && *name)
            LogPrintf(LOG_ENGINE, "Sound not loaded:%s\n", name);
        return;
    }
    FitToSound();
    m_wVolume = static_cast<i16>(GetLong("Volume"));
    m_wPan = static_cast<i16>(GetLong("Pan"));
}

// Needs m_pSound set; both callers see to that. It runs for every newly loaded stream, since the
// limits depend on its length.
void CVSound::FitToSound()
{
    // BufSize counts kilobytes: 64 gives 65536 bytes, and 0 leaves the stream's buffer as it is.
    if (const u32 kb = static_cast<u32>(GetLong("BufSize"))) {
        m_pSound->m_dwFillPos = m_pSound->m_dwDataStart;
        m_pSound->SetBufferSize(kb * 1024);
    }
    if (const u32 step = static_cast<u32>(GetLong("ReadStep")))
        m_pSound->m_dwReadStep = step;
    const u32 length = LengthMs();
    // For a sound of 5000 ms, an in point of 6000 becomes 0 and an out point of 8000 becomes 5000.
    // The current time must then lie from the in point up to, but not including, the out point, or
    // it returns to the in point.
    if (length <= m_dwInPoint)
        m_dwInPoint = 0;
    if (length < m_dwOutPoint)
        m_dwOutPoint = length;
    if (m_dwTime < m_dwInPoint || m_dwTime >= m_dwOutPoint)
        m_dwTime = m_dwInPoint;
    if (!InterruptInRange(m_dwInterruptTime))
        m_dwInterruptTime = 0;
}

// Loads the new stream before giving up the old one, so a failed load leaves the object playing
// what it had. A playing sound is stopped and not started again here.
ERR CVSound::ChangeSound(const char* pszFile)
{
    void* data = nullptr;
    const ERR err = g_pRLCache && pszFile ? g_pRLCache->Load(RT_SOUNDSTREAM, pszFile, &data, -1) : NOINIT;
    if (err != ERR_NOERR || !data) {
        LogPrintf(LOG_ENGINE, "Sound not loaded:%s\n", pszFile ? pszFile : "");
        return err != ERR_NOERR ? err : ALLOCFAIL;
    }
    // A channel still playing the old sound would read it after its release.
    if (m_wChannel != -1)
        Stop();
    if (m_pSound) {
        void* old = m_pSound;
        g_pRLCache->Unload(RT_SOUNDSTREAM, &old);
    }
    m_pSound = static_cast<CFileSound*>(data);
    // The points are read afresh because FitToSound may have cut them to the old sound's length; a
    // longer new sound would otherwise keep the short range.
    m_dwInPoint = static_cast<u32>(GetLong("InPoint"));
    m_dwOutPoint = static_cast<u32>(GetLong("OutPoint"));
    m_dwInterruptTime = static_cast<u32>(GetLong("InterruptTime"));
    if (m_dwInPoint >= m_dwOutPoint)
        m_dwInPoint = 0;
    if (!InterruptInRange(m_dwInterruptTime))
        m_dwInterruptTime = 0;
    FitToSound();
    return ERR_NOERR;
}

CVObject* CVSound::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    CVSound* p = new (std::nothrow) CVSound(pWorld, pNode, pTemplate);
    if (pErr)
        *pErr = p ? ERR_NOERR : ALLOCFAIL;
    return p;
}

CVSound::~CVSound()
{
    // The channel lets go of the stream before the cache takes it back.
    if (m_wChannel != -1)
        Stop();
    if (m_pSound && g_pRLCache) {
        void* data = m_pSound;
        g_pRLCache->Unload(RT_SOUNDSTREAM, &data);
    }
    m_pSound = nullptr;
}

u32 CVSound::SampleRate() const { return m_pSound ? SoundRate(m_pSound->m_dwFormat) : 0; }

// The product needs 64 bits: 200000 ms at 22050 Hz is 4410000000 before the division, more than a
// u32 holds. The result is frame 4410000.
u32 CVSound::FrameOf(u32 dwMs) const { return static_cast<u32>(u64{SampleRate()} * dwMs / 1000); }

// A rate of 0 also covers the missing sound, so m_pSound is touched only when it is set.
u32 CVSound::LengthMs() const
{
    const u32 rate = SampleRate();
    return rate ? static_cast<u32>(u64{m_pSound->GetLength(SF_NONE)} * 1000 / rate) : 0;
}

void CVSound::DeliverStart()
{
    TMessage m = Message(SNDMSG_STARTED, 0, 0, 0);
    if (g_pDesktopQueue)
        g_pDesktopQueue->Process(&m);
    else
        OnMessage(&m);
}

// Starts at a frame counted in the sound's own rate. A channel still held is released first, so
// the object never occupies two.
ERR CVSound::Play(u32 dwFrame)
{
    if (m_wChannel != -1)
        Stop();
    const u16 channel = FindFreeChannel();
    if (g_pMixer && !g_pMixer->m_bRunning)
        g_pMixer->Open();
    const bool silent = channel == NO_CHANNEL || !g_pMixer || !g_pMixer->m_bInit || !g_pMixer->m_bRunning ||
                        !m_pSound || m_pSound->GetLength(SF_NONE) == 0;
    if (silent)
        m_bSilent = 1;
    // Without a sound nothing would occupy the channel, and another object
    // could take it while this one still named it: its stop would then cut
    // the other's sound off.
    if (channel == NO_CHANNEL || !m_pSound) {
        DeliverStart();
        return ERR_UNKNOWN;
    }
    m_wChannel = static_cast<i16>(channel);
    LogPrintf(LOG_ENGINE, "%s started in channel %d\n", GetName(), static_cast<int>(channel));
    // The mixer counts frames of its own rate; the frame is the sound's.
    const u32 mixRate = SoundRate(g_pMixer->m_dwFormat), rate = SampleRate();
    // Frame 11025 of a 22050 Hz sound becomes 22050 for a mixer running at 44100 Hz.
    const u32 pos = mixRate && rate && mixRate != rate ? static_cast<u32>(u64{dwFrame} * mixRate / rate) : dwFrame;
    g_pMixer->SetChannelSource(channel, m_pSound, pos);
    g_pMixer->SetChannelTarget(channel, MSGKIND_OBJECT, MessageWord(), 0);
    // The loop flag is handed over only here, so a later change of m_bLoop does not reach a
    // channel already playing.
    g_pMixer->SetChannelLoop(channel, m_bLoop);
    if (!g_pMixer->m_bRunning)
        g_pMixer->Open();
    const ERR err = g_pMixer->PlayChannel(channel);
    if (err == ERR_NOERR)
        SoundStarted();
    if (silent)
        DeliverStart();
    return err;
}

// May be called with no channel held, as FireEvent does; the messages, the linked animation and
// the silent flag are cleared all the same.
ERR CVSound::Stop()
{
    LogPrintf(LOG_ENGINE, "%s stopped (channel %d)\n", GetName(), static_cast<int>(m_wChannel));
    if (m_wChannel != -1 && g_pMixer)
        g_pMixer->SetChannelSource(static_cast<u16>(m_wChannel), nullptr, 0);
    m_wChannel = -1;
    CancelMessages();
    m_pLinkedAnim = nullptr;
    m_bSilent = 0;
    return ERR_NOERR;
}

void CVSound::FireEvent(i32 nEvent)
{
    switch (nEvent) {
    case TIMER_EVENT_LOOP:
        if (m_dwTime >= m_dwOutPoint)
            m_dwTime = m_dwInPoint;
        break;
    case TIMER_EVENT_STOP:
    case TIMER_EVENT_LEAVE: Stop(); break;
    case TIMER_EVENT_START:
        // A sound that had run to its out point starts over from the in point; otherwise it goes
        // on from where its time stands.
        if (m_dwTime >= m_dwOutPoint)
            m_dwTime = m_dwInPoint;
        Play(FrameOf(m_dwTime));
        break;
    default: break;
    }
    CVTimerObj::FireEvent(nEvent);
}

uintptr_t CVSound::OnMessage(const TMessage* msg)
{
    switch (msg->dwCode) {
    case SNDMSG_ENDED:
        CancelMessages();
        if (m_bLoop) {
            LogPrintf(LOG_ENGINE, "\n!!!! m_bLoop && SNDN_SINISHED!\n");
            ++m_dwGeneration;
            // The loop was switched on after the sound started: the channel
            // ran out, so the sound starts again, this time looping.
            m_dwTime = m_dwInPoint;
            if (m_pSound && m_pSound->GetLength(SF_NONE))
                Play(FrameOf(m_dwTime));
            Restart(GameClock());
        } else {
            // Without a loop, the mixer's end message is what finishes an audible sound.
            StopAtEnd(GameClock());
        }
        return 0;
    case SNDMSG_STARTED:
        // The link serves one start only: it is cleared before the animation gets the current
        // clock as its start time, which lines it up with the sound.
        if (CAnim* anim = m_pLinkedAnim) {
            m_pLinkedAnim = nullptr;
            anim->SetStartTime(g_dwAnimClock);
        }
        CallHandler(this, "OnMix", "void", nullptr, 0);
        return 0;
    case TIMER_MSG_OUTPOINT:
        // A looping sound only restarts its timing here, as the channel loops by itself. An
        // audible sound without a loop ignores the out point and waits for SNDMSG_ENDED; a silent
        // one ends here.
        if (m_bLoop) {
            ++m_dwGeneration;
            Restart(GameClock());
        } else if (m_bSilent) {
            StopAtEnd(GameClock());
        }
        return 0;
    default: return CVTimerObj::OnMessage(msg);
    }
}

void CVSound::Update()
{
    CVTimerObj::Update();
    // The script handler works on an int copy holding the present value; the 16-bit field takes it
    // only when the call succeeds, so an object without a working handler keeps its volume.
    i32 v = m_wVolume;
    if (CallHandler(this, "CalcVolume", "int", {ScriptCallArg::IntPtr(&v)}) == ERR_NOERR)
        m_wVolume = static_cast<i16>(v);
    i32 pan = m_wPan;
    if (CallHandler(this, "CalcPan", "int", {ScriptCallArg::IntPtr(&pan)}) == ERR_NOERR)
        m_wPan = static_cast<i16>(pan);
}

void CVSound::PauseOrResume()
{
    if (g_bEditMode) {
        if (m_bActive) {
            // The running time is added before the sound stops, because the resume below starts
            // from the frame of m_dwTime.
            AddRunningTime();
            Stop();
            CancelMessages();
        }
    } else if (m_bActive) {
        // Timing counts from now on, so the time spent in edit mode is not taken as playing time.
        m_dwSyncTick = GameClock();
        Play(FrameOf(m_dwTime));
        Schedule(0);
    }
}
