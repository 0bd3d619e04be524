// A sound source over samples in memory and a device that keeps what it
// plays, for the mixer's tests.
#pragma once

#include <cstring>
#include <vector>

#include "sound/bufmixer.h"

namespace soundtest {

// Plays frames given in its own format through the channel's converter,
// from any position (the mixer's format must be its own).
class CMemSound : public CSound {
public:
    CMemSound(SoundFormat fmt, std::vector<u8> data) : m_data(std::move(data))
    {
        m_dwFormat = fmt;
        m_bReady = 1;
    }
    // 16-bit mono frames.
    static CMemSound* Mono16(const std::vector<i16>& s)
    {
        std::vector<u8> b(s.size() * 2);
        std::memcpy(b.data(), s.data(), b.size());
        return new CMemSound(MakeSoundFormat(22050, 16, 1), std::move(b));
    }
    u32 Mix(void* pDst, u32 dwPos, u32 dwFrames, SoundConverter* pConv, u32 dwMode) override
    {
        const u32 fb = BytesPerFrame(m_dwFormat), len = Frames();
        if (dwPos >= len)
            return 0;
        const u32 n = std::min(dwFrames, len - dwPos);
        pConv->pfnConvert[dwMode](pDst, m_data.data() + static_cast<size_t>(dwPos) * fb, n, n, pConv);
        return n;
    }
    u32 GetLength(SoundFormat) override { return Frames(); }
    ERR Fill() override
    {
        ++m_nFills;
        return ERR_NOERR;
    }
    void OnDetach(SoundFormat, u32) override { ++m_nDetached; }
    u32 Frames() const { return static_cast<u32>(m_data.size() / BytesPerFrame(m_dwFormat)); }

    std::vector<u8> m_data;
    int m_nFills = 0;
    int m_nDetached = 0;
};

// A buffered mixer on a device that plays at once: each Process mixes one
// buffer and keeps it, then services the channels as the real device does.
class CFakeDevice : public CBufferedMixer {
public:
    u32 IsFormatSupported(SoundFormat fmt) override { return fmt != 0 && fmt != SF_NONE; }
    ERR Open() override
    {
        if (!m_bInit || m_bRunning)
            return ERR_UNKNOWN;
        m_bRunning = 1;
        return ERR_NOERR;
    }
    ERR Close() override
    {
        if (!m_bInit || !m_bRunning)
            return ERR_UNKNOWN;
        m_bRunning = 0;
        return ERR_NOERR;
    }
    void Process() override
    {
        MixOne();
        SndProcess();
    }
    // What a wave-output callback does for a finished buffer: mixes one and
    // keeps it, unless the main thread holds the mixer. True when it mixed.
    bool Irq()
    {
        u32 idle = 0;
        if (!g_bInIrq.compare_exchange_strong(idle, 1))
            return false;
        const bool mix = g_bMixerBusy.load() == 0;
        if (mix)
            MixOne();
        g_bInIrq.store(0);
        return mix;
    }
    void MixOne()
    {
        std::vector<u8> buf(static_cast<size_t>(m_dwFrames) * BytesPerFrame(m_dwFormat), 0xEE);
        MixBuffer(buf.data(), m_dwFrames);
        m_played.push_back(std::move(buf));
    }
    // The last buffer as 16-bit samples.
    std::vector<i16> Last16() const
    {
        std::vector<i16> s(m_played.back().size() / 2);
        std::memcpy(s.data(), m_played.back().data(), s.size() * 2);
        return s;
    }
    std::vector<std::vector<u8>> m_played;
};

}  // namespace soundtest
