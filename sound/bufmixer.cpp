/*
 * Renders the playing channels into a device buffer, each through its source's Mix and a converter
 * chosen for the device format. MixBuffer counts the channels first and picks silence, direct
 * output or summing in m_pMixBuf. FillChannel then moves each channel's position and wraps or
 * stops it, so PostStarted, which looks for position 0, has to run before it. Rendering needs a
 * successful Init, which provides m_pMixBuf and m_dwFrames.
 */
#include "sound/bufmixer.h"

#include <algorithm>
#include <cstring>

#include "sound/kernels.h"
#include "srclib/core/debug.h"
#include "srclib/core/memalloc.h"
#include "srclib/win/oswnd.h"

void MixToPcm16(i16* pOut, const i32* pIn, u32 dwCount) { MixToPcm16x2(pOut, pIn, dwCount); }
void MixToPcm8(u8* pOut, const i32* pIn, u32 dwCount) { MixToPcm8x4(pOut, pIn, dwCount); }

CBufferedMixer::~CBufferedMixer() { FreeMixBuf(); }

void CBufferedMixer::FreeMixBuf()
{
    // Init and the destructor both come through here; clearing the pointer keeps a freed buffer
    // from being freed again.
    g_pPtrPool->Free(m_pMixBuf);
    m_pMixBuf = nullptr;
}

ERR CBufferedMixer::Init(SoundFormat fmt, u16 wChannels, u32 dwMilliseconds)
{
    ERR err = CSoundMixer::Init(fmt, wChannels, dwMilliseconds);
    if (err != ERR_NOERR)
        return err;
    // Cleared until the new buffer exists, so after a failure below MixBuffer refuses to run
    // instead of using a missing buffer.
    m_bInit = 0;
    FreeMixBuf();
    // The product is formed in 64 bits. At 22050 Hz, 100 ms is 2205 frames, rounded down to 2192.
    m_dwFrames = static_cast<u32>(static_cast<u64>(SoundRate(fmt)) * dwMilliseconds / 1000) & ~15u;
    // Four bytes for each side of a frame, plus 32 spare bytes. The sum is checked before it is
    // narrowed for Alloc.
    const u64 bytes = static_cast<u64>(m_dwFrames) * SoundChannels(fmt) * 4 + 32;
    if (bytes > 0xFFFFFFFFu)
        return ERR_UNKNOWN;
    m_pMixBuf = static_cast<i32*>(g_pPtrPool->Alloc(static_cast<u32>(bytes)));
    if (!m_pMixBuf)
        return ERR_UNKNOWN;
    m_bInit = 1;
    m_dwSilentBuffers = 0;
    return ERR_NOERR;
}

// dwDstFrameBytes must suit dwMode: a device frame for SCM_OUT, four bytes per side for SCM_SET
// and SCM_ADD.
u32 CBufferedMixer::FillChannel(SoundChannel* ch, void* pDst, u32 dwFrames, u32 dwDstFrameBytes, u32 dwMode)
{
    MixerStep(823);
    u8* dst = static_cast<u8*>(pDst);
    u32 total = 0;
    if (dwFrames == 0) {
        MixerStep(853);
        return 0;
    }
    for (;;) {
        MixerStep(825);
        // The inner min stops the subtraction wrapping when dwPos lies beyond dwLength. With
        // length 1000, position 900 and 256 frames wanted, this pass takes 100 and a looping
        // channel takes the other 156 from the start.
        const u32 n = std::min(dwFrames, ch->dwLength - std::min(ch->dwPos, ch->dwLength));
        SelectConverter(&ch->conv, m_dwFormat, ch->pSource->m_dwFormat, ch->wLeft, ch->wRight);
        const u32 got = ch->pSource->Mix(dst, ch->dwPos, n, &ch->conv, dwMode);
        if (got != n) {
            MixerStep(833);
            TracePrintf("Not enough samples\n");
        }
        // Advances by what was rendered, not by what was asked. A source that falls short leaves
        // the position below the end, and the function returns the smaller total.
        ch->dwPos += got;
        total += got;
        if (ch->dwPos < ch->dwLength) {
            MixerStep(838);
            return total;
        }
        MixerStep(841);
        ch->dwPos = 0;
        if (!(ch->dwFlags & SCF_LOOP)) {
            MixerStep(847);
            // The flags only mark the end here; no message is posted from this function.
            ch->dwFlags &= ~SCF_PLAYING;
            if (m_dwNotifyMask & SNDMSG_ENDED)
                ch->dwFlags |= SCF_ENDPENDING;
            return total;
        }
        MixerStep(843);
        dst += static_cast<size_t>(got) * dwDstFrameBytes;
        dwFrames -= got;
        // A source with nothing to play would loop here for ever.
        if (dwFrames == 0 || ch->dwLength == 0) {
            MixerStep(853);
            return total;
        }
    }
}

