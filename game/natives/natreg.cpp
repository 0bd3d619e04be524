// Registration of the game API, the types TInvItem and item with their
// natives, and the random natives.
//
// The order below fixes every native's index, which stored byte code
// names: it is a stored format. Each registrar ends by checking that it
// reached its next free index, so that a registration the runtime refused
// or one too many cannot shift the natives that follow unseen.
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "game/crash.h"
#include "game/natives/natives.h"
#include "game/world.h"
#include "srclib/data/containers.h"

// Fills the script runtime with two modules of natives and implements those for the two item types
// and for random numbers. A registrar sets its first index, declares its natives one after
// another, has CheckEnd compare the count and returns a stamp. The item constructors and
// destructors work on the raw script stack, which grows upward: a constructor writes at sp and
// returns it raised, a destructor returns it lowered. The other natives here take arguments and
// answer through NativeArgs. The random natives share one generator, which RegisterNativesModule1
// seeds; Random also keeps a table of its call sites, which lives until FreeRandomSites.
CRandCRT g_ModuleRandom;

namespace {

// Short names that keep the signature lists below readable. A is added to a type to mean the
// address of such a value, as in I + A. The sum is an int, and a braced list of u16 accepts it
// only as a constant that fits, so these must stay constexpr.
constexpr u16 V = STYPE_VOID, I = STYPE_INT, B = STYPE_BOOL, S = STYPE_STR, PT = STYPE_TPOINT, RC = STYPE_TRECT,
              IT = STYPE_ITEM, INV = STYPE_TINVITEM, A = STYPE_ADDR;

// The argument count comes from the list itself, so it cannot disagree with the types given.
// Nothing is checked here; a registration that did not take its index shows up in CheckEnd.
void Native(CScriptRuntime* rt, ScriptNative pfn, const char* pszName, u16 wResult, std::initializer_list<u16> args)
{
    // The array behind args lives only until the statement that called Native ends, so the pointer
    // is good for this call and no longer.
    rt->RegisterNative(pfn, pszName, wResult, static_cast<u16>(args.size()), args.begin());
}

// The stamp of a registrar: the sum of its build-date text's characters.
u32 BuildStamp(const char* pszDate) { return HashSum(pszDate, 0x10000000); }

// A registrar that did not end on its next free index fails the start,
// as a refused registration does.
void CheckEnd(CScriptRuntime* rt, u16 wEnd)
{
    // Only an m_err still at ERR_NOERR is overwritten, so an error recorded earlier, which says
    // more about the cause, is kept.
    if (rt->NativeCount() != wEnd && rt->m_pCompiler && rt->m_pCompiler->m_err == ERR_NOERR)
        rt->m_pCompiler->m_err = ERR_UNKNOWN;
}

}  // namespace

// ---- TInvItem and item ----

u8* N215_TInvItemVoidConstr(u8* sp, ScriptArg)
{
    // A new TInvItem is 8 zero bytes; its second half, the id, is then 0, which
    // N233_TInvItemToItem treats as no item.
    std::memset(sp, 0, 8);
    return sp + 8;
}

// Pushes a copy of the 8 bytes that arg.ref names. A reference that NativeAt cannot resolve gives
// the same zero value as the void constructor.
u8* N216_TInvItemAddrConstr(u8* sp, ScriptArg arg)
{
    // Broken code can name bytes that overlap the copy.
    if (const u8* p = NativeAt(arg.ref, 8))
        std::memmove(sp, p, 8);
    else
        std::memset(sp, 0, 8);
    // The stack rises by 8 on both paths, so the code that follows finds the same layout whether
    // or not the reference was good.
    return sp + 8;
}

// Dropping the 8 bytes is all there is to do: the value owns nothing that would have to be freed.
u8* N217_TInvItemDestr(u8* sp, ScriptArg) { return sp - 8; }

// An item is a 4-byte reference to a variable's record, and 0 stands for none.
u8* N230_ItemVoidConstr(u8* sp, ScriptArg)
{
    WriteU32LE(sp, 0);
    return sp + 4;
}

