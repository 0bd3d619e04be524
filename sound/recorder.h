// The voice recorder: records from the platform's wave input into a WAV
// file. Two buffers circulate between the input device and WaveInProc, which
// appends each full buffer to the file (in memory) and hands it back at once;
// closing the file completes its header and writes it to disk.
//
// On this platform the input device hands buffers back from the main thread,
// inside Process, which the owner calls once per main-loop pass while it
// records. g_csRecorder still guards the recorder's state, for drivers that
// call back from a thread of their own.
#pragma once

#include <mutex>
#include <string>

#include "platform/audioin.h"
#include "sound/soundfmt.h"
#include "srclib/core/memalloc.h"
#include "srclib/files/memfile.h"

// Bytes of each input buffer and of each write to the file.
extern u32 g_dwRecordBufferBytes;
// Shared by every recorder and its callback; Start takes it again inside
// when it stops a failed start.
extern std::recursive_mutex g_csRecorder;

inline constexpr u16 RECORDER_MAPPER = 0xFFFF;

class CSoundRecorder {
public:
    CSoundRecorder() = default;
    virtual ~CSoundRecorder() = default;
    CSoundRecorder(const CSoundRecorder&) = delete;
    CSoundRecorder& operator=(const CSoundRecorder&) = delete;

    virtual ERR Open(SoundFormat fmt, u32 dwFactor, u16 wDevice) = 0;
    virtual u32 Process() = 0;
    virtual u32 IsFormatSupported(SoundFormat fmt) = 0;
    virtual ERR SetFormat(SoundFormat fmt) = 0;
    virtual SoundFormat GetFormat() = 0;
    virtual u32 GetDeviceCount() = 0;
    virtual ERR SetDevice(u16 wDevice) = 0;
    virtual ERR Start() = 0;
    virtual u32 IsRecording() = 0;
    virtual ERR Stop() = 0;
    // 0 when the file is open and its header written, 1 when it cannot be
    // opened or created.
    virtual u32 StartFile(const char* pPath) = 0;
    virtual ERR CloseFile() = 0;

    // The recording in memory until it is closed.
    CMemFile* m_pOutFile = nullptr;
    u32 m_bReady = 0;
    u32 m_nQueued = 0;
    u32 m_dwBytesWritten = 0;
    u16 m_wDevice = RECORDER_MAPPER;
};

class CWaveRecorder : public CSoundRecorder {
public:
    CWaveRecorder();
    // Stops, closes the file, frees the headers and buffers.
    ~CWaveRecorder() override;

    ERR Open(SoundFormat fmt, u32 dwFactor, u16 wDevice) override;
    // Hands the buffers the device has filled to WaveInProc.
    u32 Process() override;
    u32 IsFormatSupported(SoundFormat fmt) override;
    ERR SetFormat(SoundFormat fmt) override;
    SoundFormat GetFormat() override;
    u32 GetDeviceCount() override;
    ERR SetDevice(u16 wDevice) override;
    ERR Start() override;
    // 1 while the input device is open; 0 otherwise, and when not ready.
    u32 IsRecording() override;
    // Closes the device even when its reset fails: the buffers it would
    // fill go when the recorder does.
    ERR Stop() override;
    // A file still open is closed first. The recording is written beside
    // pPath under FSTempPath's name (pPath itself, cut, only in a folder
    // that takes no new files), so the file that was there stays whole until
    // the new one is.
    u32 StartFile(const char* pPath) override;
    // The sizes, then everything to disk, and the recording in the place of
    // the file before it; answers the first error, and then the file before
    // stays and no part file is left.
    ERR CloseFile() override;
    // Ends the file without saving it: a recording that never started
    // leaves the file before it as it was and no part file.
    void DropFile();

    ERR AllocBuffers(u32 dwBytes);
    ERR PrepareHeader(u16 wIndex);

    SoundFormat m_dwFormat = SF_NONE;
    u32 m_dwDevFormats = 0, m_dwDevSupport = 0;
    PlatWaveIn* m_hWaveIn = nullptr;
    PlatWaveHeader* m_pHeader = nullptr;  // two
    HMEM m_hBuffer[2] = {};
    u8* m_pBuffer[2] = {};
    u32 m_bStopping = 0;
    std::string m_strPath;  // the open file's name
    std::string m_strPart;  // where it is written; empty when in place

private:
    friend void WaveInProc(PlatWaveIn*, u32, uintptr_t, uintptr_t, uintptr_t);
    void FreeBuffers();
};

void WaveInProc(PlatWaveIn* hWaveIn, u32 dwMessage, uintptr_t dwInstance, uintptr_t dwParam1, uintptr_t dwParam2);
