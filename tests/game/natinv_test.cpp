// The inventory and sound natives in a room, run by scripts of the room's
// objects as the game runs them: items added, removed, examined and used
// with their handlers and flags, the items a script names, the inventory
// window opened and closed, Wait on the virtual clock, and sounds on the
// mixer's channels (the real wave-output device on SDL's dummy driver).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gamesound.h"
#include "game/inventory.h"
#include "game/soundobj.h"
#include "platform/clock.h"
#include "platform/hostpath.h"
#include "sound/soundtest.h"
#include "srclib/files/transfs.h"
#include "natfixture.h"

namespace {

using Strings = std::vector<std::string>;
using nattest::NativeStack;

constexpr u32 kIn = INVITEM_IN_INVENTORY;
constexpr u32 kUsed = INVITEM_USED;

class InvNatives : public nattest::NativesRoom {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(NativesRoom::SetUp());
        const std::string ui = PlatHostToZ(std::string(TEST_DATA_DIR) + "/../../content/Game Interface") + "\\";
        ASSERT_EQ(TransMount("/Game Interface/", ui.c_str()), ERR_NOERR);
        AddNode("/Templates/", "Item", "none");
        SetString("/Templates/Item/", "Type", "Inventory Item");
        for (int i = 0; i < 3; ++i) {
            const std::string name = "I" + std::to_string(i);
            Solid(name + ".bmp", 40, 50, static_cast<u8>(100 + 10 * i));
            AddNode("/Inventory/", name.c_str(), "Item");
            const std::string path = "/Inventory/" + name + "/";
            SetString(path, "Image", ("C:\\Pics\\" + name + ".bmp").c_str());
            for (const char* h : {"Add", "Remove", "Examine"})
                PutScript(path, (std::string("On") + h).c_str(),
                          std::string("Note(\"") + h + " " + name + "\");");
        }
        // An item whose template makes no object: its handlers cannot run.
        AddNode("/Templates/", "Odd", "none");
        SetString("/Templates/Odd/", "Type", "Nothing of ours");
        AddNode("/Inventory/", "I3", "Odd");
        Object("Runner", "HotSpot", TRect{0, 0, 9, 9});
        SetString("/World/Room/Runner/", "Key", "I2");
        SetString("/World/Room/Runner/", "Bad", "Nowhere");
        SetString("/Templates/HotSpot/", "TKey", "I1");
        ASSERT_NO_FATAL_FAILURE(Enter());
    }
    void TearDown() override
    {
        delete g_pInventoryWindow;
        EndGame();
        delete FSUnmount("/Game Interface/");
        NativesRoom::TearDown();
    }

    static GameVarRecord* Var(int n) { return g_pWorld->FindItem(("I" + std::to_string(n)).c_str()); }
    static u8* Value(int n) { return GameVarValue(Var(n), 8); }
    static u32 Flags(int n) { return ReadU32LE(Value(n)); }
    static void SetFlags(int n, u32 f) { WriteU32LE(Value(n), f); }
    static u32 Id(int n) { return ReadU32LE(Value(n) + 4); }
    void RunnerDoes(const std::string& text) { Run("Runner", text); }
};

TEST_F(InvNatives, HandlersAndFlagsOfAddRemoveExamineAndUse)
{
    struct Step {
        const char* script;
        Strings notes;
        u32 flags0, flags1;
        i32 n;  // N afterwards
    } steps[] = {
        {"InvAdd(I0); N = IsItemInInv(I0);", {"Add I0"}, kIn, 0, 1},
        {"InvAdd(I0);", {}, kIn, 0, 1},  // once only
        {"InvExamine(I0); N = InvTimesExamined(I0);", {"Examine I0"}, kIn | 1, 0, 1},
        {"N = IsItemInInv(I0);", {}, kIn | 1, 0, 1},
        {"InvRemove(I1);", {}, kIn | 1, 0, 1},  // not in the inventory: nothing
        {"InvUse(I1); N = IsInvItemUsed(I1);", {}, kIn | 1, kUsed, 1},
        {"InvExamine(I1); InvExamine(I1);", {"Examine I1", "Examine I1"}, kIn | 1, kUsed | 2, 1},
        {"InvRemove(I0); N = IsItemInInv(I0);", {"Remove I0"}, 1, kUsed | 2, 0},
        {"InvAdd(InvItem(\"I1\")); N = InvTimesExamined(I1);", {"Add I1"}, 1, kIn | kUsed | 2, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.script);
        RunnerDoes(s.script);
        EXPECT_EQ(TakeNotes(), s.notes);
        EXPECT_EQ(Flags(0), s.flags0);
        EXPECT_EQ(Flags(1), s.flags1);
        EXPECT_EQ(N(), s.n);
    }
}

