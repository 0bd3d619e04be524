#include "install/initext.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "srclib/core/debug.h"
#include "srclib/core/primitives.h"

// Null names and buffers are the caller's mistakes: reported, then refused.
#define INI_REQUIRE(cond)        \
    do {                         \
        ASSERT(cond);            \
        if (!(cond))             \
            return BADPARAMS;    \
    } while (0)

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }

bool HasBreak(const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (IsBreak(p[i]))
            return true;
    return false;
}

// Whether "[section]" and "key = ..." read back as these names: a line break,
// a ']' in the section, or a key that would read as a header, a comment or
// another key would instead add lines or sections to the file.
bool ReadsBack(const char* pSection, const char* pKey)
{
    const size_t s = std::strlen(pSection), k = std::strlen(pKey);
    if (HasBreak(pSection, s) || std::memchr(pSection, ']', s) || HasBreak(pKey, k) || std::memchr(pKey, '=', k))
        return false;
    return k == 0 || (pKey[0] != '[' && pKey[0] != ';' && !IsBlank(pKey[0]) && !IsBlank(pKey[k - 1]));
}

// A range of the text, [begin, end).
struct TSpan {
    u32 begin, end;
    u32 Length() const { return end - begin; }
};

struct TLine {
    u32 begin;  // its first character, never a blank or a line break
    u32 end;    // its line break, or the end of the text
    u32 next;   // behind that one line break (CR LF counts as one)
};

// Reads the syntax over a locked text.
class CScan {
public:
    CScan(const char* p, u32 n) : m_p(p), m_n(n) {}

    // The first line at or after pos, the gap before it skipped.
    bool Line(u32 pos, TLine* l) const
    {
        while (pos < m_n && (IsBlank(m_p[pos]) || IsBreak(m_p[pos])))
            ++pos;
        if (pos >= m_n)
            return false;
        u32 e = pos;
        while (e < m_n && !IsBreak(m_p[e]))
            ++e;
        l->begin = pos;
        l->end = e;
        if (e == m_n)
            l->next = e;
        else
            l->next = e + ((m_p[e] == '\r' && e + 1 < m_n && m_p[e + 1] == '\n') ? 2 : 1);
        return true;
    }
    bool IsHeader(const TLine& l) const { return m_p[l.begin] == '['; }
    bool IsComment(const TLine& l) const { return m_p[l.begin] == ';'; }

    // A header without ']' is named by the rest of its line, without the
    // blanks at its end (which the writer may drop at the end of the text).
    TSpan HeaderName(const TLine& l) const
    {
        u32 e = l.begin + 1;
        while (e < l.end && m_p[e] != ']')
            ++e;
        return {l.begin + 1, e == l.end ? TrimEnd(l.begin + 1, e) : e};
    }
    // A line without '=' is all key; its empty value sits behind the key.
    void Entry(const TLine& l, TSpan* key, TSpan* value) const
    {
        u32 eq = l.begin;
        while (eq < l.end && m_p[eq] != '=')
            ++eq;
        if (eq == l.end) {
            *key = {l.begin, TrimEnd(l.begin, l.end)};
            *value = {key->end, key->end};
            return;
        }
        *key = {l.begin, TrimEnd(l.begin, eq)};
        u32 v = eq + 1;
        while (v < l.end && IsBlank(m_p[v]))
            ++v;
        *value = {v, TrimEnd(v, l.end)};
    }
    // A name holding a NUL cannot be asked for by any caller's name, so it
    // is no name: it is neither listed nor found.
    bool HasNul(TSpan s) const { return std::memchr(m_p + s.begin, 0, s.Length()) != nullptr; }
    bool Equal(TSpan s, const char* name, u32 len) const
    {
        return s.Length() == len && std::memcmp(m_p + s.begin, name, len) == 0;
    }
    // The header line of the first section of that name.
    bool FindSection(const char* name, TLine* header) const
    {
        const u32 len = static_cast<u32>(std::strlen(name));
        for (u32 at = 0; Line(at, header); at = header->next)
            if (IsHeader(*header) && Equal(HeaderName(*header), name, len))
                return true;
        return false;
    }
    // fn(line, key, value) for each entry from pos to the next header; fn
    // answers true to stop there.
    template <class Fn>
    void Entries(u32 pos, Fn fn) const
    {
        TLine l;
        for (; Line(pos, &l) && !IsHeader(l); pos = l.next) {
            if (IsComment(l))
                continue;
            TSpan k, v;
            Entry(l, &k, &v);
            if (fn(l, k, v))
                return;
        }
    }
    template <class Fn>
    void Headers(Fn fn) const
    {
        TLine l;
        for (u32 at = 0; Line(at, &l); at = l.next)
            if (IsHeader(l))
                fn(l);
    }
    u32 TrimEnd(u32 b, u32 e) const
    {
        while (e > b && IsBlank(m_p[e - 1]))
            --e;
        return e;
    }
    const char* At(u32 i) const { return m_p + i; }

private:
    const char* m_p;
    u32 m_n;
};

