#include "sound/sound.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/wavfile.h"
#include "srclib/core/memalloc.h"

IMPLEMENT_CLASS(CSound, CObject)
IMPLEMENT_CLASS(CFileSound, CSound)

namespace {

// Bytes of one 16-bit sample pair: an ADPCM code byte decodes to four bytes,
// so data positions that lie on whole code bytes are multiples of this from
// the data start.
constexpr u32 kCodeBytes = 4;

}  // namespace

CFileSound::~CFileSound()
{
    if (m_bOwnFile)
        delete m_pFile;
    FreeBuffers();
    delete m_pCodec;
}

void CFileSound::FreeBuffers()
{
    g_pPtrPool->Free(m_pRing);
    g_pPtrPool->Free(m_pDecode);
    m_pRing = m_pDecode = nullptr;
}

ERR CFileSound::Open(CFile* pFile, u32 bOwnFile, u32 dwStart, u32 dwEnd, SoundFormat fmt, u32 dwBufferSize)
{
    m_bReady = 0;
    if (m_bOwnFile && m_pFile != pFile)
        delete m_pFile;
    m_pFile = nullptr;
    m_bOwnFile = 0;
    FreeBuffers();
    if (m_dwCompression == 1) {
        if (!m_pCodec && !(m_pCodec = new (std::nothrow) CAdpcmCodec))
            return ALLOCFAIL;
        m_pCodec->ResetDecoder();
    } else {
        delete m_pCodec;
        m_pCodec = nullptr;
    }
    if (!pFile || dwStart > dwEnd)
        return ERR_UNKNOWN;
    m_dwDataStart = dwStart;
    m_dwDataEnd = dwEnd;
    m_dwFillPos = m_dwReadPos = dwStart;
    m_pFile = pFile;
    m_bOwnFile = bOwnFile;
    m_dwFormat = fmt;
    m_bReady = 1;
    return SetBufferSize(dwBufferSize);
}

ERR CFileSound::SetBufferSize(u32 dwBytes)
{
    if (!m_pFile)
        return ERR_UNKNOWN;
    FreeBuffers();
    m_bReady = 0;
    u64 size = dwBytes ? dwBytes : (static_cast<u64>(SoundRate(m_dwFormat)) * BytesPerFrame(m_dwFormat)) >> 3;
    size = std::min<u64>(size, m_dwDataEnd - m_dwDataStart);
    size = (size + 32) & ~u64{31};
    // The decode buffer is four times the read buffer and must fit 32 bits too.
    if (size > (m_pCodec ? 0x3FFFFFE0u : 0xFFFFFFE0u))
        return ALLOCFAIL;
    m_pRing = static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(size)));
    if (m_pRing && m_pCodec)
        m_pDecode = static_cast<u8*>(g_pPtrPool->Alloc(static_cast<u32>(size * 4)));
    if (!m_pRing || (m_pCodec && !m_pDecode)) {
        FreeBuffers();
        return ALLOCFAIL;
    }
    m_dwRingSize = static_cast<u32>(size);
    m_dwRingOff = m_dwRingValid = 0;
    // What had been read ahead is gone with the old buffer: refills go on
    // from where play stands (the whole data again for a resident sound).
    if (IsResident())
        m_dwFillPos = m_dwDataStart;
    else
        Restart(std::min(std::max(m_dwReadPos, m_dwDataStart), m_dwDataEnd));
    m_bReady = 1;
    return ERR_NOERR;
}

void CFileSound::Restart(u32 dwPos)
{
    m_dwFillPos = m_dwReadPos = dwPos;
    // ADPCM: ring offsets keep the alignment of their data positions to code
    // bytes, so the ring's end is always a code byte's end and a refill that
    // wraps never splits one (which would decode its first sample twice).
    m_dwRingOff = m_pCodec ? (dwPos - m_dwDataStart) % kCodeBytes : 0;
    m_dwRingValid = 0;
}

u32 CFileSound::GetLength(SoundFormat fmt)
{
    const u32 frames = (m_dwDataEnd - m_dwDataStart) / BytesPerFrame(m_dwFormat);
    return fmt == SF_NONE ? frames : ScaleFrames(frames, m_dwFormat, fmt);
}

