// The game API as the script runtime sees it after start-up: every native
// at its index with its signature, the stamps, the types of the inventory,
// the calls that compiled handlers make, and every native called with
// nothing to act on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/crash.h"
#include "game/mainloop.h"
#include "game/natives/natives.h"
#include "script/arena.h"
#include "script/callscript.h"
#include "script/codeblock.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "script/scriptstr.h"
#include "srclib/core/memalloc.h"
#include "worldfixture.h"

namespace {

// Every game native: its index, its signature as the content's scripts
// see it, and what it answers when called with null strings, zeros and
// null addresses without a world ("" the default: 0, false, the null
// string or item, the empty rectangle; "*" anything; a quoted text a new
// string of that text).
struct TNativeRow {
    u16 wIndex;
    const char* pszSignature;
    const char* pszAnswer;
};
const TNativeRow kNatives[] = {
    {200, "void GoToView(str, int, int)", ""},
    {201, "void StartConversation(str)", ""},
    {202, "void SetCursor(str)", ""},
    {203, "void UpdateAll()", ""},
    {204, "void DissolveToView(str, int, int)", ""},
    {205, "void DissolveToImage(str)", ""},
    {206, "void SetExamineText(str, int)", ""},
    {207, "bool GetInt(str, int*)", ""},
    {208, "bool GetSubHandle(str, int*)", ""},
    {209, "bool GetStr(str, str*)", ""},
    {210, "void InvShow()", ""},
    {211, "void InvHide()", ""},
    {212, "void Wait(int)", ""},
    {213, "void UpdateObject(str)", ""},
    {214, "void Update()", ""},
    {218, "void InvAdd(item)", ""},
    {219, "void InvRemove(item)", ""},
    {220, "bool IsItemInInv(item)", ""},
    {221, "int InvTimesExamined(item)", "-1"},
    {222, "void InvExamine(item)", ""},
    {223, "void InvAddVisual(item)", ""},
    {224, "bool IsInvItemUsed(item)", ""},
    {225, "void InvUse(item)", ""},
    {226, "int GetState()", ""},
    {227, "int GetState(str)", ""},
    {228, "void SetState(int)", ""},
    {229, "void SetState(str, int)", ""},
    {234, "item InvItem(str)", ""},
    {235, "bool GetInvItem(str, item*)", ""},
    {236, "void =(item*, item)", ""},
    {237, "void PlaySoundCh(str, int)", ""},
    {238, "void PlaySoundCh(str, int, int)", ""},
    {239, "int PlaySoundVol(str, int)", "65535"},
    {240, "bool IsPlaying(int)", ""},
    {241, "void SetVolume(int, int)", ""},
    {242, "void SetFixedChannels(int)", ""},
    {243, "void SetExamineText(str, str)", ""},
    {244, "void Activate(str, bool)", ""},
    {245, "bool IsActive(str)", ""},
    {246, "void SetVolume(str, int, int)", ""},
    {247, "void SetInOutTime(str, int, int)", ""},
    {248, "void SetTime(str, int)", ""},
    {249, "void SetIntTime(str, int)", ""},
    {250, "int Time()", ""},
    {251, "void SaveGame()", ""},
    {252, "void QuitGame()", ""},
    {253, "bool GGetStr(str, str*)", ""},
    {254, "bool GGetInt(str, int*)", ""},
    {255, "bool GetInt(str, str, int*)", ""},
    {256, "bool GetStr(str, str, str*)", ""},
    {257, "bool GetPos(TRect*)", ""},
    {258, "bool GetPos(str, TRect*)", ""},
    {259, "bool Move(int, int)", ""},
    {260, "bool Move(str, int, int)", ""},
    {261, "bool GetRect(str, TRect*)", ""},
    {262, "bool GetRect(str, str, TRect*)", ""},
    {263, "bool GetPoint(str, TPoint*)", ""},
    {264, "bool GetPoint(str, str, TPoint*)", ""},
    {265, "void ShowMouse()", ""},
    {266, "void HideMouse()", ""},
    {267, "str IToA(int)", "\"0\""},
    {268, "int AToI(str)", ""},
    {269, "void Exec(str)", ""},
    {270, "void Exec(str, str)", ""},
    {271, "bool FileExist(str)", ""},
    {272, "bool SetPos(TRect)", ""},
    {273, "bool SetPos(str, TRect)", ""},
    {274, "bool CreateObject(str)", ""},
    {275, "bool TestBit(int, int)", ""},
    {276, "int &(int, int)", ""},
    {277, "int |(int, int)", ""},
    {278, "int ^(int, int)", ""},
    {279, "int ~(int)", "-1"},
    {280, "int SHL(int, int)", ""},
    {281, "int SHR(int, int)", ""},
    {282, "str GetWord(str, int, str)", ""},
    {283, "int GetNumWords(str, str)", ""},
    {284, "TRect MoveRect(TRect, int, int)", ""},
    {285, "TRect OffsetRect(TRect, int, int)", ""},
    {286, "int StrLen(str)", ""},
    {287, "str StrGetChr(str, int)", ""},
    {288, "int Int(str)", ""},
    {289, "str Chr(int)", "\"\""},
    {290, "void StrCat(str*, int)", ""},
    {291, "str IToA(int, int)", "\"0\""},
    {292, "int ToolMode()", "1"},
    {300, "void SetObjImage(str, str)", ""},
    {301, "void SetImage(str)", ""},
    {302, "str GetID()", ""},
    {303, "void SetZ(int)", ""},
    {304, "void SetObjZ(str, int)", ""},
    {305, "int GetZ()", "100"},
    {306, "int GetZ(str)", "100"},
    {307, "void SetVisible(bool)", ""},
    {308, "void SetObjVisible(str, bool)", ""},
    {309, "bool IsVisible()", ""},
    {310, "bool IsObjVisible(str)", ""},
    {311, "int Random(int, int)", ""},
    {312, "int RANDOM(int, int)", ""},
    {313, "void SetFrame(int)", ""},
    {314, "void SetObjFrame(str, int)", ""},
    {315, "bool AttachToCursor(str, int, int)", ""},
    {316, "bool IsAttached()", ""},
    {317, "bool IsAttached(str)", ""},
    {318, "void DetachFromCursor()", ""},
    {319, "void SetSnd(str, str)", ""},
    {320, "void Perm(str*, str*)", ""},
    {321, "bool ArrDef(str, str, int)", ""},
    {322, "bool ArrGetSize(str, int*)", ""},
    {323, "bool ArrGetInt(str, int, int*)", ""},
    {324, "bool ArrGetStr(str, int, str*)", ""},
    {325, "bool ArrSetInt(str, int, int)", ""},
    {326, "bool ArrSetStr(str, int, str)", ""},
    {327, "void ArrUndef(str)", ""},
    {328, "bool ArrScramble(str, int, int, int)", ""},
    {329, "bool ArrScramble2(str, int, int, int)", ""},
    {330, "bool ArrLoad(str, str, str)", ""},
    {331, "bool ArrGetPt(str, int, TPoint*)", ""},
    {332, "bool ArrSetPt(str, int, TPoint)", ""},
    {333, "bool ArrFindInt(str, int, int*)", ""},
    {334, "bool ArrFindStr(str, str, int*)", ""},
    {335, "bool GetIni(str, str, str, str*)", ""},
    {336, "bool IniDef(str)", ""},
    {337, "void IniUndef(str)", ""},
    {338, "bool ArrGetRect(str, int, TRect*)", ""},
    {339, "bool ArrSetRect(str, int, TRect)", ""},
    {340, "void ClearDecoration(str)", ""},
    {341, "void AddDecoration(str, int, int, str)", ""},
    {342, "void AddDecoration(str, int, int, str, int, int, int)", ""},
    {343, "bool GetDecoration(str, int, int, str*)", ""},
    {344, "bool SaveDecoration(str, str, int)", ""},
    {345, "bool LoadDecoration(str, str, int*)", ""},
    {346, "void SetMRHLine(int, int, int)", ""},
    {347, "void SetMRMask(str, int, int)", ""},
    {348, "void MRRemove()", ""},
    {349, "str StrLeft(str, int)", ""},
    {350, "str StrRight(str, int)", ""},
    {351, "void PaintReset(str)", ""},
    {352, "void PaintSetStamp(str, str, int)", ""},
    {353, "void PaintSetBrush(str, str, int)", ""},
    {354, "void PaintSetFillPattern(str, str, int)", ""},
    {355, "void PaintSetRubber(str, int, int)", ""},
    {356, "void PaintSetMap(str, str)", ""},
    {357, "void PaintSetColor(str, int)", ""},
    {358, "void PaintSelectBrush(str)", ""},
    {359, "void PaintSelectStamp(str)", ""},
    {360, "void PaintSelectFill(str)", ""},
    {361, "void PaintSelectRubber(str)", ""},
    {362, "void PaintFill(str, int)", ""},
    {363, "void SetModal(int)", ""},
    {364, "void ChangeModal(str, int)", ""},
    {365, "void ChangeModal(int)", ""},
    {366, "int GetModal()", ""},
    {367, "void PlayAnimation(str, int)", ""},
    {368, "void PlayAnimation(int)", ""},
    {369, "void AnimRescale(str, int, int)", ""},
    {370, "void AnimRescale(int, int)", ""},
    {371, "void SetColumn(str, int)", ""},
    {372, "void SetColumn(int)", ""},
    {373, "void ReplaceColor(int, int)", ""},
    {374, "void ReplaceColor(str, int, int)", ""},
    {375, "void RReplaceColor(int, int, TRect)", ""},
    {376, "void RReplaceColor(str, int, int, TRect)", ""},
    {377, "void BReplaceColor(str, int, int)", ""},
    {378, "void PReplaceColor(str, int, int)", ""},
    {379, "void PaintSave(str)", ""},
    {380, "void PaintSaveImage(str, str)", ""},
    {381, "void PaintLoadImage(str, str)", ""},
    {382, "void PaintClear(str)", ""},
    {383, "int GetColumn(str)", ""},
    {384, "int GetColumn()", ""},
    {385, "bool PrintBook(str, str, str, int)", ""},
    {386, "void RedrawView()", ""},
    {387, "bool DBDef(str)", ""},
    {388, "void DBUndef(str)", ""},
    {389, "bool TblDef(str, str, str)", ""},
    {390, "void TblUndef(str, str)", ""},
    {391, "str TblGetFilterText(str, str, int, int, str)", ""},
    {392, "str TblGetText(str, str, int, int)", ""},
    {393, "int TblGetNum(str, str, int, int)", ""},
    {394, "bool TblSetText(str, str, int, int, str)", ""},
    {395, "bool TblSetNum(str, str, int, int, int)", ""},
    {396, "void TblDelRow(str, str, int)", ""},
    {397, "int TblGetNumRows(str, str)", ""},
    {398, "int TblGetNumCols(str, str, int)", ""},
    {399, "str TSChooseWords(str, str, str, int)", ""},
    {400, "str ParChooseWords(str, str, int, int)", ""},
    {401, "str ThChooseWords(str, str, str, str, str, bool, bool)", ""},
    {402, "void DrawSprite(str, str, int, int, int, int, int)", ""},
    {403, "int GetPixel(str, int, int)", "-1"},
    {404, "void TextOut(str, str)", ""},
    {405, "void SetTextHLChar(str, int, int)", ""},
    {406, "str GetUserID()", ""},
    {407, "void GetDate(int*, int*, int*)", ""},
    {408, "void GetMasterVolume(int*, int*)", ""},
    {409, "void SetMasterVolume(int, int)", ""},
    {410, "int HPathFind(int, int, int, int)", "-1"},
    {411, "void SaveBmp(str, str)", ""},
    {412, "void SetMousePos(int, int)", ""},
    {413, "bool HavePrinter()", ""},
    {414, "void Print(str)", ""},
    {415, "void Record(str)", ""},
    {416, "str MakeFN(str, str, str)", "\"\""},
    {417, "str GetImage(str)", "\"\""},
    {418, "void FixColor(int, int, int, int)", ""},
    {419, "void DisableAll()", ""},
    {420, "str GetMouseOver()", "\"\""},
    {421, "void NOP()", ""},
    {422, "void Snapshot(str)", ""},
    {423, "void Mute()", ""},
    {424, "void InitTime()", ""},
    {425, "int GetTime()", "*"},
    {426, "bool Print2(str, str, int, int)", ""},
    {427, "void SimClick(str, int, int)", ""},
    {428, "str GetExeVer()", "\"QT GMC6\""},
    {429, "str Platform()", "\"PC\""},
};

const ScriptRegistrar kGameApi[] = {RegisterNativesModule2, RegisterNativesModule1};

std::string TypeName(const CScriptCompiler* c, u16 wType)
{
    if (wType == STYPE_VOID)
        return "void";
    const ScriptTypeInfo* t = const_cast<CScriptCompiler*>(c)->TypeOf(wType & STYPE_VALUE_MASK);
    std::string s = t ? t->szName : "?";
    return (wType & STYPE_ADDR) ? s + "*" : s;
}

// The runtime's function record in the same form as the table.
std::string Signature(const CScriptCompiler* c, const ScriptFuncInfo& f)
{
    std::string s = TypeName(c, f.wResultType) + " " + f.szName + "(";
    for (u32 i = 0; i < f.wArgCount; ++i)
        s += (i ? ", " : "") + TypeName(c, f.wArgTypes[i]);
    return s + ")";
}

// The bytes a value of the type takes on the stack.
u32 SizeOf(const std::string& type)
{
    if (type == "void")
        return 0;
    if (type == "bool")
        return 1;
    if (type == "TRect")
        return 8;
    return 4;
}

// The argument and result types of a table signature.
void SplitSignature(const char* pszSig, std::string* pResult, std::vector<std::string>* pArgs)
{
    const std::string s = pszSig;
    *pResult = s.substr(0, s.find(' '));
    const size_t open = s.find('(');
    std::string rest = s.substr(open + 1, s.size() - open - 2);
    pArgs->clear();
    while (!rest.empty()) {
        const size_t comma = rest.find(", ");
        pArgs->push_back(rest.substr(0, comma));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 2);
    }
}

