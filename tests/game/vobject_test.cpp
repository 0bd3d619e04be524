// World objects: values that fall back to the template, the object list,
// handlers compiled on first use and where their code goes, the globals
// around nested handlers, and the periodic update through the queue.
#include "game/vobject.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/log.h"
#include "game/runstate.h"
#include "game/world.h"
#include "platform/automation.h"
#include "platform/clock.h"
#include "script/runtime.h"
#include "srclib/win/desktop.h"
#include "vbfixture.h"

namespace {

// What a native saw when a script called it.
struct Seen {
    // The integer a script handed to Note, or the -1 that RunInner records itself once the inner
    // handler has returned.
    i32 value;
    CVObject* object;
    std::string handler;
    u32 hCode;
};
// Filled in call order by Note. SetUp clears it, and tests that run several steps clear it again
// between them, so expected counts start from the last clear.
std::vector<Seen> s_seen;
CVObject* s_pInner = nullptr;  // whose "OnInner" RunInner runs
// What the nested CallHandler in RunInner returned. The script cannot pass it on, so the test
// reads it here after the outer call ends.
ERR s_errInner = ERR_NOERR;
i32 s_nFlag = 0;               // what Flag() answers

// Copies the globals at the moment of the call, because they change again as handlers return. A
// null handler name is stored as an empty string, since a std::string must not be built from a
// null pointer.
void Note(i32 v)
{
    s_seen.push_back({v, g_pCurObject, g_pszCurHandler ? g_pszCurHandler : "", g_hCurScriptCode});
}

// The stack pointer stands just past the last argument, so a single int lies in the four bytes
// below it. memcpy reads it without assuming that the address is aligned for an i32.
i32 IntArg(u8* sp)
{
    i32 v;
    std::memcpy(&v, sp - 4, 4);
    return v;
}

// A native returns the new stack pointer: taking four bytes off here removes the int argument, and
// a void native pushes nothing in its place.
u8* NativeNote(u8* sp, ScriptArg)
{
    Note(IntArg(sp));
    return sp - 4;
}
// Runs one handler from inside another. Both happen within the outer script's call of RunInner, so
// the -1 entry shows whether the inner call put the outer handler's globals back.
u8* NativeRunInner(u8* sp, ScriptArg)
{
    s_errInner = CVObject::CallHandler(s_pInner, "OnInner", "void", nullptr, 0);
    Note(-1);  // the outer handler's globals, back again
    return sp;
}
std::string s_crashLine;
// The line has to be formatted while the handler is still running, because the object and handler
// it names come from the current globals. The test looks at the copy later.
u8* NativeCrashLine(u8* sp, ScriptArg)
{
    char line[512];
    FormatCrashLine(line, sizeof line);
    s_crashLine = line;
    return sp;
}
// The counterpart of IntArg: the result goes in at the stack pointer, which then moves up by four,
// leaving one int for the script to use.
u8* NativeFlag(u8* sp, ScriptArg)
{
    std::memcpy(sp, &s_nFlag, 4);
    return sp + 4;
}
// Sets the running object's own "AutoUpdate", as a script's value native
// would.
u8* NativeSetAuto(u8* sp, ScriptArg)
{
    g_pCurObject->GetContainer()->SetByName("AutoUpdate", TVBRecordBuf::Long(IntArg(sp)));
    return sp - 4;
}

// Runs the running object's "OnSelf" again, noting its answer; the lowest
// stack address any level reached.
std::vector<ERR> s_selfErrs;
// Zero means that no level has been measured yet. The test resets it before its run, or an older
// and lower address would be kept.
uintptr_t s_lowestFrame = 0;
u8* NativeSelf(u8* sp, ScriptArg)
{
    // The stack grows downward on the platforms this measures, so the smallest frame address
    // belongs to the deepest level.
    const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (!s_lowestFrame || frame < s_lowestFrame)
        s_lowestFrame = frame;
    // The push happens after the nested call has returned, so the results arrive innermost first:
    // element 0 is from the deepest call and the last element from the outermost Self.
    s_selfErrs.push_back(CVObject::CallHandler(g_pCurObject, "OnSelf", "void", nullptr, 0));
    return sp;
}

// Passed to the runtime as a registrar by SetUp. The names and types given here are what the test
// scripts are compiled against, so the stack handling of a native has to match its entry: one int
// taken for Note and SetAuto, one int left for Flag, and nothing moved for the others.
u32 RegisterTestNatives(CScriptRuntime* rt)
{
    const u16 i = STYPE_INT;
    rt->RegisterNative(NativeNote, "Note", STYPE_VOID, 1, &i);
    rt->RegisterNative(NativeRunInner, "RunInner", STYPE_VOID, 0, nullptr);
    rt->RegisterNative(NativeFlag, "Flag", STYPE_INT, 0, nullptr);
    rt->RegisterNative(NativeCrashLine, "CrashLine", STYPE_VOID, 0, nullptr);
    rt->RegisterNative(NativeSetAuto, "SetAuto", STYPE_VOID, 1, &i);
    rt->RegisterNative(NativeSelf, "Self", STYPE_VOID, 0, nullptr);
    return 0;
}

// Counts the calls of SetActive.
class CCountingObject : public CVObject {
public:
    using CVObject::CVObject;
    // Records the argument and then forwards to the base class, so the object's real state still
    // changes and IsActive can be checked beside the recorded calls.
    void SetActive(i32 bActive) override
    {
        calls.push_back(bActive);
        CVObject::SetActive(bActive);
    }
    std::vector<i32> calls;
};

// Builds a small project for each test: a template container "Door" and two object containers
// whose "Template" value names it. The objects a test makes belong to the fixture, and the world,
// the queue pointer and the script runtime are set up before them and taken down after them.
class VObjectTest : public vbtest::VBTest {
protected:
    void SetUp() override
    {
        VBTest::SetUp();
        static const ScriptRegistrar regs[] = {RegisterTestNatives};
        ASSERT_EQ(g_ScriptRuntime.Start(regs, 1), ERR_NOERR);
        AutoReset();
        // The automated clock counts microseconds, so this starts it at 5000 ms rather than at
        // zero. Pass uses the same factor of 1000.
        AutoClockSet(5000 * 1000);
        // One queue for the whole program, as the game has: the update hook
        // goes into it once.
        static CDesktopQueue queue(100, 10);
        while (queue.GetCount())
            queue.CancelAt(1);
        // The queue is static and outlives each test, so messages left by an earlier one are
        // cancelled first. Positions count from 1, and cancelling at 1 until the count is zero
        // empties it.
        queue.Compact();
        g_pDesktopQueue = &queue;
        g_bGameMode = 0;
        s_seen.clear();
        s_pInner = nullptr;
        s_nFlag = 0;
        world = std::make_unique<CGameWorld>(vb.get());

        AddContainer("/", "Templates");
        hTemplate = AddContainer("/Templates/", "Door");
        hOne = AddContainer("/", "door1");
        hTwo = AddContainer("/", "door2");
        for (u32 h : {hOne, hTwo}) {
            u32 id;
            // The name is given its id before the typed set below uses it; the tests do the same
            // for "Label" and the Descr values.
            ASSERT_EQ(vb->NameToId("Template", TRUE, &id), ERR_NOERR);
            ASSERT_EQ(Of(h)->SetTypedByName("Template", VBT_STRING, "Door"), ERR_NOERR);
        }
    }
    void TearDown() override
    {
        // The order matters: objects are linked into the world and cancel their queued update when
        // deleted, so they go while the world and the queue pointer are still there. The runtime
        // stops after them.
        objects.clear();
        world.reset();
        g_pDesktopQueue = nullptr;
        g_bGameMode = 0;
        g_ScriptRuntime.Stop();
        AutoReset();
        VBTest::TearDown();
    }