TEST_F(InvNatives, EmptyUnknownAndHandlerlessItems)
{
    struct Case {
        const char* script;
        i32 n;
    } cases[] = {
        {"item e; N = InvTimesExamined(e);", -1},
        {"item e; N = IsItemInInv(e) + IsInvItemUsed(e); InvAdd(e); InvUse(e); InvExamine(e); InvRemove(e);", 0},
        {"N = InvTimesExamined(InvItem(\"Nowhere\"));", -1},
        {"str s; N = InvTimesExamined(InvItem(s));", -1},
        // A template that makes no object: the flag without the handler.
        {"InvAdd(I3); N = IsItemInInv(I3);", 1},
        {"InvExamine(I3); N = InvTimesExamined(I3);", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SetN(99);
        RunnerDoes(c.script);
        EXPECT_EQ(N(), c.n);
        EXPECT_EQ(TakeNotes(), Strings{});
    }
    // An id whose container is gone: nothing at all.
    WriteU32LE(Value(2) + 4, 0xFFFF0);
    RunnerDoes("InvAdd(I2); InvUse(I2); N = IsItemInInv(I2);");
    EXPECT_EQ(N(), 0);
    EXPECT_EQ(Flags(2), kUsed) << "InvUse needs no container";
    // No world: the readers answer their defaults.
    const SRef item = Var(0)->address;
    SetFlags(0, kIn | kUsed | 5);
    CGameWorld* world = g_pWorld;
    g_pWorld = nullptr;
    EXPECT_FALSE(NativeStack().Ref(item).CallBool(N220_IsItemInInv));
    EXPECT_FALSE(NativeStack().Ref(item).CallBool(N224_IsInvItemUsed));
    EXPECT_EQ(NativeStack().Ref(item).CallInt(N221_InvTimesExamined), -1);
    NativeStack().Ref(item).CallVoid(N219_InvRemove);
    g_pWorld = world;
    EXPECT_EQ(Flags(0), kIn | kUsed | 5);
}

TEST_F(InvNatives, TheExamineCountWrapsWithinItsSixteenBits)
{
    SetFlags(0, kIn | kUsed | 0xFFFF);
    RunnerDoes("InvExamine(I0); N = InvTimesExamined(I0);");
    EXPECT_EQ(Flags(0), kIn | kUsed);
    EXPECT_EQ(N(), 0);
}

TEST_F(InvNatives, TheItemsAScriptNames)
{
    // GetInvItem reads the object's own value only; the item it names is
    // written, and a missing value or variable empties the item.
    struct Case {
        const char* key;
        i32 found;
        int used;  // the item that InvUse then reached, -1 none
    } cases[] = {
        {"Key", 1, 2},
        {"TKey", 0, -1},  // the template's
        {"Bad", 0, -1},   // names no inventory variable
        {"None", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        for (int i = 0; i < 3; ++i)
            SetFlags(i, 0);
        RunnerDoes(std::string("item it; it = InvItem(\"I0\"); N = GetInvItem(\"") + c.key + "\", it); InvUse(it);");
        EXPECT_EQ(N(), c.found);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Flags(i), i == c.used ? kUsed : 0u) << i;
    }
    // A null key is no name: the item stays as it was.
    RunnerDoes("item it; str k; it = InvItem(\"I0\"); N = GetInvItem(k, it); InvUse(it);");
    EXPECT_EQ(N(), 0);
    EXPECT_EQ(Flags(0), kUsed);
}

TEST_F(InvNatives, TheWindowShownHiddenAndAnItemRemovedFromIt)
{
    SetFlags(0, kIn);
    SetFlags(1, kIn);
    RunnerDoes("InvShow();");
    CInventoryDialog* dlg = g_pInventoryWindow;
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetItemCount(), 2u);
    RunnerDoes("InvShow();");
    EXPECT_EQ(g_pInventoryWindow, dlg) << "one window";
    // The picked item, kept as the cursor when the window closes.
    ASSERT_EQ(dlg->SelectItem(Id(1)), ERR_NOERR);
    g_pWorld->SetSelectedItem(Id(1));
    RunnerDoes("InvHide();");
    EXPECT_EQ(g_pInventoryWindow, nullptr);
    EXPECT_EQ(g_pWorld->GetCursorTag(), CURSOR_TAG_ITEM);
    EXPECT_EQ(md.desktop->GetFocus(), static_cast<CWindow*>(Room())) << "the view takes the keys again";
    RunnerDoes("InvHide();");

    // Removing the picked item empties the selection and the cursor, and
    // its frame leaves an open window.
    RunnerDoes("InvShow();");
    ASSERT_NE(g_pInventoryWindow->FindFrame(Id(1)), nullptr);
    RunnerDoes("InvRemove(I1);");
    EXPECT_EQ(TakeNotes(), Strings{"Remove I1"});
    EXPECT_EQ(g_pInventoryWindow->FindFrame(Id(1)), nullptr);
    EXPECT_EQ(g_pWorld->GetSelectedItem(), 0u);
    EXPECT_EQ(g_pWorld->GetCursorTag(), 0u);
    RunnerDoes("InvHide();");
}

