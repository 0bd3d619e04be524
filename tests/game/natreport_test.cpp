// The script error line of the game API: where it was raised (object,
// handler, line, native) before the message, and cut to its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/log.h"
#include "game/natives/natives.h"
#include "game/runstate.h"
#include "game/vobject.h"
#include "game/world.h"
#include "srclib/win/desktop.h"
#include "vbfixture.h"

namespace {

// Fail(n) reports a script error with its argument.
u8* NativeFail(u8* sp, ScriptArg)
{
    // The 4 goes with the single int that RegisterFail declares for Fail; change the two together.
    NativeArgs a(sp, 4);
    ReportScriptError("bad value %d", a.Int());
    return a.Void();
}
// FailLong() reports a message far over the line's length.
u8* NativeFailLong(u8* sp, ScriptArg)
{
    const std::string text(5000, 'x');
    ReportScriptError("%s", text.c_str());
    return sp;
}
u32 RegisterFail(CScriptRuntime* rt)
{
    const u16 i = STYPE_INT;
    rt->RegisterNative(NativeFail, "Fail", STYPE_VOID, 1, &i);
    rt->RegisterNative(NativeFailLong, "FailLong", STYPE_VOID, 0, nullptr);
    return 0;
}
const ScriptRegistrar kRegistrars[] = {RegisterNativesModule2, RegisterNativesModule1, RegisterFail};

// Each test gets a fresh runtime, log and world. MakeRoom supplies the object whose handler raises
// the error, and Log() reads back what was written.
class ScriptErrorTest : public vbtest::VBTest {
protected:
    void SetUp() override
    {
        VBTest::SetUp();
        ASSERT_EQ(g_ScriptRuntime.Start(kRegistrars, 3), ERR_NOERR);
        // Static, so one queue serves all the tests; only the global pointer to it is set and
        // cleared for each.
        static CDesktopQueue queue(100, 10);
        g_pDesktopQueue = &queue;
        g_bGameMode = 0;
        FreeLogBuffer();
        world = std::make_unique<CGameWorld>(vb.get());
    }
    void TearDown() override
    {
        // Teardown runs against the order of building: the room was made with the world's pointer,
        // and the world with vb's.
        room.reset();
        world.reset();
        FreeLogBuffer();
        g_pDesktopQueue = nullptr;
        g_pfnScriptMarshal = nullptr;
        g_ScriptRuntime.Stop();
        VBTest::TearDown();
    }
    // The object "Room" with a handler of that name and text.
    void MakeRoom(const char* pszHandler, const char* pszText)
    {
        const u32 h = AddContainer("/", "Room");
        // The terminating null is stored too: "FailLong();" takes 12 bytes.
        const u32 len = static_cast<u32>(std::strlen(pszText)) + 1;
        const u32 hText = vb->GetStorage()->Alloc(len);
        ASSERT_EQ(vb->GetStorage()->Write(hText, pszText, 0, len), ERR_NOERR);
        CContainer* node = vb->GetContainer(h);
        ASSERT_EQ(node->SetByName(pszHandler, TVBRecordBuf::Script(hText, 0)), ERR_NOERR);
        room = std::make_unique<CVObject>(world.get(), node, nullptr);
        vb->ReleaseContainer(node);
        room->SetName("Room");
    }
    // No buffer reads as an empty log.
    static std::string Log() { return g_pszLogBuffer ? g_pszLogBuffer : ""; }

    std::unique_ptr<CGameWorld> world;
    std::unique_ptr<CVObject> room;
};

TEST_F(ScriptErrorTest, ALineFromAHandlerNamesObjectHandlerLineAndNative)
{
    // The newline puts Fail on the handler's second line, hence the (2) expected below. The
    // reported error doesn't fail the call, which still answers ERR_NOERR.
    MakeRoom("OnClick", "Write(1);\nFail(7);");
    ASSERT_EQ(CVObject::CallHandler(room.get(), "OnClick", "void", {}), ERR_NOERR);
    EXPECT_EQ(Log(), "Room::OnClick(2): Fail: bad value 7\n");
}

TEST_F(ScriptErrorTest, OutsideAHandlerOnlyTheMessage)
{
    // Drops whatever building the world may have logged, as the whole log is compared.
    FreeLogBuffer();
    ReportScriptError("SndObj is NULL");
    EXPECT_EQ(Log(), ": SndObj is NULL\n");
}

TEST_F(ScriptErrorTest, ALongMessageIsCutToTheLogsLine)
{
    MakeRoom("OnClick", "FailLong();");
    ASSERT_EQ(CVObject::CallHandler(room.get(), "OnClick", "void", {}), ERR_NOERR);
    const std::string log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.rfind("Room::OnClick(", 0), 0u) << log;
    // The one extra character is the closing newline.
    EXPECT_LE(log.size(), LOG_LINE_MAX + 1);
    const size_t message = log.find(": FailLong: ");
    ASSERT_NE(message, std::string::npos) << log;
    // 12 is the length of ": FailLong: "; after it only the message's x's and the newline may
    // follow.
    EXPECT_EQ(log.find_first_not_of("x\n", message + 12), std::string::npos);
    // The cut must shorten the message, not drop it: at least 89 characters remain after that
    // prefix.
    EXPECT_GT(log.size(), message + 100);
}

}  // namespace