    // The container of a block, released when the holder goes.
    Held Of(u32 h) { return {vb.get(), vb->GetContainer(h)}; }

    // Stores the text with its terminating zero in a storage block of its own, then sets a script
    // value that refers to it. The second handle is 0, meaning not compiled yet, so the first call
    // of the handler has to compile it.
    void AddScript(u32 h, const char* name, const char* text)
    {
        const u32 len = static_cast<u32>(std::strlen(text)) + 1;
        const u32 hText = vb->GetStorage()->Alloc(len);
        ASSERT_NE(hText, 0u);
        ASSERT_EQ(vb->GetStorage()->Write(hText, text, 0, len), ERR_NOERR);
        ASSERT_EQ(Of(h)->SetByName(name, TVBRecordBuf::Script(hText, 0)), ERR_NOERR);
    }
    // The compiled-code handle of the script value in the container; ~0
    // when there is no such value.
    u32 CodeOf(u32 h, const char* name)
    {
        auto c = Of(h);
        const TVBRecord* r = c->FindByName(name, VBT_SCRIPT);
        // The code handle is the second 32-bit word of the payload. There are three answers to
        // tell apart: ~0 for no script value, 0 for a script without code, and anything else for
        // stored code.
        return r ? ReadU32LE(r->Payload() + 4) : ~0u;
    }

    // The fixture owns the new object; the returned pointer is good until Drop or objects.clear().
    // T may be a subclass with the same constructor, as CCountingObject is.
    template <class T = CVObject>
    T* Make(u32 hNode, u32 hTmpl = 0)
    {
        auto node = Of(hNode);
        auto tmpl = Of(hTmpl);
        auto p = std::make_unique<T>(world.get(), node.c, tmpl.c);
        T* raw = p.get();
        objects.push_back(std::move(p));
        return raw;
    }
    // Destroys the object at once. The caller's pointer must not be followed afterwards, though
    // its address may still be compared.
    void Drop(CVObject* p)
    {
        std::erase_if(objects, [p](const auto& o) { return o.get() == p; });
    }