// Pushes the reference stored at arg.ref, not the record it leads to: the copy and the source then
// name the same item.
u8* N231_ItemAddrConstr(u8* sp, ScriptArg arg)
{
    const u8* p = NativeAt(arg.ref, 4);
    // An unresolved address reads as 0, the empty item, and the stack still rises by the 4 bytes
    // of the type.
    WriteU32LE(sp, p ? ReadU32LE(p) : 0);
    return sp + 4;
}

// Takes only the 4-byte reference off the stack; the item it names is left as it is.
u8* N232_ItemDestr(u8* sp, ScriptArg) { return sp - 4; }

// Turns the 8 bytes of a TInvItem into an item: the id in the second half is looked up in the
// world, and the address of the variable found becomes the reference. Without a world, with id 0
// or with an unknown id the answer is 0.
u8* N233_TInvItemToItem(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    // Steps over the first 4 bytes; NativeArgs hands out the values in order, so without this call
    // the id would be read from the wrong half.
    a.Int();
    const u32 id = static_cast<u32>(a.Int());
    // Id 0 is no item: it must not find a variable that holds none.
    const GameVarRecord* var = g_pWorld && id ? g_pWorld->FindItemById(id) : nullptr;
    return a.Ref(var ? var->address : 0);
}

// The script's assignment to an item variable: first the address of the target, then the reference
// to store, as in the registered list {IT + A, IT}. When the target does not resolve nothing is
// written, but the arguments are still taken off.
u8* N236_Assign(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const SRef to = a.Addr();
    const SRef it = a.Addr();
    if (u8* p = NativeAt(to, 4))
        WriteU32LE(p, it);
    return a.Void();
}

// ---- random natives ----

namespace {

// One call site of Random: a handler's compiled code and the place of the
// call in it, with the value it answered last.
struct TRandomSiteKey {
    // The value of g_hCurScriptCode during the call, which keeps equal positions in two handlers
    // apart.
    u32 hCode;
    // Distance of the program counter from the start of the code. It is 0 when no position is
    // known, so such calls under one hCode share a single record.
    u32 dwPos;
};
// The table reaches pLink and key through the offsets given to its constructor. N311_Random fills
// the record by position, so a change to the order of the fields must be made there too.
struct TRandomSite {
    void* pLink;  // the table's
    TRandomSiteKey key;
    i32 nValue;
};
// Handed to the table's constructor in N311_Random; HashSite works with whatever count it is
// given.
constexpr u32 kRandomSiteBuckets = 203;

// Position 5 in code 12 gives 80 | 12 = 92, and 92 % 203 is bucket 92. Position 4 in code 28 gives
// 64 | 28 = 92 as well: different sites can share a bucket, and CompareSites must tell them apart.
u32 HashSite(const void* key, u32 buckets)
{
    const auto* k = static_cast<const TRandomSiteKey*>(key);
    return ((k->dwPos << 4) | k->hCode) % buckets;
}
// Tells equal (0) from different (1) and gives no order, so it serves for finding a key but not
// for sorting.
i16 CompareSites(const void* a, const void* b)
{
    const auto* x = static_cast<const TRandomSiteKey*>(a);
    const auto* y = static_cast<const TRandomSiteKey*>(b);
    return x->hCode == y->hCode && x->dwPos == y->dwPos ? 0 : 1;
}
// The counterpart of the new in N311_Random, for records the table has taken over. The second
// parameter is not needed.
void FreeSite(void* item, uintptr_t) { delete static_cast<TRandomSite*>(item); }

// Every call site Random has answered, for the whole run.
CHashTable* g_pRandomSites = nullptr;

}  // namespace

// Clearing the pointer makes a second call harmless and lets the next Random build a new table.
// Every site then starts again from a freshly drawn value.
void FreeRandomSites()
{
    delete g_pRandomSites;
    g_pRandomSites = nullptr;
}