TEST_F(InvNatives, AHandlerOfTheWindowsOwnItemsMayCloseIt)
{
    SetFlags(0, kIn);
    SetFlags(1, kIn);
    SetFlags(2, 0);
    PutScript("/Inventory/I1/", "OnCombine", "Note(\"combine\"); InvHide();");
    SetString("/Inventory/I1/", "OnCombine Descr", "void, item SelectedItem");
    PutScript("/Inventory/I2/", "OnAdd", "Note(\"added\"); InvHide();");
    RunnerDoes("InvShow();");
    CInventoryDialog* dlg = g_pInventoryWindow;
    ASSERT_NE(dlg, nullptr);
    // Item 0 picked, item 1 clicked: item 1's handler closes the window.
    ASSERT_EQ(dlg->SelectItem(Id(0)), ERR_NOERR);
    dlg->PostMessage(dlg, MSG_INV_FRAMECLICK, reinterpret_cast<uintptr_t>(dlg->FindFrame(Id(1))), 1, 0);
    md.Pump();
    EXPECT_EQ(TakeNotes(), Strings{"combine"});
    EXPECT_EQ(g_pInventoryWindow, nullptr);
    // An added item whose handler closes the window.
    RunnerDoes("InvAddVisual(I2);");
    AutoClockAdvance(1000 * 1000);
    md.Pump();
    EXPECT_EQ(TakeNotes(), Strings{"added"});
    EXPECT_EQ(g_pInventoryWindow, nullptr);
    EXPECT_EQ(Flags(2), kIn);
    AutoClockAdvance(2000 * 1000);
    md.Pump();
}

