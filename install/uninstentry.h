// The entry in the system's list of installed programs: the key
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\<key>
// with the string values "DisplayName" and "UninstallString".
//
// The key name comes from install.ini, and the uninstaller reads it back from
// zuninst.ini: only one plain name is taken (not empty, not "." or "..", no
// separator), so nothing but the product's own subkey of Uninstall is ever
// written or deleted.
#pragma once

#include "srclib/types.h"

inline constexpr char UNINSTALL_KEY[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

BOOL UninstallKeyValid(const char* pKey);
// Makes or opens the subkey and sets both values in one change. 0, or the
// registry's error (PLATERR_INVALID_NAME for a refused key name).
u32 RegisterUninstall(const char* pKey, const char* pCommand, const char* pDisplayName);
// Deletes the subkey with everything below it. 0, or the registry's error
// (PLATERR_FILE_NOT_FOUND when it is missing, PLATERR_INVALID_NAME when refused).
u32 UnregisterUninstall(const char* pKey);