void CFileSound::Seek(SoundFormat fmt, u32 dwPos)
{
    CMixerBusy busy;
    if (!m_bReady || IsResident())
        return;
    const u64 pos = m_dwDataStart + static_cast<u64>(ScaleFrames(dwPos, fmt, m_dwFormat)) * BytesPerFrame(m_dwFormat);
    Restart(static_cast<u32>(std::min<u64>(pos, m_dwDataEnd)));
}

ERR CFileSound::Suspend()
{
    if (m_bSuspended)
        return ERR_UNKNOWN;
    m_bSuspended = 1;
    g_pPtrPool->Free(m_pRing);
    m_pRing = nullptr;
    return ERR_NOERR;
}

ERR CFileSound::Resume()
{
    if (!m_bSuspended)
        return ERR_UNKNOWN;
    m_bSuspended = 0;
    return SetBufferSize(m_dwRingSize);
}

ERR CFileSound::ReadData(void* pDst, u32 dwPos, u32 dwBytes, u32* pdwRead)
{
    CMixerBusy busy;
    if (!m_pCodec)
        return m_pFile->ReadAt(pDst, dwPos, dwBytes, pdwRead);
    if (pdwRead)
        *pdwRead = 0;
    if (!m_pDecode)
        return ERR_UNKNOWN;
    // The code bytes that hold the samples asked for; a start inside a code
    // byte decodes its first sample too (the predictor needs it) and drops it.
    const u32 rel = dwPos - m_dwHeaderSize;
    u32 skip = rel % kCodeBytes;
    u32 at = m_dwHeaderSize + rel / kCodeBytes;
    u32 codes = static_cast<u32>((static_cast<u64>(rel) + dwBytes + kCodeBytes - 1) / kCodeBytes) - rel / kCodeBytes;
    // The caller may ask for more than the decode buffer holds: it goes in
    // pieces, each piece's codes read behind the room its samples take.
    const u32 piece = m_dwRingSize * kCodeBytes / (kCodeBytes + 1);
    u8* const in = m_pDecode + piece * kCodeBytes;
    u8* out = static_cast<u8*>(pDst);
    u32 done = 0;
    ERR err = ERR_NOERR;
    while (codes && done < dwBytes) {
        const u32 want = std::min(codes, piece);
        u32 got = 0;
        err = m_pFile->ReadAt(in, at, want, &got);
        m_pCodec->DecodeBuffer(in, reinterpret_cast<i16*>(m_pDecode), got);
        const u32 avail = got * kCodeBytes > skip ? std::min(got * kCodeBytes - skip, dwBytes - done) : 0;
        std::memcpy(out + done, m_pDecode + skip, avail);
        done += avail;
        skip = 0;
        at += got;
        codes -= got;
        if (err != ERR_NOERR || got < want)
            break;
    }
    if (pdwRead)
        *pdwRead = done;
    return err;
}

ERR CFileSound::Fill()
{
    u32 brought = 0;
    return Refill(&brought);
}

ERR CFileSound::Refill(u32* pdwBrought)
{
    *pdwBrought = 0;
    MixerStep(273);
    MixerStep(274);
    if (!m_bReady || m_bSuspended || !m_pRing)
        return ERR_NOERR;
    MixerStep(287);
    u32 w, chunk;
    {
        CMixerBusy busy;
        w = m_dwRingOff + m_dwRingValid;
        chunk = std::min(m_dwReadStep, m_dwRingSize - m_dwRingValid);
    }
    MixerStep(293);
    if (IsResident() && w >= m_dwDataEnd - m_dwDataStart)
        return ERR_NOERR;
    MixerStep(298);
    if (m_dwFillPos >= m_dwDataEnd)
        m_dwFillPos = m_dwDataStart;  // a streaming loop reads the data again
    MixerStep(303);
    chunk = std::min(chunk, m_dwDataEnd - m_dwFillPos);
    if (m_pCodec) {
        // Refills end on whole code bytes, so the next one starts where the
        // decoder stands.
        const u32 rel = m_dwFillPos - m_dwDataStart;
        u32 end = (rel + chunk) / kCodeBytes * kCodeBytes;
        if (end <= rel) {
            // A read limit under one code byte still moves on by one.
            end = rel / kCodeBytes * kCodeBytes + kCodeBytes;
            if (end - rel > std::min(m_dwRingSize - m_dwRingValid, m_dwDataEnd - m_dwFillPos))
                end = rel;
        }
        chunk = end - rel;
    }
    if (chunk == 0)
        return ERR_NOERR;
    MixerStep(307);
    if (w >= m_dwRingSize)
        w -= m_dwRingSize;
    // Every pass over the data starts from the decoder's reset state, as the
    // codes were made.
    if (m_pCodec && m_dwFillPos == m_dwDataStart)
        m_pCodec->ResetDecoder();
    MixerStep(309);
    const u32 head = std::min(chunk, m_dwRingSize - w);
    u32 got = 0;
    ERR err = ReadData(m_pRing + w, m_dwFillPos, head, &got);
    if (err == ERR_NOERR && head < chunk) {
        MixerStep(312);
        u32 got2 = 0;
        err = ReadData(m_pRing, m_dwFillPos + head, chunk - head, &got2);
        got += got2;
    }
    MixerStep(316);
    // A file that ends before its data chunk says brings less: what came is
    // counted; anything else that failed brought nothing usable.
    if (err != ERR_NOERR && err != ERR_EOF)
        return err;
    {
        CMixerBusy busy;
        m_dwRingValid += got;
        m_dwFillPos += got;
    }
    *pdwBrought = got;
    return err;
}