    // The whole script log as one string, mostly streamed into a failed check so that a compile
    // error shows up with it.
    static std::string LogText()
    {
        std::string s(g_pScriptLog->GetSize(), '\0');
        if (!s.empty())
            g_pScriptLog->ReadAt(s.data(), 0, static_cast<u32>(s.size()), nullptr);
        return s;
    }
    // Advances the clock and runs what is due.
    void Pass(u32 ms)
    {
        AutoClockAdvance(static_cast<u64>(ms) * 1000);
        g_pDesktopQueue->RunDue(PlatTickCount(), 100);
    }
    // The update messages queued for the object.
    u32 Queued(CVObject* p) { return Queued(reinterpret_cast<uintptr_t>(p)); }
    // Takes the address as a plain number, so a test can still look for messages to an object that
    // has been deleted without touching the object.
    u32 Queued(uintptr_t word)
    {
        u32 n = 0;
        for (u32 i = 1; i <= g_pDesktopQueue->GetCount(); ++i) {
            const TMessage* m = g_pDesktopQueue->GetAt(i);
            // The comparison gives 0 or 1, so the sum is the number of matching messages. Updates
            // for other objects and messages of other kinds add nothing.
            n += m->wKind == MSGKIND_VOBJUPDATE && m->dwTarget == word;
        }
        return n;
    }