// What a native registered with these argument and result types reads
// and writes through its frame: the bytes it declares, each argument's
// kind at its offset, then the result's kind (the letters of NativeProbe).
std::string Pops(CScriptCompiler* c, const u16* pArgTypes, u32 dwArgs, u16 wResult)
{
    auto kinds = [](u16 wType) -> std::string {
        if (wType & STYPE_ADDR)
            return "a";
        switch (wType) {
        case STYPE_VOID: return "v";
        case STYPE_INT: return "i";
        case STYPE_BOOL: return "b";
        case STYPE_STR: return "s";
        case STYPE_ITEM: return "a";
        case STYPE_TPOINT: return "p";
        case STYPE_TRECT: return "r";
        case STYPE_TINVITEM: return "ii";  // read as its two words
        default: return "?" + std::to_string(wType);
        }
    };
    std::string reads;
    u32 offset = 0;
    for (u32 i = 0; i < dwArgs; ++i) {
        const std::string k = kinds(pArgTypes[i]);
        const u32 step = k.size() > 1 ? 4 : c->ValueSize(pArgTypes[i]);
        for (char kind : k) {
            reads += std::string(" ") + kind + "@" + std::to_string(offset);
            offset += step;
        }
    }
    return std::to_string(offset) + ":" + reads + " -> " + kinds(wResult);
}