void CBufferedMixer::PostStarted(u16 wChannel, u32 dwFrames)
{
    const SoundChannel& ch = m_pChannels[wChannel];
    // Position 0 marks a start, and a wKind of 0 means the channel has no message to send.
    if (ch.dwPos != 0 || ch.wKind == 0 || !m_pQueue)
        return;
    TMessage msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.wKind = ch.wKind;
    msg.dwTarget = ch.dwTarget;
    msg.wClass = SNDMSG_CLASS;
    msg.dwSender = reinterpret_cast<uintptr_t>(this);
    msg.dwCode = SNDMSG_STARTED;
    msg.dwTime = g_pTerminal ? g_pTerminal->GetTime() : 0;
    // The buffer is heard after the one now playing, so the message falls due one buffer later:
    // 2205 frames at 22050 Hz add 100 ms.
    msg.dwDueTime =
        msg.dwTime + (m_bSoundsAtOnce ? 0 : static_cast<u32>(static_cast<u64>(dwFrames) * 1000 / SoundRate(m_dwFormat)));
    msg.dwSeq = g_dwSoundNotifySeq++;
    m_pQueue->Post(&msg);
}

// Uses the same test as the playing lambda in MixBuffer; the two must stay in step for the answer
// to hold.
bool CBufferedMixer::AnyPlaying() const
{
    if (!m_bInit)
        return false;
    for (u16 i = 0; i < m_nChannels; ++i)
        if (m_pChannels[i].pSource && (m_pChannels[i].dwFlags & SCF_PLAYING))
            return true;
    return false;
}

ERR CBufferedMixer::MixBuffer(void* pOut, u32 dwFrames)
{
    MixerStep(861);
    if (!m_bInit)
        return ERR_UNKNOWN;
    MixerStep(863);
    // Raised after the only early return, so every path that sets it reaches the line that clears
    // it.
    g_bInMixBuffer = 1;
    const u32 outFrameBytes = BytesPerFrame(m_dwFormat);
    const bool out16 = (m_dwFormat & SF_16BIT) != 0;
    auto silence = [&](u8* p, u32 frames) {
        // Unsigned 8-bit samples rest at 0x80, signed 16-bit ones at 0.
        std::memset(p, out16 ? 0 : 0x80, static_cast<size_t>(frames) * outFrameBytes);
    };
    auto playing = [](const SoundChannel& c) { return c.pSource && (c.dwFlags & SCF_PLAYING); };

    // first keeps 0xFFFF when nothing plays and is used as an index only once active is at least
    // 1.
    u16 active = 0, first = 0xFFFF;
    for (u16 i = 0; i < m_nChannels; ++i) {
        MixerStep(872);
        if (playing(m_pChannels[i])) {
            if (active++ == 0)
                first = i;
        }
    }
    g_wMixActive = active;
    g_wMixChannel = first;
    MixerStep(879);

    u8* out = static_cast<u8*>(pOut);
    if (active == 0) {
        MixerStep(883);
        ++m_dwSilentBuffers;
        silence(out, dwFrames);
    } else if (active == 1) {
        MixerStep(891);
        PostStarted(first, dwFrames);
        const u32 got = FillChannel(&m_pChannels[first], out, dwFrames, outFrameBytes, SCM_OUT);
        // The channel ended or its source ran short, so the rest of the device buffer must be
        // overwritten.
        if (got < dwFrames) {
            MixerStep(912);
            silence(out + static_cast<size_t>(got) * outFrameBytes, dwFrames - got);
        }
    } else {
        MixerStep(920);
        const u32 sides = SoundChannels(m_dwFormat);
        const u32 mixFrameBytes = 4 * sides;
        // The mixing buffer holds m_dwFrames; a longer request mixes only those.
        const u32 frames = std::min(dwFrames, m_dwFrames);
        PostStarted(first, frames);
        // The first channel overwrites the mixing buffer, which saves clearing it beforehand.
        const u32 got = FillChannel(&m_pChannels[first], m_pMixBuf, frames, mixFrameBytes, SCM_SET);
        if (got < frames) {
            MixerStep(940);
            // Old sums would otherwise remain past the first channel's end, and the later channels
            // add to them.
            std::memset(m_pMixBuf + static_cast<size_t>(got) * sides, 0, static_cast<size_t>(frames - got) * mixFrameBytes);
        }
        // Channels before first were found idle in the count above, so the search resumes just
        // after it.
        for (u16 i = first + 1; i < m_nChannels; ++i) {
            MixerStep(945);
            g_wMixChannel = i;
            if (!playing(m_pChannels[i]))
                continue;
            MixerStep(965);
            PostStarted(i, frames);
            FillChannel(&m_pChannels[i], m_pMixBuf, frames, mixFrameBytes, SCM_ADD);
        }
        g_wMixChannel = m_nChannels;
        MixerStep(969);
        if (out16) {
            MixerStep(973);
            // The count is in samples, not frames, hence the factor sides.
            MixToPcm16(reinterpret_cast<i16*>(out), m_pMixBuf, frames * sides);
        } else {
            MixerStep(976);
            MixToPcm8(out, m_pMixBuf, frames * sides);
        }
        if (frames < dwFrames)
            silence(out + static_cast<size_t>(frames) * outFrameBytes, dwFrames - frames);
        MixerStep(979);
    }
    g_bInMixBuffer = 0;
    return ERR_NOERR;
}