    std::unique_ptr<CGameWorld> world;
    std::vector<std::unique_ptr<CVObject>> objects;
    u32 hTemplate = 0, hOne = 0, hTwo = 0;
};

TEST_F(VObjectTest, ValuesFallBackFromTheObjectToItsTemplate)
{
    {
        // The holders live in this inner block, so both containers are released before the object
        // under test is built from them.
        auto t = Of(hTemplate);
        u32 id;
        ASSERT_EQ(vb->NameToId("Label", TRUE, &id), ERR_NOERR);
        ASSERT_EQ(t->SetTypedByName("Label", VBT_STRING, "from template"), ERR_NOERR);
        ASSERT_EQ(t->SetByName("Speed", TVBRecordBuf::Long(7)), ERR_NOERR);
        ASSERT_EQ(t->SetByName("Spot", TVBRecordBuf::Point(3, -4)), ERR_NOERR);
        ASSERT_EQ(t->SetByName("Box", TVBRecordBuf::Rect(1, 2, 30, 40)), ERR_NOERR);
        ASSERT_EQ(t->SetByName("Kids", TVBRecordBuf::Container(hTwo)), ERR_NOERR);
        auto o = Of(hOne);
        // "Speed" is in both containers with different numbers, so reading 9 and not 7 proves that
        // the object is asked before the template.
        ASSERT_EQ(o->SetByName("Speed", TVBRecordBuf::Long(9)), ERR_NOERR);
        // A value of another type in the object does not hide the template's.
        ASSERT_EQ(o->SetByName("Spot", TVBRecordBuf::Long(1)), ERR_NOERR);
    }
    CVObject* obj = Make(hOne, hTemplate);
    ERR err = nullptr;
    EXPECT_STREQ(obj->GetString("Label"), "from template");
    EXPECT_EQ(obj->GetLong("Speed", &err), 9);
    EXPECT_EQ(err, ERR_NOERR);
    const TPoint pt = obj->GetPoint("Spot", &err);
    EXPECT_EQ(err, ERR_NOERR);
    EXPECT_EQ((std::pair{pt.x, pt.y}), (std::pair<i16, i16>{3, -4}));
    const TRect rc = obj->GetRect("Box");
    EXPECT_EQ((std::vector<i16>{rc.left, rc.top, rc.right, rc.bottom}), (std::vector<i16>{1, 2, 30, 40}));
    EXPECT_EQ(obj->GetHandle("Kids"), hTwo);

    // By id: the same values.
    const u32 idSpeed = Of(hOne)->IdOf("Speed");
    EXPECT_EQ(obj->GetLongById(idSpeed), 9);
    // "Label" and "Kids" are set in the template alone, yet their ids are looked up through the
    // object's container: an id belongs to the name, not to the container that holds the value.
    EXPECT_STREQ(obj->GetStringById(Of(hOne)->IdOf("Label")), "from template");
    EXPECT_EQ(obj->GetHandleById(Of(hOne)->IdOf("Kids")), hTwo);

    // Missing values: the defaults and ERR_UNKNOWN.
    struct Missing {
        const char* what;
        std::function<ERR()> get;
    };
    // Each getter starts with a null error and has to write ERR_UNKNOWN itself. The or of x and y
    // is zero just when both are zero, and the default rectangle ends at -1, -1, which tells it
    // apart from one filled with zeros.
    const Missing missing[] = {
        {"long", [&] { ERR e = nullptr; EXPECT_EQ(obj->GetLong("None", &e), 0); return e; }},
        {"point", [&] { ERR e = nullptr; TPoint p = obj->GetPoint("None", &e); EXPECT_EQ(p.x | p.y, 0); return e; }},
        {"rect", [&] {
             ERR e = nullptr;
             const TRect r = obj->GetRect("None", &e);
             EXPECT_EQ((std::vector<i16>{r.left, r.top, r.right, r.bottom}), (std::vector<i16>{0, 0, -1, -1}));
             return e;
         }},
        {"rect by id", [&] {
             ERR e = nullptr;
             const TRect r = obj->GetRectById(0x7FFF, &e);
             EXPECT_EQ((std::vector<i16>{r.left, r.top, r.right, r.bottom}), (std::vector<i16>{0, 0, -1, -1}));
             return e;
         }},
        {"long of another type", [&] { ERR e = nullptr; EXPECT_EQ(obj->GetLong("Label", &e), 0); return e; }},
    };
    for (const auto& m : missing)
        EXPECT_EQ(m.get(), ERR_UNKNOWN) << m.what;
    EXPECT_EQ(obj->GetString("None"), nullptr);
    // "Speed" exists, but as a long. A handle getter answers 0 for it, the same as for a missing
    // value.
    EXPECT_EQ(obj->GetHandle("Speed"), 0u);
}

TEST_F(VObjectTest, ObjectsJoinTheWorldAtTheHeadAndTakeTheirStateFromTheirValues)
{
    {
        auto t = Of(hTemplate);
        ASSERT_EQ(t->SetByName("AutoUpdate", TVBRecordBuf::Long(40)), ERR_NOERR);
        // Any nonzero number will do for active: the 5 is stored as it is, but IsActive must
        // report exactly 1.
        ASSERT_EQ(t->SetByName("Active", TVBRecordBuf::Long(5)), ERR_NOERR);
    }
    CVObject* a = Make(hOne, hTemplate);
    CVObject* b = Make(hTwo);
    // The object made last comes first. With a made before b the list runs b, a, null, and
    // dropping either one must leave the rest linked.
    EXPECT_EQ(world->GetFirstObject(), b);
    EXPECT_EQ(b->GetNext(), a);
    EXPECT_EQ(a->GetNext(), nullptr);
    EXPECT_EQ(a->GetAutoUpdate(), 40u);
    EXPECT_EQ(a->IsActive(), 1);
    EXPECT_EQ(b->GetAutoUpdate(), 0u);
    EXPECT_EQ(b->IsActive(), 0);
    EXPECT_EQ(a->GetState(), 0);
    EXPECT_STREQ(a->GetName(), "");
    EXPECT_EQ(a->GetBaseSize(), sizeof(CVObject));
    EXPECT_EQ(a->GetClass(), CVObject::s_ClassId);
    EXPECT_EQ(KindCast<CVObject>(static_cast<CObject*>(a)), a);

    const std::string longName(200, 'n');
    // The name is cut, not refused: of 200 characters the first 127 remain.
    a->SetName(longName.c_str());
    EXPECT_EQ(std::string(a->GetName()), longName.substr(0, 127));

    Drop(b);
    EXPECT_EQ(world->GetFirstObject(), a);
    Drop(a);
    EXPECT_EQ(world->GetFirstObject(), nullptr);

    // Starts as an error so that the check below proves Create wrote success into it. The pointer
    // Create returns is owned by the caller, here by made, which is destroyed before TearDown
    // removes the world.
    ERR err = ERR_UNKNOWN;
    auto node = Of(hOne);
    std::unique_ptr<CVObject> made(CVObject::Create(world.get(), node.c, nullptr, &err));
    ASSERT_TRUE(made);
    EXPECT_EQ(err, ERR_NOERR);
    EXPECT_EQ(world->GetFirstObject(), made.get());
}

TEST_F(VObjectTest, TemplateHandlerIsCompiledOnFirstUseIntoTheTemplate)
{
    AddScript(hTemplate, "OnClick", "Note(x);");
    CVObject* one = Make(hOne, hTemplate);
    CVObject* two = Make(hTwo, hTemplate);
    // Writing out the pending changes clears the modified mark, so finding it set after the call
    // can be put down to the compiled code stored in the template.
    Of(hTemplate).vbc()->Flush();
    ASSERT_FALSE(Of(hTemplate)->IsModified());

    ASSERT_EQ(CVObject::CallHandler(one, "OnClick", "void, int x", {ScriptCallArg::Int(5)}), ERR_NOERR)
        << LogText();
    const u32 hCode = CodeOf(hTemplate, "OnClick");
    ASSERT_NE(hCode, 0u);
    EXPECT_EQ(CodeOf(hOne, "OnClick"), ~0u);  // nothing went into the object
    EXPECT_TRUE(Of(hTemplate)->IsModified());
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].value, 5);
    EXPECT_EQ(s_seen[0].object, one);
    EXPECT_EQ(s_seen[0].handler, "OnClick");
    EXPECT_EQ(s_seen[0].hCode, hCode);

    // The other object of the template runs the stored code.
    const u64 logSize = g_pScriptLog->GetSize();
    ASSERT_EQ(CVObject::CallHandler(two, "OnClick", "void, int x", {ScriptCallArg::Int(6)}), ERR_NOERR);
    // An unchanged log and the same code handle together show that the second object reused the
    // code and did not compile it again.
    EXPECT_EQ(g_pScriptLog->GetSize(), logSize);
    EXPECT_EQ(CodeOf(hTemplate, "OnClick"), hCode);
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[1].value, 6);
    EXPECT_EQ(s_seen[1].object, two);
    EXPECT_EQ(s_seen[1].hCode, hCode);

    // Saved with the project, the code plays in game mode.
    objects.clear();
    Reopen();
    world = std::make_unique<CGameWorld>(vb.get());
    // In game mode a handler without stored code is answered with NOTFOUND, so a successful call
    // here proves that the code itself was saved. Its handle is unchanged after reopening.
    g_bGameMode = 1;
    CVObject* again = Make(hOne, hTemplate);
    ASSERT_EQ(CVObject::CallHandler(again, "OnClick", "void, int x", {ScriptCallArg::Int(7)}), ERR_NOERR);
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[2].value, 7);
    EXPECT_EQ(s_seen[2].hCode, hCode);
}

