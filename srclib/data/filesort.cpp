/*
 * Searches, checks and sorts records directly in a file, with one or two of them in memory at a
 * time. The public functions share one course: CheckArgs vets the arguments, CRecBufs supplies the
 * work buffers, a loop runs while err stays ERR_NOERR, and Report hands over the outcome. ReadRec
 * and WriteRec compute file offsets in 32 bits, which holds only because CheckArgs has bounded the
 * whole range first.
 */
#include "srclib/data/filesort.h"

#include "srclib/core/memalloc.h"

namespace {

// One or two record buffers: the caller's, or blocks of the pointer pool
// held for the length of one operation.
class CRecBufs {
public:
    // A count of 0, used when the arguments were refused, allocates nothing and leaves Ok() true.
    // m_own notes just the blocks taken here, so the destructor gives back those and leaves the
    // caller's buffers alone.
    CRecBufs(u32 size, void* a, void* b, int count)
    {
        void* given[2] = {a, b};
        for (int i = 0; i < count; ++i) {
            m_p[i] = given[i] ? given[i] : (m_own[i] = g_pPtrPool->Alloc(size ? size : 1));
            if (!m_p[i])
                m_bOk = false;
        }
    }
    ~CRecBufs()
    {
        g_pPtrPool->Free(m_own[0]);
        g_pPtrPool->Free(m_own[1]);
    }
    CRecBufs(const CRecBufs&) = delete;
    CRecBufs& operator=(const CRecBufs&) = delete;

    bool Ok() const { return m_bOk; }
    void* operator[](int i) const { return m_p[i]; }

private:
    void* m_p[2] = {};
    void* m_own[2] = {};
    bool m_bOk = true;
};

// The checks every operation makes first; ERR_NOERR when it may go on.
ERR CheckArgs(CFile* pFile, u32 dwOffset, u32 dwRecSize, u32 dwCount, TCompareFunc cmp)
{
    if (!pFile || !cmp || dwRecSize == 0)
        return BADPARAMS;
    // The sum is made in 64 bits so it cannot wrap. An end at exactly 4 GB is allowed: 0x10000000
    // records of 16 bytes from offset 0 put the last one at 0xFFFFFFF0, which still fits a u32.
    if (static_cast<u64>(dwOffset) + static_cast<u64>(dwRecSize) * dwCount > 0x100000000ull)
        return BADPARAMS;
    return ERR_NOERR;
}

ERR ReadRec(CFile* f, u32 offset, u32 size, u32 index, void* buf)
{
    return f->ReadAt(buf, offset + index * size, size, nullptr);
}

ERR WriteRec(CFile* f, u32 offset, u32 size, u32 index, const void* buf)
{
    return f->WriteAt(buf, offset + index * size, size, nullptr);
}

void Report(ERR* pErr, ERR err)
{
    if (pErr)
        *pErr = err;
}

}  // namespace

u32 FileLinearSearch(CFile* pFile, u32 dwOffset, u32 dwRecSize, u32 dwCount, const void* pKey, TCompareFunc cmp,
                     ERR* pErr, void* pBuf)
{
    ERR err = CheckArgs(pFile, dwOffset, dwRecSize, dwCount, cmp);
    CRecBufs buf(dwRecSize, pBuf, nullptr, err == ERR_NOERR ? 1 : 0);
    if (err == ERR_NOERR && !buf.Ok())
        err = NOTENOUGHMEM;
    u32 i = 0;
    for (; err == ERR_NOERR && i < dwCount; ++i) {
        err = ReadRec(pFile, dwOffset, dwRecSize, i, buf[0]);
        // Leaving here skips the ++i, so i stays the index of the match; without a match the loop
        // ends with i equal to dwCount.
        if (err == ERR_NOERR && cmp(buf[0], pKey) == 0)
            break;
    }
    Report(pErr, err);
    return err == ERR_NOERR ? i : dwCount;
}

