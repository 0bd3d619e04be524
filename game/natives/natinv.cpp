// Natives of the inventory and of sound: items added, removed, examined
// and used, the inventory window, Wait, and sounds on the mixer's channels.
//
// An item is the script address of an inventory variable's TInvItem value
// (flags, then the id of the item's template container). Scripts write the
// arena, so the value is read through ScriptPtr at each use and read again
// after a handler has run: the handler may have changed it, and the arena
// may have grown and moved meanwhile.
#include <algorithm>
#include <new>

#include "game/inventory.h"
#include "game/gamesound.h"
#include "game/natives/natives.h"
#include "game/soundobj.h"
#include "game/valuebase.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "platform/clock.h"
#include "sound/mixer.h"
#include "srclib/win/desktop.h"

namespace {

inline constexpr i32 WAIT_MAX_MS = 10000;

// The item's 8 bytes when it is valid (an address of 8 bytes whose id is
// not 0) and a world plays; else null.
u8* ItemValue(SRef it)
{
    u8* v = g_pWorld ? NativeAt(it, 8) : nullptr;
    return v && ReadU32LE(v + 4) ? v : nullptr;
}
u32 ItemFlags(const u8* v) { return ReadU32LE(v); }
u32 ItemId(const u8* v) { return ReadU32LE(v + 4); }
void SetItemFlags(SRef it, u32 dwId, u32 dwSet, u32 dwClear)
{
    // Read again: the value may have moved or changed while a handler ran.
    u8* v = NativeAt(it, 8);
    if (v && ItemId(v) == dwId)
        WriteU32LE(v, (ItemFlags(v) | dwSet) & ~dwClear);
}

// A native that answers a flag of its item; false for an invalid one.
u8* ItemFlag(u8* sp, u32 dwFlag)
{
    NativeArgs a(sp, 4);
    const u8* v = ItemValue(a.Addr());
    return a.Bool(v && (ItemFlags(v) & dwFlag));
}

// Whether the value base holds the item's template container.
bool HasItemContainer(u32 dwId)
{
    CValueBase* vb = g_pWorld->GetValueBase();
    CContainer* c = vb ? vb->GetContainer(dwId) : nullptr;
    if (!c)
        return false;
    vb->ReleaseContainer(c);
    return true;
}

// Runs the handler of the item's object, then lets the object go.
void RunItemHandler(CVObject* pObject, const char* pszHandler)
{
    if (!pObject)
        return;
    CVObject::CallHandler(pObject, pszHandler, "void", {});
    CGameWorld::ReleaseObject(pObject);
}

CDesktop* RootView() { return g_pWorld ? g_pWorld->GetRootView() : nullptr; }

// The inventory window, made and filled with the inventory's items when
// there is none; null without a world on a root view.
CInventoryDialog* OpenInventory()
{
    if (g_pInventoryWindow)
        return g_pInventoryWindow;
    CDesktop* root = RootView();
    if (!root)
        return nullptr;
    auto* dlg = new (std::nothrow) CInventoryDialog(root, g_pWorld);
    if (dlg)
        dlg->AddInventoryItems();
    return dlg;
}

void RedrawScreen()
{
    if (CDesktop* root = RootView())
        root->Redraw();
}

// A channel of the mixer (0 to its count), or null: numbers from scripts
// are checked here, negative ones too.
SoundChannel* MixerChannel(i32 nChannel)
{
    if (!g_pMixer || !g_pMixer->m_bInit || !g_pMixer->m_pChannels || nChannel < 0 || nChannel >= g_pMixer->m_nChannels)
        return nullptr;
    return &g_pMixer->m_pChannels[nChannel];
}

// A volume from a script as the mixer takes it: a negative one is silence
// and one past 16 bits the loudest, never the low bits of either.
u16 MixerVolume(i32 nVolume) { return static_cast<u16>(std::clamp<i32>(nVolume, 0, 0xFFFF)); }

void PlayOnFixedChannel(const char* pszFile, i32 nChannel)
{
    if (pszFile && nChannel >= 0 && nChannel <= LAST_FIXED_CHANNEL)
        PlaySoundFixed(pszFile, static_cast<u16>(nChannel));
}

}  // namespace

u8* N210_InvShow(u8* sp, ScriptArg)
{
    if (CInventoryDialog* dlg = OpenInventory()) {
        dlg->Invalidate(nullptr, false);
        RedrawScreen();
    }
    return sp;
}

u8* N211_InvHide(u8* sp, ScriptArg)
{
    if (g_pInventoryWindow) {
        g_pInventoryWindow->Invalidate(nullptr, false);
        delete g_pInventoryWindow;
    }
    if (CVViewWindow* view = g_pWorld ? g_pWorld->GetCurrentView() : nullptr)
        view->MakeCurrent(1);
    RedrawScreen();
    return sp;
}

u8* N212_Wait(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const u32 ms = static_cast<u32>(std::clamp(a.Int(), 0, WAIT_MAX_MS));
    // Nothing else may run meanwhile, but no processor is held: each pause
    // lets about a millisecond pass (and moves a test's virtual clock).
    const u32 start = PlatTickCount();
    while (PlatTickCount() - start < ms)
        PlatClockPause();
    return a.Void();
}

u8* N218_InvAdd(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const SRef it = a.Addr();
    const u8* v = ItemValue(it);
    if (!v || (ItemFlags(v) & INVITEM_IN_INVENTORY) || !HasItemContainer(ItemId(v)))
        return a.Void();
    const u32 id = ItemId(v);
    CVObject* obj = MakeItemObject(g_pWorld, id);
    SetItemFlags(it, id, INVITEM_IN_INVENTORY, 0);
    RunItemHandler(obj, "OnAdd");
    return a.Void();
}

