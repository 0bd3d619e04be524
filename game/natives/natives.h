// game/natives/: the natives the content's scripts call, one file per family
// (natviews.cpp views and objects, natvisual.cpp visual objects, natdeco.cpp
// decorations and paint, natinv.cpp inventory and sound, nattables.cpp
// tables, natarrays.cpp arrays, natwords.cpp word games, natprint.cpp
// printing, natutil.cpp timers and utilities, natmisc.cpp the rest), what
// they share (natives.cpp) and their registry (natreg.cpp), whose order fixes
// every native's index. The objects they drive live in game/.
//
// The game API: the natives that the content's scripts call, in two
// registrars of the script runtime.
//
// Every native has the one typed entry of the runtime: it pops its own
// arguments from below sp (the last argument nearest the top), leaves its
// result where the first argument began and returns the position after it.
// The machine checks the stack against the sizes a native is registered
// with and then trusts the native to have moved sp by exactly those, so a
// native reads and writes precisely its signature's bytes. Its registration
// in natreg.cpp is the one statement of that signature: a test runs every
// registered native under a NativeProbe and holds the frame it reads and
// the result it writes to the registration. Natives reach the arena only
// through ScriptPtr; a popped str is released on every path; a null str
// counts as a missing name. Natives never fail a script: what they cannot
// do they skip, answering the default (false, 0, the null string;
// out-arguments unchanged).
//
// Stored byte code calls natives by index, so the order of registration is
// a stored format: module 2 takes 200 to 292, module 1 300 to 429 (the
// project's variables follow). The index of each native is in its name,
// N<index>_<script name>, with the operators spelled out (Assign, And, Or,
// Xor, Not). Each family lives in a file of its own (natreg, natviews,
// natinv, natutil, natvisual, natarrays, nattables, natdeco, natprint,
// natwords, natmisc); the shared pieces every family needs are below.
#pragma once

#include "script/callscript.h"
#include "script/runtime.h"
#include "script/scriptstr.h"
#include "script/values.h"
#include "srclib/core/random.h"
#include "srclib/gfx/rect.h"
#include "game/vobject.h"

class CVPlaneViewWindow;

// ---------------------------------------------------------------------------
// Registration

// The two registrars, handed to CScriptRuntime::Start as {module 2,
// module 1}; each answers its stamp. A registrar that does not end on its
// next free index (293, then 430) fails the start, so that no later index
// can shift unseen.
u32 RegisterNativesModule2(CScriptRuntime* rt);
u32 RegisterNativesModule1(CScriptRuntime* rt);
inline constexpr u16 NATIVES_MODULE2_FIRST = 200;
inline constexpr u16 NATIVES_MODULE2_END = 293;
inline constexpr u16 NATIVES_MODULE1_FIRST = 300;
inline constexpr u16 NATIVES_MODULE1_END = 430;

// The call interface's hook for the game's types: an item (type 5) is
// pushed as its 4-byte address when a stack cursor is given, nothing is
// copied back; 1 for an item, 0 for every other type.
int PushItemArgument(u16 wType, u8** psp, u8** pScratch, const ScriptCallArg* pArg);

// The generator of Random, RANDOM, Perm, the array shuffles and the word
// games, seeded by module 1's registration.
extern CRandCRT g_ModuleRandom;
// Frees the call sites that Random remembers (shut-down).
void FreeRandomSites();

// Writes the text into the world's global script variable of that name
// when it is a str (the engine's twin of GGetStr); FALSE when there is no
// such variable or the string cannot be had.
BOOL SetGlobalStr(const char* pszName, const char* pszText);

// ---------------------------------------------------------------------------
// Shared pieces of the natives

// A popped str argument: released when the holder goes, on every path,
// unless Take hands its reference on.
class NativeStr {
public:
    explicit NativeStr(SRef s) : m_s(s) {}
    ~NativeStr() { ScriptStrRelease(m_s); }
    NativeStr(const NativeStr&) = delete;
    NativeStr& operator=(const NativeStr&) = delete;

    SRef Ref() const { return m_s; }
    // The text, or null for the null string (or a slot that names no
    // string): a null text is a missing name.
    const char* Text() const { return ScriptStrSize(m_s) ? ScriptStrText(m_s) : nullptr; }
    SRef Take()
    {
        const SRef s = m_s;
        m_s = 0;
        return s;
    }

private:
    SRef m_s;
};