u32 FileBinarySearch(CFile* pFile, u32 dwOffset, u32 dwRecSize, u32 dwCount, const void* pKey, TCompareFunc cmp,
                     ERR* pErr, void* pBuf)
{
    ERR err = CheckArgs(pFile, dwOffset, dwRecSize, dwCount, cmp);
    CRecBufs buf(dwRecSize, pBuf, nullptr, err == ERR_NOERR ? 1 : 0);
    if (err == ERR_NOERR && !buf.Ok())
        err = NOTENOUGHMEM;
    // Signed 64-bit bounds let high become -1, which happens for an empty range or a key that
    // sorts before record 0.
    i64 low = 0, high = static_cast<i64>(dwCount) - 1;
    while (err == ERR_NOERR && low <= high) {
        i64 middle = (low + high) / 2;
        err = ReadRec(pFile, dwOffset, dwRecSize, static_cast<u32>(middle), buf[0]);
        if (err != ERR_NOERR)
            break;
        // The key is the first argument here, the reverse of FileLinearSearch, so a negative
        // result means the key lies below the record.
        i16 c = cmp(pKey, buf[0]);
        if (c == 0) {
            low = middle;
            break;
        }
        if (c < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    Report(pErr, err);
    // With records 10, 20, 30 and key 25, record 1 moves low to 2 and record 2 moves high to 1, so
    // the answer is 2, the insert position. A result of dwCount can mean the end or an error; pErr
    // tells which.
    return err == ERR_NOERR ? static_cast<u32>(low) : dwCount;
}

BOOL FileIsSorted(CFile* pFile, u32 dwOffset, u32 dwRecSize, u32 dwCount, TCompareFunc cmp, ERR* pErr, void* pBuf1,
                  void* pBuf2)
{
    ERR err = CheckArgs(pFile, dwOffset, dwRecSize, dwCount, cmp);
    CRecBufs buf(dwRecSize, pBuf1, pBuf2, err == ERR_NOERR ? 2 : 0);
    if (err == ERR_NOERR && !buf.Ok())
        err = NOTENOUGHMEM;
    BOOL sorted = TRUE;
    if (err == ERR_NOERR && dwCount > 1)
        err = ReadRec(pFile, dwOffset, dwRecSize, 0, buf[0]);
    // The record read last is kept, so each record is read once.
    int prev = 0;
    for (u32 i = 1; err == ERR_NOERR && sorted && i < dwCount; ++i) {
        err = ReadRec(pFile, dwOffset, dwRecSize, i, buf[1 - prev]);
        if (err == ERR_NOERR && cmp(buf[prev], buf[1 - prev]) > 0)
            sorted = FALSE;
        // The record just read becomes the left side of the next pair, and the older buffer is
        // free for reading.
        prev = 1 - prev;
    }
    Report(pErr, err);
    return err == ERR_NOERR ? sorted : FALSE;
}

ERR FileBubbleSort(CFile* pFile, u32 dwOffset, u32 dwRecSize, u32 dwCount, TCompareFunc cmp, ERR* pErr,
                   void* pBuf1, void* pBuf2)
{
    ERR err = CheckArgs(pFile, dwOffset, dwRecSize, dwCount, cmp);
    CRecBufs buf(dwRecSize, pBuf1, pBuf2, err == ERR_NOERR ? 2 : 0);
    if (err == ERR_NOERR && !buf.Ok())
        err = NOTENOUGHMEM;
    // Each pass carries the greatest record of the first n to position n - 1, so the next pass can
    // stop one record earlier.
    for (u32 n = dwCount; err == ERR_NOERR && n > 1; --n) {
        bool swapped = false;
        // cur holds record i; after the pair (i, i + 1) it holds whichever of
        // the two now sits at i + 1, so each record is read once per pass.
        int cur = 0;
        err = ReadRec(pFile, dwOffset, dwRecSize, 0, buf[cur]);
        for (u32 i = 0; err == ERR_NOERR && i + 1 < n; ++i) {
            int next = 1 - cur;
            err = ReadRec(pFile, dwOffset, dwRecSize, i + 1, buf[next]);
            if (err != ERR_NOERR)
                break;
            // Only a strictly greater record moves, which keeps equal ones in order. On 3, 1, 2
            // the buffer with 3 stays cur through both swaps, giving 1, 2, 3.
            if (cmp(buf[cur], buf[next]) > 0) {
                err = WriteRec(pFile, dwOffset, dwRecSize, i, buf[next]);
                if (err == ERR_NOERR)
                    err = WriteRec(pFile, dwOffset, dwRecSize, i + 1, buf[cur]);
                swapped = true;
            } else {
                cur = next;
            }
        }
        // A pass without a swap proves the order, so sorted input costs a single pass.
        if (!swapped)
            break;
    }
    Report(pErr, err);
    return err;
}
