/*
 * Keeps two fixed tables, module names and error texts, which registration fills and lookups
 * search from the start. Both registration calls go through Append, and the two counters tell how
 * many slots hold entries. Text lookup tries the built-in generic codes before the registered
 * texts, and ErrPrint joins both lookups into trace output. The tables store pointers, so
 * registered strings must outlive them.
 */
#include "srclib/core/zpvmerr.h"

#include "srclib/core/debug.h"

namespace {

struct TModuleEntry {
    u16 wModule;
    const char* pName;
};
struct TTextEntry {
    u32 dwErr;
    const char* pText;
};

TModuleEntry g_Modules[MODULE_COUNT];
u16 g_wModuleCount = 0;
TTextEntry g_Errors[ERROR_COUNT];
u16 g_wErrCount = 0;

struct TGeneric {
    u16 wCode;
    const char* pText;
};
constexpr TGeneric kGeneric[] = {
    {0xFF01, "Alloc fail"},
    {0xFF02, "Lock fail"},
    {0xFF03, "Reallock fail"},
    {0xFF04, "Handle not locked"},
    {0xFF21, "Index out of range"},
    {0xFF22, "Buffer too small"},
    {0xFF23, "Bad params"},
    {0xFF24, "Out of range"},
    {0xFF25, "Not found"},
    {0xFF26, "Invalid format"},
    {0xFF27, "General error"},
    {0xFFFE, "Unknown error"},
    {0xFFFF, "Not implemented feature"},
};

// Matches the whole 32-bit value, so the same code in two modules can carry two texts.
const char* RegisteredText(u32 dwErr)
{
    for (u16 i = 0; i < g_wErrCount; ++i)
        if (g_Errors[i].dwErr == dwErr)
            return g_Errors[i].pText;
    return nullptr;
}

// The callers' promises (a text, a new entry, room left) are checked here, so
// a broken promise is reported and refused instead of overrunning the table.
template <class Entry, u16 N>
ERR Append(Entry (&table)[N], u16& count, Entry entry, const char* pText, BOOL bKnown)
{
    ASSERT(pText);
    ASSERT(!bKnown);
    // Repeats the asserted conditions as plain tests, so a refused entry leaves table and count
    // unchanged.
    if (!pText || bKnown)
        return BADPARAMS;
    ASSERT(count < N);
    if (count >= N)
        return OUTOFRANGE;
    table[count++] = entry;
    return ERR_NOERR;
}

}  // namespace

ERR ErrRegisterModule(u16 wModule, const char* pName)
{
    // The number is shifted into the upper 16 bits because ErrGetModule expects a full error
    // value. With a null name the lookup is skipped and Append answers BADPARAMS.
    return Append(g_Modules, g_wModuleCount, {wModule, pName}, pName,
                  pName && ErrGetModule(static_cast<u32>(wModule) << 16));
}

ERR ErrRegisterText(ERR dwErr, const char* pText)
{
    return Append(g_Errors, g_wErrCount, {dwErr, pText}, pText, pText && RegisteredText(dwErr));
}

const char* ErrGetText(u32 dwErr)
{
    const u16 wCode = ErrCode(dwErr);
    // Generic codes are matched without regard to the module, so they win over a text registered
    // for the same code.
    for (const TGeneric& g : kGeneric)
        if (g.wCode == wCode)
            return g.pText;
    return RegisteredText(dwErr);
}

const char* ErrGetModule(u32 dwErr)
{
    const u16 wModule = ErrModule(dwErr);
    for (u16 i = 0; i < g_wModuleCount; ++i)
        if (g_Modules[i].wModule == wModule)
            return g_Modules[i].pName;
    return nullptr;
}

void ErrPrint(u32 dwErr, const char* pComment)
{
    const char* pModule = ErrGetModule(dwErr);
    const char* pText = ErrGetText(dwErr);
    // Either lookup may answer null, which must not reach a %s.
    TracePrintf("Module(0x%04X): %s, Error(0x%04X): %s\n", ErrModule(dwErr), pModule ? pModule : "Unknown",
                ErrCode(dwErr), pText ? pText : "Unknown");
    if (pComment)
        TracePrintf("Comment: %s\n", pComment);
}

u16 ErrModuleCount() { return g_wModuleCount; }
u16 ErrTextCount() { return g_wErrCount; }