// The same seen by a probe while the native ran on the stack at sp. A
// native that makes no frame reads nothing and writes no result.
std::string Probed(ScriptNative pfn, u8* sp, u8** pAfter)
{
    NativeProbe probe;
    g_pNativeProbe = &probe;
    *pAfter = pfn(sp, ScriptArg{});
    g_pNativeProbe = nullptr;
    std::string s = std::to_string(probe.dwDeclared) + ":";
    for (u32 i = 0; i < probe.dwReads && i < NativeProbe::kMaxReads; ++i)
        s += std::string(" ") + probe.acKinds[i] + "@" + std::to_string(probe.adwOffsets[i]);
    if (probe.dwReads > NativeProbe::kMaxReads)
        s += " ...";
    s += std::string(" -> ") + (probe.dwFrames ? (probe.cResult ? probe.cResult : '-') : 'v');
    if (probe.dwFrames > 1)
        s += " in " + std::to_string(probe.dwFrames) + " frames";
    return s;
}

class GameApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(g_ScriptRuntime.Start(kGameApi, 2), ERR_NOERR);
        m_dwBlocks = ScriptArena()->GetHeapBlocks();
    }
    void TearDown() override
    {
        g_pfnScriptMarshal = nullptr;
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), m_dwBlocks);
        g_ScriptRuntime.Stop();
    }
    u32 m_dwBlocks = 0;
};

