/*
 * Puts the CFile interface on top of a C-runtime stream and mounts a service that opens such
 * streams. MountStdFiles registers one shared service under the empty prefix; its Open turns the
 * mode bits into a stream mode string, gets the stream from the platform and hands it to a new
 * CStdFile, which closes it when destroyed. The file position lives in the stream alone, so reads,
 * writes, seeks and size queries all act on that one position. UnmountStdFiles takes the service
 * out of the mount table before deleting it.
 */
#include "srclib/files/stdfile.h"

#include <cstring>

#include "platform/stdstream.h"

IMPLEMENT_CLASS(CStdFile, CFile)
IMPLEMENT_CLASS(CStdFileService, CFileService)

CStdFile::CStdFile(std::FILE* pFile, u16 wMode) : m_pFile(pFile)
{
    m_wMode = wMode;
    m_bOpen = pFile ? 1 : 0;
}

CStdFile::~CStdFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

ERR CStdFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    u8* out = static_cast<u8*>(pBuf);
    u32 done = 0;
    ERR err = ERR_NOERR;
    while (done < dwCount) {
        // A request for 100000 bytes becomes one piece of 61440 and one of 38560.
        const u32 piece = dwCount - done < PIECE ? dwCount - done : PIECE;
        const u32 got = static_cast<u32>(std::fread(out + done, 1, piece, m_pFile));
        done += got;
        if (got < piece) {
            // A read that stops exactly at the end sees no short piece and gives ERR_NOERR; the
            // next one gets ERR_EOF.
            err = std::feof(m_pFile) ? ERR_EOF : STD_READFAIL;
            break;
        }
    }
    if (pRead)
        *pRead = done;
    return err;
}

ERR CStdFile::Write(const void* pBuf, u32 dwCount, u32* pWritten)
{
    const u8* in = static_cast<const u8*>(pBuf);
    u32 done = 0;
    ERR err = ERR_NOERR;
    while (done < dwCount) {
        const u32 piece = dwCount - done < PIECE ? dwCount - done : PIECE;
        const u32 put = static_cast<u32>(std::fwrite(in + done, 1, piece, m_pFile));
        done += put;
        if (put < piece) {
            err = STD_WRITEFAIL;
            break;
        }
    }
    if (pWritten)
        *pWritten = done;
    return err;
}

ERR CStdFile::Seek(i32 lOffset, u16 wOrigin)
{
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // This check also keeps the index inside the three entries of kWhence.
    if (wOrigin > 2)
        return ERR_NOERR;
    return std::fseek(m_pFile, lOffset, kWhence[wOrigin]) == 0 ? ERR_NOERR : SEEKFAIL;
}

u32 CStdFile::GetSize()
{
    // The size is found by seeking to the end, so the position is saved first and put back
    // afterwards.
    const long pos = std::ftell(m_pFile);
    if (pos < 0 || std::fseek(m_pFile, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(m_pFile);
    std::fseek(m_pFile, pos, SEEK_SET);
    return end < 0 ? 0 : static_cast<u32>(end);
}

u32 CStdFile::GetPos()
{
    const long pos = std::ftell(m_pFile);
    return pos < 0 ? 0 : static_cast<u32>(pos);
}

ERR CStdFile::Flush() { return std::fflush(m_pFile) == 0 ? ERR_NOERR : FLUSHFAIL; }

ERR CStdFile::Truncate() { return ERR_NOERR; }

CFile* CStdFileService::Open(const char* pPath, u16 wMode, ERR* pErr)
{
    const char* mode;
    switch (wMode) {
    case FM_READ: mode = "rb"; break;
    case FM_READ | FM_WRITE: mode = "r+b"; break;
    case FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE: mode = "w+b"; break;
    default:
        if (pErr)
            *pErr = STD_BADMODE;
        return nullptr;
    }
    std::FILE* stream = PlatOpenStream(pPath, mode);
    if (!stream) {
        if (pErr)
            *pErr = STD_OPENFAIL;
        return nullptr;
    }
    CStdFile* f = new CStdFile(stream, wMode);
    if (!f) {
        std::fclose(stream);
        if (pErr)
            *pErr = NOTENOUGHMEM;
        return nullptr;
    }
    if (pErr)
        *pErr = ERR_NOERR;
    return f;
}

namespace {

CStdFileService* g_pStdService = nullptr;

}  // namespace

ERR MountStdFiles()
{
    if (g_pStdService)
        return ERR_NOERR;
    g_pStdService = new CStdFileService;
    if (!g_pStdService)
        return NOTENOUGHMEM;
    const ERR err = FSMount("", g_pStdService, 0);
    // Clearing the pointer lets a later call try the mount again.
    if (err != ERR_NOERR) {
        delete g_pStdService;
        g_pStdService = nullptr;
    }
    return err;
}

ERR UnmountStdFiles()
{
    if (!g_pStdService)
        return ERR_NOERR;
    // Another file system may share the empty prefix: take out this one.
    for (u16 i = 0; i < g_wCount; ++i) {
        if (g_pFS[i].pService == g_pStdService) {
            // With four entries and a match at index 1, two entries move down and slot 3 is
            // cleared.
            std::memmove(&g_pFS[i], &g_pFS[i + 1], (g_wCount - i - 1) * sizeof(TMountEntry));
            --g_wCount;
            std::memset(&g_pFS[g_wCount], 0, sizeof(TMountEntry));
            break;
        }
    }
    delete g_pStdService;
    g_pStdService = nullptr;
    return ERR_NOERR;
}
