#include "game/wordgame.h"

#include <algorithm>
#include <cstring>

#include "game/tableset.h"
#include "srclib/core/debug.h"

namespace {

// The word tables read their cells into 256-byte buffers.
constexpr u32 kShortCell = 255;
// ParChooseWords reads its cells whole; a cell never gets past this.
constexpr u32 kWholeCell = 0xFFFF;
// ThChooseWords looks at the first rows of its words table only.
constexpr u32 kThemeRows = 52;
// No weight above this, so that the sum of 52 of them stays a draw's bound.
constexpr i64 kMaxThemeWeight = 0x7FFFFFFF / kThemeRows;

u8 FoldAscii(u8 c) { return c >= 'A' && c <= 'Z' ? static_cast<u8>(c + 32) : c; }

BOOL EqualFolded(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (FoldAscii(static_cast<u8>(*a)) != FoldAscii(static_cast<u8>(*b)))
            return FALSE;
        if (!*a)
            return TRUE;
    }
}

void AppendNumber(std::string* pOut, u32 n)
{
    if (!pOut->empty())
        *pOut += ',';
    *pOut += std::to_string(n);
}

// Draws a row among those flagged available, each as often as its weight
// says: p in [0, sum of the weights - 1], the first row at which the running
// sum passes p. -1 when no available row has a positive weight.
i32 DrawWeighted(const std::vector<u8>& avail, const std::vector<i64>& weights, CRandom& rnd)
{
    i64 sum = 0;
    for (size_t r = 0; r < avail.size(); ++r)
        if (avail[r])
            sum += weights[r];
    if (sum <= 0)
        return -1;
    const i64 p = static_cast<i64>(rnd.Range(1, static_cast<i32>(sum))) - 1;
    i64 run = 0;
    for (size_t r = 0; r < avail.size(); ++r)
        if (avail[r] && (run += weights[r]) > p)
            return static_cast<i32>(r);
    return -1;
}

}  // namespace

BOOL ContainsWord(const char* pszWord, const char* pszText)
{
    if (!pszWord || !*pszWord)
        return TRUE;
    if (!pszText)
        return FALSE;
    const size_t n = std::strlen(pszWord);
    for (const char* p = pszText; *p; ++p) {
        if (*p != pszWord[0])
            continue;
        // The text's terminator never matches a character of the word, so
        // the comparison stops inside the text.
        size_t k = 1;
        while (k < n && FoldAscii(static_cast<u8>(p[k])) == FoldAscii(static_cast<u8>(pszWord[k])))
            ++k;
        if (k == n)
            return TRUE;
    }
    return FALSE;
}

BOOL AnyTest(const char*, const char*) { return TRUE; }

BOOL RhymeTest(const char* a, const char* b)
{
    if (!*a || !*b) {
        TracePrintf("Danagerous condition in Rhyme!\n");
        return FALSE;
    }
    return EqualFolded(a + 1, b + 1);
}

BOOL FirstLetterTest(const char* a, const char* b) { return a[0] == b[0]; }

BOOL LastLetterTest(const char* a, const char* b)
{
    const size_t na = std::strlen(a), nb = std::strlen(b);
    return na && nb && a[na - 1] == b[nb - 1];
}

// A one-letter word's second character is its terminator, which two such
// words share.
BOOL SecondLetterTest(const char* a, const char* b) { return *a && *b && a[1] == b[1]; }

i32 ChoosePartner(std::vector<u8>& flags, const std::vector<std::string>& words,
                  const std::vector<std::string>& texts, u32 i, TWordTest test, CRandom& rnd)
{
    const size_t n = flags.size();
    flags[i] = WORD_TAKEN;
    i32 candidates = 0;
    for (size_t j = 0; j < n; ++j) {
        if (flags[j] != WORD_AVAILABLE)
            continue;
        if (ContainsWord(words[j].c_str(), texts[i].c_str()))
            flags[j] = WORD_TAKEN;
        else if (test(words[j].c_str(), words[i].c_str())) {
            flags[j] = WORD_CANDIDATE;
            ++candidates;
        }
    }
    if (!candidates)
        return -1;
    const i32 c = rnd.Range(1, candidates);
    // Any word may come back in a later pair; a related word that was not
    // drawn would make a second pair of the same relation, so it goes.
    const u8 others = test == AnyTest ? WORD_AVAILABLE : WORD_TAKEN;
    i32 partner = -1, seen = 0;
    for (size_t j = 0; j < n; ++j) {
        if (flags[j] != WORD_CANDIDATE)
            continue;
        if (++seen == c)
            partner = static_cast<i32>(j);
        else
            flags[j] = others;
    }
    flags[partner] = WORD_TAKEN;
    for (size_t j = 0; j < n; ++j)
        if (flags[j] == WORD_AVAILABLE && ContainsWord(words[j].c_str(), texts[partner].c_str()))
            flags[j] = WORD_TAKEN;
    return partner;
}