u8* N219_InvRemove(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const SRef it = a.Addr();
    const u8* v = ItemValue(it);
    if (!v || !(ItemFlags(v) & INVITEM_IN_INVENTORY) || !HasItemContainer(ItemId(v)))
        return a.Void();
    const u32 id = ItemId(v);
    CVObject* obj = MakeItemObject(g_pWorld, id);
    SetItemFlags(it, id, 0, INVITEM_IN_INVENTORY);
    if (g_pInventoryWindow)
        g_pInventoryWindow->RemoveItem(id);
    if (g_pWorld->GetSelectedItem() == id) {
        const bool shown = g_pWorld->GetCursorTag() == CURSOR_TAG_ITEM;
        g_pWorld->SetSelectedItem(0);
        if (shown)
            g_pWorld->SetCursor("");
    }
    RunItemHandler(obj, "OnRemove");
    return a.Void();
}

u8* N220_IsItemInInv(u8* sp, ScriptArg) { return ItemFlag(sp, INVITEM_IN_INVENTORY); }

u8* N221_InvTimesExamined(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const u8* v = ItemValue(a.Addr());
    return a.Int(v ? static_cast<i32>(ItemFlags(v) & 0xFFFF) : -1);
}

u8* N222_InvExamine(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const SRef it = a.Addr();
    const u8* v = ItemValue(it);
    if (!v || !HasItemContainer(ItemId(v)))
        return a.Void();
    const u32 id = ItemId(v);
    CVObject* obj = MakeItemObject(g_pWorld, id);
    if (!obj)
        return a.Void();
    RunItemHandler(obj, "OnExamine");
    // The count wraps within its 16 bits; the flags above stay.
    u8* now = NativeAt(it, 8);
    if (now && ItemId(now) == id) {
        const u32 flags = ItemFlags(now);
        WriteU32LE(now, (flags & 0xFFFF0000u) | ((flags + 1) & 0xFFFF));
    }
    return a.Void();
}

u8* N223_InvAddVisual(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const SRef it = a.Addr();
    const u8* v = ItemValue(it);
    if (!v || (ItemFlags(v) & INVITEM_IN_INVENTORY))
        return a.Void();
    if (CInventoryDialog* dlg = OpenInventory()) {
        dlg->Invalidate(nullptr, false);
        dlg->PostMessage(dlg, MSG_INV_ADDED, it, 0, INV_ADD_SHOW_MS);
    }
    return a.Void();
}

u8* N224_IsInvItemUsed(u8* sp, ScriptArg) { return ItemFlag(sp, INVITEM_USED); }

u8* N225_InvUse(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const SRef it = a.Addr();
    if (const u8* v = ItemValue(it))
        SetItemFlags(it, ItemId(v), INVITEM_USED, 0);
    return a.Void();
}

u8* N234_InvItem(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    NativeStr name = a.Str();
    const GameVarRecord* var = g_pWorld && name.Text() ? g_pWorld->FindItem(name.Text()) : nullptr;
    return a.Ref(var ? var->address : 0);
}

u8* N235_GetInvItem(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr key = a.Str();
    const SRef out = a.Addr();
    if (!g_pWorld || !key.Text())
        return a.Bool(false);
    // The object's own data only: a template's value names no item of the
    // object's.
    CVObject* cur = CurrentObject();
    CContainer* own = cur ? cur->GetContainer() : nullptr;
    const char* name = own ? own->GetString(key.Text()) : nullptr;
    const GameVarRecord* var = name ? g_pWorld->FindItem(name) : nullptr;
    // A missing value or variable empties the item rather than leaving
    // one that the script did not ask for.
    if (u8* p = NativeAt(out, 4))
        WriteU32LE(p, var ? var->address : 0);
    return a.Bool(var != nullptr);
}

u8* N237_PlaySoundCh(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr file = a.Str();
    const i32 channel = a.Int();
    PlayOnFixedChannel(file.Text(), channel);
    return a.Void();
}

u8* N238_PlaySoundCh(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr file = a.Str();
    const i32 channel = a.Int();
    const i32 bufferSize = a.Int();
    // The stream buffer of this load only (a sound already in the cache
    // keeps its own).
    g_dwSoundBufSize = static_cast<u32>(bufferSize);
    PlayOnFixedChannel(file.Text(), channel);
    g_dwSoundBufSize = 0;
    return a.Void();
}

u8* N239_PlaySoundVol(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    NativeStr file = a.Str();
    const i32 volume = a.Int();
    const u16 channel = file.Text() ? PlaySoundOn7(file.Text()) : NO_CHANNEL;
    if (channel != NO_CHANNEL && volume != 0)
        g_pMixer->SetChannelVolume(channel, MixerVolume(volume), MixerVolume(volume));
    return a.Int(channel);
}

u8* N240_IsPlaying(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    const SoundChannel* ch = MixerChannel(a.Int());
    return a.Bool(ch && g_pMixer->m_bRunning && ch->pSource && (ch->dwFlags & SCF_PLAYING));
}

u8* N241_SetVolume(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 8);
    const i32 channel = a.Int();
    const i32 volume = a.Int();
    if (MixerChannel(channel))
        g_pMixer->SetChannelVolume(static_cast<u16>(channel), MixerVolume(volume), MixerVolume(volume));
    return a.Void();
}

u8* N242_SetFixedChannels(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 4);
    a.Int();
    return a.Void();
}

u8* N246_SetVolume(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 12);
    NativeStr name = a.Str();
    const i32 volume = a.Int();
    const i32 pan = a.Int();
    if (CVSound* sound = FindFirstWorldObjectOf<CVSound>(name.Text())) {
        sound->SetVolume(static_cast<i16>(volume));
        sound->SetPan(static_cast<i16>(pan));
    }
    return a.Void();
}
