// The IMA ADPCM codec of the program's ADPCM sounds, and a converter of
// whole WAV files between 16-bit PCM and that variant.
//
// Code stream: one 4-bit code per 16-bit sample, two per byte, the first
// sample in the high nibble. No block headers: the predictor and step index
// run on from block to block and call to call, from 0 and 0 at a reset.
// Stereo is one interleaved stream with a single predictor.
//
// The ADPCM WAV file: a WAV file whose fmt chunk has format tag 0x104, size
// 16, 16 bits per sample and the channels, rate, bytes per second and block
// align of the PCM it encodes; its data chunk holds the code stream, a
// quarter of the PCM size.
#pragma once

#include "srclib/files/file.h"

DECLARE_ERR(BADSIZE, "BADSIZE", 0)
DECLARE_ERR(ADPCM_BADFORMAT, "ADPCM_BADFORMAT", 0)
DECLARE_ERR(WAVE, "WAVE", 0)

inline constexpr u16 WAVE_FORMAT_ADPCM_VARIANT = 0x104;

// The abstract block codec: it accepts only the zero settings and codes
// nothing. Not a CObject class; its owner deletes a CAdpcmCodec as such.
class CSoundCodec {
public:
    CSoundCodec();
    CSoundCodec(const CSoundCodec&) = delete;
    CSoundCodec& operator=(const CSoundCodec&) = delete;

    // ResetEncoder, then ResetDecoder.
    virtual void Reset();
    virtual void ResetEncoder() {}
    virtual void ResetDecoder() {}
    virtual ERR SetBlockSize(u32 dwSamples);
    virtual u32 GetBlockSize() { return 0; }
    virtual u32 GetBlockBytes() { return 0; }
    virtual ERR SetSampleFormat(u32 dwFormat);
    virtual u32 GetSampleFormat() { return 0; }
    virtual ERR SetFormat2(u32 dwFormat);
    virtual u32 GetFormat2() { return 0; }
    // One block of samples to codes, with the bytes written.
    virtual ERR Encode(const i16* pSamples, u8* pCodes, u32* pdwBytes);
    // One block of codes to samples.
    virtual ERR Decode(const u8* pCodes, i16* pSamples);

protected:
    ~CSoundCodec() = default;
};

class CAdpcmCodec final : public CSoundCodec {
public:
    // Predictors and indexes 0, both formats 1, blocks of 1024 samples.
    CAdpcmCodec();
    ~CAdpcmCodec() = default;

    void ResetEncoder() override;
    void ResetDecoder() override;
    // Even sizes only (BADSIZE keeps the old size); 0 means 1024.
    ERR SetBlockSize(u32 dwSamples) override;
    u32 GetBlockSize() override { return m_dwBlockSize; }
    u32 GetBlockBytes() override { return m_dwBlockSize / 2; }
    // 1: samples are signed; 2: unsigned with 0x8000 as zero. 0 means 1;
    // anything else is ADPCM_BADFORMAT.
    ERR SetSampleFormat(u32 dwFormat) override;
    u32 GetSampleFormat() override { return m_dwSampleFormat; }
    // Kept and reported; no coding step reads it.
    ERR SetFormat2(u32 dwFormat) override;
    u32 GetFormat2() override { return m_dwFormat2; }
    ERR Encode(const i16* pSamples, u8* pCodes, u32* pdwBytes) override;
    ERR Decode(const u8* pCodes, i16* pSamples) override;

    // Any number of sample bytes: whole samples in pairs, one code byte per
    // pair. An odd last sample has no nibble of its own in a byte stream and
    // is left out (the WAV data of the variant is a quarter of the PCM size).
    virtual ERR EncodeBuffer(const i16* pSamples, u8* pCodes, u32 dwSampleBytes, u32* pdwCodeBytes);
    // Any number of code bytes, two samples each.
    virtual ERR DecodeBuffer(const u8* pCodes, i16* pSamples, u32 dwCodeBytes);

    i32 m_lEncPredictor = 0, m_lEncIndex = 0;
    i32 m_lDecPredictor = 0, m_lDecIndex = 0;

private:
    void EncodeSamples(const i16* pSamples, u8* pCodes, u32 dwPairs);
    void DecodeBytes(const u8* pCodes, i16* pSamples, u32 dwBytes);

    u32 m_dwBlockSize = 1024;
    u32 m_dwSampleFormat = 1;
    u32 m_dwFormat2 = 1;
};

// Converts whole WAV files between 16-bit PCM and the ADPCM variant, a
// working chunk at a time. Nothing in the game calls it; tools may.
class CAdpcmWaveConverter {
public:
    explicit CAdpcmWaveConverter(u32 dwChunkSize = 0x10000);
    virtual ~CAdpcmWaveConverter();
    CAdpcmWaveConverter(const CAdpcmWaveConverter&) = delete;
    CAdpcmWaveConverter& operator=(const CAdpcmWaveConverter&) = delete;

    // ADPCM WAV to PCM WAV, from the sources' current positions.
    virtual ERR Decode(CFile* pSrc, CFile* pDst);
    virtual ERR DecodeFile(const char* pSrcPath, const char* pDstPath);
    // 16-bit PCM WAV to ADPCM WAV (WAVE when the source is not 16-bit).
    virtual ERR Encode(CFile* pSrc, CFile* pDst);
    virtual ERR EncodeFile(const char* pSrcPath, const char* pDstPath);

private:
    ERR Convert(CFile* pSrc, CFile* pDst, bool bEncode);
    ERR ConvertFiles(const char* pSrcPath, const char* pDstPath, bool bEncode);

    u32 m_dwChunkSize;
    CAdpcmCodec* m_pCodec;
};