TEST_F(GameApiTest, EveryNativeStandsAtItsIndexWithItsSignature)
{
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    std::vector<std::string> registered;
    for (u32 i = 0; i < c->m_dwFuncCount; ++i)
        if (c->m_pFuncs[i].wNative >= NATIVES_MODULE2_FIRST)
            registered.push_back(std::to_string(c->m_pFuncs[i].wNative) + " " + Signature(c, c->m_pFuncs[i]));
    std::vector<std::string> expected;
    for (const TNativeRow& row : kNatives)
        expected.push_back(std::to_string(row.wIndex) + " " + row.pszSignature);
    EXPECT_EQ(registered, expected);

    // Each index is what the machine calls, with the sizes it checks.
    for (const TNativeRow& row : kNatives) {
        std::string result;
        std::vector<std::string> args;
        SplitSignature(row.pszSignature, &result, &args);
        u32 popped = 0;
        for (const std::string& a : args)
            popped += SizeOf(a);
        const ScriptNativeSlot* s = g_ScriptRuntime.Slot(row.wIndex);
        EXPECT_EQ(s->btKind, NATIVE_CALL) << row.pszSignature;
        EXPECT_NE(s->pfn, nullptr) << row.pszSignature;
        EXPECT_EQ(s->wPopped, popped) << row.pszSignature;
        EXPECT_EQ(s->wPushed, SizeOf(result)) << row.pszSignature;
    }
    // No slot between the modules or after them is taken.
    for (u16 i = NATIVES_MODULE2_END; i < NATIVES_MODULE1_FIRST; ++i)
        EXPECT_EQ(g_ScriptRuntime.Slot(i)->btKind, NATIVE_FREE) << i;
    EXPECT_EQ(g_ScriptRuntime.Slot(NATIVES_MODULE1_END)->btKind, NATIVE_FREE);
}

