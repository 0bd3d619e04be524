/*
 * Keeps each file as a byte vector behind a shared pointer in a map keyed by path. Open files
 * share that vector, so a write shows at once in Text, Used and other open files, and an open file
 * keeps its bytes after Delete or a replacing Rename. Write measures its room against the sum over
 * the map.
 */
#include "ramdisk.h"

#include <algorithm>
#include <cstring>

namespace ramdisk {

CRamFile::CRamFile(CRamDisk* d, std::shared_ptr<Bytes> bytes, u16 mode) : disk(d), data(std::move(bytes))
{
    m_wMode = mode;
    m_bOpen = 1;
}

ERR CRamFile::Read(void* pBuf, u32 dwCount, u32* pRead)
{
    // With 10 bytes and pos 8, a read of 5 gives 2 and ERR_EOF. Seek may leave pos past the end;
    // then n is 0.
    u32 n = pos < data->size() ? std::min<u32>(dwCount, static_cast<u32>(data->size()) - pos) : 0;
    std::memcpy(pBuf, data->data() + pos, n);
    pos += n;
    if (pRead)
        *pRead = n;
    return n == dwCount ? ERR_NOERR : ERR_EOF;
}

ERR CRamFile::Write(const void* pBuf, u32 dwCount, u32* pWritten)
{
    if (pWritten)
        *pWritten = 0;
    if (!(m_wMode & FM_WRITE))
        return ACCESSDENIED;
    // Summed in 64 bits, since pos + dwCount can pass 4 GiB.
    u64 end = static_cast<u64>(pos) + dwCount;
    // Only growth needs room: 5 bytes at pos 8 of a 10-byte file grow it by 3. With 1 byte of
    // room, n is 5 - (3 - 1) = 3.
    u64 grow = end > data->size() ? end - data->size() : 0;
    u64 room = disk->quota > disk->Used() ? disk->quota - disk->Used() : 0;
    u32 n = dwCount;
    ERR err = ERR_NOERR;
    if (grow > room) {
        // Fill what is left, as a full disk does, then fail.
        n = static_cast<u32>(dwCount - (grow - room));
        err = DISKFULL;
    }
    if (pos + n > data->size())
        data->resize(pos + n);
    std::memcpy(data->data() + pos, pBuf, n);
    pos += n;
    if (pWritten)
        *pWritten = n;
    return err;
}

ERR CRamFile::Seek(i32 lOffset, u16 wOrigin)
{
    i64 base = wOrigin == 0 ? 0 : wOrigin == 1 ? pos : static_cast<i64>(data->size());
    // A refused seek leaves pos as it was.
    if (wOrigin > 2 || base + lOffset < 0)
        return SEEKFAIL;
    pos = static_cast<u32>(base + lOffset);
    return ERR_NOERR;
}

ERR CRamFile::Truncate()
{
    if (!(m_wMode & FM_WRITE))
        return ACCESSDENIED;
    data->resize(pos);
    return ERR_NOERR;
}

CFile* CRamDisk::Open(const char* pPath, u16 wMode, ERR* pErr)
{
    log.push_back(std::string("open ") + pPath);
    auto it = files.find(pPath);
    if (wMode & FM_CREATE) {
        if (it != files.end() && !(wMode & FM_TRUNCATE)) {
            if (pErr)
                *pErr = FILEEXIST;
            return nullptr;
        }
        if (it == files.end())
            it = files.emplace(pPath, std::make_shared<Bytes>()).first;
        else
            it->second->clear();
    } else if (it == files.end()) {
        if (pErr)
            *pErr = FILENOTFOUND;
        return nullptr;
    }
    if (pErr)
        *pErr = ERR_NOERR;
    return new CRamFile(this, it->second, wMode);
}

ERR CRamDisk::Delete(const char* pPath)
{
    log.push_back(std::string("delete ") + pPath);
    return files.erase(pPath) ? ERR_NOERR : FILENOTFOUND;
}

ERR CRamDisk::Rename(const char* pOld, const char* pNew)
{
    // Answered before the log entry, so the log shows no trace of the attempt.
    if (renameMode == RenameMode::Missing)
        return ERR_NOTIMPLEMENTED;
    log.push_back(std::string("rename ") + pOld + " " + pNew);
    auto it = files.find(pOld);
    if (it == files.end())
        return FILENOTFOUND;
    if (files.count(pNew) && renameMode == RenameMode::RefuseExisting)
        return ALREADYEXISTS;
    // Holds the bytes while their map entry is erased.
    auto data = it->second;
    files.erase(it);
    files[pNew] = data;
    return ERR_NOERR;
}

u64 CRamDisk::Used() const
{
    u64 n = 0;
    for (auto& f : files)
        n += f.second->size();
    return n;
}

std::string CRamDisk::Text(const std::string& path) const
{
    auto it = files.find(path);
    return it == files.end() ? std::string() : std::string(it->second->begin(), it->second->end());
}

void CRamDisk::Put(const std::string& path, const std::string& text)
{
    // A new vector: files already open on this path keep the old bytes. The quota is not
    // consulted.
    files[path] = std::make_shared<Bytes>(text.begin(), text.end());
}

}  // namespace ramdisk
