// The entry in the system's list of installed programs: the key
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\<key>
// with the string values "DisplayName" and "UninstallString".
//
// The key name comes from install.ini, and the uninstaller reads it back from
// zuninst.ini: only one plain name is taken (not empty, not "." or "..", no
// separator), so nothing but the product's own subkey of Uninstall is ever
// written or deleted.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"
#include "srclib/core/types.h"

inline constexpr char UNINSTALL_KEY[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

BOOL UninstallKeyValid(const char* pKey);
// Makes or opens the subkey and sets both values in one change. 0, or the
// registry's error (PLATERR_INVALID_NAME for a refused key name).
u32 RegisterUninstall(const char* pKey, const char* pCommand, const char* pDisplayName);
// Deletes the subkey with everything below it, and the keys above it that
// it leaves empty (no removal leaves an empty key chain). 0, or the
// registry's error (PLATERR_FILE_NOT_FOUND when it is missing,
// PLATERR_INVALID_NAME when refused).
u32 UnregisterUninstall(const char* pKey);

// The entry as it stands before a run writes it: its values, or that it was
// missing together with the keys above it that were missing too, so that
// putting it back removes what the run added and nothing else.
struct TUninstSaved {
    bool bExisted = false;
    TPlatRegValues values;
    std::vector<std::string> missingKeys;  // outermost first
};
// 0, or the registry's error (then nothing can be put back).
u32 SaveUninstall(const char* pKey, TUninstSaved* pOut);
// The entry as saved: its old values alone, or no entry and none of the
// keys above it that were missing and are empty now. 0, or the registry's
// error of the entry itself.
u32 RestoreUninstall(const char* pKey, const TUninstSaved& saved);
