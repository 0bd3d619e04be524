#include "sound/recorder.h"

#include <algorithm>
#include <cstring>

#include "sound/waveout.h"
#include "sound/wavfile.h"
#include "srclib/files/replacefile.h"

u32 g_dwRecordBufferBytes = 2000;
std::recursive_mutex g_csRecorder;

CWaveRecorder::CWaveRecorder()
{
    // The formats come from the system's default output device: every
    // device of this platform takes the same ones.
    PlatWaveCaps caps;
    if (!PlatWaveOutCaps(PLAT_WAVE_MAPPER, &caps))
        return;
    m_dwDevFormats = caps.dwFormats;
    m_dwDevSupport = caps.dwSupport;
    m_pHeader = static_cast<PlatWaveHeader*>(g_pPtrPool->Alloc(2 * sizeof(PlatWaveHeader)));
    if (!m_pHeader)
        return;
    std::memset(m_pHeader, 0, 2 * sizeof(PlatWaveHeader));
    m_bReady = 1;
}

CWaveRecorder::~CWaveRecorder()
{
    Stop();
    CloseFile();
    m_bReady = 0;
    g_pPtrPool->Free(m_pHeader);
    m_pHeader = nullptr;
    FreeBuffers();
}

void CWaveRecorder::FreeBuffers()
{
    for (u32 i = 0; i < 2; ++i) {
        if (m_hBuffer[i]) {
            if (m_pBuffer[i])
                HUnlock(m_hBuffer[i]);
            HFree(m_hBuffer[i]);
        }
        m_hBuffer[i] = 0;
        m_pBuffer[i] = nullptr;
    }
}

ERR CWaveRecorder::Open(SoundFormat fmt, u32, u16 wDevice)
{
    if (SetDevice(wDevice) != ERR_NOERR)
        return ERR_UNKNOWN;
    if (m_dwFormat == SF_NONE && SetFormat(fmt) != ERR_NOERR)
        return ERR_UNKNOWN;
    AllocBuffers(g_dwRecordBufferBytes);  // a failure shows in Start
    return ERR_NOERR;
}

u32 CWaveRecorder::Process()
{
    if (m_hWaveIn)
        PlatWaveInPoll(m_hWaveIn);
    return 0;
}

u32 CWaveRecorder::IsFormatSupported(SoundFormat fmt)
{
    if (!m_bReady)
        return 0;
    return (m_dwDevFormats & WaveFormatBit(fmt)) ? 1 : 0;
}

ERR CWaveRecorder::SetFormat(SoundFormat fmt)
{
    if (!m_bReady || m_hWaveIn || !IsFormatSupported(fmt))
        return ERR_UNKNOWN;
    m_dwFormat = fmt;
    return ERR_NOERR;
}

SoundFormat CWaveRecorder::GetFormat() { return m_bReady ? m_dwFormat : 0; }

// The input devices: an id is opened as an input device, so it is checked
// against those.
u32 CWaveRecorder::GetDeviceCount() { return PlatWaveInCount(); }

ERR CWaveRecorder::SetDevice(u16 wDevice)
{
    if (!m_bReady || m_hWaveIn)
        return ERR_UNKNOWN;
    if (wDevice != RECORDER_MAPPER && (static_cast<i16>(wDevice) < 0 || wDevice >= GetDeviceCount()))
        return ERR_UNKNOWN;
    m_wDevice = wDevice;
    return ERR_NOERR;
}

ERR CWaveRecorder::AllocBuffers(u32)
{
    if (!m_bReady || m_hWaveIn)
        return ERR_UNKNOWN;
    FreeBuffers();
    for (u32 i = 0; i < 2; ++i) {
        m_hBuffer[i] = HAlloc(g_dwRecordBufferBytes + 8);
        if (!m_hBuffer[i])
            return ERR_UNKNOWN;
        m_pBuffer[i] = static_cast<u8*>(HLock(m_hBuffer[i]));
        if (!m_pBuffer[i])
            return ERR_UNKNOWN;
    }
    return ERR_NOERR;
}

