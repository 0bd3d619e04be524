// Natives of timers, the game and small utilities: timer times, the game
// clock, saving and quitting, global variables, numbers and texts, bits
// and their operators, rectangles.
#include <cstring>

#include "game/animobj.h"
#include "game/log.h"
#include "game/mainloop.h"
#include "game/natives/natives.h"
#include "game/runstate.h"
#include "game/savegame.h"
#include "game/timerobj.h"
#include "game/world.h"
#include "srclib/core/sysmain.h"
#include "srclib/files/file.h"

namespace {

// The decimal text of n with at least width digits ('0' in front), a minus
// before the digits of a negative number; widths above 31 give 31.
constexpr i32 kMaxWidth = 31;
u32 DecimalText(i32 n, i32 width, char* buf)
{
    if (width > kMaxWidth)
        width = kMaxWidth;
    char digits[kMaxWidth + 1];
    u32 count = 0;
    u32 magnitude = n < 0 ? 0u - static_cast<u32>(n) : static_cast<u32>(n);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    while (static_cast<i32>(count) < width)
        digits[count++] = '0';
    u32 len = 0;
    if (n < 0)
        buf[len++] = '-';
    while (count)
        buf[len++] = digits[--count];
    buf[len] = 0;
    return len;
}
constexpr u32 kDecimalSize = kMaxWidth + 2;  // sign, digits, NUL

// The global script variable of that name and type, or null.
GameVarRecord* Global(const char* pszName, u16 wType)
{
    GameVarRecord* var = g_pWorld && pszName ? g_pWorld->FindGlobal(pszName) : nullptr;
    return var && var->wType == wType ? var : nullptr;
}

// A null separator string stands for a single blank.
const char* Separators(const NativeStr& s) { return s.Text() ? s.Text() : " "; }

}  // namespace

// ---- timers and the game ----

u8* N247_SetInOutTime(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr name = a.Str();
    const i32 in = a.Int(), out = a.Int();
    if (CVTimerObj* t = FindFirstWorldObjectOf<CVTimerObj>(name.Text()))
        t->SetInOut(static_cast<u32>(in), static_cast<u32>(out));
    return a.Void();
}

u8* N248_SetTime(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr name = a.Str();
    const i32 time = a.Int();
    if (CVTimerObj* t = FindFirstWorldObjectOf<CVTimerObj>(name.Text()))
        t->SetTime(static_cast<u32>(time));
    return a.Void();
}

u8* N249_SetIntTime(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr name = a.Str();
    const u32 time = static_cast<u32>(a.Int());
    for (CVObject* o = FindWorldObject(name.Text()); o; o = FindWorldObject(name.Text(), o)) {
        if (CVTimerObj* t = KindCast<CVTimerObj>(o)) {
            t->SetIntTime(time);
            break;
        }
        if (CAnim* anim = KindCast<CAnim>(o)) {
            anim->SetInterruptTime(time);
            break;
        }
    }
    return a.Void();
}

u8* N250_Time(u8* sp, ScriptArg)
{
    return NativeArgs(sp, 0).Int(g_pWorld ? static_cast<i32>(g_pWorld->GetGameTime()) : 0);
}

u8* N251_SaveGame(u8* sp, ScriptArg)
{
    // The game plays on either way, and the old savegame stays whole; but a
    // child cannot tell that the game is no longer kept, so every failed
    // save tells the adult beside it, whatever its cause.
    constexpr char kPath[] = "/out/save.qsv";
    if (g_pWorld)
        if (const ERR err = g_pWorld->SaveGame(kPath, nullptr)) {
            LogPrintf(LOG_WARNING, "Cannot save the game in %s (%s)\n", kPath, ErrText(err));
            SysMessageBox(SAVEGAME_SAVE_CAPTION, SavegameSaveError(kPath, err).c_str(), MB_OK | MB_TASKMODAL);
        }
    return sp;
}

u8* N252_QuitGame(u8* sp, ScriptArg)
{
    AskToQuit();
    return sp;
}

u8* N253_GGetStr(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr name = a.Str();
    const SRef out = a.Addr();
    const GameVarRecord* var = Global(name.Text(), STYPE_STR);
    const u8* value = var ? GameVarValue(var, 4) : nullptr;
    // A global whose string is null reads as the empty text.
    return a.Bool(value && NativeSetStr(out, ScriptStrText(ReadU32LE(value))));
}

u8* N254_GGetInt(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr name = a.Str();
    const SRef out = a.Addr();
    const GameVarRecord* var = Global(name.Text(), STYPE_INT);
    const u8* value = var ? GameVarValue(var, 4) : nullptr;
    return a.Bool(value && NativeSetInt(out, ReadI32LE(value)));
}

BOOL SetGlobalStr(const char* pszName, const char* pszText)
{
    const GameVarRecord* var = Global(pszName, STYPE_STR);
    return var && pszText && NativeSetStr(var->address, pszText);
}

u8* N292_ToolMode(u8* sp, ScriptArg) { return NativeArgs(sp, 0).Int(g_bGameMode ? 0 : 1); }

// ---- numbers and text ----

