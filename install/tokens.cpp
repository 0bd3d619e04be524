/*
 * Cuts blank-separated lines into heap-copied tokens and handles lists of NUL-ended strings closed
 * by one more NUL. CTokens owns what SplitTokens allocates and releases it through FreeTokens.
 * LineTokens and ListTokens each hand out one array that lives until the program ends, so a new
 * split invalidates token pointers taken from the same array before. For a section,
 * ForEachIniValue walks the key list from GetSectionKeys and fetches each value with ReadIniValue.
 */
#include "install/tokens.h"

#include "srclib/core/primitives.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// Appends from the count passed in, so the caller must set *pCount before the first call.
ERR SplitTokens(const char* pLine, char** ppTokens, u32* pCount, u32 dwMax)
{
    if (!pLine || !ppTokens || !pCount)
        return BADPARAMS;
    const char* p = pLine;
    // With dwMax 255 the last pass runs at count 255 and fills slot 255; a final count of 256 then
    // means more than 255 tokens.
    while (*pCount <= dwMax) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        const char* start;
        const char* end;
        // Only a leading quote is special: ab"c d" splits into ab"c and d". After a closing quote
        // no blank is needed, so "a"b gives a and b.
        if (*p == '"') {
            start = ++p;
            while (*p && *p != '"')
                ++p;
            end = p;
            if (*p)
                ++p;  // past the closing quote
        } else {
            start = p;
            while (*p && *p != ' ')
                ++p;
            end = p;
        }
        const size_t len = static_cast<size_t>(end - start);
        char* token = new (std::nothrow) char[len + 1];
        if (!token)
            return ALLOCFAIL;
        std::memcpy(token, start, len);
        token[len] = 0;
        ppTokens[(*pCount)++] = token;
    }
    return ERR_NOERR;
}

void FreeTokens(char** ppTokens, u32* pCount)
{
    if (!ppTokens || !pCount)
        return;
    for (u32 i = 0; i < *pCount; ++i) {
        delete[] ppTokens[i];
        ppTokens[i] = nullptr;
    }
    *pCount = 0;
}

ERR CTokens::Split(const char* pLine)
{
    Free();
    return SplitTokens(pLine, m_apTokens, &m_nCount, MAX);
}

CTokens& LineTokens()
{
    static CTokens s_tokens;
    return s_tokens;
}

CTokens& ListTokens()
{
    static CTokens s_tokens;
    return s_tokens;
}

u32 CountList(const char* pList)
{
    u32 n = 0;
    if (!pList)
        return 0;
    for (const char* p = pList; *p; p += StrLen(p) + 1)
        ++n;
    return n;
}

u32 ListLength(const char* pList)
{
    if (!pList)
        return 0;
    // The sum below would give 1 here, but an empty list is stored as two NULs.
    if (!*pList)
        return 2;
    const char* p = pList;
    while (*p)
        p += StrLen(p) + 1;
    // For the list a, b the loop stops at offset 4, on the closing NUL, which makes 5 bytes.
    return static_cast<u32>(p - pList) + 1;
}

void SortList(char* pList)
{
    if (!pList || !*pList)
        return;
    const u32 len = ListLength(pList);
    std::vector<const char*> items;
    for (const char* p = pList; *p; p += StrLen(p) + 1)
        items.push_back(p);
    // The items point into pList, so the sorted copy is built apart and written back only when
    // complete.
    std::stable_sort(items.begin(), items.end(), [](const char* a, const char* b) { return StrCmpI(a, b) < 0; });
    std::vector<char> sorted;
    sorted.reserve(len);
    for (const char* s : items)
        sorted.insert(sorted.end(), s, s + StrLen(s) + 1);
    sorted.push_back(0);
    std::memcpy(pList, sorted.data(), sorted.size());
}

ERR GetSectionKeys(CIniText* pIni, const char* pSection, std::unique_ptr<char[]>* pList)
{
    if (!pIni || !pSection || !pList)
        return BADPARAMS;
    pList->reset();
    for (u32 size = 256;; size += 256) {
        std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
        if (!buf)
            return ALLOCFAIL;
        ERR err = pIni->GetEntryNames(pSection, buf.get(), size);
        if (err == BUFFERTOOSMALL)
            continue;
        if (err == ERR_NOERR)
            *pList = std::move(buf);
        return err;
    }
}

ERR ReadIniValue(CIniText* pIni, const char* pSection, const char* pKey, std::string* pOut, u32 dwMaxLen)
{
    if (!pIni || !pSection || !pKey || !pOut)
        return BADPARAMS;
    u32 size = dwMaxLen == INI_NOLIMIT ? 256 : dwMaxLen + 1;
    for (;;) {
        std::unique_ptr<char[]> buf(new (std::nothrow) char[size]);
        if (!buf)
            return ALLOCFAIL;
        ERR err = pIni->GetString(pSection, pKey, buf.get(), size);
        // Only an unlimited read tries again. The bound keeps the doubling inside u32: 0x40000000
        // is the largest size tried.
        if (err == BUFFERTOOSMALL && dwMaxLen == INI_NOLIMIT && size < 0x40000000) {
            size *= 2;
            continue;
        }
        if (err == ERR_NOERR)
            pOut->assign(buf.get());
        return err;
    }
}

void ForEachIniValue(CIniText* pIni, const char* pSection,
                     const std::function<void(const char* pKey, const std::string& value)>& fn)
{
    std::unique_ptr<char[]> keys;
    if (GetSectionKeys(pIni, pSection, &keys) != ERR_NOERR || !keys)
        return;
    std::string value;
    for (const char* key = keys.get(); *key; key += StrLen(key) + 1)
        if (ReadIniValue(pIni, pSection, key, &value) == ERR_NOERR)
            fn(key, value);
}