TEST_F(VObjectTest, FirstUseCompilesAgainstTheHandlersDescr)
{
    // Views call their handlers with types only, which no compiler takes as
    // a signature; the script's own Descr names the parameters.
    const char* kCallerText = "void, int, int, str";
    // With the arguments 3, 4 and "door" the script notes x, then y, then 1 because the name
    // matches, giving 3, 4, 1. A mistake in the order or type of a parameter would change that
    // list.
    AddScript(hTemplate, "OnClick", "Note(x); Note(y); if name == \"door\" then Note(1);");
    AddScript(hTemplate, "OnPlain", "Note(0);");
    u32 id;
    ASSERT_EQ(vb->NameToId("OnClick Descr", TRUE, &id), ERR_NOERR);
    ASSERT_EQ(Of(hTemplate)->SetTypedByName("OnClick Descr", VBT_STRING, "void, int x, int y, str name"), ERR_NOERR);
    CVObject* obj = Make(hOne, hTemplate);
    const std::vector<ScriptCallArg> args = {ScriptCallArg::Int(3), ScriptCallArg::Int(4), ScriptCallArg::Str("door")};

    EXPECT_EQ(CVObject::CallHandler(obj, "OnClick", kCallerText, args.data(), 3), ERR_NOERR) << LogText();
    std::vector<i32> values;
    for (const Seen& v : s_seen)
        values.push_back(v.value);
    EXPECT_EQ(values, (std::vector<i32>{3, 4, 1}));
    EXPECT_NE(CodeOf(hTemplate, "OnClick"), 0u);

    // A script of the object's own finds its Descr in the template, as the
    // script check does.
    s_seen.clear();
    // The script is in the object and its Descr in the template, so the two are looked up
    // separately. Noting y must give 4, the second argument, and the code must go into the object,
    // beside the script.
    AddScript(hOne, "OnLook", "Note(y);");
    ASSERT_EQ(vb->NameToId("OnLook Descr", TRUE, &id), ERR_NOERR);
    ASSERT_EQ(Of(hTemplate)->SetTypedByName("OnLook Descr", VBT_STRING, "void, int x, int y, str name"), ERR_NOERR);
    EXPECT_EQ(CVObject::CallHandler(obj, "OnLook", kCallerText, args.data(), 3), ERR_NOERR) << LogText();
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].value, 4);
    EXPECT_NE(CodeOf(hOne, "OnLook"), 0u);

    // Without a Descr the caller's text is all there is.
    s_seen.clear();
    EXPECT_EQ(CVObject::CallHandler(obj, "OnPlain", kCallerText, args.data(), 3), BAD_PARAM_STRING);
    // The same script compiles once the signature is one the compiler accepts. One entry in s_seen
    // shows that the refused call before it ran nothing.
    EXPECT_EQ(CVObject::CallHandler(obj, "OnPlain", "void", {}), ERR_NOERR);
    ASSERT_EQ(s_seen.size(), 1u);
}

