// The keys that cut short what plays, through the display's own events (SDL's
// dummy driver fed by automation): Enter, Space and Escape each run the top
// view set's "OnNIS" once and still reach the windows; other keys, releases
// and characters run nothing; a world without a top view set, and no world
// at all, let them pass alike.
#include "game/queuehook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world.h"
#include "platform/winmsg.h"
#include "srclib/win/winterm.h"
#include "autoinput.h"
#include "sdldisplay.h"
#include "worldfixture.h"

namespace {

using Strings = std::vector<std::string>;

class NisKeys : public worldtest::GameWorldTest {
protected:
    NisKeys() : GameWorldTest(worldtest::kNoteRegistrars, 1, "nis.qpj") {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        worldtest::Notes().clear();
        s_passed.clear();
        ASSERT_NO_FATAL_FAILURE(display.Make());
        display.queue->AddHook(OnDesktopMessage, 0);
        display.queue->AddHook(Behind, -5);
        PutScript("/World/", "OnNIS", "Note(\"nis\");");
    }
    void TearDown() override
    {
        EndGame();
        display.Drop();
        GameWorldTest::TearDown();
    }

    // A hook behind the game's: the virtual keys of the key-downs that got
    // past it.
    static u32 Behind(TMessage* msg, uintptr_t*)
    {
        if (msg->wClass == MSGCLASS_OSWINDOW && msg->dwCode == EV_KEYDOWN)
            s_passed.push_back(static_cast<u32>(msg->dwParam1 >> 16));
        return 1;
    }
    void Pump()
    {
        for (int i = 0; i < 3; ++i)
            display.term->Pump();
    }
    // A key pressed and released; what the handlers noted meanwhile.
    Strings Key(const char* name)
    {
        worldtest::Notes().clear();
        testsupport::PushKey(name);
        Pump();
        return worldtest::Notes();
    }

    static inline std::vector<u32> s_passed;
    testsupport::GameSdlDisplay display;
};

const Strings kOnce = {"nis"};

TEST_F(NisKeys, EnterSpaceAndEscapeRunOnNISOnceAndPassOn)
{
    MakeWorld();
    ASSERT_NE(g_pWorld->GetTopViewSet(), nullptr);
    const struct {
        const char* key;
        Strings notes;
        std::vector<u32> passed;  // the key-downs behind the hook
    } cases[] = {
        {"Return", kOnce, {VK_RETURN}},
        {"Space", kOnce, {VK_SPACE}},
        {"Escape", kOnce, {VK_ESCAPE}},
        {"Keypad Enter", kOnce, {VK_RETURN}},
        {"A", {}, {'A'}},
        {"Tab", {}, {VK_TAB}},
        {"F2", {}, {VK_F1 + 1}},
        {"Left", {}, {VK_LEFT}},
        {"Backspace", {}, {VK_BACK}},
    };
    for (const auto& c : cases) {
        s_passed.clear();
        EXPECT_EQ(Key(c.key), c.notes) << c.key;
        EXPECT_EQ(s_passed, c.passed) << c.key;
    }
    // The host has no key without a code; the hook takes one all the same,
    // and no other event with the key-down's code.
    const struct {
        u16 cls;
        u32 code;
        uintptr_t param1;
        Strings notes;
    } messages[] = {
        {MSGCLASS_OSWINDOW, EV_KEYDOWN, 0, kOnce},
        {MSGCLASS_OSWINDOW, EV_KEYDOWN, VK_SPACE << 16 | ' ', kOnce},
        {MSGCLASS_OSWINDOW, EV_KEYUP, VK_SPACE << 16 | ' ', {}},
        {MSGCLASS_OSWINDOW, EV_CHAR, ' ', {}},
        {MSGCLASS_WINDOW, EV_KEYDOWN, VK_ESCAPE << 16, {}},
    };
    for (const auto& m : messages) {
        worldtest::Notes().clear();
        TMessage msg{};
        msg.wKind = MSGKIND_EVENT;
        msg.wClass = m.cls;
        msg.dwCode = m.code;
        msg.dwParam1 = m.param1;
        uintptr_t result = 0;
        EXPECT_EQ(OnDesktopMessage(&msg, &result), 1u);
        EXPECT_EQ(worldtest::Notes(), m.notes) << std::hex << m.cls << " " << m.code << " " << m.param1;
    }
}

TEST_F(NisKeys, WithoutATopViewSetOrAWorldTheKeysOnlyPass)
{
    // "/World/" made from a template of no view set kind: the world has no
    // top view set, so nothing runs its handler.
    AddNode("/Templates/", "NoSet", "none");
    SetString("/Templates/NoSet/", "Type", "HotSpot");
    SetString("/World/", "Template", "NoSet");
    MakeWorld();
    ASSERT_EQ(g_pWorld->GetTopViewSet(), nullptr);
    for (const char* key : {"Return", "Space", "Escape"})
        EXPECT_EQ(Key(key), Strings()) << key;
    EndGame();
    for (const char* key : {"Return", "Space", "Escape"})
        EXPECT_EQ(Key(key), Strings()) << key;
    EXPECT_EQ(s_passed, (std::vector<u32>{VK_RETURN, VK_SPACE, VK_ESCAPE, VK_RETURN, VK_SPACE, VK_ESCAPE}));
}

}  // namespace