u8* N267_IToA(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    char text[kDecimalSize];
    DecimalText(a.Int(), 1, text);
    return a.Str(ScriptStrCreate(text));
}

u8* N291_IToA(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const i32 n = a.Int(), width = a.Int();
    char text[kDecimalSize];
    DecimalText(n, width, text);
    return a.Str(ScriptStrCreate(text));
}

u8* N268_AToI(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr text = a.Str();
    u32 value = 0;
    for (const char* p = text.Text(); p && *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<u32>(*p - '0');
    return a.Int(static_cast<i32>(value));
}

u8* N288_Int(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr text = a.Str();
    return a.Int(text.Text() ? static_cast<i8>(text.Text()[0]) : 0);
}

u8* N289_Chr(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const char text[2] = {static_cast<char>(a.Int() & 0xFF), 0};
    return a.Str(ScriptStrCreate(text));
}

u8* N286_StrLen(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr text = a.Str();
    return a.Int(text.Text() ? static_cast<i32>(std::strlen(text.Text())) : 0);
}

u8* N287_StrGetChr(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr text = a.Str();
    const i32 i = a.Int();
    // Outside the text (or for a null text) there is no character: the
    // null string.
    if (!text.Text() || i < 0 || static_cast<size_t>(i) >= std::strlen(text.Text()))
        return a.Str(0);
    const char c[2] = {text.Text()[i], 0};
    return a.Str(ScriptStrCreate(c));
}

u8* N290_StrCat(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    u8* var = NativeAt(a.Addr(), 4);
    char digits[kDecimalSize];
    const u32 nd = DecimalText(a.Int(), 1, digits);
    if (!var)
        return a.Void();
    const SRef old = ReadU32LE(var);
    u32 len = 0;
    const char* text = ScriptStrTextLen(old, &len);
    const u32 size = len + nd + 6;
    if (size > 0xFFFF)
        return a.Void();
    if (ScriptStrCount(old) == 1 && ScriptStrSize(old) >= size) {
        // A private string with room grows in place.
        std::memcpy(NativeAt(old, size) + SCRIPTSTR_HEAD + len, digits, nd + 1);
        return a.Void();
    }
    // Otherwise a new string; the old one stays when it cannot be made.
    const SRef grown = ScriptStrJoin(text, len, digits, nd);
    if (grown) {
        WriteU32LE(var, grown);
        ScriptStrRelease(old);
    }
    return a.Void();
}

u8* N282_GetWord(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr text = a.Str();
    const i32 n = a.Int();
    NativeStr separators = a.Str();
    const char* seps = Separators(separators);
    const char* p = text.Text();
    if (!p)
        return a.Str(0);
    for (i32 passed = 0; passed < n && *p; ++p)
        if (std::strchr(seps, *p))
            ++passed;
    if (!*p)
        return a.Str(0);
    const size_t len = std::strcspn(p, seps);
    return a.Str(ScriptStrJoin(p, static_cast<u32>(len), "", 0));
}

u8* N283_GetNumWords(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr text = a.Str();
    NativeStr separators = a.Str();
    if (!text.Text())
        return a.Int(0);
    const char* seps = Separators(separators);
    i32 words = 1;
    for (const char* p = text.Text(); *p; ++p)
        if (std::strchr(seps, *p))
            ++words;
    return a.Int(words);
}

u8* N271_FileExist(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr path = a.Str();
    return a.Bool(path.Text() && g_pfnFileExists && g_pfnFileExists(path.Text()));
}

// ---- bits and rectangles ----

u8* N275_TestBit(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const u32 value = static_cast<u32>(a.Int());
    return a.Bool((value >> (a.Int() & 31)) & 1);
}

u8* N276_And(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const i32 x = a.Int();
    return a.Int(x & a.Int());
}

u8* N277_Or(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const i32 x = a.Int();
    return a.Int(x | a.Int());
}

u8* N278_Xor(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const i32 x = a.Int();
    return a.Int(x ^ a.Int());
}

u8* N279_Not(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    return a.Int(~a.Int());
}

u8* N280_SHL(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const u32 value = static_cast<u32>(a.Int());
    return a.Int(static_cast<i32>(value << (a.Int() & 31)));
}

u8* N281_SHR(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const i32 value = a.Int();
    return a.Int(value >> (a.Int() & 31));
}

namespace {
// 16-bit arithmetic, as the rectangle's fields: sums wrap.
i16 Add16(i32 a, i32 b) { return static_cast<i16>(static_cast<u32>(a) + static_cast<u32>(b)); }
}  // namespace

u8* N284_MoveRect(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    TRect r = a.Rect();
    const i32 x = a.Int(), y = a.Int();
    r.right = Add16(r.right, Add16(x, -r.left));
    r.bottom = Add16(r.bottom, Add16(y, -r.top));
    r.left = static_cast<i16>(x);
    r.top = static_cast<i16>(y);
    return a.Rect(r);
}

u8* N285_OffsetRect(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    TRect r = a.Rect();
    const i32 dx = a.Int(), dy = a.Int();
    r.left = Add16(r.left, dx);
    r.right = Add16(r.right, dx);
    r.top = Add16(r.top, dy);
    r.bottom = Add16(r.bottom, dy);
    return a.Rect(r);
}
