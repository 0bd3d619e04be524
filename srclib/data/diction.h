// CDiction: a sorted list of words, each with a fixed amount of user data,
// front-coded in one movable block (the directory of a pack file).
//
// Word list, records one after another in ascending order of the words
// (bytes compared unsigned; a word sorts before its own extensions):
//   u8 length of the whole word (at most 255)
//   u8 number of leading characters shared with the previous record's word
//   the characters after the shared ones
//   the user data (a fixed number of bytes)
//
// The list usually comes from a file, so it is checked when the dictionary is
// made: a record that runs past the data, shares more characters than the
// previous word has, is out of order or holds a 0 byte, or a word count that
// does not match
// makes the dictionary refuse the data (IsValid answers FALSE and it holds no
// words). Every shared count is the longest possible, as Insert and Delete
// keep it, because lookups rely on that to skip records without decoding them.
//
// An optional index of every n-th word lets lookups start close to their
// target. It refers to record offsets, so any change to the list drops it;
// BuildIndex makes it again.
#pragma once

#include "srclib/core/memalloc.h"
#include "srclib/core/object.h"

inline constexpr u32 DICT_MAXWORD = 255;  // a word buffer holds DICT_MAXWORD + 1 bytes

struct TDictItem {
    const char* pszWord;
    const void* pUserData;
};

class CDiction {
public:
    // Takes over hData (the word list, dwDataSize bytes). A word count of 0
    // with data makes the dictionary count the records. A saved index block
    // (hIndex, at least 8 bytes; it stays the caller's) is loaded; otherwise,
    // when there is data and dwIndexStep is not 0, the index is built.
    CDiction(u16 wUserSize, u8 btItemSize, HMEM hData, u32 dwDataSize, u32 dwCount, HMEM hIndex, u32 dwIndexSize,
             u32 dwIndexStep);
    ~CDiction();
    CDiction(const CDiction&) = delete;
    CDiction& operator=(const CDiction&) = delete;

    u32 GetCount() const { return m_dwCount; }
    void SetOwnsData(BOOL bOwns) { m_bOwnsData = bOwns; }
    // FALSE when the word list given to the constructor was refused.
    BOOL IsValid() const { return m_bValid; }

    // Exact, case-sensitive lookup; copies the user data when found (pUserData
    // may be null).
    BOOL Find(const char* pszWord, void* pUserData);
    // The first word that begins with pszText, its text into pszWord and its
    // position (0-based) into *pdwOrdinal (either may be null).
    BOOL FindPrefix(const char* pszText, char* pszWord, u32* pdwOrdinal);
    // The word after pszWord (which must be in the list), or the first word for
    // null.
    BOOL NextWord(const char* pszWord, char* pszNext);
    // The word at a position.
    BOOL GetWord(u32 dwOrdinal, char* pszWord);
    BOOL SetUserData(const char* pszWord, const void* pUserData);
    // Adds a word that is not in the list yet (FALSE when it is, or when memory
    // runs out; the list is then unchanged).
    BOOL Insert(const char* pszWord, const void* pUserData);
    // Inserts each in turn; stops at the first failure.
    BOOL InsertMany(const TDictItem* pItems, u32 dwCount);
    BOOL Delete(const char* pszWord);

    // Index entries for the words at 0, step, 2 x step ..., word count / step
    // of them. FALSE when the step is 0 or larger than the word count.
    BOOL BuildIndex(u16 wStep);
    // A new block: u32 entry count, then per entry u8 word length, the word's
    // characters, u32 record offset. 0 without an index.
    HMEM SaveIndex(u32* pdwSize);
    // Replaces the index with a saved one; FALSE (and no index) when the
    // block does not describe entries of this list.
    BOOL LoadIndex(HMEM hIndex, u32 dwSize);

private:
    struct TIndexEntry {
        u32 dwOffset;    // record offset in the word list
        char* pszWord;   // that record's whole word, from g_pPtrPool
    };
    struct TWalk;
    enum class Stop { Found, Before, End };

    u32 RecordSize(const u8* pRec) const;
    BOOL CheckList(const u8* pData, u32* pdwCount) const;
    void StartWalk(const u8* pData, const u8* pKey, u32 nKey, TWalk& w);
    Stop Seek(const u8* pData, const u8* pKey, u32 nKey, TWalk& w);
    // The user data of a word's record in the locked list, or null when the
    // word is not there (or the list could not be locked).
    u8* UserDataOf(u8* pData, const char* pszWord);
    static HMEM AllocIndex(u32 dwEntries);
    // Frees the words of the first dwMade entries of index block h (locked
    // at e, or e null when the lock failed), then the block itself.
    static void DiscardIndex(HMEM h, TIndexEntry* e, u32 dwMade);
    void FreeIndex();
    BOOL Grow(u32 dwNeeded);

    HMEM m_hData = 0;
    u32 m_dwCapacity = 0;
    u32 m_dwUsed = 0;
    u32 m_dwCount = 0;
    u16 m_wUserSize;
    [[maybe_unused]] u8 m_btItemSize;  // user data is copied as bytes, whatever its items
    BOOL m_bOwnsData = TRUE;
    BOOL m_bValid = TRUE;
    u32 m_dwIndexStep;
    HMEM m_hIndex = 0;
    u32 m_dwIndexCount = 0;
};