// Holds the block locked while it lives.
class CLocked {
public:
    explicit CLocked(HMEM h) : m_h(h), m_p(h ? static_cast<char*>(HLock(h)) : nullptr) {}
    ~CLocked()
    {
        if (m_p)
            HUnlock(m_h);
    }
    CLocked(const CLocked&) = delete;
    CLocked& operator=(const CLocked&) = delete;
    char* Get() const { return m_p; }

private:
    HMEM m_h;
    char* m_p;
};

// Copies a value with its NUL, cut to the buffer.
ERR CopyOut(const char* v, u32 len, char* pBuf, u32 dwSize)
{
    if (dwSize == 0)
        return BUFFERTOOSMALL;
    ERR err = ERR_NOERR;
    if (len > dwSize - 1) {
        len = dwSize - 1;
        err = BUFFERTOOSMALL;
    }
    std::memcpy(pBuf, v, len);
    pBuf[len] = 0;
    return err;
}

// Optional sign, then "0x" and hex digits (when allowed) or decimal digits.
// Wraps at 32 bits as the 32-bit machine did. Any other character stops with
// INVALIDFORMAT; the number read up to it is stored all the same.
ERR ParseNumber(const char* p, u32 n, bool bHex, i32* pValue)
{
    u32 i = 0;
    bool bNeg = false;
    if (i < n && (p[i] == '-' || p[i] == '+'))
        bNeg = p[i++] == '-';
    u32 acc = 0;
    ERR err = ERR_NOERR;
    if (bHex && i + 1 < n && p[i] == '0' && p[i + 1] == 'x') {
        for (i += 2; i < n; ++i) {
            const int d = AsciiHexValue(static_cast<u8>(p[i]));
            if (d < 0) {
                err = INVALIDFORMAT;
                break;
            }
            acc = acc * 16 + static_cast<u32>(d);
        }
    } else {
        for (; i < n; ++i) {
            if (!AsciiIsDigit(static_cast<u8>(p[i]))) {
                err = INVALIDFORMAT;
                break;
            }
            acc = acc * 10 + static_cast<u32>(p[i] - '0');
        }
    }
    *pValue = static_cast<i32>(bNeg ? 0u - acc : acc);
    return err;
}

// The comma-separated items of a value, each without its leading blanks
// (trailing blanks stay: they are part of the item).
std::vector<std::pair<const char*, u32>> SplitItems(const char* v, u32 len)
{
    std::vector<std::pair<const char*, u32>> items;
    u32 start = 0;
    for (u32 i = 0; i <= len; ++i) {
        if (i < len && v[i] != ',')
            continue;
        u32 b = start;
        while (b < i && IsBlank(v[b]))
            ++b;
        items.emplace_back(v + b, i - b);
        start = i + 1;
    }
    return items;
}

// A decimal item, blanks after it allowed.
ERR ParseItem(std::pair<const char*, u32> item, i32* pValue)
{
    u32 n = item.second;
    while (n > 0 && IsBlank(item.first[n - 1]))
        --n;
    return ParseNumber(item.first, n, false, pValue);
}