// Only the first call at a site is drawn at random; later calls there count up by one and wrap to
// the lower bound. With bounds 1 and 4 and a first draw of 3, the answers run 3, 4, 1, 2, 3. A
// call elsewhere in the script has a sequence of its own.
u8* N311_Random(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    // The two reads must stay in this order: each a.Int() takes the next argument, and declarators
    // separated by commas are evaluated left to right.
    i32 low = a.Int(), high = a.Int();
    // The count wraps by the upper bound alone: bounds in the wrong order
    // would answer the lower one ever after.
    if (low > high)
        std::swap(low, high);
    // The place of the call: stable for one CALL of one compiled handler.
    const CScriptContext* ctx = g_pScriptContext;
    // Without a context, a program counter or a code start the position falls back to 0, so that
    // no difference is taken from a null pointer.
    const TRandomSiteKey key{g_hCurScriptCode, ctx && ctx->m_pPc && ctx->m_pCodeStart
                                                   ? static_cast<u32>(ctx->m_pPc - ctx->m_pCodeStart)
                                                   : 0};
    // A table just made is empty, so the lookup is skipped and control goes on to the first draw.
    // If making it failed the pointer stays null, and the next call tries again.
    if (!g_pRandomSites) {
        g_pRandomSites = new (std::nothrow) CHashTable(kRandomSiteBuckets, HashSite, CompareSites, FreeSite,
                                                       offsetof(TRandomSite, pLink), offsetof(TRandomSite, key));
    } else if (auto* site = static_cast<TRandomSite*>(g_pRandomSites->Find(&key))) {
        // Bounds of another call at the same place may leave the value
        // outside them: it starts again from the lower bound.
        const i64 next = static_cast<i64>(site->nValue) + 1;
        // The sum is made in 64 bits because a stored INT32_MAX plus one would overflow an i32. If
        // the site holds 7 and the bounds are now 1 and 3, next is 8, above the upper bound, and
        // the site goes back to 1.
        site->nValue = next >= low && next <= high ? static_cast<i32>(next) : low;
        return a.Int(site->nValue);
    }
    // Reached only when the site has no record yet. The generator is shared with RANDOM and Perm,
    // so their draws also move the sequence on.
    const i32 value = g_ModuleRandom.Range(low, high);
    // Without memory for the table or the record the answer stays random.
    if (g_pRandomSites) {
        // The record belongs to this function until Insert succeeds; after that the table owns it
        // and frees it through FreeSite. A failed insert therefore has to delete it here.
        auto* site = new (std::nothrow) TRandomSite{nullptr, key, value};
        if (site && g_pRandomSites->Insert(site) != ERR_NOERR)
            delete site;
    }
    return a.Int(value);
}

// Draws anew on every call and neither reads nor changes the site table, so the same value can
// come twice in a row, unlike Random with two different bounds.
u8* N312_RANDOM(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const i32 low = a.Int(), high = a.Int();
    return a.Int(g_ModuleRandom.Range(low, high));
}

// Exchanges two string variables or leaves them, as a draw between 0 and 1 decides. The draw comes
// first in the condition, so it is used up even when an address does not resolve and nothing is
// exchanged.
u8* N320_Perm(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    u8* pa = NativeAt(a.Addr(), 4);
    u8* pb = NativeAt(a.Addr(), 4);
    // The references change places; no count changes.
    if (g_ModuleRandom.Range(0, 1) == 1 && pa && pb) {
        // With references 10 and 20, s keeps 10, the first place takes 20 and the second takes 10.
        // If both addresses are the same, the value ends up unchanged.
        const u32 s = ReadU32LE(pa);
        WriteU32LE(pa, ReadU32LE(pb));
        WriteU32LE(pb, s);
    }
    return a.Void();
}

// ---- the registrars ----