TEST_F(GameApiTest, InventoryTypesHaveTheirNativesAndCast)
{
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    const ScriptTypeInfo* inv = c->TypeOf(STYPE_TINVITEM);
    const ScriptTypeInfo* item = c->TypeOf(STYPE_ITEM);
    ASSERT_TRUE(inv && item);
    EXPECT_STREQ(inv->szName, "TInvItem");
    EXPECT_EQ(inv->wSize, 8);
    EXPECT_STREQ(item->szName, "item");
    EXPECT_EQ(item->wSize, 4);
    struct {
        u16 wIndex, wExpected, wPopped, wPushed;
    } const natives[] = {
        {inv->wVoidConstr, 215, 0, 8}, {inv->wAddrConstr, 216, 0, 8}, {inv->wDestr, 217, 8, 0},
        {item->wVoidConstr, 230, 0, 4}, {item->wAddrConstr, 231, 0, 4}, {item->wDestr, 232, 4, 0},
    };
    for (const auto& n : natives) {
        EXPECT_EQ(n.wIndex, n.wExpected);
        EXPECT_EQ(g_ScriptRuntime.Slot(n.wIndex)->wPopped, n.wPopped) << n.wExpected;
        EXPECT_EQ(g_ScriptRuntime.Slot(n.wIndex)->wPushed, n.wPushed) << n.wExpected;
    }
    ASSERT_EQ(inv->wCastCount, 1);
    EXPECT_EQ(inv->casts[0].wTarget, STYPE_ITEM);
    EXPECT_EQ(inv->casts[0].wNative, 233);
    EXPECT_EQ(inv->casts[0].wWeight, 10);
    EXPECT_EQ(g_ScriptRuntime.Slot(233)->wPopped, 8);
    EXPECT_EQ(g_ScriptRuntime.Slot(233)->wPushed, 4);

    // The type natives on a stack of their own: a TInvItem copied from an
    // address, an item stored through "=".
    SRef ref = 0;
    u8* mem = ScriptArena()->PushBytes(32, &ref);
    ASSERT_NE(mem, nullptr);
    const u32 mark = ref;
    std::memset(mem, 0, 32);
    WriteU32LE(mem + 24, 0x10003);
    WriteU32LE(mem + 28, 77);
    ScriptArg a;
    a.ref = ref + 24;
    u8* sp = g_ScriptRuntime.Slot(216)->pfn(mem, a);
    EXPECT_EQ(sp, mem + 8);
    EXPECT_EQ(ReadU32LE(mem), 0x10003u);
    EXPECT_EQ(ReadU32LE(mem + 4), 77u);
    // Without a world no variable carries the id: the empty item.
    sp = g_ScriptRuntime.Slot(233)->pfn(sp, a);
    EXPECT_EQ(sp, mem + 4);
    EXPECT_EQ(ReadU32LE(mem), 0u);
    WriteU32LE(mem, ref + 16);
    WriteU32LE(mem + 4, 0x1234);
    sp = g_ScriptRuntime.Slot(236)->pfn(mem + 8, a);
    EXPECT_EQ(sp, mem);
    EXPECT_EQ(ReadU32LE(mem + 16), 0x1234u);
    ScriptArena()->Release(mark);
}

// The natives of the game's types, found through the types' records: the
// constructors push a value of the type's size and the destructor pops
// one (they make no frame: a constructor's source comes as the operand);
// a cast reads the value of the type it converts from and writes the one
// it converts to.
TEST_F(GameApiTest, EveryGameTypeNativeAndCastFollowsItsType)
{
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    u32 types = 0, casts = 0;
    for (u32 id = 1; id < c->m_dwTypeLimit; ++id) {
        const ScriptTypeInfo* t = c->TypeOf(static_cast<u16>(id));
        if (!t || t->wVoidConstr < NATIVES_MODULE2_FIRST)
            continue;
        SCOPED_TRACE(t->szName);
        ++types;
        const struct {
            u16 wNative;
            i32 nMoves;
        } natives[] = {{t->wVoidConstr, t->wSize}, {t->wAddrConstr, t->wSize}, {t->wDestr, -t->wSize}};
        for (const auto& n : natives) {
            u8 stack[64] = {};
            u8* sp = stack + 16;
            ASSERT_GE(n.wNative, NATIVES_MODULE2_FIRST);
            u8* after = nullptr;
            EXPECT_EQ(Probed(g_ScriptRuntime.Slot(n.wNative)->pfn, sp, &after), "0: -> v") << n.wNative;
            EXPECT_EQ(after, sp + n.nMoves) << n.wNative;
        }
        for (u32 i = 0; i < t->wCastCount; ++i) {
            const ScriptCast& cast = t->casts[i];
            if (cast.wNative < NATIVES_MODULE2_FIRST)
                continue;
            SCOPED_TRACE(std::string(t->szName) + " cast by " + std::to_string(cast.wNative));
            ++casts;
            u8 stack[64] = {};
            const u16 from = static_cast<u16>(id);
            u8* after = nullptr;
            EXPECT_EQ(Probed(g_ScriptRuntime.Slot(cast.wNative)->pfn, stack + t->wSize, &after),
                      Pops(c, &from, 1, cast.wTarget));
            EXPECT_EQ(after, stack + c->ValueSize(cast.wTarget));
        }
    }
    EXPECT_EQ(types, 2u);
    EXPECT_EQ(casts, 1u);
}

