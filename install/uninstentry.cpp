/*
 * Writes, removes, saves and restores one program's entry below UNINSTALL_KEY in the registry.
 * SaveUninstall is meant to run before RegisterUninstall changes the entry; its record lets
 * RestoreUninstall put the old values back, or remove the entry and the parent keys that were
 * missing. Each function checks the key name first, because it is appended to a path that may then
 * be deleted.
 */
#include "install/uninstentry.h"

#include <cstring>
#include <string>

#include "platform/registry.h"

BOOL UninstallKeyValid(const char* pKey)
{
    if (!pKey || !*pKey || !std::strcmp(pKey, ".") || !std::strcmp(pKey, ".."))
        return FALSE;
    // A separator would make the name reach a deeper key instead of a direct child of
    // UNINSTALL_KEY.
    return std::strpbrk(pKey, "\\/") == nullptr && std::strlen(pKey) <= PLAT_REG_KEYNAME_MAX;
}

u32 RegisterUninstall(const char* pKey, const char* pCommand, const char* pDisplayName)
{
    if (!UninstallKeyValid(pKey))
        return PLATERR_INVALID_NAME;
    std::string key = std::string(UNINSTALL_KEY) + "\\" + pKey;
    return PlatRegSetValues(key.c_str(), {{"DisplayName", pDisplayName}, {"UninstallString", pCommand}});
}

u32 UnregisterUninstall(const char* pKey)
{
    if (!UninstallKeyValid(pKey))
        return PLATERR_INVALID_NAME;
    std::string key = std::string(UNINSTALL_KEY) + "\\" + pKey;
    return PlatRegDeleteKey(key.c_str(), true);
}

u32 SaveUninstall(const char* pKey, TUninstSaved* pOut)
{
    *pOut = TUninstSaved{};
    if (!UninstallKeyValid(pKey))
        return PLATERR_INVALID_NAME;
    const std::string key = std::string(UNINSTALL_KEY) + "\\" + pKey;
    u32 err = PlatRegListValues(key.c_str(), &pOut->values);
    if (err == PLATERR_NONE) {
        pOut->bExisted = true;
        return 0;
    }
    if (err != PLATERR_FILE_NOT_FOUND)
        return err;
    // Each key from the root's child down to the entry: the first missing
    // one and all below it are the run's to remove again.
    std::vector<std::string> subkeys;
    // For a path R\A\B this visits R\A, then R\A\B. Once one key is recorded as missing, those
    // below it are added without a query, so the list runs from parent to child.
    for (size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) {
        const std::string below = key.substr(0, key.find('\\', at + 1));
        if (pOut->missingKeys.empty() && PlatRegListSubkeys(below.c_str(), &subkeys) == PLATERR_NONE)
            continue;
        pOut->missingKeys.push_back(below);
    }
    return 0;
}

// Needs the record of a SaveUninstall that succeeded: an empty record makes this delete the entry
// and put nothing back.
u32 RestoreUninstall(const char* pKey, const TUninstSaved& saved)
{
    if (!UninstallKeyValid(pKey))
        return PLATERR_INVALID_NAME;
    const std::string key = std::string(UNINSTALL_KEY) + "\\" + pKey;
    const u32 err = PlatRegDeleteKey(key.c_str());
    if (err != PLATERR_NONE && err != PLATERR_FILE_NOT_FOUND)
        return err;
    if (saved.bExisted)
        return PlatRegSetValues(key.c_str(), saved.values);
    // Goes from child to parent, since a parent can only be found empty after its child has gone.
    for (auto it = saved.missingKeys.rbegin(); it != saved.missingKeys.rend(); ++it) {
        TPlatRegValues values;
        std::vector<std::string> subkeys;
        const u32 err = PlatRegListValues(it->c_str(), &values);
        if (err == PLATERR_FILE_NOT_FOUND)
            continue;  // gone already
        // Another program's entry made meanwhile keeps the keys above it.
        if (err != PLATERR_NONE || PlatRegListSubkeys(it->c_str(), &subkeys) != PLATERR_NONE || !values.empty() ||
            !subkeys.empty())
            break;
        PlatRegDeleteKey(it->c_str());
    }
    return PLATERR_NONE;
}
