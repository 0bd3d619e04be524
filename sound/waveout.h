// The wave-output device: the buffered mixer playing through the platform's
// wave output with two buffers in turn. In polled mode (the game's) Process,
// once per main-loop pass, mixes a new buffer into every buffer the device
// has finished and writes it at once, then services the channels. In
// callback mode the platform calls WaveOutIrq from its own thread for each
// finished buffer.
//
// Device ids: -1 is the system's default device, 1 to the device count name
// platform device id − 1, and WAVE_DISCARD_ID the platform's device that
// plays nothing at the pace of a real one (selectable, never listed).
#pragma once

#include "platform/audioout.h"
#include "sound/bufmixer.h"

inline constexpr u32 WAVE_MAPPER_ID = 0xFFFFFFFF;
inline constexpr u32 WAVE_DISCARD_ID = 0xFFFFFFFE;

// Capabilities asked with HasCapability.
inline constexpr u32 SNDCAP_VOLUME = 1;
inline constexpr u32 SNDCAP_LRVOLUME = 4;

// The device's format bit (PLAT_WAVE_FORMAT_*) of one of the twelve formats
// the devices know; 0 for any other format.
u32 WaveFormatBit(SoundFormat fmt);

class CWaveOutDevice : public CBufferedMixer {
public:
    CWaveOutDevice();
    // Closes a running device, frees the buffers, then detaches the channels.
    ~CWaveOutDevice() override;

    u32 NextDevice(u32 dwPrev) override;
    ERR GetDeviceName(u32 dwId, char* pBuffer, u32 dwSize) override;
    ERR SelectDevice(u32 dwId) override;
    u32 HasCapability(u32 dwCap) override;
    u32 IsFormatSupported(SoundFormat fmt) override;
    // Refused while running; allocates the two output buffers and headers.
    ERR Init(SoundFormat fmt, u16 wChannels, u32 dwMilliseconds) override;
    // Opens the selected device and queues both buffers, mixed.
    ERR Open() override;
    ERR Close() override;
    void Process() override;
    // Whether the device still plays a buffer, which Process must refill in
    // time; false while it sleeps (nothing playing, every buffer finished).
    bool Draining() const;
    ERR SetVolume(u16 wLeft, u16 wRight) override;
    ERR GetVolume(u16* pwLeft, u16* pwRight) override;

    PlatWaveOut* m_hWaveOut = nullptr;
    PlatWaveHeader* m_pHeader = nullptr;  // two, used in turn; dwUser is the index
    u8* m_pOutBuf[2] = {};                // m_dwFrames frames plus 32 bytes each
    u32 m_bPolled = 0;

protected:
    friend void WaveOutIrq(PlatWaveOut*, u32, uintptr_t, uintptr_t, uintptr_t);
    ERR PrepareBuffer(u32 i);
    // Mixes a finished buffer again and writes it.
    bool Refill(PlatWaveHeader* h);
    void FreeOutBuffers();
    // The platform id of the selected device.
    u32 PlatformId() const
    {
        if (m_dwDevice == WAVE_MAPPER_ID)
            return PLAT_WAVE_MAPPER;
        return m_dwDevice == WAVE_DISCARD_ID ? PLAT_WAVE_DISCARD : m_dwDevice - 1;
    }
};

// The callback of callback mode.
void WaveOutIrq(PlatWaveOut* hWaveOut, u32 dwMessage, uintptr_t dwInstance, uintptr_t dwParam1, uintptr_t dwParam2);