TEST_F(VObjectTest, HandlersThatCannotRunSayWhyAndStoreNothing)
{
    AddScript(hOne, "OnPlain", "Note(1);");
    AddScript(hOne, "OnBroken", "Note(;");
    // A script value whose text handle is 0 too: the handler is found, but there is nothing to
    // compile.
    ASSERT_EQ(Of(hOne)->SetByName("OnNoText", TVBRecordBuf::Script(0, 0)), ERR_NOERR);
    CVObject* obj = Make(hOne, hTemplate);
    i32 n = 0;
    struct Case {
        const char* what;
        i32 gameMode;
        const char* handler;
        const char* signature;
        std::vector<ScriptCallArg> args;
        ERR expect;
        bool stored;  // code went into the value afterwards
    };
    // The order counts. "OnPlain" is used three times and must still be without code in the first
    // two, since the game mode case depends on that; the last case is the one that compiles and
    // stores it.
    const Case cases[] = {
        {"no code in game mode", 1, "OnPlain", "void", {}, NOTFOUND, false},
        {"no such handler", 0, "OnMissing", "void", {}, NOTFOUND, false},
        {"a script value of another type", 0, "AutoUpdate", "void", {}, NOTFOUND, false},
        {"a signature without parameter names", 0, "OnPlain", "void, int", {ScriptCallArg::Int(1)}, BAD_PARAM_STRING,
         false},
        {"no source text", 0, "OnNoText", "void", {}, ERR_UNKNOWN, false},
        {"a syntax error", 0, "OnBroken", "void", {}, SYNTAX, false},
        // Compiled and stored, but the arguments do not match its types.
        {"arguments of other types", 0, "OnPlain", "void", {ScriptCallArg::IntPtr(&n)}, BADPARAMS, true},
    };
    // A long under the name that one case calls as a handler, so that the lookup finds the name
    // but no script.
    ASSERT_EQ(Of(hOne)->SetByName("AutoUpdate", TVBRecordBuf::Long(0)), ERR_NOERR);
    for (const Case& c : cases) {
        g_bGameMode = c.gameMode;
        const u64 logSize = g_pScriptLog->GetSize();
        EXPECT_EQ(CVObject::CallHandler(obj, c.handler, c.signature, c.args.data(), static_cast<u32>(c.args.size())),
                  c.expect)
            << c.what;
        // Holds for the last case as well: the arguments are checked after compiling but before
        // the first statement runs.
        EXPECT_TRUE(s_seen.empty()) << c.what;
        const u32 h = CodeOf(hOne, c.handler);
        // Both 0 (script without code) and ~0 (no script value) count as not stored.
        EXPECT_EQ(h != 0 && h != ~0u, c.stored) << c.what;
        if (c.expect == SYNTAX) {
            EXPECT_GT(g_pScriptLog->GetSize(), logSize) << c.what;
        }
    }
    // The calls above failed at different stages, and none may leave its object or handler name
    // behind in the globals.
    EXPECT_EQ(g_pCurObject, nullptr);
    EXPECT_EQ(g_pszCurHandler, nullptr);
}

TEST_F(VObjectTest, NestedHandlersLeaveTheGlobalsAsTheyWere)
{
    AddScript(hOne, "OnOuter", "Note(1); RunInner(); Note(2);");
    AddScript(hTwo, "OnInner", "Note(10); CrashLine();");
    CVObject* outer = Make(hOne);
    CVObject* inner = Make(hTwo);
    inner->SetName("gate");
    // A third object on the same container as outer. It runs nothing; it gives the globals a value
    // that neither handler would set by itself.
    CVObject* before = Make(hOne);
    s_pInner = inner;
    g_pCurObject = before;
    g_pszCurHandler = "Before";
    // These three stand for an interrupted handler. The outer call must put them back exactly, not
    // reset them to null and zero.
    g_hCurScriptCode = 77;

    ASSERT_EQ(CVObject::CallHandler(outer, "OnOuter", "void", {}), ERR_NOERR) << LogText();
    EXPECT_EQ(s_errInner, ERR_NOERR);
    const u32 hOuter = CodeOf(hOne, "OnOuter"), hInner = CodeOf(hTwo, "OnInner");
    ASSERT_NE(hOuter, 0u);
    ASSERT_NE(hInner, 0u);
    ASSERT_EQ(s_seen.size(), 4u);
    // The order in which Note runs: 1 from the outer script, 10 from the inner one, -1 from
    // RunInner after the inner call returned, and 2 when the outer script goes on.
    const std::vector<std::tuple<i32, CVObject*, std::string, u32>> expect = {
        {1, outer, "OnOuter", hOuter},
        {10, inner, "OnInner", hInner},
        {-1, outer, "OnOuter", hOuter},  // just after the inner handler returned
        {2, outer, "OnOuter", hOuter},
    };
    for (size_t i = 0; i < expect.size(); ++i)
        EXPECT_EQ((std::tuple{s_seen[i].value, s_seen[i].object, s_seen[i].handler, s_seen[i].hCode}), expect[i])
            << i;
    // A crash record names the object and handler that ran.
    EXPECT_NE(s_crashLine.find(" in gate::OnInner("), std::string::npos) << s_crashLine;
    EXPECT_EQ(g_pCurObject, before);
    EXPECT_STREQ(g_pszCurHandler, "Before");
    EXPECT_EQ(g_hCurScriptCode, 77u);
    // Clears what the test set by hand, since the object it points to is deleted in TearDown.
    g_pCurObject = nullptr;
    g_pszCurHandler = nullptr;
    g_hCurScriptCode = 0;
}