TEST_F(InvNatives, AnItemAddedVisuallyShowsASecondLater)
{
    SetFlags(0, kIn);
    RunnerDoes("InvAddVisual(I2); InvAddVisual(I0);");
    ASSERT_NE(g_pInventoryWindow, nullptr);
    EXPECT_EQ(g_pInventoryWindow->GetItemCount(), 1u) << "only the item already in";
    EXPECT_FALSE(Flags(2) & kIn);
    AutoClockAdvance(999 * 1000);
    md.Pump();
    EXPECT_EQ(TakeNotes(), Strings{});
    AutoClockAdvance(1000);
    md.Pump();
    EXPECT_EQ(TakeNotes(), Strings{"Add I2"});
    EXPECT_EQ(Flags(2), kIn);
    ASSERT_NE(g_pInventoryWindow, nullptr);
    EXPECT_NE(g_pInventoryWindow->FindFrame(Id(2)), nullptr);
    AutoClockAdvance(1000 * 1000);
    md.Pump();
    EXPECT_EQ(g_pInventoryWindow, nullptr) << "closed a second after";
}

TEST_F(InvNatives, WaitSleepsOnTheClockUpToTenSeconds)
{
    struct Case {
        i32 ms;
        u32 waited;
    } cases[] = {{-1, 0}, {0, 0}, {250, 250}, {10000, 10000}, {20000, 10000}, {-20000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const u32 before = PlatTickCount();
        NativeStack().Int(c.ms).CallVoid(N212_Wait);
        EXPECT_EQ(PlatTickCount() - before, c.waited);
    }
}

class SoundNatives : public InvNatives {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InvNatives::SetUp());
        g_dwSoundFormat = 0;
        g_dwSoundBufSize = 0;
        ASSERT_EQ(StartGameSound(), ERR_NOERR);
        // A second of sound, longer than any buffer asked for below.
        const soundtest::Bytes tone(2 * 22050, 0x10);
        PutWav("a.wav", tone);
        PutWav("b.wav", tone);
    }
    void TearDown() override
    {
        StopGameSound();
        g_dwSoundBufSize = 0;
        InvNatives::TearDown();
    }
    void PutWav(const std::string& rel, const soundtest::Bytes& samples)
    {
        const soundtest::Bytes wav = soundtest::Wav(1, 1, 22050, 16, samples);
        sb.Put(rel, std::string(wav.begin(), wav.end()));
    }
    static const SoundChannel& Ch(u16 n) { return g_pMixer->m_pChannels[n]; }
    static bool Playing(u16 n) { return Ch(n).pSource && (Ch(n).dwFlags & SCF_PLAYING); }
    static std::vector<u16> PlayingChannels()
    {
        std::vector<u16> out;
        for (u16 i = 0; i < g_pMixer->m_nChannels; ++i)
            if (Ch(i).pSource)
                out.push_back(i);
        return out;
    }
};