// Exactly `count` decimal numbers separated by commas.
ERR ParseNumbers(const char* v, u32 len, u32 count, i32* pOut)
{
    const auto items = SplitItems(v, len);
    if (items.size() < count)
        return INVALIDFORMAT;
    for (u32 i = 0; i < count; ++i) {
        // The last item takes the rest of the value: a further comma is not a digit.
        std::pair<const char*, u32> item = items[i];
        if (i + 1 == count)
            item.second = static_cast<u32>(v + len - item.first);
        if (ParseItem(item, &pOut[i]) != ERR_NOERR)
            return INVALIDFORMAT;
    }
    return ERR_NOERR;
}

// The OR of the table bits of names; an item matches the first table name
// it begins with.
ERR OrFlags(const std::vector<std::pair<const char*, u32>>& items, size_t first, const TIniFlag* pTable, u32* pFlags)
{
    u32 flags = 0;
    ERR err = ERR_NOERR;
    for (size_t i = first; i < items.size() && err == ERR_NOERR; ++i) {
        const TIniFlag* f = pTable;
        for (; f->pName; ++f) {
            const size_t n = std::strlen(f->pName);
            if (items[i].second >= n && std::memcmp(items[i].first, f->pName, n) == 0)
                break;
        }
        if (f->pName)
            flags |= f->dwBit;
        else
            err = INI_UNKNOWNFLAG;
    }
    *pFlags = flags;
    return err;
}

u64 Capacity(u32 dwSize) { return static_cast<u64>(dwSize / CIniText::BLOCK_STEP) * CIniText::BLOCK_STEP + CIniText::BLOCK_STEP; }

}  // namespace

CIniText::~CIniText()
{
    if (m_hData)
        HFree(m_hData);
}

ERR CIniText::Resize(u32 dwNewSize)
{
    if (dwNewSize == 0) {
        if (m_hData)
            HFree(m_hData);
        m_hData = 0;
        m_dwDataSize = 0;
        return ERR_NOERR;
    }
    const u64 cap = Capacity(dwNewSize);
    const bool bNew = m_hData == 0;
    if (cap > 0xFFFFFFFFu)
        return bNew ? ALLOCFAIL : REALLOCFAIL;
    if (bNew) {
        m_hData = HAlloc(static_cast<u32>(cap));
        if (!m_hData)
            return ALLOCFAIL;
        m_dwDataSize = 0;
    } else if (cap != Capacity(m_dwDataSize) && !HRealloc(m_hData, static_cast<u32>(cap))) {
        return REALLOCFAIL;
    }
    CLocked text(m_hData);
    if (!text.Get()) {
        if (bNew) {
            HFree(m_hData);
            m_hData = 0;
        }
        return LOCKFAIL;
    }
    if (dwNewSize > m_dwDataSize)
        std::memset(text.Get() + m_dwDataSize, 0, dwNewSize - m_dwDataSize);
    text.Get()[dwNewSize] = 0;
    m_dwDataSize = dwNewSize;
    return ERR_NOERR;
}

ERR CIniText::Replace(u32 dwFrom, u32 dwTo, const char* pIns, u32 dwInsLen)
{
    const u32 dwOld = m_dwDataSize;
    const u64 size = static_cast<u64>(dwOld) - (dwTo - dwFrom) + dwInsLen;
    if (size >= 0xFFFFFFFFu)
        return m_hData ? REALLOCFAIL : ALLOCFAIL;
    const u32 dwNew = static_cast<u32>(size);
    // A longer text needs the larger block before its tail moves; a shorter
    // one moves its tail first and then gives the room back.
    if (dwNew > dwOld) {
        const ERR err = Resize(dwNew);
        if (err != ERR_NOERR)
            return err;
    }
    {
        CLocked text(m_hData);
        if (!text.Get())
            return LOCKFAIL;
        std::memmove(text.Get() + dwFrom + dwInsLen, text.Get() + dwTo, dwOld - dwTo);
        std::memcpy(text.Get() + dwFrom, pIns, dwInsLen);
        text.Get()[dwNew] = 0;
    }
    if (dwNew < dwOld) {
        if (Resize(dwNew) != ERR_NOERR)
            m_dwDataSize = dwNew;  // a block left larger than needed does no harm
    }
    return ERR_NOERR;
}

