/*
 * Saves and loads a script's value followed by a decoration's items. Both directions handle the
 * value first, which leaves the file position where the decoration's block begins.
 */
#include "game/decofile.h"

#include <memory>

#include "game/decoration.h"
#include "srclib/files/replacefile.h"

namespace {

constexpr u16 kWriteMode = FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE;
constexpr u16 kReadMode = FM_READ | FM_SHAREREAD;

// Carries the arguments through the void pointer of FSWriteReplacing; it lives on the caller's
// stack, so it is valid only during that call.
struct TSave {
    CDecoration* pDecoration;
    i32 nValue;
};

ERR WriteFile(CFile* pFile, void* pArg)
{
    const auto* save = static_cast<const TSave*>(pArg);
    u8 value[4];
    WriteU32LE(value, static_cast<u32>(save->nValue));
    if (ERR err = FSWriteAll(pFile, value, sizeof value))
        return err;
    return save->pDecoration->WriteItems(pFile);
}

}  // namespace

ERR SaveDecorationFile(CDecoration* pDecoration, const char* pszPath, i32 nValue)
{
    if (!pDecoration || !pszPath)
        return BADPARAMS;
    TSave save{pDecoration, nValue};
    return FSWriteReplacing(pszPath, kWriteMode, WriteFile, &save);
}

ERR LoadDecorationFile(CDecoration* pDecoration, const char* pszPath, i32* pValue, bool* pbValue)
{
    *pbValue = false;
    if (!pDecoration || !pszPath)
        return BADPARAMS;
    ERR err = ERR_FILE;
    std::unique_ptr<CFile> file(g_pfnFileOpen(pszPath, kReadMode, &err));
    if (!file)
        return err ? err : ERR_FILE;
    u8 value[4];
    // Read into a local buffer, so a short file leaves *pValue untouched and *pbValue false.
    if (ERR e = FSReadAll(file.get(), value, sizeof value))
        return e;
    *pValue = ReadI32LE(value);
    *pbValue = true;
    return pDecoration->ReadItems(file.get());
}