ERR CWaveRecorder::PrepareHeader(u16 wIndex)
{
    if (!m_bReady)
        return ERR_UNKNOWN;
    if (wIndex > 1 || !m_pBuffer[wIndex] || !m_pHeader)
        return ALLOCFAIL;
    PlatWaveHeader& h = m_pHeader[wIndex];
    std::memset(&h, 0, sizeof(h));
    h.lpData = m_pBuffer[wIndex];
    h.dwBufferLength = g_dwRecordBufferBytes;
    h.dwUser = wIndex;
    return PlatWaveInPrepare(m_hWaveIn, &h) ? ERR_NOERR : ERR_UNKNOWN;
}

ERR CWaveRecorder::Start()
{
    std::lock_guard<std::recursive_mutex> g(g_csRecorder);
    if (!m_bReady || m_hWaveIn)
        return ERR_UNKNOWN;
    PlatWaveFormat wf{};
    wf.wChannels = static_cast<u16>(SoundChannels(m_dwFormat));
    wf.dwRate = SoundRate(m_dwFormat);
    wf.wBits = static_cast<u16>(SoundSampleBytes(m_dwFormat) * 8);
    m_hWaveIn = PlatWaveInOpen(m_wDevice == RECORDER_MAPPER ? PLAT_WAVE_MAPPER : m_wDevice, wf, WaveInProc,
                               reinterpret_cast<uintptr_t>(this));
    if (!m_hWaveIn) {
        m_bReady = 0;
        return ERR_UNKNOWN;
    }
    ERR err = ERR_NOERR;
    for (u16 i = 0; i < 2 && err == ERR_NOERR; ++i) {
        err = PrepareHeader(i);
        if (err == ERR_NOERR && !PlatWaveInAddBuffer(m_hWaveIn, &m_pHeader[i]))
            err = ERR_UNKNOWN;
    }
    if (err != ERR_NOERR) {
        Stop();
        m_bReady = 0;
        return err;
    }
    m_nQueued = 2;
    m_bStopping = 0;
    PlatWaveInStart(m_hWaveIn);
    return ERR_NOERR;
}

u32 CWaveRecorder::IsRecording()
{
    if (!m_bReady)
        return 0;
    return m_hWaveIn ? 1 : 0;
}

ERR CWaveRecorder::Stop()
{
    if (!m_hWaveIn)
        return ERR_NOERR;
    m_bStopping = 1;
    std::lock_guard<std::recursive_mutex> g(g_csRecorder);
    if (!PlatWaveInReset(m_hWaveIn))
        PlatWaveInReset(m_hWaveIn);  // once more, so the close finds nothing added
    m_nQueued = 0;
    if (m_pHeader) {
        PlatWaveInUnprepare(m_hWaveIn, &m_pHeader[0]);
        PlatWaveInUnprepare(m_hWaveIn, &m_pHeader[1]);
    }
    if (!PlatWaveInClose(m_hWaveIn))
        PlatWaveInClose(m_hWaveIn);
    m_hWaveIn = nullptr;
    return ERR_NOERR;
}