// A test's view of native calls. While g_pNativeProbe points at one, the
// first NativeArgs a native makes notes in it the argument bytes the native
// declared, the kind and offset of each argument it read and the kind of
// result it wrote, so a test can hold every native to the signature it is
// registered with: the registration is the one source, the frame's reads
// must follow it. The kinds are letters: i int, b bool, s str, a address
// or item, p TPoint, r TRect; a result may also be v, none.
struct NativeProbe {
    static constexpr u32 kMaxReads = 16;
    u32 dwFrames = 0;  // NativeArgs made while armed (a native makes one)
    u32 dwDeclared = 0;
    u32 dwReads = 0;   // may pass kMaxReads; only the first are kept
    char acKinds[kMaxReads] = {};
    u32 adwOffsets[kMaxReads] = {};
    char cResult = 0;  // 0 while no result was written

    // The frame's probe for a NativeArgs made now, or null after the first.
    NativeProbe* Frame(u32 dwArgBytes);
    void Read(char cKind, u32 dwOffset);
};
extern NativeProbe* g_pNativeProbe;

// A native's stack frame: the arguments read from the first on (the first
// lies the arguments' total size below sp), the result written where the
// first began.
class NativeArgs {
public:
    NativeArgs(u8* sp, u32 dwArgBytes) : m_pBase(sp - dwArgBytes), m_p(m_pBase)
    {
        if (g_pNativeProbe) [[unlikely]]
            m_pProbe = g_pNativeProbe->Frame(dwArgBytes);
    }

    i32 Int()
    {
        Note('i');
        const i32 v = ReadI32LE(m_p);
        m_p += 4;
        return v;
    }
    bool Bool()
    {
        Note('b');
        return *m_p++ != 0;
    }
    // A str argument, released with its holder.
    NativeStr Str()
    {
        Note('s');
        return NativeStr(NextWord());
    }
    // An address (a by-address argument) or an item.
    SRef Addr()
    {
        Note('a');
        return NextWord();
    }
    TPoint Point()
    {
        Note('p');
        const TPoint pt = ScriptGetPoint(m_p);
        m_p += 4;
        return pt;
    }
    TRect Rect()
    {
        Note('r');
        const TRect rc = ScriptGetRect(m_p);
        m_p += 8;
        return rc;
    }

    // The results; each answers the new stack pointer.
    u8* Void() const
    {
        Result('v');
        return m_pBase;
    }
    u8* Int(i32 v) const
    {
        Result('i');
        WriteI32LE(m_pBase, v);
        return m_pBase + 4;
    }
    u8* Bool(bool v) const
    {
        Result('b');
        *m_pBase = v ? 1 : 0;
        return m_pBase + 1;
    }
    // A new string (count 1) or 0, handed to the script.
    u8* Str(SRef s) const
    {
        Result('s');
        return PutWord(s);
    }
    u8* Ref(SRef v) const
    {
        Result('a');
        return PutWord(v);
    }
    u8* Rect(const TRect& rc) const
    {
        Result('r');
        WriteU16LE(m_pBase, static_cast<u16>(rc.left));
        WriteU16LE(m_pBase + 2, static_cast<u16>(rc.top));
        WriteU16LE(m_pBase + 4, static_cast<u16>(rc.right));
        WriteU16LE(m_pBase + 6, static_cast<u16>(rc.bottom));
        return m_pBase + 8;
    }

private:
    SRef NextWord()
    {
        const SRef v = ReadU32LE(m_p);
        m_p += 4;
        return v;
    }
    u8* PutWord(u32 v) const
    {
        WriteU32LE(m_pBase, v);
        return m_pBase + 4;
    }
    void Note(char cKind)
    {
        if (m_pProbe) [[unlikely]]
            m_pProbe->Read(cKind, static_cast<u32>(m_p - m_pBase));
    }
    void Result(char cKind) const
    {
        if (m_pProbe) [[unlikely]]
            m_pProbe->cResult = cKind;
    }

    u8* m_pBase;
    u8* m_p;
    NativeProbe* m_pProbe = nullptr;
};