ERR CIniText::Load(CFile* pFile)
{
    INI_REQUIRE(pFile);
    Resize(0);
    const u32 dwSize = pFile->GetSize();
    if (dwSize == 0)
        return ERR_NOERR;
    ERR err = Resize(dwSize);
    if (err != ERR_NOERR)
        return err;
    {
        CLocked text(m_hData);
        if (!text.Get()) {
            err = LOCKFAIL;
        } else {
            u32 got = 0;
            err = pFile->ReadAt(text.Get(), 0, dwSize, &got);
            if (err == ERR_NOERR && got != dwSize)
                err = READFAIL;
        }
    }
    if (err != ERR_NOERR)
        Resize(0);
    return err;
}

ERR CIniText::Save(CFile* pFile)
{
    INI_REQUIRE(pFile);
    if (!m_hData)
        return ERR_NOERR;
    {
        CLocked text(m_hData);
        if (!text.Get())
            return LOCKFAIL;
        u32 put = 0;
        ERR err = pFile->WriteAt(text.Get(), 0, m_dwDataSize, &put);
        if (err == ERR_NOERR && put != m_dwDataSize)
            err = WRITEFAIL;
        if (err != ERR_NOERR)
            return err;
    }
    const ERR err = pFile->Seek(static_cast<i32>(m_dwDataSize), 0);
    if (err != ERR_NOERR)
        return err;
    return pFile->Truncate();
}

template <class Fn>
ERR CIniText::WithValue(const char* pSection, const char* pKey, Fn fn)
{
    if (!m_hData)
        return NOTFOUND;
    CLocked text(m_hData);
    if (!text.Get())
        return LOCKFAIL;
    CScan scan(text.Get(), m_dwDataSize);
    TLine header;
    if (!scan.FindSection(pSection, &header))
        return NOTFOUND;
    const u32 len = static_cast<u32>(std::strlen(pKey));
    ERR err = NOTFOUND;
    scan.Entries(header.next, [&](const TLine&, TSpan k, TSpan v) {
        if (!scan.Equal(k, pKey, len))
            return false;
        // A caller gets the value as a C string, which ends at a NUL: the
        // blanks before one are the value's end too, or "a\t\0" would read
        // "a\t" here and "a" once written back.
        if (const void* nul = std::memchr(scan.At(v.begin), 0, v.Length()))
            v.end = scan.TrimEnd(v.begin, static_cast<u32>(static_cast<const char*>(nul) - scan.At(0)));
        err = fn(scan.At(v.begin), v.Length());
        return true;
    });
    return err;
}

ERR CIniText::GetString(const char* pSection, const char* pKey, char* pBuf, u32 dwSize)
{
    INI_REQUIRE(pSection && pKey && pBuf);
    return WithValue(pSection, pKey, [&](const char* v, u32 len) { return CopyOut(v, len, pBuf, dwSize); });
}

ERR CIniText::GetNumber(const char* pSection, const char* pKey, i32* pValue)
{
    INI_REQUIRE(pSection && pKey && pValue);
    return WithValue(pSection, pKey, [&](const char* v, u32 len) {
        // The number is read through a buffer of 256 bytes.
        if (len > 255)
            return BUFFERTOOSMALL;
        return ParseNumber(v, len, true, pValue);
    });
}

ERR CIniText::WriteString(const char* pSection, const char* pKey, const char* pValue, i32 nLength)
{
    INI_REQUIRE(pSection && pKey && pValue);
    const size_t dwValueLen = nLength < 0 ? std::strlen(pValue) : static_cast<size_t>(nLength);
    if (!ReadsBack(pSection, pKey) || HasBreak(pValue, dwValueLen))
        return INVALIDFORMAT;

    std::string line = pKey;
    line += " = ";
    line.append(pValue, dwValueLen);
    line += "\r\n";

    u32 dwFrom = 0, dwTo = 0;
    std::string ins;
    bool bNewSection = true;
    if (m_hData) {
        CLocked text(m_hData);
        if (!text.Get())
            return LOCKFAIL;
        CScan scan(text.Get(), m_dwDataSize);
        TLine header;
        if (scan.FindSection(pSection, &header)) {
            bNewSection = false;
            const u32 len = static_cast<u32>(std::strlen(pKey));
            bool bFound = false;
            // With no entry of that key, the new one goes right behind the
            // last entry's value (or behind the header line), taking the
            // place of the rest of that line and its line break.
            dwFrom = header.end;
            dwTo = header.next;
            scan.Entries(header.next, [&](const TLine& l, TSpan k, TSpan v) {
                bFound = scan.Equal(k, pKey, len);
                dwFrom = bFound ? k.begin : v.end;
                dwTo = l.next;
                return bFound;
            });
            ins = bFound ? line : "\r\n" + line;
        } else {
            dwFrom = m_dwDataSize;
            while (dwFrom > 0 && (IsBlank(text.Get()[dwFrom - 1]) || IsBreak(text.Get()[dwFrom - 1])))
                --dwFrom;
            dwTo = m_dwDataSize;
        }
    }
    if (bNewSection) {
        // At the end of the text, one empty line after what is there.
        if (dwFrom > 0)
            ins = "\r\n\r\n";
        ins += "[";
        ins += pSection;
        ins += "]\r\n";
        ins += line;
    }
    return Replace(dwFrom, dwTo, ins.data(), static_cast<u32>(ins.size()));
}