TEST(GameApiStart, StampsAndNextIndexesOfTheModules)
{
    const ScriptRegistrar module2[] = {RegisterNativesModule2};
    ASSERT_EQ(g_ScriptRuntime.Start(module2, 1), ERR_NOERR);
    EXPECT_EQ(g_ScriptRuntime.NativeCount(), 293);
    const u32 builtins = g_ScriptRuntime.m_dwStamp - 1443;
    g_ScriptRuntime.Stop();

    ASSERT_EQ(g_ScriptRuntime.Start(kGameApi, 2), ERR_NOERR);
    EXPECT_EQ(g_ScriptRuntime.NativeCount(), 430);
    EXPECT_EQ(g_ScriptRuntime.m_dwStamp, 4296u);
    EXPECT_EQ(builtins + 1443 + 1413, 4296u);
    EXPECT_EQ(g_pfnScriptMarshal, PushItemArgument);
    g_ScriptRuntime.Stop();
    g_pfnScriptMarshal = nullptr;

    // Module 1 cannot start on an index that is taken: the start fails
    // rather than shift the natives.
    static const ScriptRegistrar taken[] = {RegisterNativesModule2, [](CScriptRuntime* rt) -> u32 {
                                                rt->SetFirstNativeIndex(300);
                                                const u16 i = STYPE_INT;
                                                rt->RegisterNative(N276_And, "Taken", STYPE_INT, 1, &i);
                                                return 0;
                                            },
                                            RegisterNativesModule1};
    EXPECT_NE(g_ScriptRuntime.Start(taken, 3), ERR_NOERR);
    EXPECT_EQ(g_ScriptRuntime.m_pCompiler, nullptr);
    g_pfnScriptMarshal = nullptr;
}

// Whether the code calls the native: CALL and its index, low byte first.
bool Calls(const std::vector<u8>& code, u16 wIndex)
{
    const u8 call[3] = {OP_CALL, static_cast<u8>(wIndex), static_cast<u8>(wIndex >> 8)};
    for (size_t i = SCRIPT_HEADER_SIZE; i + 3 <= code.size(); ++i)
        if (std::memcmp(&code[i], call, 3) == 0)
            return true;
    return false;
}

TEST_F(GameApiTest, HandlersCallTheOverloadOfTheirArguments)
{
    const struct {
        const char* pszText;
        u16 wCalled, wNotCalled;
    } cases[] = {
        {"Write(GetState());", 226, 227},
        {"Write(GetState(s));", 227, 226},
        {"PlaySoundCh(s, a);", 237, 238},
        {"PlaySoundCh(s, a, b);", 238, 237},
        {"SetVolume(a, b);", 241, 246},
        {"SetVolume(s, a, b);", 246, 241},
        {"Write(IToA(a));", 267, 291},
        {"Write(IToA(a, b));", 291, 267},
        {"Write(a & b);", 276, 277},
        {"Write(a | b);", 277, 276},
        {"Write(a ^ b);", 278, 276},
        {"Write(~a);", 279, 276},
    };
    for (const auto& c : cases) {
        u32 size = 0;
        u8* block = CompileScriptText(c.pszText, "void, int a, int b, str s", &size);
        ASSERT_NE(block, nullptr) << c.pszText;
        const std::vector<u8> code(block, block + size);
        g_pPtrPool->Free(block);
        EXPECT_TRUE(Calls(code, c.wCalled)) << c.pszText;
        EXPECT_FALSE(Calls(code, c.wNotCalled)) << c.pszText;
    }
}