// A handler that runs itself: the level past the limit is refused with one
// script error that names the handler, every level before it runs to its
// end, and the levels the limit allows use a small part of the C stack, so
// no content can exhaust it through handlers.
TEST_F(VObjectTest, AHandlerThatRunsItselfIsRefusedPastTheLimit)
{
    AddScript(hOne, "OnSelf", "Note(1);\nSelf();\nNote(2);");
    CVObject* self = Make(hOne);
    self->SetName("door1");
    s_selfErrs.clear();
    s_lowestFrame = 0;
    // Empties the buffer so that the comparison below sees the text of this run alone, which is
    // how a second error would be noticed.
    FreeLogBuffer();
    // The frame of the test itself is the upper end of the measurement; the lowest frame seen in
    // NativeSelf is the other end.
    const uintptr_t top = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    ASSERT_EQ(CVObject::CallHandler(self, "OnSelf", "void", {}), ERR_NOERR);

    const std::ptrdiff_t levels = VOBJ_HANDLER_DEPTH_MAX;
    EXPECT_EQ(std::count_if(s_seen.begin(), s_seen.end(), [](const Seen& n) { return n.value == 1; }), levels);
    EXPECT_EQ(std::count_if(s_seen.begin(), s_seen.end(), [](const Seen& n) { return n.value == 2; }), levels)
        << "every level went on after its call";
    // With a limit of N, the test starts level 1 and each of the N levels calls Self once. N - 1
    // of those calls open the next level and succeed; the one made on level N is refused.
    ASSERT_EQ(s_selfErrs.size(), VOBJ_HANDLER_DEPTH_MAX);
    EXPECT_EQ(s_selfErrs[0], STACK_LIMITS) << "the innermost call is the refused one";
    EXPECT_EQ(std::count(s_selfErrs.begin(), s_selfErrs.end(), ERR_NOERR), levels - 1);
    EXPECT_EQ(std::string(g_pszLogBuffer ? g_pszLogBuffer : ""),
              "door1::OnSelf(2): Self: Handler door1::OnSelf not run: handlers nested " +
                  std::to_string(VOBJ_HANDLER_DEPTH_MAX) + " deep\n");
    EXPECT_EQ(g_pCurObject, nullptr);

    // Well inside the smallest stack a thread of the game runs on.
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
    const uintptr_t used = top - s_lowestFrame;
    std::printf("handlers nested %u deep used %zu bytes of stack (%zu a level)\n",
                static_cast<unsigned>(VOBJ_HANDLER_DEPTH_MAX), static_cast<size_t>(used),
                static_cast<size_t>(used / VOBJ_HANDLER_DEPTH_MAX));
    // The bound is a quarter of the smaller of the soft stack limit and 8 MiB, so at most 2 MiB.
    // The cap keeps the check meaningful where the limit is larger or unlimited.
    EXPECT_LT(used, std::min<rlim_t>(limit.rlim_cur, rlim_t{8} << 20) / 4);
    FreeLogBuffer();
}