ERR CIniText::WriteNumber(const char* pSection, const char* pKey, i32 lValue)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", lValue);
    return WriteString(pSection, pKey, buf, -1);
}

ERR CIniText::GetNames(const char* pSection, char* pBuf, u32 dwSize)
{
    INI_REQUIRE(pBuf && dwSize >= 2);
    pBuf[0] = pBuf[1] = 0;
    if (!m_hData)
        return ERR_NOERR;
    CLocked text(m_hData);
    if (!text.Get())
        return LOCKFAIL;
    CScan scan(text.Get(), m_dwDataSize);

    u32 at = 0;
    bool bFull = false;
    // Each name, a NUL, and always the closing NUL behind it.
    auto add = [&](TSpan s) {
        const u32 len = s.Length();
        if (bFull || len == 0 || scan.HasNul(s))
            return bFull;
        if (static_cast<u64>(at) + len + 2 <= dwSize) {
            std::memcpy(pBuf + at, scan.At(s.begin), len);
            at += len;
            pBuf[at++] = 0;
            pBuf[at] = 0;
            return false;
        }
        if (static_cast<u64>(at) + 2 <= dwSize) {
            const u32 room = dwSize - at - 2;
            std::memcpy(pBuf + at, scan.At(s.begin), room);
            pBuf[at + room] = 0;
            pBuf[at + room + 1] = 0;
        }
        bFull = true;
        return true;
    };
    if (pSection) {
        TLine header;
        if (!scan.FindSection(pSection, &header))
            return NOTFOUND;
        scan.Entries(header.next, [&](const TLine&, TSpan k, TSpan) { return add(k); });
    } else {
        scan.Headers([&](const TLine& l) { add(scan.HeaderName(l)); });
    }
    return bFull ? BUFFERTOOSMALL : ERR_NOERR;
}

ERR CIniText::GetEntryNames(const char* pSection, char* pBuf, u32 dwSize)
{
    INI_REQUIRE(pSection);
    return GetNames(pSection, pBuf, dwSize);
}

ERR CIniText::GetSectionNames(char* pBuf, u32 dwSize) { return GetNames(nullptr, pBuf, dwSize); }

// A value of exactly N comma-separated numbers; the output is set only when
// all of them parse.
template <u32 N, class Set>
static auto WithNumbers(Set set)
{
    return [set](const char* v, u32 len) {
        i32 numbers[N];
        const ERR err = ParseNumbers(v, len, N, numbers);
        if (err == ERR_NOERR)
            set(numbers);
        return err;
    };
}

ERR CIniText::GetColour(const char* pSection, const char* pKey, u8* pOut)
{
    INI_REQUIRE(pSection && pKey && pOut);
    return WithValue(pSection, pKey, WithNumbers<3>([&](const i32* rgb) {
        pOut[0] = static_cast<u8>(rgb[2]);
        pOut[1] = static_cast<u8>(rgb[1]);
        pOut[2] = static_cast<u8>(rgb[0]);
        pOut[3] = 0;
    }));
}