// The bytes at a script address, or null (a null or foreign address).
inline u8* NativeAt(SRef ref, u32 dwBytes) { return static_cast<u8*>(ScriptPtr(ref, dwBytes)); }
// Out-arguments: FALSE, with nothing written, for an address that names
// no such bytes.
BOOL NativeSetInt(SRef ref, i32 value);
BOOL NativeSetPoint(SRef ref, const TPoint& pt);
BOOL NativeSetRect(SRef ref, const TRect& rc);
// Writes the text into the str variable at ref: its string resized in
// place when it is not shared, else a copy (ScriptStrResize to the text's
// length + 6), the text copied in. FALSE when the variable or the string
// cannot be had (the variable then holds what the resize left, the null
// string when it failed).
BOOL NativeSetStr(SRef ref, const char* pszText);

// The first live object of the world whose name is exactly the text (byte
// comparison), or the next such after pAfter; null without a world, for a
// null text or when there is none.
CVObject* FindWorldObject(const char* pszName, CVObject* pAfter = nullptr);
// Whether the object is still in the world (handlers may release any
// object, so natives holding one across a handler ask before using it).
bool IsLive(const CVObject* pObject);
// That first object seen as kind T, null when it is of another kind: most
// natives do not go on to further objects of the name.
template <class T>
T* FindWorldObjectOf(const char* pszName)
{
    return KindCast<T>(FindWorldObject(pszName));
}
// The first object of the name that is of kind T, past objects of the name
// of other kinds (for the natives whose family goes on).
template <class T>
T* FindFirstWorldObjectOf(const char* pszName)
{
    for (CVObject* o = FindWorldObject(pszName); o; o = FindWorldObject(pszName, o))
        if (T* t = KindCast<T>(o))
            return t;
    return nullptr;
}
// Set while DisableAll runs: the natives that start activity (Activate,
// PlayAnimation) do nothing meanwhile.
extern i32 g_bActivityDisabled;
// The stopwatch of InitTime and GetTime: the clock time it last took (0
// until then, so a first GetTime answers the clock's whole time).
extern u32 g_dwTimeRef;

// The current object (whose handler runs), null outside a handler.
CVObject* CurrentObject();
// The world's current view when it is a plane view, else null.
CVPlaneViewWindow* CurrentPlaneView();

// The stand-in of a native whose family is not built yet: pops the
// arguments its signature names, one letter each (i int, b bool, s str
// (released), a address or item, p TPoint, r TRect) and pushes the
// default result (v none, i int, b false, s the null string, e a new empty
// string, a the 0 item, r the empty rectangle).
u8* NativeStandIn(u8* sp, const char* pszArgs, char cResult, i32 nDefault = 0);