// Calls each native on a stack of its own with the table's argument types:
// null strings and zeros (bNames false), or a name that finds nothing and
// addresses of zeroed variables (bNames true). Checks that the native
// moves sp by its signature's sizes and, with nothing named, answers what
// the table says. Strings it was given or gave back are released by the
// end, so the arena's count of blocks shows every one it kept.
void CallEveryNative(bool bNames)
{
    for (const TNativeRow& row : kNatives) {
        SCOPED_TRACE(row.pszSignature);
        std::string result;
        std::vector<std::string> args;
        SplitSignature(row.pszSignature, &result, &args);
        const u32 blocks = ScriptArena()->GetHeapBlocks();

        SRef vars = 0;
        u8* pVars = ScriptArena()->PushBytes(8 * 16, &vars);
        SRef stack = 0;
        u8* base = ScriptArena()->PushBytes(256, &stack);
        ASSERT_TRUE(pVars && base);
        std::memset(pVars, 0, 8 * 16);
        std::memset(base, 0, 256);
        u8* sp = base;
        u32 var = 0;
        for (const std::string& a : args) {
            if (a == "str")
                WriteU32LE(sp, bNames ? ScriptStrCreate("nothing") : 0);
            else if (a.back() == '*')
                WriteU32LE(sp, bNames ? vars + 8 * var++ : 0);
            sp += SizeOf(a);
        }
        // The native reads exactly what its registration pops, in order,
        // and writes the result it registers.
        CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
        const ScriptFuncInfo* f = c->FindFunction(row.wIndex);
        ASSERT_NE(f, nullptr);
        u8* after = nullptr;
        EXPECT_EQ(Probed(g_ScriptRuntime.Slot(row.wIndex)->pfn, sp, &after),
                  Pops(c, f->wArgTypes, f->wArgCount, f->wResultType));
        EXPECT_EQ(after, base + SizeOf(result));

        std::string answer;
        if (result == "str") {
            const SRef s = ReadU32LE(base);
            answer = s ? "\"" + std::string(ScriptStrText(s)) + "\"" : "";
            ScriptStrRelease(s);
        } else if (result == "int") {
            const i32 v = ReadI32LE(base);
            answer = v ? std::to_string(v) : "";
        } else if (result == "bool") {
            answer = base[0] ? "true" : "";
        } else if (result != "void") {
            for (u32 i = 0; i < SizeOf(result); ++i)
                if (base[i])
                    answer = "non-zero";
        }
        if (!bNames && std::strcmp(row.pszAnswer, "*") != 0) {
            EXPECT_EQ(answer, row.pszAnswer);
        }
        // Str variables the native wrote hold their strings.
        for (u32 i = 0; i < var; ++i)
            if (ScriptArena()->GetKind(ReadU32LE(pVars + 8 * i)) == AK_STRING)
                ScriptStrRelease(ReadU32LE(pVars + 8 * i));
        ScriptArena()->Release(vars);
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), blocks);
    }
    g_bQuitGame = 0;
}

TEST_F(GameApiTest, EveryNativeCalledWithNothingMovesTheStackAndReleasesItsStrings)
{
    CallEveryNative(false);
    CallEveryNative(true);
}

// The same in a world whose only object of the name is a plain one (of no
// kind a native looks for), which is also the current object.
class GameApiWorldTest : public worldtest::GameWorldTest {
protected:
    GameApiWorldTest() : GameWorldTest(kGameApi, 2, "api.qpj") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        sb.Put("out/.keep", "");
    }
    void TearDown() override
    {
        g_pfnScriptMarshal = nullptr;
        GameWorldTest::TearDown();
    }
};

TEST_F(GameApiWorldTest, EveryNativeNamingAnObjectOfAnotherKindMovesTheStackAndReleasesItsStrings)
{
    MakeWorld();
    auto plain = std::make_unique<CVObject>(g_pWorld, nullptr, nullptr);
    plain->SetName("nothing");
    CVObject* const outer = g_pCurObject;
    g_pCurObject = plain.get();
    CallEveryNative(true);
    g_pCurObject = outer;
}

// What the scripts of a test wrote, one entry per Write.
std::vector<std::string> g_written;
void Written(const char* text) { g_written.push_back(text); }

class GameApiScriptTest : public GameApiTest {
protected:
    void SetUp() override
    {
        GameApiTest::SetUp();
        g_pfnScriptWrite = Written;
        g_written.clear();
    }
    void TearDown() override
    {
        g_pfnScriptWrite = nullptr;
        g_hCurScriptCode = 0;
        FreeRandomSites();
        GameApiTest::TearDown();
    }
    // Runs the text as a handler "void, int a, int b" and answers what it wrote.
    std::vector<std::string> Run(const char* pszText, i32 a = 0, i32 b = 0)
    {
        g_written.clear();
        EXPECT_EQ(CallScriptText(pszText, "void, int a, int b", {ScriptCallArg::Int(a), ScriptCallArg::Int(b)}),
                  ERR_NOERR)
            << pszText;
        return g_written;
    }
};

