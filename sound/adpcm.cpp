/*
 * Turns 16-bit samples into 4-bit codes and back, and runs whole WAV files through that coder.
 * EncodeSample and DecodeNibble move a predictor and a step index identically for the same code,
 * so a decoder started from the same state retraces the encoder's predictor. CAdpcmCodec loads
 * this state from its members before a run and stores it afterwards, separately for each
 * direction, so a stream may be cut between any two code bytes. The converter reads one header,
 * writes the other, resets the direction it needs and then streams chunks through EncodeBuffer or
 * DecodeBuffer.
 */
#include "sound/adpcm.h"

#include <algorithm>

#include "sound/wavfile.h"
#include "srclib/core/memalloc.h"

namespace {

// Indexed by the whole code. Bit 8 is only the sign, so both halves are equal: magnitudes 0 to 3
// shrink the step by one entry, 4 to 7 enlarge it by 2 to 8.
constexpr i32 kIndexAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Entries grow by roughly a tenth each, so moving the index scales the step. Indexes run from 0 to
// 88, which is what ClampIndex enforces.
constexpr i32 kStepSize[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline i32 ClampIndex(i32 i) { return std::clamp(i, 0, 88); }
inline i32 ClampSample(i32 v) { return std::clamp(v, -32768, 32767); }

// One code through the decoder: the new predictor.
inline i32 DecodeNibble(u32 code, i32& predictor, i32& index)
{
    // The step is read before the index moves: this code was made with the old step, and the new
    // index serves the next sample.
    const i32 step = kStepSize[index];
    index = ClampIndex(index + kIndexAdjust[code]);
    // Half of the smallest unit, step / 4, puts the result in the middle of the range the code
    // stands for. With step 16, code 5 gives 2 + 16 + 4 = 22.
    i32 diff = step >> 3;
    if (code & 4)
        diff += step;
    if (code & 2)
        diff += step >> 1;
    if (code & 1)
        diff += step >> 2;
    // Clamping must match EncodeSample's exactly, or the two predictors would part after a loud
    // passage.
    predictor = ClampSample(code & 8 ? predictor - diff : predictor + diff);
    return predictor;
}

// One sample through the encoder: its code.
inline u32 EncodeSample(i32 x, i32& predictor, i32& index)
{
    i32 step = kStepSize[index];
    // Two 16-bit values can differ by up to 65535, so the difference needs 32 bits.
    i32 d = x - predictor;
    const u32 sign = d < 0 ? 8 : 0;
    if (d < 0)
        d = -d;
    u32 code = 0;
    // Collects the same amount that DecodeNibble will derive from the code. With step 16 and d =
    // 23, bit 4 leaves 7, 7 is below 8, and 7 reaches 4, so the code is 5 and vp is 2 + 16 + 4 =
    // 22. A difference too large for code 7 is caught up by later samples as the index rises.
    i32 vp = step >> 3;
    if (d >= step) {
        code = 4;
        d -= step;
        vp += step;
    }
    step >>= 1;
    if (d >= step) {
        code |= 2;
        d -= step;
        vp += step;
    }
    step >>= 1;
    if (d >= step) {
        code |= 1;
        vp += step;
    }
    // The predictor follows the decoded value, not x, so rounding errors are corrected by the next
    // code instead of piling up in the decoder.
    predictor = ClampSample(sign ? predictor - vp : predictor + vp);
    index = ClampIndex(index + kIndexAdjust[code | sign]);
    return code | sign;
}

}  // namespace

// ---------------------------------------------------------------------------
// CSoundCodec

CSoundCodec::CSoundCodec() { Reset(); }

// Called from the base constructor, the two virtual calls reach the empty base versions; on a
// finished codec they reach the overrides.
void CSoundCodec::Reset()
{
    ResetEncoder();
    ResetDecoder();
}

ERR CSoundCodec::SetBlockSize(u32 dwSamples) { return dwSamples == 0 ? ERR_NOERR : BADSIZE; }
ERR CSoundCodec::SetSampleFormat(u32 dwFormat) { return dwFormat == 0 ? ERR_NOERR : ADPCM_BADFORMAT; }
ERR CSoundCodec::SetFormat2(u32 dwFormat) { return dwFormat == 0 ? ERR_NOERR : ADPCM_BADFORMAT; }
ERR CSoundCodec::Encode(const i16*, u8*, u32*) { return ERR_UNKNOWN; }
ERR CSoundCodec::Decode(const u8*, i16*) { return ERR_UNKNOWN; }

// ---------------------------------------------------------------------------
// CAdpcmCodec

CAdpcmCodec::CAdpcmCodec()
{
    // The base constructor ran before this class's overrides existed.
    Reset();
    SetSampleFormat(0);
    SetFormat2(0);
    SetBlockSize(0);
}

void CAdpcmCodec::ResetEncoder() { m_lEncPredictor = m_lEncIndex = 0; }
void CAdpcmCodec::ResetDecoder() { m_lDecPredictor = m_lDecIndex = 0; }

ERR CAdpcmCodec::SetBlockSize(u32 dwSamples)
{
    // Two samples share one byte, so an odd block would end in half a byte.
    if (dwSamples & 1)
        return BADSIZE;
    m_dwBlockSize = dwSamples ? dwSamples : 1024;
    return ERR_NOERR;
}

ERR CAdpcmCodec::SetSampleFormat(u32 dwFormat)
{
    if (dwFormat > 2)
        return ADPCM_BADFORMAT;
    m_dwSampleFormat = dwFormat ? dwFormat : 1;
    return ERR_NOERR;
}

ERR CAdpcmCodec::SetFormat2(u32 dwFormat)
{
    if (dwFormat > 2)
        return ADPCM_BADFORMAT;
    m_dwFormat2 = dwFormat ? dwFormat : 1;
    return ERR_NOERR;
}

// Reads 2 × dwPairs samples and writes dwPairs bytes; the caller provides the room.
void CAdpcmCodec::EncodeSamples(const i16* pSamples, u8* pCodes, u32 dwPairs)
{
    // Works on local copies and stores them at the end, so the next call continues the stream.
    // Zero pairs leave the state as it was.
    i32 pred = m_lEncPredictor, index = m_lEncIndex;
    // Offset-binary samples become signed by flipping the top bit, which is
    // adding 0x8000 taken as 16 bits.
    const u16 flip = m_dwSampleFormat == 2 ? 0x8000 : 0;
    for (u32 i = 0; i < dwPairs; ++i) {
        const i32 a = static_cast<i16>(static_cast<u16>(pSamples[2 * i]) ^ flip);
        const i32 b = static_cast<i16>(static_cast<u16>(pSamples[2 * i + 1]) ^ flip);
        // Both calls change the state, so the earlier sample must go first. Separate statements
        // fix that order; the operands of a single | would not.
        const u32 hi = EncodeSample(a, pred, index);
        const u32 lo = EncodeSample(b, pred, index);
        pCodes[i] = static_cast<u8>(hi << 4 | lo);
    }
    m_lEncPredictor = pred;
    m_lEncIndex = index;
}

void CAdpcmCodec::DecodeBytes(const u8* pCodes, i16* pSamples, u32 dwBytes)
{
    i32 pred = m_lDecPredictor, index = m_lDecIndex;
    const u16 flip = m_dwSampleFormat == 2 ? 0x8000 : 0;
    for (u32 i = 0; i < dwBytes; ++i) {
        const u32 c = pCodes[i];
        // High nibble first, as it was encoded. The value is cut to 16 bits before the flip: -1 is
        // 0xFFFF and becomes 0x7FFF in offset binary.
        pSamples[2 * i] = static_cast<i16>(static_cast<u16>(DecodeNibble(c >> 4, pred, index)) ^ flip);
        pSamples[2 * i + 1] = static_cast<i16>(static_cast<u16>(DecodeNibble(c & 15, pred, index)) ^ flip);
    }
    m_lDecPredictor = pred;
    m_lDecIndex = index;
}

// Needs a full block of samples; 1024 of them give 512 bytes. The codes also depend on what was
// encoded since the last ResetEncoder.
ERR CAdpcmCodec::Encode(const i16* pSamples, u8* pCodes, u32* pdwBytes)
{
    EncodeSamples(pSamples, pCodes, m_dwBlockSize / 2);
    if (pdwBytes)
        *pdwBytes = m_dwBlockSize / 2;
    return ERR_NOERR;
}

ERR CAdpcmCodec::Decode(const u8* pCodes, i16* pSamples)
{
    DecodeBytes(pCodes, pSamples, m_dwBlockSize / 2);
    return ERR_NOERR;
}

// With 1024-sample blocks, 5000 sample bytes make two blocks of 2048 bytes and a rest of 904,
// giving 512 + 512 + 226 = 1250 code bytes.
ERR CAdpcmCodec::EncodeBuffer(const i16* pSamples, u8* pCodes, u32 dwSampleBytes, u32* pdwCodeBytes)
{
    const u32 blockBytes = 2 * m_dwBlockSize;
    u32 written = 0;
    while (dwSampleBytes >= blockBytes) {
        u32 n = 0;
        Encode(pSamples, pCodes + written, &n);
        pSamples += m_dwBlockSize;
        written += n;
        dwSampleBytes -= blockBytes;
    }
    // The rest as one short block, its last odd sample left out; the
    // caller's block size stays.
    const u32 pairs = dwSampleBytes / 4;
    EncodeSamples(pSamples, pCodes + written, pairs);
    written += pairs;
    if (pdwCodeBytes)
        *pdwCodeBytes = written;
    return ERR_NOERR;
}

// pSamples needs four bytes of room for each code byte. Because the state carries over, the block
// size does not alter the samples produced.
ERR CAdpcmCodec::DecodeBuffer(const u8* pCodes, i16* pSamples, u32 dwCodeBytes)
{
    const u32 blockBytes = m_dwBlockSize / 2;
    while (blockBytes && dwCodeBytes >= blockBytes) {
        Decode(pCodes, pSamples);
        pCodes += blockBytes;
        pSamples += m_dwBlockSize;
        dwCodeBytes -= blockBytes;
    }
    // The rest as one short block; the caller's block size stays.
    DecodeBytes(pCodes, pSamples, dwCodeBytes);
    return ERR_NOERR;
}

// ---------------------------------------------------------------------------
// CAdpcmWaveConverter

CAdpcmWaveConverter::CAdpcmWaveConverter(u32 dwChunkSize) : m_dwChunkSize(dwChunkSize), m_pCodec(new CAdpcmCodec) {}

CAdpcmWaveConverter::~CAdpcmWaveConverter() { delete m_pCodec; }

ERR CAdpcmWaveConverter::Decode(CFile* pSrc, CFile* pDst) { return Convert(pSrc, pDst, false); }
ERR CAdpcmWaveConverter::Encode(CFile* pSrc, CFile* pDst) { return Convert(pSrc, pDst, true); }
ERR CAdpcmWaveConverter::DecodeFile(const char* pSrcPath, const char* pDstPath)
{
    return ConvertFiles(pSrcPath, pDstPath, false);
}
ERR CAdpcmWaveConverter::EncodeFile(const char* pSrcPath, const char* pDstPath)
{
    return ConvertFiles(pSrcPath, pDstPath, true);
}

ERR CAdpcmWaveConverter::ConvertFiles(const char* pSrcPath, const char* pDstPath, bool bEncode)
{
    ERR err = ERR_NOERR;
    // The source is opened first, so a source that cannot be opened returns before the target is
    // created or truncated.
    CFile* src = g_pfnFileOpen(pSrcPath, FM_READ | FM_SHAREREAD | FM_SHAREWRITE, &err);
    if (!src)
        return err;
    CFile* dst = g_pfnFileOpen(pDstPath, FM_WRITE | FM_CREATE | FM_TRUNCATE, &err);
    if (!dst) {
        delete src;
        return err;
    }
    err = Convert(src, dst, bEncode);
    delete src;
    delete dst;
    return err;
}

ERR CAdpcmWaveConverter::Convert(CFile* pSrc, CFile* pDst, bool bEncode)
{
    TWavFormat fmt;
    u32 dataPos = 0, size = 0;
    ERR err = ReadWavHeader(pSrc, &fmt, &dataPos, &size);
    if (err != ERR_NOERR)
        return err;
    // Refused before anything is written to pDst.
    if (bEncode && fmt.wBits != 16)
        return WAVE;
    // The decoded data must fit a WAV file's 32-bit sizes.
    if (!bEncode)
        size = std::min(size, (0xFFFFFFFFu - WAV_HEADER_PLAIN) / 4);
    fmt.wTag = bEncode ? WAVE_FORMAT_ADPCM_VARIANT : 1;
    // The header goes out first with the final data size. For encoding, size / 4 rounds down just
    // as EncodeBuffer does with the last chunk.
    if ((err = WriteWavHeader(pDst, fmt, bEncode ? size / 4 : size * 4)) != ERR_NOERR)
        return err;
    if (size == 0)
        return ERR_NOERR;

    // Encoding works on whole sample pairs, so every chunk but the last is a
    // multiple of four bytes.
    u32 chunk = std::min(std::max<u32>(m_dwChunkSize, 4), size);
    // The chunk is at least 4 here, so rounding down cannot reach 0; a chunk size of 10 becomes 8.
    // Without it, bytes would be dropped at each chunk's end.
    if (bEncode && chunk < size)
        chunk &= ~3u;
    // The extra byte keeps the request above zero when fewer than four bytes are encoded. When
    // decoding, the limit on size above keeps chunk * 4 within 32 bits.
    const u32 outSize = bEncode ? chunk / 4 + 1 : chunk * 4;
    u8* in = static_cast<u8*>(g_pPtrPool->Alloc(chunk));
    u8* out = static_cast<u8*>(g_pPtrPool->Alloc(outSize));
    if (!in || !out) {
        g_pPtrPool->Free(in);
        g_pPtrPool->Free(out);
        return g_pPtrPool->GetLastError();
    }
    // One reset per file: the code stream starts from zero state, and resetting inside the loop
    // would break it at each chunk.
    if (bEncode)
        m_pCodec->ResetEncoder();
    else
        m_pCodec->ResetDecoder();

    for (u32 left = size; left && err == ERR_NOERR;) {
        chunk = std::min(chunk, left);
        left -= chunk;
        if ((err = pSrc->Read(in, chunk, nullptr)) != ERR_NOERR)
            break;
        // This is the decoded size; EncodeBuffer replaces it with the number of code bytes.
        u32 outBytes = chunk * 4;
        if (bEncode)
            m_pCodec->EncodeBuffer(reinterpret_cast<const i16*>(in), out, chunk, &outBytes);
        else
            m_pCodec->DecodeBuffer(in, reinterpret_cast<i16*>(out), chunk);
        err = pDst->Write(out, outBytes, nullptr);
    }
    g_pPtrPool->Free(in);
    g_pPtrPool->Free(out);
    return err;
}