// ---------------------------------------------------------------------------
// The natives, by index. Beside each: its script signature. The type
// natives of TInvItem and item have no script name.
u8* N200_GoToView(u8* sp, ScriptArg arg);  // void GoToView(str, int, int)
u8* N201_StartConversation(u8* sp, ScriptArg arg);  // void StartConversation(str)
u8* N202_SetCursor(u8* sp, ScriptArg arg);  // void SetCursor(str)
u8* N203_UpdateAll(u8* sp, ScriptArg arg);  // void UpdateAll()
u8* N204_DissolveToView(u8* sp, ScriptArg arg);  // void DissolveToView(str, int, int)
u8* N205_DissolveToImage(u8* sp, ScriptArg arg);  // void DissolveToImage(str)
u8* N206_SetExamineText(u8* sp, ScriptArg arg);  // void SetExamineText(str, int)
u8* N207_GetInt(u8* sp, ScriptArg arg);  // bool GetInt(str, int*)
u8* N208_GetSubHandle(u8* sp, ScriptArg arg);  // bool GetSubHandle(str, int*)
u8* N209_GetStr(u8* sp, ScriptArg arg);  // bool GetStr(str, str*)
u8* N210_InvShow(u8* sp, ScriptArg arg);  // void InvShow()
u8* N211_InvHide(u8* sp, ScriptArg arg);  // void InvHide()
u8* N212_Wait(u8* sp, ScriptArg arg);  // void Wait(int)
u8* N213_UpdateObject(u8* sp, ScriptArg arg);  // void UpdateObject(str)
u8* N214_Update(u8* sp, ScriptArg arg);  // void Update()
u8* N215_TInvItemVoidConstr(u8* sp, ScriptArg arg);  // TInvItem()
u8* N216_TInvItemAddrConstr(u8* sp, ScriptArg arg);  // TInvItem(TInvItem*)
u8* N217_TInvItemDestr(u8* sp, ScriptArg arg);  // ~TInvItem
u8* N218_InvAdd(u8* sp, ScriptArg arg);  // void InvAdd(item)
u8* N219_InvRemove(u8* sp, ScriptArg arg);  // void InvRemove(item)
u8* N220_IsItemInInv(u8* sp, ScriptArg arg);  // bool IsItemInInv(item)
u8* N221_InvTimesExamined(u8* sp, ScriptArg arg);  // int InvTimesExamined(item)
u8* N222_InvExamine(u8* sp, ScriptArg arg);  // void InvExamine(item)
u8* N223_InvAddVisual(u8* sp, ScriptArg arg);  // void InvAddVisual(item)
u8* N224_IsInvItemUsed(u8* sp, ScriptArg arg);  // bool IsInvItemUsed(item)
u8* N225_InvUse(u8* sp, ScriptArg arg);  // void InvUse(item)
u8* N226_GetState(u8* sp, ScriptArg arg);  // int GetState()
u8* N227_GetState(u8* sp, ScriptArg arg);  // int GetState(str)
u8* N228_SetState(u8* sp, ScriptArg arg);  // void SetState(int)
u8* N229_SetState(u8* sp, ScriptArg arg);  // void SetState(str, int)
u8* N230_ItemVoidConstr(u8* sp, ScriptArg arg);  // item()
u8* N231_ItemAddrConstr(u8* sp, ScriptArg arg);  // item(item*)
u8* N232_ItemDestr(u8* sp, ScriptArg arg);  // ~item
u8* N233_TInvItemToItem(u8* sp, ScriptArg arg);  // item(TInvItem), weight 10
u8* N234_InvItem(u8* sp, ScriptArg arg);  // item InvItem(str)
u8* N235_GetInvItem(u8* sp, ScriptArg arg);  // bool GetInvItem(str, item*)
u8* N236_Assign(u8* sp, ScriptArg arg);  // void "="(item*, item)
u8* N237_PlaySoundCh(u8* sp, ScriptArg arg);  // void PlaySoundCh(str, int)
u8* N238_PlaySoundCh(u8* sp, ScriptArg arg);  // void PlaySoundCh(str, int, int)
u8* N239_PlaySoundVol(u8* sp, ScriptArg arg);  // int PlaySoundVol(str, int)
u8* N240_IsPlaying(u8* sp, ScriptArg arg);  // bool IsPlaying(int)
u8* N241_SetVolume(u8* sp, ScriptArg arg);  // void SetVolume(int, int)
u8* N242_SetFixedChannels(u8* sp, ScriptArg arg);  // void SetFixedChannels(int)
u8* N243_SetExamineText(u8* sp, ScriptArg arg);  // void SetExamineText(str, str)
u8* N244_Activate(u8* sp, ScriptArg arg);  // void Activate(str, bool)
u8* N245_IsActive(u8* sp, ScriptArg arg);  // bool IsActive(str)
u8* N246_SetVolume(u8* sp, ScriptArg arg);  // void SetVolume(str, int, int)
u8* N247_SetInOutTime(u8* sp, ScriptArg arg);  // void SetInOutTime(str, int, int)
u8* N248_SetTime(u8* sp, ScriptArg arg);  // void SetTime(str, int)
u8* N249_SetIntTime(u8* sp, ScriptArg arg);  // void SetIntTime(str, int)
u8* N250_Time(u8* sp, ScriptArg arg);  // int Time()
u8* N251_SaveGame(u8* sp, ScriptArg arg);  // void SaveGame()
u8* N252_QuitGame(u8* sp, ScriptArg arg);  // void QuitGame()
u8* N253_GGetStr(u8* sp, ScriptArg arg);  // bool GGetStr(str, str*)
u8* N254_GGetInt(u8* sp, ScriptArg arg);  // bool GGetInt(str, int*)
u8* N255_GetInt(u8* sp, ScriptArg arg);  // bool GetInt(str, str, int*)
u8* N256_GetStr(u8* sp, ScriptArg arg);  // bool GetStr(str, str, str*)
u8* N257_GetPos(u8* sp, ScriptArg arg);  // bool GetPos(TRect*)
u8* N258_GetPos(u8* sp, ScriptArg arg);  // bool GetPos(str, TRect*)
u8* N259_Move(u8* sp, ScriptArg arg);  // bool Move(int, int)
u8* N260_Move(u8* sp, ScriptArg arg);  // bool Move(str, int, int)
u8* N261_GetRect(u8* sp, ScriptArg arg);  // bool GetRect(str, TRect*)
u8* N262_GetRect(u8* sp, ScriptArg arg);  // bool GetRect(str, str, TRect*)
u8* N263_GetPoint(u8* sp, ScriptArg arg);  // bool GetPoint(str, TPoint*)
u8* N264_GetPoint(u8* sp, ScriptArg arg);  // bool GetPoint(str, str, TPoint*)
u8* N265_ShowMouse(u8* sp, ScriptArg arg);  // void ShowMouse()
u8* N266_HideMouse(u8* sp, ScriptArg arg);  // void HideMouse()
u8* N267_IToA(u8* sp, ScriptArg arg);  // str IToA(int)
u8* N268_AToI(u8* sp, ScriptArg arg);  // int AToI(str)
u8* N269_Exec(u8* sp, ScriptArg arg);  // void Exec(str)
u8* N270_Exec(u8* sp, ScriptArg arg);  // void Exec(str, str)
u8* N271_FileExist(u8* sp, ScriptArg arg);  // bool FileExist(str)
u8* N272_SetPos(u8* sp, ScriptArg arg);  // bool SetPos(TRect)
u8* N273_SetPos(u8* sp, ScriptArg arg);  // bool SetPos(str, TRect)
u8* N274_CreateObject(u8* sp, ScriptArg arg);  // bool CreateObject(str)
u8* N275_TestBit(u8* sp, ScriptArg arg);  // bool TestBit(int, int)
u8* N276_And(u8* sp, ScriptArg arg);  // int "&"(int, int)
u8* N277_Or(u8* sp, ScriptArg arg);  // int "|"(int, int)
u8* N278_Xor(u8* sp, ScriptArg arg);  // int "^"(int, int)
u8* N279_Not(u8* sp, ScriptArg arg);  // int "~"(int)
u8* N280_SHL(u8* sp, ScriptArg arg);  // int SHL(int, int)
u8* N281_SHR(u8* sp, ScriptArg arg);  // int SHR(int, int)
u8* N282_GetWord(u8* sp, ScriptArg arg);  // str GetWord(str, int, str)
u8* N283_GetNumWords(u8* sp, ScriptArg arg);  // int GetNumWords(str, str)
u8* N284_MoveRect(u8* sp, ScriptArg arg);  // TRect MoveRect(TRect, int, int)
u8* N285_OffsetRect(u8* sp, ScriptArg arg);  // TRect OffsetRect(TRect, int, int)
u8* N286_StrLen(u8* sp, ScriptArg arg);  // int StrLen(str)
u8* N287_StrGetChr(u8* sp, ScriptArg arg);  // str StrGetChr(str, int)
u8* N288_Int(u8* sp, ScriptArg arg);  // int Int(str)
u8* N289_Chr(u8* sp, ScriptArg arg);  // str Chr(int)
u8* N290_StrCat(u8* sp, ScriptArg arg);  // void StrCat(str*, int)
u8* N291_IToA(u8* sp, ScriptArg arg);  // str IToA(int, int)
u8* N292_ToolMode(u8* sp, ScriptArg arg);  // int ToolMode()
u8* N300_SetObjImage(u8* sp, ScriptArg arg);  // void SetObjImage(str, str)
u8* N301_SetImage(u8* sp, ScriptArg arg);  // void SetImage(str)
u8* N302_GetID(u8* sp, ScriptArg arg);  // str GetID()
u8* N303_SetZ(u8* sp, ScriptArg arg);  // void SetZ(int)
u8* N304_SetObjZ(u8* sp, ScriptArg arg);  // void SetObjZ(str, int)
u8* N305_GetZ(u8* sp, ScriptArg arg);  // int GetZ()
u8* N306_GetZ(u8* sp, ScriptArg arg);  // int GetZ(str)
u8* N307_SetVisible(u8* sp, ScriptArg arg);  // void SetVisible(bool)
u8* N308_SetObjVisible(u8* sp, ScriptArg arg);  // void SetObjVisible(str, bool)
u8* N309_IsVisible(u8* sp, ScriptArg arg);  // bool IsVisible()
u8* N310_IsObjVisible(u8* sp, ScriptArg arg);  // bool IsObjVisible(str)
u8* N311_Random(u8* sp, ScriptArg arg);  // int Random(int, int)
u8* N312_RANDOM(u8* sp, ScriptArg arg);  // int RANDOM(int, int)
u8* N313_SetFrame(u8* sp, ScriptArg arg);  // void SetFrame(int)
u8* N314_SetObjFrame(u8* sp, ScriptArg arg);  // void SetObjFrame(str, int)
u8* N315_AttachToCursor(u8* sp, ScriptArg arg);  // bool AttachToCursor(str, int, int)
u8* N316_IsAttached(u8* sp, ScriptArg arg);  // bool IsAttached()
u8* N317_IsAttached(u8* sp, ScriptArg arg);  // bool IsAttached(str)
u8* N318_DetachFromCursor(u8* sp, ScriptArg arg);  // void DetachFromCursor()
u8* N319_SetSnd(u8* sp, ScriptArg arg);  // void SetSnd(str, str)
u8* N320_Perm(u8* sp, ScriptArg arg);  // void Perm(str*, str*)
u8* N321_ArrDef(u8* sp, ScriptArg arg);  // bool ArrDef(str, str, int)
u8* N322_ArrGetSize(u8* sp, ScriptArg arg);  // bool ArrGetSize(str, int*)
u8* N323_ArrGetInt(u8* sp, ScriptArg arg);  // bool ArrGetInt(str, int, int*)
u8* N324_ArrGetStr(u8* sp, ScriptArg arg);  // bool ArrGetStr(str, int, str*)
u8* N325_ArrSetInt(u8* sp, ScriptArg arg);  // bool ArrSetInt(str, int, int)
u8* N326_ArrSetStr(u8* sp, ScriptArg arg);  // bool ArrSetStr(str, int, str)
u8* N327_ArrUndef(u8* sp, ScriptArg arg);  // void ArrUndef(str)
u8* N328_ArrScramble(u8* sp, ScriptArg arg);  // bool ArrScramble(str, int, int, int)
u8* N329_ArrScramble2(u8* sp, ScriptArg arg);  // bool ArrScramble2(str, int, int, int)
u8* N330_ArrLoad(u8* sp, ScriptArg arg);  // bool ArrLoad(str, str, str)
u8* N331_ArrGetPt(u8* sp, ScriptArg arg);  // bool ArrGetPt(str, int, TPoint*)
u8* N332_ArrSetPt(u8* sp, ScriptArg arg);  // bool ArrSetPt(str, int, TPoint)
u8* N333_ArrFindInt(u8* sp, ScriptArg arg);  // bool ArrFindInt(str, int, int*)
u8* N334_ArrFindStr(u8* sp, ScriptArg arg);  // bool ArrFindStr(str, str, int*)
u8* N335_GetIni(u8* sp, ScriptArg arg);  // bool GetIni(str, str, str, str*)
u8* N336_IniDef(u8* sp, ScriptArg arg);  // bool IniDef(str)
u8* N337_IniUndef(u8* sp, ScriptArg arg);  // void IniUndef(str)
u8* N338_ArrGetRect(u8* sp, ScriptArg arg);  // bool ArrGetRect(str, int, TRect*)
u8* N339_ArrSetRect(u8* sp, ScriptArg arg);  // bool ArrSetRect(str, int, TRect)
u8* N340_ClearDecoration(u8* sp, ScriptArg arg);  // void ClearDecoration(str)
u8* N341_AddDecoration(u8* sp, ScriptArg arg);  // void AddDecoration(str, int, int, str)
u8* N342_AddDecoration(u8* sp, ScriptArg arg);  // void AddDecoration(str, int, int, str, int, int, int)
u8* N343_GetDecoration(u8* sp, ScriptArg arg);  // bool GetDecoration(str, int, int, str*)
u8* N344_SaveDecoration(u8* sp, ScriptArg arg);  // bool SaveDecoration(str, str, int)
u8* N345_LoadDecoration(u8* sp, ScriptArg arg);  // bool LoadDecoration(str, str, int*)
u8* N346_SetMRHLine(u8* sp, ScriptArg arg);  // void SetMRHLine(int, int, int)
u8* N347_SetMRMask(u8* sp, ScriptArg arg);  // void SetMRMask(str, int, int)
u8* N348_MRRemove(u8* sp, ScriptArg arg);  // void MRRemove()
u8* N349_StrLeft(u8* sp, ScriptArg arg);  // str StrLeft(str, int)
u8* N350_StrRight(u8* sp, ScriptArg arg);  // str StrRight(str, int)
u8* N351_PaintReset(u8* sp, ScriptArg arg);  // void PaintReset(str)
u8* N352_PaintSetStamp(u8* sp, ScriptArg arg);  // void PaintSetStamp(str, str, int)
u8* N353_PaintSetBrush(u8* sp, ScriptArg arg);  // void PaintSetBrush(str, str, int)
u8* N354_PaintSetFillPattern(u8* sp, ScriptArg arg);  // void PaintSetFillPattern(str, str, int)
u8* N355_PaintSetRubber(u8* sp, ScriptArg arg);  // void PaintSetRubber(str, int, int)
u8* N356_PaintSetMap(u8* sp, ScriptArg arg);  // void PaintSetMap(str, str)
u8* N357_PaintSetColor(u8* sp, ScriptArg arg);  // void PaintSetColor(str, int)
u8* N358_PaintSelectBrush(u8* sp, ScriptArg arg);  // void PaintSelectBrush(str)
u8* N359_PaintSelectStamp(u8* sp, ScriptArg arg);  // void PaintSelectStamp(str)
u8* N360_PaintSelectFill(u8* sp, ScriptArg arg);  // void PaintSelectFill(str)
u8* N361_PaintSelectRubber(u8* sp, ScriptArg arg);  // void PaintSelectRubber(str)
u8* N362_PaintFill(u8* sp, ScriptArg arg);  // void PaintFill(str, int)
u8* N363_SetModal(u8* sp, ScriptArg arg);  // void SetModal(int)
u8* N364_ChangeModal(u8* sp, ScriptArg arg);  // void ChangeModal(str, int)
u8* N365_ChangeModal(u8* sp, ScriptArg arg);  // void ChangeModal(int)
u8* N366_GetModal(u8* sp, ScriptArg arg);  // int GetModal()
u8* N367_PlayAnimation(u8* sp, ScriptArg arg);  // void PlayAnimation(str, int)
u8* N368_PlayAnimation(u8* sp, ScriptArg arg);  // void PlayAnimation(int)
u8* N369_AnimRescale(u8* sp, ScriptArg arg);  // void AnimRescale(str, int, int)
u8* N370_AnimRescale(u8* sp, ScriptArg arg);  // void AnimRescale(int, int)
u8* N371_SetColumn(u8* sp, ScriptArg arg);  // void SetColumn(str, int)
u8* N372_SetColumn(u8* sp, ScriptArg arg);  // void SetColumn(int)
u8* N373_ReplaceColor(u8* sp, ScriptArg arg);  // void ReplaceColor(int, int)
u8* N374_ReplaceColor(u8* sp, ScriptArg arg);  // void ReplaceColor(str, int, int)
u8* N375_RReplaceColor(u8* sp, ScriptArg arg);  // void RReplaceColor(int, int, TRect)
u8* N376_RReplaceColor(u8* sp, ScriptArg arg);  // void RReplaceColor(str, int, int, TRect)
u8* N377_BReplaceColor(u8* sp, ScriptArg arg);  // void BReplaceColor(str, int, int)
u8* N378_PReplaceColor(u8* sp, ScriptArg arg);  // void PReplaceColor(str, int, int)
u8* N379_PaintSave(u8* sp, ScriptArg arg);  // void PaintSave(str)
u8* N380_PaintSaveImage(u8* sp, ScriptArg arg);  // void PaintSaveImage(str, str)
u8* N381_PaintLoadImage(u8* sp, ScriptArg arg);  // void PaintLoadImage(str, str)
u8* N382_PaintClear(u8* sp, ScriptArg arg);  // void PaintClear(str)
u8* N383_GetColumn(u8* sp, ScriptArg arg);  // int GetColumn(str)
u8* N384_GetColumn(u8* sp, ScriptArg arg);  // int GetColumn()
u8* N385_PrintBook(u8* sp, ScriptArg arg);  // bool PrintBook(str, str, str, int)
u8* N386_RedrawView(u8* sp, ScriptArg arg);  // void RedrawView()
u8* N387_DBDef(u8* sp, ScriptArg arg);  // bool DBDef(str)
u8* N388_DBUndef(u8* sp, ScriptArg arg);  // void DBUndef(str)
u8* N389_TblDef(u8* sp, ScriptArg arg);  // bool TblDef(str, str, str)
u8* N390_TblUndef(u8* sp, ScriptArg arg);  // void TblUndef(str, str)
u8* N391_TblGetFilterText(u8* sp, ScriptArg arg);  // str TblGetFilterText(str, str, int, int, str)
u8* N392_TblGetText(u8* sp, ScriptArg arg);  // str TblGetText(str, str, int, int)
u8* N393_TblGetNum(u8* sp, ScriptArg arg);  // int TblGetNum(str, str, int, int)
u8* N394_TblSetText(u8* sp, ScriptArg arg);  // bool TblSetText(str, str, int, int, str)
u8* N395_TblSetNum(u8* sp, ScriptArg arg);  // bool TblSetNum(str, str, int, int, int)
u8* N396_TblDelRow(u8* sp, ScriptArg arg);  // void TblDelRow(str, str, int)
u8* N397_TblGetNumRows(u8* sp, ScriptArg arg);  // int TblGetNumRows(str, str)
u8* N398_TblGetNumCols(u8* sp, ScriptArg arg);  // int TblGetNumCols(str, str, int)
u8* N399_TSChooseWords(u8* sp, ScriptArg arg);  // str TSChooseWords(str, str, str, int)
u8* N400_ParChooseWords(u8* sp, ScriptArg arg);  // str ParChooseWords(str, str, int, int)
u8* N401_ThChooseWords(u8* sp, ScriptArg arg);  // str ThChooseWords(str, str, str, str, str, bool, bool)
u8* N402_DrawSprite(u8* sp, ScriptArg arg);  // void DrawSprite(str, str, int, int, int, int, int)
u8* N403_GetPixel(u8* sp, ScriptArg arg);  // int GetPixel(str, int, int)
u8* N404_TextOut(u8* sp, ScriptArg arg);  // void TextOut(str, str)
u8* N405_SetTextHLChar(u8* sp, ScriptArg arg);  // void SetTextHLChar(str, int, int)
u8* N406_GetUserID(u8* sp, ScriptArg arg);  // str GetUserID()
u8* N407_GetDate(u8* sp, ScriptArg arg);  // void GetDate(int*, int*, int*)
u8* N408_GetMasterVolume(u8* sp, ScriptArg arg);  // void GetMasterVolume(int*, int*)
u8* N409_SetMasterVolume(u8* sp, ScriptArg arg);  // void SetMasterVolume(int, int)
u8* N410_HPathFind(u8* sp, ScriptArg arg);  // int HPathFind(int, int, int, int)
u8* N411_SaveBmp(u8* sp, ScriptArg arg);  // void SaveBmp(str, str)
u8* N412_SetMousePos(u8* sp, ScriptArg arg);  // void SetMousePos(int, int)
u8* N413_HavePrinter(u8* sp, ScriptArg arg);  // bool HavePrinter()
u8* N414_Print(u8* sp, ScriptArg arg);  // void Print(str)
u8* N415_Record(u8* sp, ScriptArg arg);  // void Record(str)
u8* N416_MakeFN(u8* sp, ScriptArg arg);  // str MakeFN(str, str, str)
u8* N417_GetImage(u8* sp, ScriptArg arg);  // str GetImage(str)
u8* N418_FixColor(u8* sp, ScriptArg arg);  // void FixColor(int, int, int, int)
u8* N419_DisableAll(u8* sp, ScriptArg arg);  // void DisableAll()
u8* N420_GetMouseOver(u8* sp, ScriptArg arg);  // str GetMouseOver()
u8* N421_NOP(u8* sp, ScriptArg arg);  // void NOP()
u8* N422_Snapshot(u8* sp, ScriptArg arg);  // void Snapshot(str)
u8* N423_Mute(u8* sp, ScriptArg arg);  // void Mute()
u8* N424_InitTime(u8* sp, ScriptArg arg);  // void InitTime()
u8* N425_GetTime(u8* sp, ScriptArg arg);  // int GetTime()
u8* N426_Print2(u8* sp, ScriptArg arg);  // bool Print2(str, str, int, int)
u8* N427_SimClick(u8* sp, ScriptArg arg);  // void SimClick(str, int, int)
u8* N428_GetExeVer(u8* sp, ScriptArg arg);  // str GetExeVer()
u8* N429_Platform(u8* sp, ScriptArg arg);  // str Platform()
