#include "install/uninstentry.h"

#include <cstring>
#include <string>

#include "platform/registry.h"

BOOL UninstallKeyValid(const char* pKey)
{
    if (!pKey || !*pKey || !std::strcmp(pKey, ".") || !std::strcmp(pKey, ".."))
        return FALSE;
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
    return PlatRegDeleteKey(key.c_str());
}
