// The buffered mixer: renders every playing channel into one buffer of a
// fixed number of frames. A single channel is converted straight into the
// device buffer; several are summed in 32 bits and clamped once.
#pragma once

#include "sound/mixer.h"

class CBufferedMixer : public CSoundMixer {
public:
    CBufferedMixer() = default;
    ~CBufferedMixer() override;

    // The mixer's Init, then the mixing buffer for frames = rate × ms / 1000
    // rounded down to a multiple of 16 (ERR_UNKNOWN when it cannot be had).
    ERR Init(SoundFormat fmt, u16 wChannels, u32 dwMilliseconds) override;

    // Renders up to dwFrames of the channel into pDst in the mode, wrapping
    // a looping channel; answers the frames rendered. A channel that reaches
    // its end stops at 0 with its ended notification pending.
    virtual u32 FillChannel(SoundChannel* pChannel, void* pDst, u32 dwFrames, u32 dwDstFrameBytes, u32 dwMode);
    // Fills pOut with dwFrames device frames of the mix; ERR_UNKNOWN when
    // not initialised.
    virtual ERR MixBuffer(void* pOut, u32 dwFrames);

    i32* m_pMixBuf = nullptr;
    u32 m_dwFrames = 0;

    // Whether any channel with a source is playing: a buffer mixed now would
    // hold more than silence.
    bool AnyPlaying() const;

protected:
    void FreeMixBuf();
    // Posts the started notification of a channel about to be mixed from 0.
    void PostStarted(u16 wChannel, u32 dwFrames);
    // The buffer being mixed sounds at once (the device had run dry) rather
    // than after the one playing now; its started notifications are due now.
    bool m_bSoundsAtOnce = false;
};

void MixToPcm16(i16* pOut, const i32* pIn, u32 dwCount);
void MixToPcm8(u8* pOut, const i32* pIn, u32 dwCount);