u32 RegisterNativesModule2(CScriptRuntime* rt)
{
    // This is a global and not a member of rt, so it holds for every runtime, not just the one
    // being registered.
    g_pfnScriptMarshal = PushItemArgument;
    // The index is set outright and must be set before the first registration; the numbers of this
    // module then do not depend on what was registered earlier.
    rt->SetFirstNativeIndex(NATIVES_MODULE2_FIRST);
    // The sizes must equal what the constructors and destructors move sp by: 8 bytes for TInvItem,
    // 4 for item. The types come before the calls that name INV and IT.
    rt->RegisterType("TInvItem", INV, 8);
    rt->RegisterType("item", IT, 4);

    // Result type first, then the arguments in the order the native reads them: GoToView returns
    // nothing and takes a string and two ints.
    Native(rt, N200_GoToView, "GoToView", V, {S, I, I});
    Native(rt, N201_StartConversation, "StartConversation", V, {S});
    Native(rt, N202_SetCursor, "SetCursor", V, {S});
    Native(rt, N203_UpdateAll, "UpdateAll", V, {});
    Native(rt, N204_DissolveToView, "DissolveToView", V, {S, I, I});
    Native(rt, N205_DissolveToImage, "DissolveToImage", V, {S});
    Native(rt, N206_SetExamineText, "SetExamineText", V, {S, I});
    // I + A passes the address of an int variable, so the native can hand back a value besides its
    // bool result.
    Native(rt, N207_GetInt, "GetInt", B, {S, I + A});
    Native(rt, N208_GetSubHandle, "GetSubHandle", B, {S, I + A});
    Native(rt, N209_GetStr, "GetStr", B, {S, S + A});
    Native(rt, N210_InvShow, "InvShow", V, {});
    Native(rt, N211_InvHide, "InvHide", V, {});
    Native(rt, N212_Wait, "Wait", V, {I});
    Native(rt, N213_UpdateObject, "UpdateObject", V, {S});
    Native(rt, N214_Update, "Update", V, {});
    // The numbers in the function names run on through the constructors, the destructors and the
    // cast, so these calls keep their place in the order just as the named natives do.
    rt->SetVoidConstructor(INV, N215_TInvItemVoidConstr);
    rt->SetAddrConstructor(INV, N216_TInvItemAddrConstr);
    rt->SetDestructor(INV, N217_TInvItemDestr);
    Native(rt, N218_InvAdd, "InvAdd", V, {IT});
    Native(rt, N219_InvRemove, "InvRemove", V, {IT});
    Native(rt, N220_IsItemInInv, "IsItemInInv", B, {IT});
    Native(rt, N221_InvTimesExamined, "InvTimesExamined", I, {IT});
    Native(rt, N222_InvExamine, "InvExamine", V, {IT});
    Native(rt, N223_InvAddVisual, "InvAddVisual", V, {IT});
    Native(rt, N224_IsInvItemUsed, "IsInvItemUsed", B, {IT});
    Native(rt, N225_InvUse, "InvUse", V, {IT});
    // Natives may share a name when their argument lists differ: GetState exists with no argument
    // and with a string. Each form is a registration of its own, with its own function.
    Native(rt, N226_GetState, "GetState", I, {});
    Native(rt, N227_GetState, "GetState", I, {S});
    Native(rt, N228_SetState, "SetState", V, {I});
    Native(rt, N229_SetState, "SetState", V, {S, I});
    rt->SetVoidConstructor(IT, N230_ItemVoidConstr);
    rt->SetAddrConstructor(IT, N231_ItemAddrConstr);
    rt->SetDestructor(IT, N232_ItemDestr);
    // The conversion takes 8 bytes off the stack and leaves an item of 4, so a script can go from
    // a TInvItem to the type that InvAdd and its neighbours take.
    rt->RegisterCast(INV, IT, N233_TInvItemToItem, 10);
    Native(rt, N234_InvItem, "InvItem", IT, {S});
    Native(rt, N235_GetInvItem, "GetInvItem", B, {S, IT + A});
    // The target goes in as an address and the source as a value, matching the two a.Addr() reads
    // in N236_Assign.
    Native(rt, N236_Assign, "=", V, {IT + A, IT});
    Native(rt, N237_PlaySoundCh, "PlaySoundCh", V, {S, I});
    Native(rt, N238_PlaySoundCh, "PlaySoundCh", V, {S, I, I});
    Native(rt, N239_PlaySoundVol, "PlaySoundVol", I, {S, I});
    Native(rt, N240_IsPlaying, "IsPlaying", B, {I});
    Native(rt, N241_SetVolume, "SetVolume", V, {I, I});
    Native(rt, N242_SetFixedChannels, "SetFixedChannels", V, {I});
    Native(rt, N243_SetExamineText, "SetExamineText", V, {S, S});
    Native(rt, N244_Activate, "Activate", V, {S, B});
    Native(rt, N245_IsActive, "IsActive", B, {S});
    Native(rt, N246_SetVolume, "SetVolume", V, {S, I, I});
    Native(rt, N247_SetInOutTime, "SetInOutTime", V, {S, I, I});
    Native(rt, N248_SetTime, "SetTime", V, {S, I});
    Native(rt, N249_SetIntTime, "SetIntTime", V, {S, I});
    Native(rt, N250_Time, "Time", I, {});
    Native(rt, N251_SaveGame, "SaveGame", V, {});
    Native(rt, N252_QuitGame, "QuitGame", V, {});
    Native(rt, N253_GGetStr, "GGetStr", B, {S, S + A});
    Native(rt, N254_GGetInt, "GGetInt", B, {S, I + A});
    Native(rt, N255_GetInt, "GetInt", B, {S, S, I + A});
    Native(rt, N256_GetStr, "GetStr", B, {S, S, S + A});
    Native(rt, N257_GetPos, "GetPos", B, {RC + A});
    Native(rt, N258_GetPos, "GetPos", B, {S, RC + A});
    Native(rt, N259_Move, "Move", B, {I, I});
    Native(rt, N260_Move, "Move", B, {S, I, I});
    Native(rt, N261_GetRect, "GetRect", B, {S, RC + A});
    Native(rt, N262_GetRect, "GetRect", B, {S, S, RC + A});
    Native(rt, N263_GetPoint, "GetPoint", B, {S, PT + A});
    Native(rt, N264_GetPoint, "GetPoint", B, {S, S, PT + A});
    Native(rt, N265_ShowMouse, "ShowMouse", V, {});
    Native(rt, N266_HideMouse, "HideMouse", V, {});
    Native(rt, N267_IToA, "IToA", S, {I});
    Native(rt, N268_AToI, "AToI", I, {S});
    Native(rt, N269_Exec, "Exec", V, {S});
    Native(rt, N270_Exec, "Exec", V, {S, S});
    Native(rt, N271_FileExist, "FileExist", B, {S});
    Native(rt, N272_SetPos, "SetPos", B, {RC});
    Native(rt, N273_SetPos, "SetPos", B, {S, RC});
    Native(rt, N274_CreateObject, "CreateObject", B, {S});

    // The operator texts are those of the natives And, Or, Xor and Not registered below. The three
    // infix ones go with two ints each, the prefix ~ with one.
    rt->RegisterOperator("&", 1, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("|", 1, OPK_INFIX, OPA_LEFT);
    rt->RegisterOperator("~", 1, OPK_PREFIX, OPA_LEFT);
    rt->RegisterOperator("^", 1, OPK_INFIX, OPA_LEFT);
    Native(rt, N275_TestBit, "TestBit", B, {I, I});
    Native(rt, N276_And, "&", I, {I, I});
    Native(rt, N277_Or, "|", I, {I, I});
    Native(rt, N278_Xor, "^", I, {I, I});
    Native(rt, N279_Not, "~", I, {I});
    Native(rt, N280_SHL, "SHL", I, {I, I});
    Native(rt, N281_SHR, "SHR", I, {I, I});
    Native(rt, N282_GetWord, "GetWord", S, {S, I, S});
    Native(rt, N283_GetNumWords, "GetNumWords", I, {S, S});
    Native(rt, N284_MoveRect, "MoveRect", RC, {RC, I, I});
    Native(rt, N285_OffsetRect, "OffsetRect", RC, {RC, I, I});
    Native(rt, N286_StrLen, "StrLen", I, {S});
    Native(rt, N287_StrGetChr, "StrGetChr", S, {S, I});
    Native(rt, N288_Int, "Int", I, {S});
    Native(rt, N289_Chr, "Chr", S, {I});
    Native(rt, N290_StrCat, "StrCat", V, {S + A, I});
    Native(rt, N291_IToA, "IToA", S, {I, I});
    Native(rt, N292_ToolMode, "ToolMode", I, {});

    // The check compares the count alone: two lines that changed places would pass it. A new
    // native belongs directly above, with NATIVES_MODULE2_END raised by one; put further up, it
    // would renumber everything after it.
    CheckEnd(rt, NATIVES_MODULE2_END);
    return BuildStamp("Thu Aug 17 11:46:38 2000");
}

u32 RegisterNativesModule1(CScriptRuntime* rt)
{
    // Seeds the generator before any native of this module is registered. Registering the module
    // again would seed it again.
    g_ModuleRandom.Randomize();
    rt->SetFirstNativeIndex(NATIVES_MODULE1_FIRST);
    Native(rt, N300_SetObjImage, "SetObjImage", V, {S, S});
    Native(rt, N301_SetImage, "SetImage", V, {S});
    Native(rt, N302_GetID, "GetID", S, {});
    Native(rt, N303_SetZ, "SetZ", V, {I});
    Native(rt, N304_SetObjZ, "SetObjZ", V, {S, I});
    Native(rt, N305_GetZ, "GetZ", I, {});
    Native(rt, N306_GetZ, "GetZ", I, {S});
    Native(rt, N307_SetVisible, "SetVisible", V, {B});
    Native(rt, N308_SetObjVisible, "SetObjVisible", V, {S, B});
    Native(rt, N309_IsVisible, "IsVisible", B, {});
    Native(rt, N310_IsObjVisible, "IsObjVisible", B, {S});
    // Random and RANDOM differ only in letter case but not in meaning: the first counts on from
    // its last answer at each call site, the second draws every time.
    Native(rt, N311_Random, "Random", I, {I, I});
    Native(rt, N312_RANDOM, "RANDOM", I, {I, I});
    Native(rt, N313_SetFrame, "SetFrame", V, {I});
    Native(rt, N314_SetObjFrame, "SetObjFrame", V, {S, I});
    Native(rt, N315_AttachToCursor, "AttachToCursor", B, {S, I, I});
    Native(rt, N316_IsAttached, "IsAttached", B, {});
    Native(rt, N317_IsAttached, "IsAttached", B, {S});
    Native(rt, N318_DetachFromCursor, "DetachFromCursor", V, {});
    Native(rt, N319_SetSnd, "SetSnd", V, {S, S});
    // Both arguments are addresses, since Perm exchanges the references inside the caller's
    // variables.
    Native(rt, N320_Perm, "Perm", V, {S + A, S + A});
    Native(rt, N321_ArrDef, "ArrDef", B, {S, S, I});
    Native(rt, N322_ArrGetSize, "ArrGetSize", B, {S, I + A});
    Native(rt, N323_ArrGetInt, "ArrGetInt", B, {S, I, I + A});
    Native(rt, N324_ArrGetStr, "ArrGetStr", B, {S, I, S + A});
    Native(rt, N325_ArrSetInt, "ArrSetInt", B, {S, I, I});
    Native(rt, N326_ArrSetStr, "ArrSetStr", B, {S, I, S});
    Native(rt, N327_ArrUndef, "ArrUndef", V, {S});
    Native(rt, N328_ArrScramble, "ArrScramble", B, {S, I, I, I});
    Native(rt, N329_ArrScramble2, "ArrScramble2", B, {S, I, I, I});
    Native(rt, N330_ArrLoad, "ArrLoad", B, {S, S, S});
    Native(rt, N331_ArrGetPt, "ArrGetPt", B, {S, I, PT + A});
    Native(rt, N332_ArrSetPt, "ArrSetPt", B, {S, I, PT});
    Native(rt, N333_ArrFindInt, "ArrFindInt", B, {S, I, I + A});
    Native(rt, N334_ArrFindStr, "ArrFindStr", B, {S, S, I + A});
    Native(rt, N335_GetIni, "GetIni", B, {S, S, S, S + A});
    Native(rt, N336_IniDef, "IniDef", B, {S});
    Native(rt, N337_IniUndef, "IniUndef", V, {S});
    Native(rt, N338_ArrGetRect, "ArrGetRect", B, {S, I, RC + A});
    Native(rt, N339_ArrSetRect, "ArrSetRect", B, {S, I, RC});
    Native(rt, N340_ClearDecoration, "ClearDecoration", V, {S});
    Native(rt, N341_AddDecoration, "AddDecoration", V, {S, I, I, S});
    Native(rt, N342_AddDecoration, "AddDecoration", V, {S, I, I, S, I, I, I});
    Native(rt, N343_GetDecoration, "GetDecoration", B, {S, I, I, S + A});
    Native(rt, N344_SaveDecoration, "SaveDecoration", B, {S, S, I});
    Native(rt, N345_LoadDecoration, "LoadDecoration", B, {S, S, I + A});
    Native(rt, N346_SetMRHLine, "SetMRHLine", V, {I, I, I});
    Native(rt, N347_SetMRMask, "SetMRMask", V, {S, I, I});
    Native(rt, N348_MRRemove, "MRRemove", V, {});
    Native(rt, N349_StrLeft, "StrLeft", S, {S, I});
    Native(rt, N350_StrRight, "StrRight", S, {S, I});
    Native(rt, N351_PaintReset, "PaintReset", V, {S});
    Native(rt, N352_PaintSetStamp, "PaintSetStamp", V, {S, S, I});
    Native(rt, N353_PaintSetBrush, "PaintSetBrush", V, {S, S, I});
    Native(rt, N354_PaintSetFillPattern, "PaintSetFillPattern", V, {S, S, I});
    Native(rt, N355_PaintSetRubber, "PaintSetRubber", V, {S, I, I});
    Native(rt, N356_PaintSetMap, "PaintSetMap", V, {S, S});
    Native(rt, N357_PaintSetColor, "PaintSetColor", V, {S, I});
    Native(rt, N358_PaintSelectBrush, "PaintSelectBrush", V, {S});
    Native(rt, N359_PaintSelectStamp, "PaintSelectStamp", V, {S});
    Native(rt, N360_PaintSelectFill, "PaintSelectFill", V, {S});
    Native(rt, N361_PaintSelectRubber, "PaintSelectRubber", V, {S});
    Native(rt, N362_PaintFill, "PaintFill", V, {S, I});
    Native(rt, N363_SetModal, "SetModal", V, {I});
    Native(rt, N364_ChangeModal, "ChangeModal", V, {S, I});
    Native(rt, N365_ChangeModal, "ChangeModal", V, {I});
    Native(rt, N366_GetModal, "GetModal", I, {});
    Native(rt, N367_PlayAnimation, "PlayAnimation", V, {S, I});
    Native(rt, N368_PlayAnimation, "PlayAnimation", V, {I});
    Native(rt, N369_AnimRescale, "AnimRescale", V, {S, I, I});
    Native(rt, N370_AnimRescale, "AnimRescale", V, {I, I});
    Native(rt, N371_SetColumn, "SetColumn", V, {S, I});
    Native(rt, N372_SetColumn, "SetColumn", V, {I});
    Native(rt, N373_ReplaceColor, "ReplaceColor", V, {I, I});
    Native(rt, N374_ReplaceColor, "ReplaceColor", V, {S, I, I});
    Native(rt, N375_RReplaceColor, "RReplaceColor", V, {I, I, RC});
    Native(rt, N376_RReplaceColor, "RReplaceColor", V, {S, I, I, RC});
    Native(rt, N377_BReplaceColor, "BReplaceColor", V, {S, I, I});
    Native(rt, N378_PReplaceColor, "PReplaceColor", V, {S, I, I});
    Native(rt, N379_PaintSave, "PaintSave", V, {S});
    Native(rt, N380_PaintSaveImage, "PaintSaveImage", V, {S, S});
    Native(rt, N381_PaintLoadImage, "PaintLoadImage", V, {S, S});
    Native(rt, N382_PaintClear, "PaintClear", V, {S});
    Native(rt, N383_GetColumn, "GetColumn", I, {S});
    Native(rt, N384_GetColumn, "GetColumn", I, {});
    // Strings and ints take 4 bytes each on the stack, so this list makes the 16 bytes that
    // N385_PrintBook gives to NativeArgs. A change to the list needs the same change there.
    Native(rt, N385_PrintBook, "PrintBook", B, {S, S, S, I});
    Native(rt, N386_RedrawView, "RedrawView", V, {});
    Native(rt, N387_DBDef, "DBDef", B, {S});
    Native(rt, N388_DBUndef, "DBUndef", V, {S});
    Native(rt, N389_TblDef, "TblDef", B, {S, S, S});
    Native(rt, N390_TblUndef, "TblUndef", V, {S, S});
    Native(rt, N391_TblGetFilterText, "TblGetFilterText", S, {S, S, I, I, S});
    Native(rt, N392_TblGetText, "TblGetText", S, {S, S, I, I});
    Native(rt, N393_TblGetNum, "TblGetNum", I, {S, S, I, I});
    Native(rt, N394_TblSetText, "TblSetText", B, {S, S, I, I, S});
    Native(rt, N395_TblSetNum, "TblSetNum", B, {S, S, I, I, I});
    Native(rt, N396_TblDelRow, "TblDelRow", V, {S, S, I});
    Native(rt, N397_TblGetNumRows, "TblGetNumRows", I, {S, S});
    Native(rt, N398_TblGetNumCols, "TblGetNumCols", I, {S, S, I});
    Native(rt, N399_TSChooseWords, "TSChooseWords", S, {S, S, S, I});
    Native(rt, N400_ParChooseWords, "ParChooseWords", S, {S, S, I, I});
    Native(rt, N401_ThChooseWords, "ThChooseWords", S, {S, S, S, S, S, B, B});
    Native(rt, N402_DrawSprite, "DrawSprite", V, {S, S, I, I, I, I, I});
    Native(rt, N403_GetPixel, "GetPixel", I, {S, I, I});
    Native(rt, N404_TextOut, "TextOut", V, {S, S});
    Native(rt, N405_SetTextHLChar, "SetTextHLChar", V, {S, I, I});
    Native(rt, N406_GetUserID, "GetUserID", S, {});
    // The native returns nothing; its three results can only go out through the int addresses.
    Native(rt, N407_GetDate, "GetDate", V, {I + A, I + A, I + A});
    Native(rt, N408_GetMasterVolume, "GetMasterVolume", V, {I + A, I + A});
    Native(rt, N409_SetMasterVolume, "SetMasterVolume", V, {I, I});
    Native(rt, N410_HPathFind, "HPathFind", I, {I, I, I, I});
    Native(rt, N411_SaveBmp, "SaveBmp", V, {S, S});
    Native(rt, N412_SetMousePos, "SetMousePos", V, {I, I});
    Native(rt, N413_HavePrinter, "HavePrinter", B, {});
    Native(rt, N414_Print, "Print", V, {S});
    Native(rt, N415_Record, "Record", V, {S});
    Native(rt, N416_MakeFN, "MakeFN", S, {S, S, S});
    Native(rt, N417_GetImage, "GetImage", S, {S});
    Native(rt, N418_FixColor, "FixColor", V, {I, I, I, I});
    Native(rt, N419_DisableAll, "DisableAll", V, {});
    Native(rt, N420_GetMouseOver, "GetMouseOver", S, {});
    Native(rt, N421_NOP, "NOP", V, {});
    Native(rt, N422_Snapshot, "Snapshot", V, {S});
    Native(rt, N423_Mute, "Mute", V, {});
    Native(rt, N424_InitTime, "InitTime", V, {});
    Native(rt, N425_GetTime, "GetTime", I, {});
    // Two picture names, then the transparent and the background colour, again 16 bytes.
    // N426_Print2 reads the two ints in just this order, and swapping them would still compile.
    Native(rt, N426_Print2, "Print2", B, {S, S, I, I});
    Native(rt, N427_SimClick, "SimClick", V, {S, I, I});
    Native(rt, N428_GetExeVer, "GetExeVer", S, {});
    Native(rt, N429_Platform, "Platform", S, {});

    // As in the other module, the last registration has to end exactly on this constant: one
    // native too few or too many sets ERR_UNKNOWN, unless an earlier error is already recorded.
    CheckEnd(rt, NATIVES_MODULE1_END);
    return BuildStamp("Wed Aug 23 17:10:22 2000");
}