ERR CIniText::GetPoint(const char* pSection, const char* pKey, i16* pX, i16* pY)
{
    INI_REQUIRE(pSection && pKey && pX && pY);
    return WithValue(pSection, pKey, WithNumbers<2>([&](const i32* xy) {
        *pX = static_cast<i16>(xy[0]);
        *pY = static_cast<i16>(xy[1]);
    }));
}

ERR CIniText::GetRect(const char* pSection, const char* pKey, TRect* pRect)
{
    INI_REQUIRE(pSection && pKey && pRect);
    return WithValue(pSection, pKey, WithNumbers<4>([&](const i32* r) {
        *pRect = {static_cast<i16>(r[0]), static_cast<i16>(r[1]), static_cast<i16>(r[2]), static_cast<i16>(r[3])};
    }));
}

ERR CIniText::GetRectSize(const char* pSection, const char* pKey, TRect* pRect)
{
    INI_REQUIRE(pSection && pKey && pRect);
    return WithValue(pSection, pKey, WithNumbers<4>([&](const i32* r) {
        // Right and bottom are inclusive; 16-bit values wrap as they did.
        const u32 right = static_cast<u32>(r[0]) + static_cast<u32>(r[2]) - 1;
        const u32 bottom = static_cast<u32>(r[1]) + static_cast<u32>(r[3]) - 1;
        *pRect = {static_cast<i16>(r[0]), static_cast<i16>(r[1]), static_cast<i16>(right), static_cast<i16>(bottom)};
    }));
}

ERR CIniText::GetListItem(const char* pSection, const char* pKey, u32 dwIndex, char* pBuf, u32 dwSize)
{
    INI_REQUIRE(pSection && pKey && pBuf);
    return WithValue(pSection, pKey, [&](const char* v, u32 len) {
        const auto items = SplitItems(v, len);
        if (dwIndex >= items.size())
            return NOTFOUND;
        return CopyOut(items[dwIndex].first, items[dwIndex].second, pBuf, dwSize);
    });
}

ERR CIniText::GetListNumber(const char* pSection, const char* pKey, u32 dwIndex, i32* pValue)
{
    INI_REQUIRE(pSection && pKey && pValue);
    return WithValue(pSection, pKey, [&](const char* v, u32 len) {
        const auto items = SplitItems(v, len);
        if (dwIndex >= items.size())
            return NOTFOUND;
        return ParseItem(items[dwIndex], pValue);
    });
}

ERR CIniText::GetId(const char* pSection, const char* pKey, i32* pValue)
{
    INI_REQUIRE(pSection && pKey && pValue);
    std::string named;
    bool bNamed = false;
    ERR err = WithValue(pSection, pKey, [&](const char* v, u32 len) {
        if (len > 0 && AsciiIsDigit(static_cast<u8>(v[0])))
            return len > 255 ? BUFFERTOOSMALL : ParseNumber(v, len, true, pValue);
        named.assign(v, len);
        bNamed = true;
        return ERR_NOERR;
    });
    if (err == ERR_NOERR && bNamed)
        err = GetNumber(named.c_str(), "ID", pValue);
    return err;
}

ERR CIniText::GetFlags(const char* pSection, const char* pKey, const TIniFlag* pTable, u32* pFlags)
{
    INI_REQUIRE(pSection && pKey && pTable && pFlags);
    return WithValue(pSection, pKey, [&](const char* v, u32 len) {
        if (len == 0) {
            *pFlags = 0;
            return ERR_NOERR;
        }
        return OrFlags(SplitItems(v, len), 0, pTable, pFlags);
    });
}

ERR CIniText::GetNamedFlags(const char* pSection, const char* pKey, char* pBuf, u32 dwSize, i16* pNumber,
                            const TIniFlag* pTable, u32* pFlags)
{
    INI_REQUIRE(pSection && pKey && pBuf && pNumber && pTable && pFlags);
    return WithValue(pSection, pKey, [&](const char* v, u32 len) {
        const auto items = SplitItems(v, len);
        if (items.size() < 2)
            return INVALIDFORMAT;
        i32 number = 0;
        ERR err = ParseItem(items[1], &number);
        if (err != ERR_NOERR)
            return err;
        *pNumber = static_cast<i16>(number);
        err = OrFlags(items, 2, pTable, pFlags);
        const ERR copied = CopyOut(items[0].first, items[0].second, pBuf, dwSize);
        return err != ERR_NOERR ? err : copied;
    });
}

