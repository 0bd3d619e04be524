// A dictionary's word list comes from a pack file's directory. Input: a byte
// choosing the user-data size and the word count given, a byte choosing the
// index step, then the list. Any list must be refused or taken without
// touching memory outside it; a list taken must answer consistently: every
// word is found where the walk meets it, the index survives a save and load,
// and the list survives deleting and re-inserting words.
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "srclib/data/diction.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0x10000)
        return 0;
    const u16 userSize = static_cast<u16>((data[0] & 3) * 4);
    const u32 count = data[0] >> 2;  // 0: counted by the dictionary
    const u32 step = data[1];
    const u32 listSize = static_cast<u32>(size - 2);
    HMEM h = fuzz::BlockOf(data + 2, listSize);
    if (!h)
        return 0;
    CDiction d(userSize, 4, h, listSize, count, 0, 0, step);
    if (!d.IsValid()) {
        Check(d.GetCount() == 0);
        return 0;
    }

    std::vector<std::string> words;
    char word[DICT_MAXWORD + 1];
    std::vector<u8> user(userSize + 1);
    for (BOOL more = d.NextWord(nullptr, word); more; more = d.NextWord(word, word)) {
        const u32 i = static_cast<u32>(words.size());
        words.emplace_back(word);
        Check(words.size() <= d.GetCount());
        char again[DICT_MAXWORD + 1];
        Check(d.GetWord(i, again) && words.back() == again);
        u32 ordinal = 0;
        Check(d.FindPrefix(word, again, &ordinal) && ordinal == i && words.back() == again);
        Check(d.Find(word, user.data()));
    }
    Check(words.size() == d.GetCount());

    u32 savedSize = 0;
    if (HMEM saved = d.SaveIndex(&savedSize)) {
        Check(d.LoadIndex(saved, savedSize));
        HFree(saved);
    }
    // Delete every other word and put it back.
    for (size_t i = 0; i < words.size(); i += 2)
        Check(d.Delete(words[i].c_str()));
    for (size_t i = 0; i < words.size(); i += 2)
        Check(d.Insert(words[i].c_str(), user.data()));
    Check(d.GetCount() == words.size());
    for (u32 i = 0; i < words.size(); ++i)
        Check(d.GetWord(i, word) && words[i] == word);
    return 0;
}
