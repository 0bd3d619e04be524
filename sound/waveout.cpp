#include "sound/waveout.h"

#include <cstring>

#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"

CWaveOutDevice::CWaveOutDevice() { m_dwDevice = WAVE_MAPPER_ID; }

CWaveOutDevice::~CWaveOutDevice()
{
    if (m_bRunning)
        Close();
    FreeOutBuffers();
    FreeMixBuf();
    FreeChannels();
}

void CWaveOutDevice::FreeOutBuffers()
{
    for (u8*& b : m_pOutBuf) {
        g_pPtrPool->Free(b);
        b = nullptr;
    }
    g_pPtrPool->Free(m_pHeader);
    m_pHeader = nullptr;
}

u32 CWaveOutDevice::NextDevice(u32 dwPrev)
{
    if (dwPrev == 0)
        return WAVE_MAPPER_ID;
    if (dwPrev == WAVE_MAPPER_ID)
        return PlatWaveOutCount() >= 1 ? 1 : 0;
    return dwPrev + 1 <= PlatWaveOutCount() ? dwPrev + 1 : 0;
}

ERR CWaveOutDevice::GetDeviceName(u32 dwId, char* pBuffer, u32 dwSize)
{
    if (!pBuffer || dwSize == 0)
        return ERR_UNKNOWN;
    const char* name;
    PlatWaveCaps caps;
    if (dwId == WAVE_MAPPER_ID) {
        name = "Wave mapper";
    } else if (dwId == WAVE_DISCARD_ID) {
        if (!PlatWaveOutCaps(PLAT_WAVE_DISCARD, &caps))
            return ERR_UNKNOWN;
        name = caps.szName;
    } else {
        if (dwId == 0 || dwId > PlatWaveOutCount() || !PlatWaveOutCaps(dwId - 1, &caps))
            return ERR_UNKNOWN;
        name = caps.szName;
    }
    std::strncpy(pBuffer, name, dwSize);
    pBuffer[dwSize - 1] = 0;
    return ERR_NOERR;
}

ERR CWaveOutDevice::SelectDevice(u32 dwId)
{
    if (dwId != WAVE_MAPPER_ID && dwId != WAVE_DISCARD_ID && (dwId == 0 || dwId > PlatWaveOutCount()))
        return ERR_UNKNOWN;
    m_dwDevice = dwId;
    return ERR_NOERR;
}

u32 CWaveOutDevice::HasCapability(u32 dwCap)
{
    PlatWaveCaps caps;
    if (!PlatWaveOutCaps(PlatformId(), &caps))
        return 0;
    if (dwCap == SNDCAP_VOLUME)
        return (caps.dwSupport & PLAT_WAVECAPS_VOLUME) ? 1 : 0;
    if (dwCap == SNDCAP_LRVOLUME)
        return (caps.dwSupport & PLAT_WAVECAPS_LRVOLUME) ? 1 : 0;
    return 0;
}

u32 WaveFormatBit(SoundFormat fmt)
{
    u32 rateIndex;
    switch (SoundRate(fmt)) {
    case 11025: rateIndex = 0; break;
    case 22050: rateIndex = 1; break;
    case 44100: rateIndex = 2; break;
    default: return 0;
    }
    if (fmt & ~(0xFFFFFF00u | SF_STEREO | SF_16BIT))
        return 0;
    // Per rate: mono 8, stereo 8, mono 16, stereo 16.
    return PLAT_WAVE_FORMAT_1M08 << (rateIndex * 4 + ((fmt & SF_16BIT) ? 2 : 0) + ((fmt & SF_STEREO) ? 1 : 0));
}

u32 CWaveOutDevice::IsFormatSupported(SoundFormat fmt)
{
    const u32 bit = WaveFormatBit(fmt);
    PlatWaveCaps caps;
    if (!bit || !PlatWaveOutCaps(PlatformId(), &caps))
        return 0;
    return (caps.dwFormats & bit) ? 1 : 0;
}

