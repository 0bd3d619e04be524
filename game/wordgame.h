// The word games' choices: the rows of one game turn, drawn from the word
// tables of a table set and given to the script as row numbers separated
// by commas. Every draw comes from the generator passed in (the game API's
// module generator), so a seeded run repeats itself.
//
// The tables are the content's own, so nothing here trusts their sizes:
// weights that would make a draw fall outside the entries, partner numbers
// that are no row and words that are empty are all handled as "nothing to
// choose" rather than read past.
#pragma once

#include <string>
#include <vector>

#include "srclib/core/random.h"
#include "srclib/data/table.h"

// Word occurs in text: at some place of text the first character matches
// exactly and the rest matches without regard to the case of A to Z. An
// empty word occurs in every text.
BOOL ContainsWord(const char* pszWord, const char* pszText);

// The relations a pair of ParChooseWords must have: candidate a, chosen b.
using TWordTest = BOOL (*)(const char* a, const char* b);
BOOL AnyTest(const char* a, const char* b);
// Equal from the second character on, without regard to the case of A to Z;
// false (with a trace line) when either is empty.
BOOL RhymeTest(const char* a, const char* b);
BOOL FirstLetterTest(const char* a, const char* b);
// Both false when either word is empty.
BOOL LastLetterTest(const char* a, const char* b);
BOOL SecondLetterTest(const char* a, const char* b);

// Row flags of ChoosePartner.
enum : u8 {
    WORD_AVAILABLE = 0,
    WORD_TAKEN = 1,  // or excluded
    WORD_CANDIDATE = 3,
};

// Takes row i and draws its partner among the available rows that the test
// relates to it, leaving out rows whose word occurs in i's text; the rows
// whose word occurs in the partner's text are excluded afterwards. -1 when
// there is no candidate (row i stays taken).
i32 ChoosePartner(std::vector<u8>& flags, const std::vector<std::string>& words,
                  const std::vector<std::string>& texts, u32 i, TWordTest test, CRandom& rnd);

// Five different weighted entries of the words table: each row gives one
// entry for each bit k of dwColumns whose cell (row, k + 1) holds an 'x',
// weighted by the low 8 bits of the weights table's cell (row, 0). FALSE
// when fewer than five entries have a positive weight.
BOOL TSChooseWords(CTable* pWords, CTable* pWeights, u32 dwColumns, CRandom& rnd, std::string* pOut);

// Pairs of related words of one table: kind 1 to 5 (any, rhyme, first,
// last, second letter; cell (row, kind) holds the text whose words a
// partner must not be), level 1 to 7 (8 row numbers up to 4, else 10;
// half as many pairs for kind 1, each number given twice). FALSE for a kind
// or level out of range and when no pair at all could be made; a run that
// stops early lists the rows it stored.
BOOL ParChooseWords(CTable* pTable, i32 nKind, i32 nLevel, CRandom& rnd, std::string* pOut);

// Two weighted rows of the words table (at most its first 52), the second
// chosen for the first: only words that occur in include and not in
// exclude, never the first word's partner (cell (f, 3) of groups), with
// bSameGroup only of the first word's group (cell (r, 2)), with bDropRelated
// none whose word occurs in cell (f, 1). FALSE when no row is left for
// either draw.
BOOL ThChooseWords(CTable* pGroups, CTable* pWords, const char* pszInclude, const char* pszExclude, BOOL bSameGroup,
                   BOOL bDropRelated, CRandom& rnd, std::string* pOut);
