// Token lines and NUL-separated lists, the value forms of install.ini, and
// reading its values.
//
// A token line: tokens separated by blanks (space only; a tab belongs to the
// token). A token that begins with a double quote runs to the next double
// quote, which is not part of it ("" is an empty token); without a closing
// quote it runs to the end of the line. The line comes from install.ini and
// may hold anything: the splitter only ever copies bounded pieces of it.
#pragma once

#include "install/initext.h"

#include <functional>
#include <memory>
#include <string>

// Splits pLine, appending each token as a heap copy at ppTokens[*pCount] and
// counting it. Splitting stops once the count exceeds dwMax, so the array
// must have room for dwMax + 1 tokens; a caller that needs an exact count
// tests it. ALLOCFAIL when a copy cannot be made (the tokens made so far
// stay counted).
ERR SplitTokens(const char* pLine, char** ppTokens, u32* pCount, u32 dwMax);
// Frees the tokens and sets the count to 0.
void FreeTokens(char** ppTokens, u32* pCount);

// A token array that owns its tokens: at most 255 (plus the one that shows
// there were more).
class CTokens {
public:
    static constexpr u32 MAX = 255;

    CTokens() = default;
    explicit CTokens(const char* pLine) { Split(pLine); }
    ~CTokens() { Free(); }
    CTokens(const CTokens&) = delete;
    CTokens& operator=(const CTokens&) = delete;

    // Frees the old tokens, then splits the line.
    ERR Split(const char* pLine);
    void Free() { FreeTokens(m_apTokens, &m_nCount); }

    u32 Count() const { return m_nCount; }
    // Token i; "" past the last one, so optional tokens read as empty.
    const char* operator[](u32 i) const { return i < m_nCount ? m_apTokens[i] : ""; }

private:
    char* m_apTokens[MAX + 1] = {};
    u32 m_nCount = 0;
};

// The installer's two shared arrays: the line tokens and the list tokens.
// Each split frees the array's previous tokens first.
CTokens& LineTokens();
CTokens& ListTokens();
inline ERR SplitLineTokens(const char* pLine) { return LineTokens().Split(pLine); }
inline ERR SplitListTokens(const char* pLine) { return ListTokens().Split(pLine); }
inline void FreeLineTokens() { LineTokens().Free(); }
inline void FreeListTokens() { ListTokens().Free(); }

// NUL-separated lists: each string and its NUL, the list closed by one more
// NUL; an empty list is two NULs.
u32 CountList(const char* pList);
// Bytes up to and including the closing double NUL.
u32 ListLength(const char* pList);
// Sorts the strings in place, without regard to ASCII case.
void SortList(char* pList);

// The key names of a section as a list, in a buffer that starts at 256
// bytes and grows by 256 while the names do not fit. NOTFOUND (missing
// section) leaves *pList empty.
ERR GetSectionKeys(CIniText* pIni, const char* pSection, std::unique_ptr<char[]>* pList);

// ---- install.ini values
// The value; NOTFOUND when missing, BUFFERTOOSMALL (nothing stored) when it
// is longer than dwMaxLen characters.
ERR ReadIniValue(CIniText* pIni, const char* pSection, const char* pKey, std::string* pOut,
                 u32 dwMaxLen = INI_NOLIMIT);
// Each key of the section with its value, in the section's order (a key
// whose value cannot be read is passed over); a missing section has none.
void ForEachIniValue(CIniText* pIni, const char* pSection,
                     const std::function<void(const char* pKey, const std::string& value)>& fn);
