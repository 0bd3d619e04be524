// The software mixer: a fixed table of channels, each playing one sound
// source at its own position, loop and play flags and volumes through a
// converter from the source's format to the mixer's. It tells the owner's
// message queue when a channel's sound starts (the buffered mixer) and when
// it ends (SndProcess). Mixing into buffers and the output device are added
// by the buffered mixer and the wave-output device.
//
// The mixer never creates or deletes sources: a source's owner keeps it
// alive while it is attached. The game reads m_bInit, m_nChannels and the
// channel records directly, so they stay public.
#pragma once

#include "sound/sound.h"
#include "sound/soundfmt.h"
#include "srclib/win/msgheap.h"

class COSTerminal;

// The display whose millisecond clock stamps the started notifications.
// The game sets it to its display; null stamps 0.
extern COSTerminal* g_pTerminal;

// Channel flags.
inline constexpr u32 SCF_LOOP = 0x10000;        // start again at 0 at the end
inline constexpr u32 SCF_PLAYING = 0x20000;     // the channel is mixed
inline constexpr u32 SCF_ENDPENDING = 0x68;     // the ended notification is due (three bits, set and cleared together)

// Notification codes (message class 20, the mixer as sender).
inline constexpr u32 SNDMSG_ENDED = 0x2000068;
inline constexpr u32 SNDMSG_STARTED = 0x200006B;
inline constexpr u16 SNDMSG_CLASS = 20;

// Volumes: 4096 is unity. The converters take a volume as a signed 16-bit
// number, so the mixer keeps channel volumes at or below this.
inline constexpr u16 SND_MAX_VOLUME = 32767;

struct SoundChannel {
    CSound* pSource;     // 0: a free channel
    u32 dwPos;           // play position in frames of the mixer's format
    u32 dwLength;        // the source's length in those frames
    u32 dwFlags;         // SCF_*
    uintptr_t dwParam;   // param1 of the ended notification
    uintptr_t dwTarget;  // target of the notifications
    u16 wKind;           // message kind of the notifications; 0 sends none
    u16 wLeft, wRight;   // volumes
    SoundConverter conv;
};

class CSoundMixer {
public:
    CSoundMixer();
    // Detaches every channel and frees the table.
    virtual ~CSoundMixer();
    CSoundMixer(const CSoundMixer&) = delete;
    CSoundMixer& operator=(const CSoundMixer&) = delete;

    // Device enumeration: start with 0, stop at 0. The base knows device 1,
    // "Default".
    virtual u32 NextDevice(u32 dwPrev);
    // At most dwSize characters, the buffer's last byte always 0.
    virtual ERR GetDeviceName(u32 dwId, char* pBuffer, u32 dwSize);
    virtual ERR SelectDevice(u32 dwId);
    virtual u32 HasCapability(u32 dwCap);
    virtual u32 IsFormatSupported(SoundFormat fmt) = 0;
    // A new, zeroed channel table (the old channels are not detached).
    // ERR_UNKNOWN for a format the device refuses, ALLOCFAIL.
    virtual ERR Init(SoundFormat fmt, u16 wChannels, u32 dwMilliseconds);
    virtual ERR Open() = 0;
    virtual ERR Close() = 0;
    // Once per main-loop pass.
    virtual void Process() { SndProcess(); }
    // A notification for a channel (or, for a number past the table, the
    // mixer-wide one). bPost 0 processes it at once and answers the result;
    // otherwise it is posted and 0 answered.
    virtual uintptr_t PostNotify(u16 wChannel, u32 dwCode, u32 bPost);
    virtual ERR SetVolume(u16 wLeft, u16 wRight);
    virtual ERR GetVolume(u16* pwLeft, u16* pwRight);
    virtual ERR Reserved1(u32) { return ERR_NOTIMPLEMENTED; }
    virtual ERR Reserved2(u32) { return ERR_NOTIMPLEMENTED; }
    // The lowest free channel, 0xFFFF when all are taken, 0 when not initialised.
    virtual u16 FindFreeChannel();
    // Detaches the channel's source (if any) and attaches pSource (or none),
    // stopped at dwPos with the default target and unity volumes.
    virtual ERR SetChannelSource(u16 wChannel, CSound* pSource, u32 dwPos);
    virtual ERR SetChannelTarget(u16 wChannel, u16 wKind, uintptr_t dwTarget, uintptr_t dwParam);
    virtual ERR PlayChannel(u16 wChannel);
    // Pauses where the channel stands; a free channel is accepted.
    virtual ERR StopChannel(u16 wChannel);
    virtual ERR SetChannelLoop(u16 wChannel, u32 bOn);
    // Volumes of 32768 and above play as 32767.
    virtual ERR SetChannelVolume(u16 wChannel, u16 wLeft, u16 wRight);
    // Rebuilds the converter when formats or volumes changed. SF_NONE for a
    // format releases it.
    virtual ERR SelectConverter(SoundConverter* pConv, SoundFormat dst, SoundFormat src, u16 wLeft, u16 wRight);

    // The converter routines of pairs with kernels: the converter's kernel of
    // the mode with its volume table.
    static void ConvertAdd(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv);
    static void ConvertSet(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv);
    static void ConvertOut(void* pDst, const void* pSrc, u32 dwFrames, u32 dwSrcFrames, SoundConverter* pConv);

    // Refills the streams and posts the ended notifications that are due.
    void SndProcess();

    u32 m_bInit = 0;
    u32 m_bRunning = 0;
    SoundFormat m_dwFormat = 0;
    SoundChannel* m_pChannels = nullptr;
    u16 m_nChannels = 0;
    CMsgHeap* m_pQueue = nullptr;
    uintptr_t m_dwDefTarget = 0;
    u16 m_wDefKind = 0;
    u32 m_dwNotifyMask = 0xFFFF;
    uintptr_t m_dwDefParam = 0;
    u32 m_dwDevice = 1;
    u32 m_dwSilentBuffers = 0;

protected:
    // The notification for a channel; false when there is nothing to send
    // (no queue, not initialised, no kind).
    bool BuildNotify(u16 wChannel, u32 dwCode, TMessage* pMsg);
    // Guarded channel access: the channel, or null when the mixer is not
    // initialised, the number is out of range or (bSource) it has no source.
    SoundChannel* Channel(u16 wChannel, bool bSource);
    // Detaches every channel and frees the table.
    void FreeChannels();
};