BOOL TSChooseWords(CTable* pWords, CTable* pWeights, u32 dwColumns, CRandom& rnd, std::string* pOut)
{
    struct TEntry {
        u32 row;
        i64 weight;
    };
    // One entry per marked cell, so a row can give several.
    std::vector<TEntry> entries;
    const u32 rows = pWords->GetRowCount();
    for (u32 r = 0; r < rows; ++r)
        for (u32 k = 0; k < 32; ++k) {
            if (!(dwColumns >> k & 1))
                continue;
            const std::string text = TableCellText(pWords, r, k + 1, kShortCell);
            if (text.find('x') != std::string::npos)
                entries.push_back({r, static_cast<i64>(pWeights->GetNumber(r, 0) & 0xFF)});
        }
    // An entry of weight 0 takes no part of the draw, so the five must come
    // from entries of positive weight.
    i64 total = 0;
    size_t positive = 0;
    for (const TEntry& e : entries) {
        total += e.weight;
        positive += e.weight > 0;
    }
    if (positive < 5 || total > 0x7FFFFFFF)
        return FALSE;

    // Each draw is made in the weight left over by the earlier choices and
    // then moved past every chosen stretch of weight that lies at or below
    // it, so no entry comes twice.
    size_t chosen[5];
    i64 start[5];
    i64 left = total - 1;
    for (u32 k = 0; k < 5; ++k) {
        i64 p = rnd.Range(0, static_cast<i32>(left));
        BOOL used[5] = {};
        for (BOOL moved = TRUE; moved;) {
            moved = FALSE;
            for (u32 j = 0; j < k; ++j)
                if (!used[j] && start[j] <= p) {
                    used[j] = TRUE;
                    p += entries[chosen[j]].weight;
                    moved = TRUE;
                }
        }
        i64 sum = 0;
        size_t e = 0;
        while (e < entries.size() && sum + entries[e].weight <= p)
            sum += entries[e++].weight;
        if (e == entries.size())
            return FALSE;  // the weights above make this unreachable
        chosen[k] = e;
        start[k] = sum;
        left -= entries[e].weight;
    }
    pOut->clear();
    for (size_t e : chosen)
        AppendNumber(pOut, entries[e].row);
    return TRUE;
}

BOOL ParChooseWords(CTable* pTable, i32 nKind, i32 nLevel, CRandom& rnd, std::string* pOut)
{
    static const TWordTest tests[] = {AnyTest, RhymeTest, FirstLetterTest, LastLetterTest, SecondLetterTest};
    if (nKind < 1 || nKind > 5 || nLevel < 1 || nLevel > 7)
        return FALSE;
    const u32 n = pTable->GetRowCount();
    std::vector<std::string> words(n), texts(n);
    for (u32 r = 0; r < n; ++r) {
        words[r] = TableCellText(pTable, r, 0, kWholeCell);
        texts[r] = TableCellText(pTable, r, static_cast<u32>(nKind), kWholeCell);
    }
    const TWordTest test = tests[nKind - 1];
    size_t want = nLevel <= 4 ? 8 : 10;
    if (nKind == 1)
        want /= 2;

    std::vector<u8> flags(n, WORD_AVAILABLE);
    std::vector<u32> stored;
    while (stored.size() < want) {
        const i32 avail = static_cast<i32>(std::count(flags.begin(), flags.end(), WORD_AVAILABLE));
        if (avail == 0) {
            TracePrintf("CAN'T CHOOSE WORDS\n");
            break;
        }
        i32 c = rnd.Range(1, avail);
        u32 i = 0;
        while (flags[i] != WORD_AVAILABLE || --c > 0)
            ++i;
        const i32 partner = ChoosePartner(flags, words, texts, i, test, rnd);
        if (partner >= 0) {
            stored.push_back(static_cast<u32>(partner));
            stored.push_back(i);
        } else {
            TracePrintf("Find fails for word %s. Reconsidering...\n", words[i].c_str());
            flags[i] = WORD_TAKEN;
        }
    }
    TracePrintf("\n");

    // Two numbers a pass: an odd count leaves the last pair's word out.
    const size_t given = std::min(stored.size(), want);
    if (given == 0)
        return FALSE;
    pOut->clear();
    for (size_t k = 0; k < given; ++k) {
        AppendNumber(pOut, stored[k]);
        if (nKind == 1)
            AppendNumber(pOut, stored[k]);
    }
    return TRUE;
}

BOOL ThChooseWords(CTable* pGroups, CTable* pWords, const char* pszInclude, const char* pszExclude, BOOL bSameGroup,
                   BOOL bDropRelated, CRandom& rnd, std::string* pOut)
{
    const u32 n = std::min(pWords->GetRowCount(), kThemeRows);
    std::vector<u8> avail(n, 0);
    std::vector<std::string> words(n);
    std::vector<u8> groups(n, 0);
    std::vector<i64> weights(n, 0);
    for (u32 r = 0; r < n; ++r) {
        words[r] = TableCellText(pWords, r, 0, kShortCell);
        if (!ContainsWord(words[r].c_str(), pszInclude ? pszInclude : "") ||
            ContainsWord(words[r].c_str(), pszExclude ? pszExclude : ""))
            continue;
        avail[r] = 1;
        groups[r] = static_cast<u8>(pGroups->GetNumber(r, 2));
        // A row without a positive weight is never drawn.
        weights[r] = std::clamp<i64>(pWords->GetNumber(r, 1), 0, kMaxThemeWeight);
    }
    const i32 f = DrawWeighted(avail, weights, rnd);
    if (f < 0)
        return FALSE;
    avail[f] = 0;
    const i32 partner = pGroups->GetNumber(static_cast<u32>(f), 3);
    if (partner >= 0 && static_cast<u32>(partner) < n)
        avail[partner] = 0;
    if (bSameGroup)
        for (u32 r = 0; r < n; ++r)
            if (groups[r] != groups[f])
                avail[r] = 0;
    if (bDropRelated) {
        const std::string related = TableCellText(pGroups, static_cast<u32>(f), 1, kShortCell);
        for (u32 r = 0; r < n; ++r)
            if (avail[r] && ContainsWord(words[r].c_str(), related.c_str()))
                avail[r] = 0;
    }
    const i32 s = DrawWeighted(avail, weights, rnd);
    if (s < 0)
        return FALSE;
    pOut->clear();
    AppendNumber(pOut, static_cast<u32>(f));
    AppendNumber(pOut, static_cast<u32>(s));
    return TRUE;
}