namespace {

// The recording's file open for writing from its start: the part file beside
// pPath, or pPath itself, cut, in a folder that takes no new files.
CFile* OpenRecordingFile(const char* pPath, const std::string& part, BOOL* pbInPlace)
{
    ERR err = ERR_NOERR;
    *pbInPlace = FALSE;
    // A file there that the recording could not take the place of (one held
    // open) refuses it now rather than losing it at its end.
    if (CFile* old = g_pfnFileOpen(pPath, FM_READ | FM_WRITE, &err))
        delete old;
    else if (g_pfnFileExists(pPath))
        return nullptr;
    CFile* f = g_pfnFileOpen(part.c_str(), FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    if (f || err != ACCESSDENIED)
        return f;
    *pbInPlace = TRUE;
    f = g_pfnFileOpen(pPath, FM_READ | FM_WRITE, &err);
    if (!f)
        return g_pfnFileOpen(pPath, FM_READ | FM_WRITE | FM_CREATE, &err);
    if (f->Seek(0, 0) != ERR_NOERR || f->Truncate() != ERR_NOERR) {
        delete f;
        return nullptr;
    }
    return f;
}

}  // namespace

u32 CWaveRecorder::StartFile(const char* pPath)
{
    std::lock_guard<std::recursive_mutex> g(g_csRecorder);
    CloseFile();
    if (!pPath)
        return 1;
    const std::string part = FSTempPath(pPath);
    BOOL bInPlace = FALSE;
    CFile* f = OpenRecordingFile(pPath, part, &bInPlace);
    if (!f)
        return 1;
    auto* mem = new (std::nothrow) CMemFile(f, TRUE, TRUE, 1024);
    if (!mem) {
        delete f;
        return 1;
    }
    // What fails from here on leaves no part file behind.
    m_pOutFile = mem;
    m_strPath = pPath;
    m_strPart = bInPlace ? std::string() : part;
    if (!mem->m_bOpen) {
        DropFile();
        return 1;
    }
    TWavFormat wf{};
    wf.wTag = 1;
    wf.wChannels = static_cast<u16>(SoundChannels(m_dwFormat));
    wf.dwRate = SoundRate(m_dwFormat);
    wf.wBlockAlign = static_cast<u16>(BytesPerFrame(m_dwFormat));
    wf.dwAvgBytes = wf.wBlockAlign * wf.dwRate;
    wf.wBits = static_cast<u16>(SoundSampleBytes(m_dwFormat) * 8);
    // Both sizes stay 0 until the file is closed: a recording cut short
    // reads as empty rather than as garbage.
    u8 zero[4] = {};
    if (WriteWavHeader(mem, wf, 0) != ERR_NOERR || mem->WriteAt(zero, 4, 4, nullptr) != ERR_NOERR ||
        mem->Seek(WAV_HEADER_PLAIN, 0) != ERR_NOERR) {
        DropFile();
        return 1;
    }
    m_dwBytesWritten = 0;
    return 0;
}

ERR CWaveRecorder::CloseFile()
{
    std::lock_guard<std::recursive_mutex> g(g_csRecorder);
    if (!m_pOutFile)
        return ERR_NOERR;
    u8 size[4];
    WriteU32LE(size, m_dwBytesWritten + 36);
    ERR err = m_pOutFile->WriteAt(size, 4, 4, nullptr);
    WriteU32LE(size, m_dwBytesWritten);
    const ERR err2 = m_pOutFile->WriteAt(size, 40, 4, nullptr);
    if (err == ERR_NOERR)
        err = err2;
    // The recording reaches the disk here; a child's recording that could
    // not be written must not pass as saved.
    const ERR flushed = m_pOutFile->Flush();
    if (err == ERR_NOERR)
        err = flushed;
    delete m_pOutFile;
    m_pOutFile = nullptr;
    // Only a whole recording takes the place of the one before it.
    if (!m_strPart.empty()) {
        if (err == ERR_NOERR)
            err = FSPutInPlace(m_strPart.c_str(), m_strPath.c_str());
        if (err != ERR_NOERR)
            g_pfnFileDelete(m_strPart.c_str());
    }
    m_strPath.clear();
    m_strPart.clear();
    return err;
}

void CWaveRecorder::DropFile()
{
    std::lock_guard<std::recursive_mutex> g(g_csRecorder);
    if (!m_pOutFile)
        return;
    // Written to nowhere: the part file goes unread.
    m_pOutFile->m_bWriteBack = FALSE;
    delete m_pOutFile;
    m_pOutFile = nullptr;
    if (!m_strPart.empty())
        g_pfnFileDelete(m_strPart.c_str());
    m_strPath.clear();
    m_strPart.clear();
}

void WaveInProc(PlatWaveIn* hWaveIn, u32 dwMessage, uintptr_t dwInstance, uintptr_t dwParam1, uintptr_t)
{
    auto* rec = reinterpret_cast<CWaveRecorder*>(dwInstance);
    if (dwMessage != PLAT_WIM_DATA || !rec || rec->m_bStopping)
        return;
    std::lock_guard<std::recursive_mutex> g(g_csRecorder);
    auto* h = reinterpret_cast<PlatWaveHeader*>(dwParam1);
    if (!rec->IsRecording() || !PlatWaveInUnprepare(hWaveIn, h))
        return;
    if (rec->m_pOutFile) {
        // Only what the device recorded: a short buffer has stale bytes
        // after it.
        const u32 bytes = std::min(h->dwBytesRecorded, h->dwBufferLength);
        u32 written = 0;
        rec->m_pOutFile->Write(h->lpData, bytes, &written);
        rec->m_dwBytesWritten += written;
    }
    if (PlatWaveInPrepare(hWaveIn, h) && PlatWaveInAddBuffer(hWaveIn, h))
        ++rec->m_nQueued;
}
