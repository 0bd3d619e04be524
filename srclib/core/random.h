// Random generators, today's date, sorted extent lists and the language table.
#pragma once

#include <ctime>

#include "srclib/core/memalloc.h"
#include "srclib/core/types.h"

// ---------------------------------------------------------------------------
// Random numbers

// The program-wide 15-bit generator behind CRandCRT (values 0 to RAND15_MAX).
// It is our own, so its range and sequence do not depend on the host's C
// library; seeding it (directly or through any CRandCRT) seeds every user.
inline constexpr u32 RAND15_MAX = 32767;
void SRand15(u32 seed);
u32 Rand15();

// Maps a raw value 0..maxRaw onto the closed range between a and b (either
// order): lower bound + raw * span / maxRaw, rounded half up. The product is
// taken in 64 bits so that spans up to the whole i32 range stay exact.
i32 RandScale(u32 raw, u32 maxRaw, i32 a, i32 b);

// The abstract generator. Range answers a value between both bounds, which
// may come in either order.
class CRandom {
public:
    virtual ~CRandom() = default;
    // Seeds again with the stored seed.
    virtual void Reset();
    // Seeds with the first u32 of the block (nothing when it holds fewer
    // than four bytes).
    virtual void SetState(const void* state, u32 size);
    virtual void Seed(u32 seed) = 0;
    virtual u32 GetSeed();
    virtual i32 Range(i32 a, i32 b) = 0;
    virtual void Randomize() = 0;

protected:
    explicit CRandom(u32 maxRaw) : m_dwMaxRaw(maxRaw) {}

    u32 m_dwSeed = 0;
    u32 m_dwMaxRaw;
};

// On the program-wide 15-bit generator: all instances share its state.
class CRandCRT : public CRandom {
public:
    CRandCRT() : CRandom(RAND15_MAX) {}
    void Seed(u32 seed) override;
    i32 Range(i32 a, i32 b) override;
    // Seeds with the calendar time in seconds, low 12 bits.
    void Randomize() override;
};

// 16-bit linear congruential generator of its own: x = mul * x + add mod 65536.
class CRandLCG : public CRandom {
public:
    CRandLCG() : CRandLCG(3, 7) {}
    CRandLCG(u16 multiplier, u16 addend);
    void Seed(u32 seed) override;
    i32 Range(i32 a, i32 b) override;
    void Randomize() override;

private:
    u16 Next();

    u16 m_wMul;
    u16 m_wAdd;
    u16 m_wState = 0;
};

// 32-bit shift register.
class CRandShift : public CRandom {
public:
    CRandShift() : CRandom(0xFFFFFFFFu) {}
    void SetState(const void* state, u32 size) override;
    void Seed(u32 seed) override;
    u32 GetSeed() override;
    // a when a >= b, else a + next value modulo (b - a + 1).
    i32 Range(i32 a, i32 b) override;
    // Seeds with its own next value.
    void Randomize() override;

    u32 Next();

private:
    u32 m_dwState = 0;
};

// Swaps item i with the item at Range(i, count - 1), for i from 0 to count - 2.
void Shuffle(void* items, u32 count, u32 itemSize, CRandom& rnd);

// ---------------------------------------------------------------------------
// Dates

// Today's local date: years since 1900, month 1 to 12, day of the month.
void GetToday(u16* year, u16* month, u16* day);
// The same for a given calendar time.
void GetDateOf(std::time_t when, u16* year, u16* month, u16* day);

// ---------------------------------------------------------------------------
// Extent lists: sorted pairs that never overlap or touch, in a movable handle
// with room for a multiple of granule pairs; the owner keeps the count.

struct TExtent {
    u32 dwStart;
    u32 dwLength;
};
static_assert(sizeof(TExtent) == 8);

// Adds the extent, merging it with every pair it overlaps or touches; makes
// the handle when there is none. FALSE, with the list unchanged, when memory
// fails or the extent would end past 4 GiB. An empty extent adds nothing.
BOOL AddExtent(HMEM* list, u32* count, u32 start, u32 length, u32 granule);
// Removes the extent from every pair it overlaps, keeping the parts outside
// it; frees the handle when no pair is left. TRUE when there was nothing to
// remove; FALSE, with the list unchanged, when memory fails.
BOOL RemoveExtent(HMEM* list, u32* count, u32 start, u32 length, u32 granule);
// Index of the pair that starts at the value, or where one would be inserted.
u32 FindExtent(const TExtent* pairs, u32 count, u32 value);

// ---------------------------------------------------------------------------
// Language table

enum : u8 {
    LANG_BLANK = 1,  // tab, line feed, carriage return, space
    LANG_DIGIT = 2,
    LANG_LOWER = 4,
    LANG_UPPER = 8,
};

struct TLangTable {
    char szName[32];
    u8 abCollate[256];  // sort weight of each byte value
    u8 abClass[256];    // LANG_* bits
    u8 abUpper[256];
    u8 abLower[256];
};
static_assert(sizeof(TLangTable) == 1056);

// The current language; every entry is 0 until LangInit has run.
extern TLangTable* g_pLang;

// Makes "English" current. Called once at start-up, before table definitions
// are read or the other language functions are used.
void LangInit();
// The installer's name for the same set-up.
void InitLanguageTables();

char* LangStrUpr(char* text);
char* LangStrLwr(char* text);
void* LangMemUpr(void* buffer, u32 count);
void* LangMemLwr(void* buffer, u32 count);
// Compare by collation weight up to the first difference or terminator: -1,
// 0 or 1; a text that ends first is smaller. The I forms compare the
// upper-case mapped bytes.
i16 LangStrCmp(const char* a, const char* b);
i16 LangStrCmpI(const char* a, const char* b);
// The same over exactly count bytes, terminators included.
i16 LangMemCmp(const void* a, const void* b, u32 count);
i16 LangMemCmpI(const void* a, const void* b, u32 count);