ERR CWaveOutDevice::Init(SoundFormat fmt, u16 wChannels, u32 dwMilliseconds)
{
    if (m_bRunning)
        return ERR_UNKNOWN;
    ERR err = CBufferedMixer::Init(fmt, wChannels, dwMilliseconds);
    if (err != ERR_NOERR)
        return err;
    m_bInit = 0;
    FreeOutBuffers();
    const u64 bytes = static_cast<u64>(m_dwFrames) * BytesPerFrame(fmt) + 32;
    if (bytes > 0xFFFFFFFFu)
        return ERR_UNKNOWN;
    for (u8*& b : m_pOutBuf)
        b = static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(bytes)));
    m_pHeader = static_cast<PlatWaveHeader*>(g_pPtrPool->Alloc(2 * sizeof(PlatWaveHeader)));
    if (!m_pOutBuf[0] || !m_pOutBuf[1] || !m_pHeader) {
        FreeOutBuffers();
        return ERR_UNKNOWN;
    }
    std::memset(m_pHeader, 0, 2 * sizeof(PlatWaveHeader));
    m_bInit = 1;
    return ERR_NOERR;
}

ERR CWaveOutDevice::PrepareBuffer(u32 i)
{
    MixBuffer(m_pOutBuf[i], m_dwFrames);
    PlatWaveHeader& h = m_pHeader[i];
    std::memset(&h, 0, sizeof(h));
    h.lpData = m_pOutBuf[i];
    h.dwBufferLength = m_dwFrames * BytesPerFrame(m_dwFormat);
    h.dwUser = i;
    return PlatWaveOutPrepare(m_hWaveOut, &h) ? ERR_NOERR : ERR_UNKNOWN;
}

ERR CWaveOutDevice::Open()
{
    m_dwSilentBuffers = 0;
    if (!m_bInit || m_bRunning)
        return ERR_UNKNOWN;
    PlatWaveFormat wf{};
    wf.wChannels = static_cast<u16>(SoundChannels(m_dwFormat));
    wf.dwRate = SoundRate(m_dwFormat);
    wf.wBits = static_cast<u16>(SoundSampleBytes(m_dwFormat) * 8);
    m_hWaveOut = PlatWaveOutOpen(PlatformId(), wf, m_bPolled ? nullptr : WaveOutIrq, reinterpret_cast<uintptr_t>(this));
    if (!m_hWaveOut)
        return ERR_UNKNOWN;
    bool ok = PrepareBuffer(0) == ERR_NOERR && PrepareBuffer(1) == ERR_NOERR;
    // Reset and running before the writes: a callback for buffer 0 may come
    // before buffer 1 is written; it must find the device running, and its
    // mix counts from the reset on.
    m_dwSilentBuffers = 0;
    m_bRunning = ok ? 1 : 0;
    ok = ok && PlatWaveOutWrite(m_hWaveOut, &m_pHeader[0]) && PlatWaveOutWrite(m_hWaveOut, &m_pHeader[1]);
    if (!ok) {
        CMixerBusy busy;
        m_bRunning = 0;
        PlatWaveOutReset(m_hWaveOut);
        PlatWaveOutUnprepare(m_hWaveOut, &m_pHeader[0]);
        PlatWaveOutUnprepare(m_hWaveOut, &m_pHeader[1]);
        PlatWaveOutClose(m_hWaveOut);
        m_hWaveOut = nullptr;
        m_dwSilentBuffers = 0;
        return ERR_UNKNOWN;
    }
    return ERR_NOERR;
}

ERR CWaveOutDevice::Close()
{
    if (!m_bInit || !m_bRunning)
        return ERR_UNKNOWN;
    CMixerBusy busy;
    // The stream goes whatever the steps answer: a device left open would
    // play from buffers that are about to be freed.
    PlatWaveOutReset(m_hWaveOut);
    PlatWaveOutUnprepare(m_hWaveOut, &m_pHeader[0]);
    PlatWaveOutUnprepare(m_hWaveOut, &m_pHeader[1]);
    if (!PlatWaveOutClose(m_hWaveOut)) {
        // A failed reset leaves buffers queued, which the close refuses;
        // try once more so the stream does not outlive its buffers.
        PlatWaveOutReset(m_hWaveOut);
        PlatWaveOutClose(m_hWaveOut);
    }
    m_hWaveOut = nullptr;
    m_bRunning = 0;
    return ERR_NOERR;
}