const u8* CFileSound::BufferedFrame(u32 dwPos) const
{
    const u32 fb = BytesPerFrame(m_dwFormat);
    if (IsResident())
        return m_dwFillPos >= dwPos && m_dwFillPos - dwPos >= fb ? m_pRing + (dwPos - m_dwDataStart) : nullptr;
    if (dwPos == m_dwReadPos && m_dwRingValid >= fb && m_dwRingOff + fb <= m_dwRingSize)
        return m_pRing + m_dwRingOff;
    return nullptr;
}

void CFileSound::FillEnd(u8* pDst, u32 dwFrames, bool bAtStart, u32 dwPos, SoundConverter* pConv, u32 dwMode)
{
    if (dwMode == SCM_ADD || dwFrames == 0)
        return;
    const SoundFormat dst = pConv->dwDstFormat;
    const u32 stride = dwMode == SCM_OUT ? BytesPerFrame(dst) : 4 * SoundChannels(dst);
    u8 edge[8];
    const u8* model = pDst - stride;
    if (bAtStart) {
        // Nothing before the destination's start belongs to it: the sound's
        // own frame at this position stands in, or silence when it is not here.
        const u8* frame = BufferedFrame(dwPos);
        if (frame && pConv->pfnConvert[dwMode])
            pConv->pfnConvert[dwMode](edge, frame, 1, 1, pConv);
        else
            std::memset(edge, dwMode == SCM_OUT && !(dst & SF_16BIT) ? 0x80 : 0, sizeof edge);
        model = edge;
    }
    for (u32 k = 0; k < dwFrames; ++k)
        std::memcpy(pDst + static_cast<size_t>(k) * stride, model, stride);
}