TEST_F(VObjectTest, UpdatesRunOnlyWhileAutoUpdateIsSetAndFollowItsChanges)
{
    // IsActive counts itself and may set a new AutoUpdate.
    struct Case {
        const char* what;
        i32 autoUpdate;          // at construction; -1: none
        const char* isActive;
        // The entries add up: 99 and then 1 reach 100 ms after Enter, which is when the first 100
        // ms update is due. The three vectors run in parallel, one element for each pass.
        std::vector<u32> passes;   // ms to advance before each check
        std::vector<size_t> updates;  // updates seen after each pass
        std::vector<u32> queued;      // update messages queued then
    };
    // For the change to 250, updates come at 100 and 200 ms, the second posting the next one for
    // 450; the check at 449 still sees two and the one at 450 sees three. When stopped, the
    // message due at 200 ms is taken from the queue without running IsActive, and none follows it.
    const Case cases[] = {
        {"no AutoUpdate", -1, "Note(0); return false;", {100, 10000}, {0, 0}, {0, 0}},
        {"every 100 ms", 100, "Note(0); return false;", {99, 1, 100, 100}, {0, 1, 2, 3}, {1, 1, 1, 1}},
        // The update queued before the change still comes at the old time;
        // the one it posts uses the new interval.
        {"changed to 250", 100, "Note(0); SetAuto(250); return false;", {100, 100, 249, 1}, {1, 2, 2, 3},
         {1, 1, 1, 1}},
        // The update already queued arrives and ends them.
        {"stopped", 100, "Note(0); SetAuto(0); return false;", {100, 100, 1000}, {1, 1, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_seen.clear();
        {
            auto node = Of(hOne);
            // The cases share one container, and SetAuto may have changed its "AutoUpdate", so
            // values from the previous case are removed before the new ones are set.
            node->RemoveByName("IsActive");
            node->RemoveByName("AutoUpdate");
            if (c.autoUpdate >= 0)
                ASSERT_EQ(node->SetByName("AutoUpdate", TVBRecordBuf::Long(c.autoUpdate)), ERR_NOERR);
            else
                ASSERT_EQ(node->SetByName("Other", TVBRecordBuf::Long(0)), ERR_NOERR);
        }
        AddScript(hOne, "IsActive", c.isActive);
        CVObject* obj = Make(hOne);
        // Entering queues the first update one interval ahead; it does not run one straight away,
        // as the 99 ms pass with no updates shows.
        ASSERT_EQ(obj->Enter(), ERR_NOERR);
        for (size_t i = 0; i < c.passes.size(); ++i) {
            Pass(c.passes[i]);
            EXPECT_EQ(s_seen.size(), c.updates[i]) << "after pass " << i << LogText();
            EXPECT_EQ(Queued(obj), c.queued[i]) << "after pass " << i;
        }
        // Deleting the object also cancels its pending update, so the next case starts without a
        // message from this one.
        Drop(obj);
    }
}

TEST_F(VObjectTest, ExitAndDeletionCancelTheQueuedUpdate)
{
    ASSERT_EQ(Of(hOne)->SetByName("AutoUpdate", TVBRecordBuf::Long(50)), ERR_NOERR);
    AddScript(hOne, "IsActive", "Note(0); return false;");
    CVObject* obj = Make(hOne);
    ASSERT_EQ(obj->Enter(), ERR_NOERR);
    EXPECT_EQ(Queued(obj), 1u);
    ASSERT_EQ(obj->Exit(), ERR_NOERR);
    EXPECT_EQ(Queued(obj), 0u);
    // A second covers twenty intervals of 50 ms, so an update that had survived Exit would have
    // shown up.
    Pass(1000);
    EXPECT_TRUE(s_seen.empty());

    ASSERT_EQ(obj->Enter(), ERR_NOERR);
    // The address is kept as a number before the object goes, so the queue can be searched for it
    // afterwards.
    const uintptr_t word = reinterpret_cast<uintptr_t>(obj);
    Drop(obj);
    EXPECT_EQ(Queued(word), 0u);
    Pass(1000);
    EXPECT_TRUE(s_seen.empty());
}

TEST_F(VObjectTest, IsActiveGivingTheSameStateCallsNoSetActive)
{
    ASSERT_EQ(Of(hOne)->SetByName("Active", TVBRecordBuf::Long(1)), ERR_NOERR);
    // This object sits on the other container, which has no script, so Update has no answer to act
    // on and must leave the state alone.
    CCountingObject* plain = Make<CCountingObject>(hTwo);
    plain->Update();  // no IsActive: nothing changes
    EXPECT_TRUE(plain->calls.empty());

    AddScript(hOne, "IsActive", "return Flag() == 1;");
    CCountingObject* obj = Make<CCountingObject>(hOne);
    ASSERT_EQ(obj->IsActive(), 1);
    struct Step {
        i32 flag;
        std::vector<i32> calls;
        i32 active;
    };
    // The calls are never cleared, so each row lists the whole history. Starting active, flag 1
    // calls nothing, the first 0 calls SetActive(0), the repeated 0 adds nothing, the next 1 calls
    // SetActive(1), and the last 1 again adds nothing.
    const Step steps[] = {{1, {}, 1}, {0, {0}, 0}, {0, {0}, 0}, {1, {0, 1}, 1}, {1, {0, 1}, 1}};
    for (const Step& s : steps) {
        s_nFlag = s.flag;
        obj->Update();
        EXPECT_EQ(obj->calls, s.calls) << LogText();
        EXPECT_EQ(obj->IsActive(), s.active);
    }
}

}  // namespace
