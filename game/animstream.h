// RLM animations: a header, a 256-colour palette and a chain of run-length
// coded frames, read frame by frame into one 8-bit bitmap.
//
// Key records are linked by file offset (or listed in a small ".key" index
// file) so that a jump skips every delta before the key frame it lands on;
// the deltas of a segment follow their key frame. The reader decodes only
// what the requested time needs, remembers the changed rectangle and keeps
// within a per-call decode budget, catching up on later calls.
//
// Files come from outside: every record and every RLE image is checked
// before it touches the frame, so a damaged file ends with INVALIDFORMAT in
// m_err and the picture as it was.
#pragma once

#include "srclib/files/file.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/rect.h"

// One record's compressed data: a 640 x 480 frame stored plainly.
inline constexpr u32 ANIM_BUFFER_SIZE = 640 * 480;
inline constexpr u32 ANIM_HEADER_SIZE = 28;
inline constexpr u32 ANIM_FIRST_KEY = 1052;     // header and palette
inline constexpr u32 ANIM_KEY_RECORD = 16;
inline constexpr u32 ANIM_DELTA_RECORD = 20;
inline constexpr i32 ANIM_NO_TRANSPARENT = -1;

// Shared by every reader, made by the first one and freed at shut-down.
extern u8* g_pAnimFrameBuffer;
// The read cache a new reader takes (the owner sets it before opening).
extern u32 g_dwAnimCacheSize;
// Statistics reported at shut-down.
extern u32 g_dwAnimTotalBytes;
extern u32 g_dwAnimTotalFrames;
extern u32 g_dwAnimMaxFrameSize;
extern u32 g_dwAnimSkippedFrames;

// Frees the shared buffer (shut-down); the next reader makes it again.
void FreeAnimFrameBuffer();

// Decodes one RLE image of the frame's full size into the 8-bit frame.
// Pixels equal to the low byte of transparent keep their old value (-1:
// none). Refuses with INVALIDFORMAT, leaving the frame untouched, data that
// runs past a row end or ends before the frame is full; bytes after the
// last row are ignored. BADPARAMS for a frame that is not 8-bit with bits.
ERR RleDecodeFrame(CBitmap* frame, const u8* data, u32 size, i32 transparent);

// Encodes the 8-bit frame; *outSize gets the bytes written. The buffer must
// hold RleEncodeBound(width, height) bytes.
ERR RleEncodeFrame(CBitmap* frame, u8* out, u32* outSize);
// The most an image of that size can take (every row one literal stretch
// per 128 pixels).
u32 RleEncodeBound(u32 width, u32 height);
// The least any image of that size takes (every row runs of 130).
u64 RleMinimumSize(u32 width, u32 height);

class CAnimStream {
public:
    CAnimStream();
    ~CAnimStream();
    CAnimStream(const CAnimStream&) = delete;
    CAnimStream& operator=(const CAnimStream&) = delete;

    ERR Open(const char* path);
    // The same over a file already open (taken over, deleted by the reader
    // also when refused): Open's steps from the cache choice on.
    ERR OpenFile(CFile* file);
    bool NextFrame(u32 t);
    bool SeekFrame(u32 t);
    ERR OpenIndexFile(const char* path);
    // The same over an index file already open (taken over).
    ERR OpenIndexFromFile(CFile* file);
    void CloseIndexFile();
    // Lets go of the frame bitmap (the palette stays); the next frame asked
    // for is decoded anew from its key frame, so it comes with a bitmap.
    void Close();

    CFile* m_pIndexFile = nullptr;
    u32 m_dwKeyDataPos = 0;
    u16 m_wWidth = 0;
    u16 m_wHeight = 0;
    CFile* m_pFile = nullptr;
    CBitmap* m_pFrame = nullptr;
    CPalette* m_pPalette = nullptr;
    u8* m_pBuffer = nullptr;
    u32 m_dwCacheSize;
    u32 m_bChanged = 0;
    TRect m_rcDirty = {0, 0, -1, -1};
    u32 m_dwNextKeyOffset = 0;
    u32 m_dwNextKeyTime = 0;
    u32 m_dwLength = 0;
    u32 m_dwNextTime = 0;
    u32 m_dwCurrent = 0xFFFFFFFF;
    u32 m_bLooping = 0;
    u32 m_dwScaleNum = 1;
    u32 m_dwScaleDen = 1;
    ERR m_err = ERR_NOERR;

private:
    ERR ReadHeader();
    u32 Position(u32 t) const;
    ERR ReadExact(CFile* file, void* buf, u32 count);
    ERR SeekMain(u32 pos);
    ERR ReadKey(CFile* file, u32 base, u32* dataSize);
    ERR ReadDelta(u32 start);
    ERR ReadFrame(u32 size, i32 transparent);
    bool Go(u32 t, bool viaIndex);
    void DeleteFrame(bool withPalette);
};