u32 CFileSound::Mix(void* pDst, u32 dwPos, u32 dwFrames, SoundConverter* pConv, u32 dwMode)
{
    if (!m_bReady || m_bSuspended || !m_pRing || !pConv || dwMode > SCM_OUT)
        return 0;
    const SoundFormat own = m_dwFormat, dst = pConv->dwDstFormat;
    const u32 fb = BytesPerFrame(own);
    const u32 stride = dwMode == SCM_OUT ? BytesPerFrame(dst) : 4 * SoundChannels(dst);
    const u64 start = m_dwDataStart + static_cast<u64>(ScaleFrames(dwPos, dst, own)) * fb;
    if (start > m_dwDataEnd)
        return 0;
    u32 pos = static_cast<u32>(start);
    u8* out = static_cast<u8*>(pDst);
    u32 done = 0;
    const bool resident = IsResident();

    // Converts bytes of the buffer from the ring offset into frames of the
    // destination and moves every count past them.
    auto consume = [&](u32 bytes, u32 frames) {
        if (pConv->pfnConvert[dwMode])
            pConv->pfnConvert[dwMode](out, m_pRing + m_dwRingOff, frames, bytes / fb, pConv);
        m_dwRingValid -= bytes;
        m_dwRingOff += bytes;
        m_dwReadPos += bytes;
        pos += bytes;
        out += static_cast<size_t>(frames) * stride;
        done += frames;
    };
    // A refill that brings nothing (the file ends early, or cannot be read)
    // ends the waiting: the channel renders short instead of spinning here.
    auto refillUntil = [&](auto needMore) {
        while (needMore() && !g_bInIrq) {
            u32 brought = 0;
            Refill(&brought);
            if (brought == 0)
                break;
        }
    };

    while (done < dwFrames) {
        u32 left = dwFrames - done;
        const u64 want = static_cast<u64>(ScaleFrames(left, dst, own)) * fb;
        if (want == 0) {
            // Less than one source frame of destination is left.
            FillEnd(out, left, done == 0, pos, pConv, dwMode);
            return dwFrames;
        }
        if (resident) {
            refillUntil([&] { return m_dwFillPos < pos; });
            if (m_dwFillPos < pos)
                return done;
            const u32 off = pos - m_dwDataStart;
            m_dwRingValid += m_dwRingOff - off;
            m_dwReadPos = pos;
            m_dwRingOff = off;
        }
        if (pos == m_dwDataStart && m_dwReadPos == m_dwDataEnd)
            m_dwReadPos = m_dwDataStart;  // a looping channel starting over
        if (pos != m_dwReadPos)
            return done;
        refillUntil([&] { return want > m_dwRingValid && m_dwRingValid < m_dwRingSize; });
        u32 bytes = static_cast<u32>(std::min<u64>({want, m_dwRingValid, m_dwDataEnd - m_dwReadPos}));
        bytes -= bytes % fb;  // a last partial frame is no frame
        if (bytes == 0)
            return done;
        if (m_dwRingOff + bytes > m_dwRingSize) {
            const u32 head = m_dwRingSize - m_dwRingOff;
            consume(head, std::min(ScaleFrames(head / fb, own, dst), left));
            m_dwRingOff = 0;
            bytes -= head;
            left = dwFrames - done;
            if (left == 0)
                return done;
        }
        consume(bytes, std::min(std::max<u32>(1, ScaleFrames(bytes / fb, own, dst)), left));
    }
    return done;
}

// ---------------------------------------------------------------------------

CFileSound* CreateWavSound(CFile* pFile, u32 dwBufferSize, ERR* pErr)
{
    auto fail = [pErr](ERR err) -> CFileSound* {
        if (pErr)
            *pErr = err;
        return nullptr;
    };
    if (pErr)
        *pErr = ERR_NOERR;
    TWavFormat fmt;
    u32 pos = 0, size = 0;
    const ERR err = ReadWavHeader(pFile, &fmt, &pos, &size);
    if (err != ERR_NOERR)
        return fail(err);
    const bool adpcm = fmt.wTag == WAVE_FORMAT_ADPCM_VARIANT;
    if ((fmt.wChannels != 1 && fmt.wChannels != 2) || fmt.dwRate < 4000 || fmt.dwRate > 45000 ||
        (fmt.wBits != 8 && fmt.wBits != 16) || (adpcm && fmt.wBits != 16))
        return fail(ERR_UNKNOWN);
    // Data positions are 32-bit: decoded ADPCM data past them is cut off.
    u64 length = adpcm ? static_cast<u64>(size) * kCodeBytes : size;
    length = std::min<u64>(length, (0xFFFFFFFFu - pos) / kCodeBytes * kCodeBytes);

    CFileSound* sound = new (std::nothrow) CFileSound;
    if (!sound)
        return nullptr;
    sound->m_dwHeaderSize = pos;
    sound->m_dwCompression = adpcm ? 1 : 0;
    const ERR openErr = sound->Open(pFile, 0, pos, pos + static_cast<u32>(length),
                                    MakeSoundFormat(fmt.dwRate, fmt.wBits, fmt.wChannels), dwBufferSize);
    if (openErr != ERR_NOERR) {
        delete sound;
        return fail(openErr);
    }
    return sound;
}

CFileSound* OpenFileSound(const char* pPath, u32 dwBufferSize, ERR* pErr)
{
    ERR err = ERR_NOERR;
    CFile* file = g_pfnFileOpen(pPath, FM_READ | FM_SHAREREAD | FM_SHAREWRITE, &err);
    if (!file) {
        if (pErr)
            *pErr = err;
        return nullptr;
    }
    CFileSound* sound = CreateWavSound(file, dwBufferSize, pErr);
    if (!sound) {
        delete file;
        return nullptr;
    }
    sound->m_bOwnFile = 1;
    return sound;
}
