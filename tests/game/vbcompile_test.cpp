// Scripts of a value base compiled where they stand: the signature found
// beside the script or in its object's template, the code stored and run
// from the storage, and the walk that stops at the first script that cannot
// be compiled.
#include "game/vbcompile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/project.h"
#include "script/callscript.h"
#include "vbfixture.h"

using vbtest::VBTest;

namespace {

class VBCompileTest : public VBTest {
protected:
    void SetUp() override
    {
        VBTest::SetUp();
        ASSERT_EQ(g_ScriptRuntime.Start(nullptr, 0), ERR_NOERR);
        AddContainer("/", "Templates");
        AddContainer("/Templates/", "Door");
        AddContainer("/", "World");
        AddContainer("/World/", "Hall");
    }
    void TearDown() override
    {
        g_ScriptRuntime.Stop();
        VBTest::TearDown();
    }

    void PutString(const char* path, const char* name, const char* text)
    {
        auto c = At(path);
        ASSERT_EQ(SetStringIn(c.c, name, text), ERR_NOERR);
    }
    void PutScript(const char* path, const char* name, const std::string& text, u32 hCode = 0)
    {
        const u32 h = Pool()->Alloc(static_cast<u32>(text.size() + 1));
        ASSERT_EQ(Pool()->Write(h, text.c_str(), 0, static_cast<u32>(text.size() + 1)), ERR_NOERR);
        u32 id = 0;
        ASSERT_EQ(vb->NameToId(name, TRUE, &id), ERR_NOERR);
        auto c = At(path);
        ASSERT_EQ(c->SetById(id, TVBRecordBuf::Script(h, hCode)), ERR_NOERR);
    }
    u32 CodeOf(const char* path, const char* name)
    {
        auto c = At(path);
        const TVBRecord* r = c->FindByName(name, VBT_SCRIPT);
        return r ? ReadU32LE(r->Payload() + 4) : 0xFFFFFFFF;
    }
    std::vector<u8> Block(u32 h)
    {
        std::vector<u8> b(Pool()->GetSize(h));
        if (!b.empty()) {
            EXPECT_EQ(Pool()->Read(h, b.data(), 0, static_cast<u32>(b.size())), ERR_NOERR);
        }
        return b;
    }
    // Runs the stored code of a script "int, int a" and answers its result.
    i32 RunIntScript(const char* path, const char* name, i32 a)
    {
        const std::vector<u8> code = Block(CodeOf(path, name));
        i32 result = -1;
        EXPECT_EQ(CallScript(code.data(), static_cast<u32>(code.size()),
                             {ScriptCallArg::IntPtr(&result), ScriptCallArg::Int(a)}),
                  ERR_NOERR);
        return result;
    }
    // The script F "int, int a" of the hall with the text, compiled by a walk;
    // its code's handle.
    u32 CompiledF(const char* text)
    {
        PutString("/World/Hall/", "F Descr", "int, int a");
        PutScript("/World/Hall/", "F", text);
        CVBScriptCompiler walker(vb.get());
        EXPECT_EQ(walker.SetPath("/World/", 0), NOTFOUND);
        const u32 h = CodeOf("/World/Hall/", "F");
        EXPECT_NE(h, 0u);
        return h;
    }
    std::string Descr(const char* path, const char* name, u32 size = 256)
    {
        auto c = At(path);
        std::vector<char> out(size, 'x');
        return FindScriptDescr(c.c, name, out.data(), size) ? std::string(out.data()) : "<none>";
    }
};

TEST_F(VBCompileTest, SignatureComesFromTheContainerThenItsTemplate)
{
    PutString("/Templates/Door/", "OnClick Descr", "void, int x, int y");
    PutString("/Templates/Door/", "OnOpen Descr", "int, int a");
    PutString("/World/Hall/", "Template", "Door");
    PutString("/World/Hall/", "OnOpen Descr", "void");
    EXPECT_EQ(Descr("/World/Hall/", "OnOpen"), "void");
    EXPECT_EQ(Descr("/World/Hall/", "OnClick"), "void, int x, int y");
    EXPECT_EQ(Descr("/World/Hall/", "OnDrop"), "<none>");
    // Too small a buffer is no signature: a cut one would compile wrongly.
    EXPECT_EQ(Descr("/World/Hall/", "OnClick", 5), "<none>");
    // A template that does not exist, and an object without one.
    PutString("/World/Hall/", "Template", "Window");
    EXPECT_EQ(Descr("/World/Hall/", "OnClick"), "<none>");
    EXPECT_EQ(Descr("/World/", "OnClick"), "<none>");
    {
        auto hall = At("/World/Hall/");
        CContainer* t = FindTemplateIn(vb.get(), hall.c);
        EXPECT_EQ(t, nullptr);
    }
}

// A value name has at most 63 characters, so a script whose name has 58 or
// more has no signature of its own name: a name cut to fit 64 bytes would
// find another value's.
TEST_F(VBCompileTest, LongScriptNamesAreNotCutToFindASignature)
{
    const std::string name(60, 'N');
    PutString("/World/Hall/", (name + " De").c_str(), "int, int a");
    EXPECT_EQ(Descr("/World/Hall/", name.c_str()), "<none>");
    PutScript("/World/Hall/", name.c_str(), "return a * 3;");
    CVBScriptCompiler walker(vb.get());
    ASSERT_EQ(walker.SetPath("/World/", 0), ERR_NOERR);
    EXPECT_EQ(walker.GetPath(), "/World/Hall/" + name);
}

TEST_F(VBCompileTest, WalkCompilesEveryScriptAndStopsAtTheFirstItCannot)
{
    PutString("/Templates/Door/", "Twice Descr", "int, int a");
    PutString("/World/Hall/", "Template", "Door");
    PutString("/World/Hall/", "Plus Descr", "int, int a");
    PutScript("/World/Hall/", "Plus", "return a + 1;");
    PutScript("/World/Hall/", "Twice", "return a * 2;");
    PutScript("/World/Hall/", "Lost", "return 1;");   // no signature anywhere
    PutString("/World/Hall/", "Broken Descr", "int, int a");
    PutScript("/World/Hall/", "Broken", "return a +;");
    PutScript("/World/Hall/", "Last", "return 0;");

    CVBScriptCompiler walker(vb.get());
    ASSERT_EQ(walker.SetPath("/", 0), ERR_NOERR);
    EXPECT_STREQ(walker.GetPath(), "/World/Hall/Lost");
    EXPECT_EQ(RunIntScript("/World/Hall/", "Plus", 4), 5);
    EXPECT_EQ(RunIntScript("/World/Hall/", "Twice", 4), 8);
    EXPECT_EQ(CodeOf("/World/Hall/", "Lost"), 0u);

    ASSERT_EQ(walker.Walk(), ERR_NOERR);
    EXPECT_STREQ(walker.GetPath(), "/World/Hall/Broken");
    EXPECT_EQ(CodeOf("/World/Hall/", "Broken"), 0u);
    ASSERT_EQ(walker.Walk(), ERR_NOERR);  // "Last" has no signature either
    EXPECT_STREQ(walker.GetPath(), "/World/Hall/Last");
    EXPECT_EQ(walker.Walk(), NOTFOUND);
}

TEST_F(VBCompileTest, RecompilingReplacesTheCodeAndNoCopyOfTheOldOneIsFound)
{
    const u32 h1 = CompiledF("return a + 1;");
    // A caller ran it: the value base keeps a copy of the block.
    vb->ReleaseBlock(vb->LockBlock(h1));

    {
        auto c = At("/World/Hall/");
        TVBRecord* r = c->FindByName("F", VBT_SCRIPT);
        const u32 hSource = r->Handle();
        ASSERT_EQ(Pool()->Write(hSource, "return a * 100;", 0, 16), ERR_NOERR);
        ASSERT_EQ(CompileScriptRecord(vb.get(), c.c, r, "int, int a"), ERR_NOERR);
        EXPECT_TRUE(c->IsModified());
    }
    const u32 h2 = CodeOf("/World/Hall/", "F");
    ASSERT_NE(h2, 0u);
    EXPECT_EQ(RunIntScript("/World/Hall/", "F", 3), 300);
    const std::vector<u8> stored = Block(h2);
    const u8* seen = static_cast<const u8*>(vb->LockBlock(h2));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(std::vector<u8>(seen, seen + stored.size()), stored);
    vb->ReleaseBlock(seen);
}

TEST_F(VBCompileTest, UnreadableSourceKeepsTheOldCodeAndFailedCompileDropsIt)
{
    const u32 code = CompiledF("return a;");

    auto c = At("/World/Hall/");
    TVBRecord* r = c->FindByName("F", VBT_SCRIPT);
    const u32 hSource = r->Handle();
    WriteU32LE(r->Payload(), 0);
    EXPECT_EQ(CompileScriptRecord(vb.get(), c.c, r, "int, int a"), READFAIL);
    EXPECT_EQ(ReadU32LE(r->Payload() + 4), code);

    WriteU32LE(r->Payload(), hSource);
    EXPECT_EQ(CompileScriptRecord(vb.get(), c.c, r, "int, int"), SYNTAX);  // a signature that does not parse
    EXPECT_EQ(ReadU32LE(r->Payload() + 4), 0u);
}

// Where a check starts: after a field's path with the value after it, at a
// section's path with its first value. A script without a signature stops it
// even with an empty source.
TEST_F(VBCompileTest, TheCheckStartsAfterAFieldOrAtASectionsFirstValue)
{
    PutScript("/World/Hall/", "A", "");
    PutScript("/World/Hall/", "B", "return 1;");
    CVBScriptCompiler atSection(vb.get());
    ASSERT_EQ(atSection.SetPath("/World/Hall", 0), ERR_NOERR);
    EXPECT_STREQ(atSection.GetPath(), "/World/Hall/A");
    CVBScriptCompiler afterField(vb.get());
    ASSERT_EQ(afterField.SetPath("/World/Hall/A", 0), ERR_NOERR);
    EXPECT_STREQ(afterField.GetPath(), "/World/Hall/B");
}

// The editor's store: the source and the code written into the record's
// blocks, and no copy the value base kept of the old ones read again.
TEST_F(VBCompileTest, StoringAnEditedScriptReplacesSourceAndCode)
{
    const u32 h1 = CompiledF("return a + 1;");
    vb->ReleaseBlock(vb->LockBlock(h1));
    u32 size = 0;
    u8* code = CompileScriptText("return a * 7;", "int, int a", &size);
    ASSERT_NE(code, nullptr);
    {
        auto c = At("/World/Hall/");
        TVBRecord* r = c->FindByName("F", VBT_SCRIPT);
        vb->ReleaseBlock(vb->LockBlock(r->Handle()));
        ASSERT_EQ(StoreScriptText(vb.get(), c.c, r, "return a * 7;", code, size), ERR_NOERR);
        EXPECT_TRUE(c->IsModified());
        std::vector<char> text;
        ASSERT_TRUE(ReadScriptSource(vb.get(), r->Handle(), &text));
        EXPECT_STREQ(text.data(), "return a * 7;");
        const char* seen = static_cast<const char*>(vb->LockBlock(r->Handle()));
        ASSERT_NE(seen, nullptr);
        EXPECT_STREQ(seen, "return a * 7;");
        vb->ReleaseBlock(seen);
    }
    g_pPtrPool->Free(code);
    EXPECT_EQ(RunIntScript("/World/Hall/", "F", 3), 21);
    const u32 h2 = CodeOf("/World/Hall/", "F");
    const u8* seen = static_cast<const u8*>(vb->LockBlock(h2));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(std::vector<u8>(seen, seen + Pool()->GetSize(h2)), Block(h2));
    vb->ReleaseBlock(seen);

    // Without code (a failed compilation) the code block goes.
    auto c = At("/World/Hall/");
    TVBRecord* r = c->FindByName("F", VBT_SCRIPT);
    ASSERT_EQ(StoreScriptText(vb.get(), c.c, r, "return a *;", nullptr, 0), ERR_NOERR);
    EXPECT_EQ(ReadU32LE(r->Payload() + 4), 0u);
}

}  // namespace
