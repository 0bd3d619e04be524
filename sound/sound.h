// Sound sources: what a mixer channel plays.
//
// CSound is the abstract source. CFileSound streams sample data from a file
// through a read buffer and hands it to the mixer frame by frame, converting
// rate, channels, sample width and volume on the way with the channel's
// converter. Its data is PCM or the program's ADPCM variant, decoded while
// it streams. CreateWavSound reads a WAV header (wavfile.h) and makes a
// CFileSound over its data chunk; OpenFileSound does the same for a path.
//
// Data positions: for PCM a data position is a file position. For ADPCM it
// counts decoded bytes: the data starts at the file position m_dwHeaderSize
// and data position p lies in the file at m_dwHeaderSize + (p −
// m_dwHeaderSize) / 4. Everything above the file (buffer sizes, positions,
// lengths) counts bytes of decoded samples.
//
// Two buffer regimes follow from the sizes. Resident: the buffer holds the
// whole data at offset (data position − m_dwDataStart), filled from the
// start as play needs it; any position can be played. Streaming: the buffer
// is a ring of the unread bytes from m_dwReadPos on; refills append what the
// file holds from m_dwFillPos; play must be sequential.
#pragma once

#include "sound/adpcm.h"
#include "sound/soundfmt.h"
#include "srclib/files/file.h"

class CSound : public virtual CObject {
    DECLARE_CLASS(CSound, 0)
public:
    CSound() = default;
    virtual ~CSound() = default;
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Renders frames of the converter's destination format, from the
    // destination position dwPos, in mode SCM_ADD, SCM_SET or SCM_OUT; answers
    // the frames rendered.
    virtual u32 Mix(void* pDst, u32 dwPos, u32 dwFrames, SoundConverter* pConv, u32 dwMode) = 0;
    // Frames of the sound's own rate for SF_NONE, else of the given format's.
    virtual u32 GetLength(SoundFormat fmt) = 0;
    // Moves play to a position in frames of the caller's format.
    virtual void Seek(SoundFormat, u32) {}
    virtual void OnDetach(SoundFormat, u32) {}
    // One read-ahead step; 0 when there is nothing to do.
    virtual ERR Fill() { return ERR_NOERR; }
    virtual ERR Suspend() { return ERR_NOTIMPLEMENTED; }
    virtual ERR Resume() { return ERR_NOTIMPLEMENTED; }
    virtual u32 IsSuspended() { return 0; }

    u32 m_bReady = 0;                  // open, with its buffer
    SoundFormat m_dwFormat = SF_NONE;  // read by the mixer and the game
};

class CFileSound : public CSound {
    DECLARE_CLASS(CFileSound, 0)
public:
    CFileSound() = default;
    ~CFileSound() override;

    // Over the data from dwStart to dwEnd (data positions) of pFile, which
    // the sound deletes when bOwnFile is set. ERR_UNKNOWN without a file or
    // with the start above the end; else SetBufferSize's answer.
    ERR Open(CFile* pFile, u32 bOwnFile, u32 dwStart, u32 dwEnd, SoundFormat fmt, u32 dwBufferSize);
    // A new, empty read buffer of about dwBytes (0: an eighth of a second),
    // cut to the data and rounded up to 32 bytes plus some. The positions
    // stay, except that a refill goes on from where play stands, since what
    // had been read ahead is gone.
    ERR SetBufferSize(u32 dwBytes);

    u32 Mix(void* pDst, u32 dwPos, u32 dwFrames, SoundConverter* pConv, u32 dwMode) override;
    u32 GetLength(SoundFormat fmt) override;
    void Seek(SoundFormat fmt, u32 dwPos) override;
    ERR Fill() override;
    // Suspending frees the read buffer; the sound renders nothing until resumed.
    ERR Suspend() override;
    ERR Resume() override;
    u32 IsSuspended() override { return m_bSuspended; }

    // Reads dwBytes of decoded data at data position dwPos into pDst.
    virtual ERR ReadData(void* pDst, u32 dwPos, u32 dwBytes, u32* pdwRead);

    bool IsResident() const { return m_dwRingSize >= m_dwDataEnd - m_dwDataStart; }
    u32 GetReadPos() const { return m_dwReadPos; }
    u32 GetDataEnd() const { return m_dwDataEnd; }
    u32 GetBuffered() const { return m_dwRingValid; }

    // The game sets these directly: the compression before Open (CreateWavSound
    // does), the read-ahead position back to the data start before it resizes
    // the buffer, and the per-refill read limit.
    u32 m_dwCompression = 0;         // 0 PCM, 1 the program's ADPCM
    u32 m_dwRingSize = 0;
    u32 m_dwDataStart = 0;
    u32 m_dwFillPos = 0;             // data position the buffer has been filled up to
    u32 m_dwReadStep = 0xFFFFFFFF;   // at most this many bytes per refill
    u32 m_dwHeaderSize = 0;          // file position of the sample data

private:
    friend CFileSound* OpenFileSound(const char* pPath, u32 dwBufferSize, ERR* pErr);

    // One refill: *pdwBrought is what it added to the buffer.
    ERR Refill(u32* pdwBrought);
    // Streaming: empties the buffer and makes pos the next byte to read and to play.
    void Restart(u32 dwPos);
    // The sound's frame at a data position when it is in the buffer, else 0.
    const u8* BufferedFrame(u32 dwPos) const;
    // Destination frames that lie within one source frame: copies of the
    // frame before them, or at the destination's start of the sound's frame here.
    void FillEnd(u8* pDst, u32 dwFrames, bool bAtStart, u32 dwPos, SoundConverter* pConv, u32 dwMode);
    void FreeBuffers();
    // A run of the converter over bytes of the buffer from the ring offset;
    // answers the destination frames written.
    u32 Convert(u8* pDst, u32 dwBytes, u32 dwDstFrames, SoundConverter* pConv, u32 dwMode);

    CAdpcmCodec* m_pCodec = nullptr;
    u8* m_pRing = nullptr;
    u8* m_pDecode = nullptr;    // ADPCM: decoded samples on their way to the ring
    u32 m_dwRingOff = 0;        // offset of the next byte to consume
    u32 m_dwRingValid = 0;      // buffered bytes from there on
    CFile* m_pFile = nullptr;
    u32 m_bOwnFile = 0;
    u32 m_dwDataEnd = 0;
    u32 m_dwReadPos = 0;        // data position of the next byte to consume
    u32 m_bSuspended = 0;
};

// A sound over the WAV file read from pFile's current position: 8- or 16-bit
// PCM or the ADPCM variant (format tag 0x104, 16 bits), one or two channels,
// 4000 to 45000 Hz. The file stays the caller's. A header that breaks a rule
// gives ERR_UNKNOWN; read and seek errors pass on; 0 with no error set when
// the object cannot be had. The data ends where the file does when the data
// chunk claims more.
CFileSound* CreateWavSound(CFile* pFile, u32 dwBufferSize, ERR* pErr);

// The same for a path; the sound owns the file it opened.
CFileSound* OpenFileSound(const char* pPath, u32 dwBufferSize, ERR* pErr);