// A seed whose first value between low and high is the wanted one.
u32 SeedGiving(i32 low, i32 high, i32 wanted)
{
    for (u32 seed = 1;; ++seed) {
        g_ModuleRandom.Seed(seed);
        if (g_ModuleRandom.Range(low, high) == wanted)
            return seed;
    }
}

TEST_F(GameApiScriptTest, RandomCountsUpFromARandomStartAtEachCallSite)
{
    const char* loop = "int i; i = 0; while i < 3 do { Write(Random(1, 3)); i = i + 1; }";
    g_ModuleRandom.Seed(SeedGiving(1, 3, 3));
    EXPECT_EQ(Run(loop), (std::vector<std::string>{"3", "1", "2"}));
    // The same site goes on where it stopped, in a later run as well.
    EXPECT_EQ(Run(loop), (std::vector<std::string>{"3", "1", "2"}));

    // Two sites of one handler keep a sequence each; the handler's code
    // compiled again (another code handle) starts its own.
    const char* two = "Write(Random(10, 20)); Write(Random(10, 20));";
    g_hCurScriptCode = 41;
    const std::vector<std::string> first = Run(two);
    const std::vector<std::string> second = Run(two);
    ASSERT_EQ(first.size(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        const i32 v = std::stoi(first[i]);
        EXPECT_EQ(std::stoi(second[i]), v == 20 ? 10 : v + 1) << i;
    }
    g_hCurScriptCode = 42;
    g_ModuleRandom.Seed(SeedGiving(10, 20, 10));
    EXPECT_EQ(Run("Write(Random(10, 20));"), std::vector<std::string>{"10"});
}

TEST_F(GameApiScriptTest, RandomEdgeCases)
{
    const struct {
        const char* pszText;
        std::vector<std::string> written;
    } cases[] = {
        // One value only: always it.
        {"int i; i = 0; while i < 4 do { Write(Random(5, 5)); i = i + 1; }", {"5", "5", "5", "5"}},
        // Bounds in the wrong order are put in order: the site wraps to 1.
        {"int i; i = 0; while i < 3 do { Write(Random(3, 1)); i = i + 1; }", {"3", "1", "2"}},
        {"Write(RANDOM(4, 4));", {"4"}},
    };
    u32 handler = 100;
    for (const auto& c : cases) {
        // Each case is a handler of its own, whose sites are its own.
        g_hCurScriptCode = ++handler;
        g_ModuleRandom.Seed(SeedGiving(1, 3, 3));
        EXPECT_EQ(Run(c.pszText), c.written) << c.pszText;
    }
    // RANDOM takes its bounds in either order.
    std::vector<bool> seen(6, false);
    for (u32 i = 0; i < 200; ++i)
        for (const std::string& w : Run("Write(RANDOM(a, b));", 5, 2)) {
            const i32 v = std::stoi(w);
            ASSERT_TRUE(v >= 2 && v <= 5) << v;
            seen[v] = true;
        }
    EXPECT_TRUE(seen[2] && seen[3] && seen[4] && seen[5]);
}

TEST_F(GameApiScriptTest, PermExchangesTheTwoStringsOrLeavesThem)
{
    u32 exchanged = 0;
    for (u32 i = 0; i < 64; ++i) {
        const std::vector<std::string> w = Run("str x; str y; x = \"left\"; y = \"right\"; Perm(x, y); Write(x); Write(y);");
        ASSERT_EQ(w.size(), 2u);
        if (w[0] == "right") {
            EXPECT_EQ(w[1], "left");
            ++exchanged;
        } else {
            EXPECT_EQ(w, (std::vector<std::string>{"left", "right"}));
        }
    }
    EXPECT_GT(exchanged, 0u);
    EXPECT_LT(exchanged, 64u);
}

TEST(GameApiMarshal, ItemsArePushedAsTheirAddressOtherTypesAreNotHandled)
{
    u8 stack[8] = {};
    u8* sp = stack;
    const ScriptCallArg item = ScriptCallArg::Word(STYPE_ITEM, 0x12345678);
    EXPECT_EQ(PushItemArgument(STYPE_ITEM, &sp, nullptr, &item), 1);
    EXPECT_EQ(sp, stack + 4);
    EXPECT_EQ(ReadU32LE(stack), 0x12345678u);
    // The copy-back pass has nothing to do for an item.
    EXPECT_EQ(PushItemArgument(STYPE_ITEM, nullptr, nullptr, &item), 1);
    for (const u16 type : std::initializer_list<u16>{STYPE_TINVITEM, STYPE_INT, STYPE_STR, STYPE_ITEM | STYPE_ADDR}) {
        EXPECT_EQ(PushItemArgument(type, &sp, nullptr, &item), 0) << type;
        EXPECT_EQ(sp, stack + 4);
    }
}

}  // namespace
