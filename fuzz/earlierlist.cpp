// Any bytes as the zuninst.ini an earlier run left in the installation
// folder (packed when they start with "LZSS", as the installer reads it),
// merged into the list of a new run: the new list keeps every value under
// its own key, gains every value of the earlier [FILES] and [SHORTCUTS] it
// lacked (so nothing an earlier run made is left behind), and no key of a
// section stands twice.
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/listbytes.h"
#include "fuzz/support.h"
#include "install/setupfiles.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/core/primitives.h"

namespace {

using TEntries = std::vector<std::pair<std::string, std::string>>;

TEntries Entries(CIniText* pIni, const char* pSection)
{
    TEntries out;
    std::unique_ptr<char[]> keys;
    std::string value;
    if (GetSectionKeys(pIni, pSection, &keys) == ERR_NOERR && keys)
        for (const char* key = keys.get(); *key; key += StrLen(key) + 1)
            if (ReadIniValue(pIni, pSection, key, &value) == ERR_NOERR)
                out.emplace_back(key, value);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CIniText earlier;
    if (!fuzz::LoadListBytes(data, size, &earlier))
        return 0;

    CIniText list;
    fuzz::Check(list.WriteString("FILES", "0", "C:\\Games\\Prod\\uninst.exe") == ERR_NOERR &&
                list.WriteString("FILES", "1", "C:\\Games\\Prod\\Data\\big.dat") == ERR_NOERR &&
                list.WriteString("SHORTCUTS", "0", "\"Play\" \"C:\\Games\\Prod\\game.exe\"") == ERR_NOERR);
    const TEntries files = Entries(&list, "FILES"), shortcuts = Entries(&list, "SHORTCUTS");
    AddEarlierList(&list, &earlier);

    for (const auto& [section, before] : {std::pair<const char*, const TEntries&>{"FILES", files},
                                          std::pair<const char*, const TEntries&>{"SHORTCUTS", shortcuts}}) {
        const TEntries after = Entries(&list, section);
        std::set<std::string> keys;
        for (const auto& [key, value] : after)
            fuzz::Check(keys.insert(key).second);
        for (const auto& [key, value] : before) {
            std::string now;
            fuzz::Check(ReadIniValue(&list, section, key.c_str(), &now) == ERR_NOERR && now == value);
        }
        for (const auto& [key, value] : Entries(&earlier, section)) {
            bool listed = value.empty();
            for (const auto& [k, v] : after)
                listed = listed || StrCmpI(v.c_str(), value.c_str()) == 0;
            fuzz::Check(listed);
        }
    }
    return 0;
}