bool CWaveOutDevice::Draining() const
{
    if (!m_bInit || !m_bRunning || !m_pHeader)
        return false;
    for (u32 i = 0; i < 2; ++i)
        if (!(PlatWaveOutFlags(m_hWaveOut, &m_pHeader[i]) & PLAT_WHDR_DONE))
            return true;
    return false;
}

bool CWaveOutDevice::Refill(PlatWaveHeader* h)
{
    return PlatWaveOutUnprepare(m_hWaveOut, h) && MixBuffer(h->lpData, m_dwFrames) == ERR_NOERR &&
           PlatWaveOutPrepare(m_hWaveOut, h) && PlatWaveOutWrite(m_hWaveOut, h);
}

void CWaveOutDevice::Process()
{
    if (!m_bInit || !m_bRunning)
        return;
    {
        CMixerBusy busy;
        PlatWaveOutPoll(m_hWaveOut);
        // Silence is neither mixed nor handed over: while no channel plays, a
        // finished buffer stays finished, the device runs dry and sleeps.
        // The first sound after that is mixed into it at once and sounds at
        // once, not a buffer later.
        bool dry = !Draining();
        for (u32 i = 0; i < 2; ++i) {
            PlatWaveHeader* h = &m_pHeader[i];
            if (!(PlatWaveOutFlags(m_hWaveOut, h) & PLAT_WHDR_DONE) || !AnyPlaying())
                continue;
            m_bSoundsAtOnce = dry;
            dry = false;
            const bool ok = Refill(h);
            m_bSoundsAtOnce = false;
            if (!ok)
                TracePrintf("Error in Process.\n");
        }
    }
    SndProcess();
}

ERR CWaveOutDevice::SetVolume(u16 wLeft, u16 wRight)
{
    if (!m_bInit || !PlatWaveOutSetVolume(m_hWaveOut, static_cast<u32>(wRight) << 16 | wLeft))
        return ERR_UNKNOWN;
    return ERR_NOERR;
}

ERR CWaveOutDevice::GetVolume(u16* pwLeft, u16* pwRight)
{
    if (!m_bInit || !pwLeft || !pwRight)
        return ERR_UNKNOWN;
    u32 v = 0;
    if (!PlatWaveOutGetVolume(m_hWaveOut, &v)) {
        *pwLeft = *pwRight = 0;
        return ERR_UNKNOWN;
    }
    *pwLeft = static_cast<u16>(v & 0xFFFF);
    *pwRight = static_cast<u16>(v >> 16);
    return ERR_NOERR;
}

void WaveOutIrq(PlatWaveOut*, u32 dwMessage, uintptr_t dwInstance, uintptr_t dwParam1, uintptr_t)
{
    auto* dev = reinterpret_cast<CWaveOutDevice*>(dwInstance);
    if (dwMessage != PLAT_WOM_DONE || !dev)
        return;
    // A completion that finds a callback still at work, or the main thread
    // changing state, leaves its buffer done: Process mixes it on its next
    // pass. (Dropping its length instead would silence it for good.) The
    // device's state is the main thread's to change, so it is read only once
    // the main thread is known to stay out.
    u32 expected = 0;
    if (!g_bInIrq.compare_exchange_strong(expected, 1))
        return;
    if (g_bMixerBusy.load() == 0 && dev->m_bInit && dev->m_bRunning) {
        if (!dev->Refill(reinterpret_cast<PlatWaveHeader*>(dwParam1)))
            TracePrintf("Error in IRQ.\n");
    }
    g_bInIrq.store(0);
}