TEST_F(SoundNatives, FixedChannelsOnlyAndEveryChannelNumberChecked)
{
    struct Case {
        const char* file;
        i32 channel;
        std::vector<u16> playing;
    } cases[] = {
        {"C:\\a.wav", 3, {3}},
        {"C:\\a.wav", 8, {3, 8}},
        {"C:\\a.wav", 9, {3, 8}},  // the upper channels are the sound objects'
        {"C:\\a.wav", -1, {3, 8}},
        {"C:\\a.wav", 0x10003, {3, 8}},
        {nullptr, 4, {3, 8}},
        {"C:\\none.wav", 5, {3, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        NativeStack().Str(c.file).Int(c.channel).CallVoid(N237_PlaySoundCh);
        EXPECT_EQ(PlayingChannels(), c.playing);
    }
    struct Query {
        i32 channel;
        bool playing;
    } queries[] = {{3, true}, {8, true}, {4, false}, {15, false}, {16, false}, {-1, false}, {-65533, false}};
    for (const Query& q : queries)
        EXPECT_EQ(NativeStack().Int(q.channel).CallBool(N240_IsPlaying), q.playing) << q.channel;
    // A stopped output plays nothing.
    g_pMixer->Close();
    EXPECT_FALSE(NativeStack().Int(3).CallBool(N240_IsPlaying));
}

TEST_F(SoundNatives, VolumesOfChannelsAndOfSoundObjects)
{
    struct Case {
        i32 channel, volume;
        u16 left3;  // channel 3's volume afterwards
    } cases[] = {{3, 1000, 1000}, {16, 2000, 1000}, {-1, 3000, 1000}, {-65533, 4000, 1000},
                     {3, 70000, 32767}, {3, -5, 0}, {3, 600, 600}};
    NativeStack().Str("C:\\a.wav").Int(3).CallVoid(N237_PlaySoundCh);
    for (const Case& c : cases) {
        NativeStack().Int(c.channel).Int(c.volume).CallVoid(N241_SetVolume);
        EXPECT_EQ(Ch(3).wLeft, c.left3) << c.channel;
        EXPECT_EQ(Ch(3).wRight, c.left3) << c.channel;
    }
    // Channel 7 with a volume, or with 0 (its volume left as it was).
    EXPECT_EQ(NativeStack().Str("C:\\b.wav").Int(1500).CallInt(N239_PlaySoundVol), 7);
    EXPECT_TRUE(Playing(7));
    EXPECT_EQ(Ch(7).wLeft, 1500);
    NativeStack().Int(7).Int(800).CallVoid(N241_SetVolume);
    EXPECT_EQ(NativeStack().Str("C:\\a.wav").Int(0).CallInt(N239_PlaySoundVol), 7);
    EXPECT_EQ(Ch(7).wLeft, 4096) << "a new sound plays at unity";
    for (const char* bad : {"C:\\none.wav", static_cast<const char*>(nullptr)}) {
        NativeStack().Int(7).Int(800).CallVoid(N241_SetVolume);
        EXPECT_EQ(NativeStack().Str(bad).Int(1500).CallInt(N239_PlaySoundVol), 65535);
        EXPECT_EQ(Ch(7).wLeft, 800);
    }

    // A sound object by name takes both values; another kind of that name
    // does not stop the search.
    RunnerDoes("SetVolume(\"Runner\", 5, 6);");
    PutWav("Pics/c.wav", soundtest::Bytes(200, 0));
    AddNode("/World/Room/", "Snd", "Sound");
    SetString("/World/Room/Snd/", "FileName", "C:\\Pics\\c.wav");
    ASSERT_NO_FATAL_FAILURE(Enter());
    auto* snd = Find<CVSound>("Snd");
    ASSERT_NE(snd, nullptr);
    RunnerDoes("SetVolume(\"Snd\", -300, 70000);");
    EXPECT_EQ(snd->GetVolume(), -300);
    EXPECT_EQ(snd->GetPan(), static_cast<i16>(70000 & 0xFFFF));
}

TEST_F(SoundNatives, ABufferSizeForOneLoad)
{
    NativeStack().Str("C:\\a.wav").Int(2).Int(4000).CallVoid(N238_PlaySoundCh);
    ASSERT_TRUE(Playing(2));
    EXPECT_EQ(static_cast<CFileSound*>(Ch(2).pSource)->m_dwRingSize, (4000u + 32) & ~31u);
    EXPECT_EQ(g_dwSoundBufSize, 0u);
    // Refused channels leave the size as it was too.
    NativeStack().Str("C:\\b.wav").Int(12).Int(4000).CallVoid(N238_PlaySoundCh);
    EXPECT_EQ(g_dwSoundBufSize, 0u);
    EXPECT_FALSE(Playing(12));
    // The next load takes the default again.
    NativeStack().Str("C:\\b.wav").Int(5).CallVoid(N237_PlaySoundCh);
    EXPECT_EQ(static_cast<CFileSound*>(Ch(5).pSource)->m_dwRingSize, (32000u + 32) & ~31u);
    // Through a script: both overloads.
    RunnerDoes("PlaySoundCh(\"C:/a.wav\", 1); PlaySoundCh(\"C:/b.wav\", 6, 8000); N = IsPlaying(1) + IsPlaying(6);");
    EXPECT_EQ(N(), 2);
}

}  // namespace