ERR CIniText::GetEntryByIndex(const char* pSection, u32 dwIndex, char* pBuf, u32 dwSize)
{
    INI_REQUIRE(pSection && pBuf);
    if (!m_hData)
        return NOTFOUND;
    CLocked text(m_hData);
    if (!text.Get())
        return LOCKFAIL;
    CScan scan(text.Get(), m_dwDataSize);
    TLine header;
    if (!scan.FindSection(pSection, &header))
        return NOTFOUND;
    ERR err = NOTFOUND;
    u32 n = 0;
    scan.Entries(header.next, [&](const TLine&, TSpan k, TSpan) {
        if (k.Length() == 0 || scan.HasNul(k) || n++ != dwIndex)
            return false;
        err = CopyOut(scan.At(k.begin), k.Length(), pBuf, dwSize);
        return true;
    });
    return err;
}

namespace {

struct TPatchSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
};

}  // namespace

ERR CIniText::Merge(CIniText& patch, CIniText& target)
{
    static const char kNewSections[] = "New Sections";
    // The patch is read whole first: values are copied at any length, and a
    // patch that is its own target reads what it held before.
    std::vector<std::string> listed;
    std::vector<TPatchSection> sections;
    {
        if (!patch.m_hData)
            return NOTFOUND;
        CLocked text(patch.m_hData);
        if (!text.Get())
            return LOCKFAIL;
        CScan scan(text.Get(), patch.m_dwDataSize);
        TLine header;
        if (!scan.FindSection(kNewSections, &header))
            return NOTFOUND;
        auto entriesOf = [&](const TLine& h, auto fn) {
            scan.Entries(h.next, [&](const TLine&, TSpan k, TSpan v) {
                if (k.Length() && !scan.HasNul(k))
                    fn(std::string(scan.At(k.begin), k.Length()), std::string(scan.At(v.begin), v.Length()));
                return false;
            });
        };
        entriesOf(header, [&](std::string k, std::string) { listed.push_back(std::move(k)); });
        scan.Headers([&](const TLine& l) {
            const TSpan n = scan.HeaderName(l);
            if (scan.HasNul(n))
                return;
            std::string name(scan.At(n.begin), n.Length());
            if (name == kNewSections)
                return;
            for (const TPatchSection& s : sections)
                if (s.name == name)
                    return;  // a repeated header reads as its first one
            // The header was just seen, so it is found; a failed look-up
            // must not read entries from wherever an unset line points.
            TLine first{};
            if (!scan.FindSection(name.c_str(), &first))
                return;
            TPatchSection s{name, {}};
            entriesOf(first, [&](std::string k, std::string v) { s.entries.emplace_back(std::move(k), std::move(v)); });
            sections.push_back(std::move(s));
        });
    }

    auto inTarget = [&](const std::string& name) {
        if (!target.m_hData)
            return false;
        CLocked text(target.m_hData);
        TLine header;
        return text.Get() && CScan(text.Get(), target.m_dwDataSize).FindSection(name.c_str(), &header);
    };
    auto isListed = [&](const std::string& name) {
        for (const std::string& l : listed)
            if (l == name)
                return true;
        return false;
    };
    ERR err;
    for (const std::string& name : listed)
        if (inTarget(name) && (err = target.WriteString(name.c_str(), "PRB_SNE", "Should not exist")) != ERR_NOERR)
            return err;
    for (const TPatchSection& s : sections) {
        if (!isListed(s.name) && !inTarget(s.name) &&
            (err = target.WriteString(s.name.c_str(), "PRB_SE", "Should exist")) != ERR_NOERR)
            return err;
        for (const auto& [key, value] : s.entries) {
            err = target.WriteString(s.name.c_str(), key.c_str(), value.data(), static_cast<i32>(value.size()));
            if (err != ERR_NOERR)
                return err;
        }
    }
    return ERR_NOERR;
}

ERR CIniText::Reserved1(u32) { return ERR_NOTIMPLEMENTED; }
ERR CIniText::Reserved2(u32, u32) { return ERR_NOTIMPLEMENTED; }
