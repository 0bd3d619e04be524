// The array natives as the content's handlers call them: compiled scripts
// against the game API define, fill, read, search, shuffle and undefine
// arrays; wrong types and indexes give the error line; every native
// releases the strings it was given, also when it fails, and a string read
// out of an array is shared with it; arrays load from ini tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/log.h"
#include "game/natives/natives.h"
#include "game/scriptarrays.h"
#include "script/callscript.h"
#include "game/tableset.h"
#include "script/scriptstr.h"
#include "support/filelayer.h"

namespace {

std::string s_written;
std::vector<std::string> s_log;

const ScriptRegistrar kGameApi[] = {RegisterNativesModule2, RegisterNativesModule1};

class ArrayNativesTest : public testsupport::FileLayerTest {
protected:
    void SetUp() override
    {
        FileLayerTest::SetUp();
        ASSERT_EQ(g_ScriptRuntime.Start(kGameApi, 2), ERR_NOERR);
        m_dwBlocks = ScriptArena()->GetHeapBlocks();
        s_written.clear();
        s_log.clear();
        g_pfnScriptWrite = [](const char* text) { s_written += std::string(text) + " "; };
        g_pfnLogToPalette = [](u32, const char* line) {
            s_log.emplace_back(line);
            return true;
        };
    }
    void TearDown() override
    {
        FreeAllArrays();
        FreeTableRegistries();
        g_pfnScriptWrite = nullptr;
        g_pfnLogToPalette = nullptr;
        EXPECT_EQ(ScriptArena()->GetHeapBlocks(), m_dwBlocks) << "every string given back";
        g_ScriptRuntime.Stop();
        g_pfnScriptMarshal = nullptr;
        FileLayerTest::TearDown();
    }
    // Runs the text as a handler of the signature; what it wrote.
    static std::string Run(const std::string& text, const char* sig = "void",
                           std::initializer_list<ScriptCallArg> args = {})
    {
        s_written.clear();
        const u32 logged = g_pScriptLog->GetSize();
        EXPECT_EQ(CallScriptText(text.c_str(), sig, args), ERR_NOERR) << text << "\n" << [&] {
            std::string log(g_pScriptLog->GetSize() - logged, '\0');
            g_pScriptLog->ReadAt(log.data(), logged, static_cast<u32>(log.size()), nullptr);
            return log;
        }();
        return s_written;
    }
    // A script line that writes 1 or 0 for a bool call.
    static std::string Says(const std::string& call) { return "if " + call + " then Write(1); else Write(0);"; }
    static int Reported(const std::string& text)
    {
        return static_cast<int>(std::count_if(s_log.begin(), s_log.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }

    u32 m_dwBlocks = 0;
};

TEST_F(ArrayNativesTest, ScriptsDefineFillAndReadArraysOfEveryType)
{
    EXPECT_EQ(Run("str z;" + Says("ArrDef(\"N\", \"int\", 3)") + Says("ArrDef(\"N\", \"str\", 3)") +
                  Says("ArrDef(\"X\", \"int\", 0)") + Says("ArrDef(\"X\", \"int\", 65536)") +
                  Says("ArrDef(\"X\", \"float\", 3)") + Says("ArrDef(z, \"int\", 3)") +
                  Says("ArrDef(\"X\", z, 3)") + Says("ArrDef(\"S\", \"str\", 2)") +
                  Says("ArrDef(\"P\", \"TPoint\", 2)") + Says("ArrDef(\"R\", \"TRect\", 65535)")),
              "1 0 0 0 0 0 0 1 1 1 ");
    EXPECT_EQ(FindArray("N")->m_nType, ARRTYPE_INT);

    // Sizes: true for any name, written only for an array.
    EXPECT_EQ(Run("int n = 9; str z;" + Says("ArrGetSize(\"R\", n)") + "Write(n); n = 9;" +
                  Says("ArrGetSize(\"No\", n)") + "Write(n);" + Says("ArrGetSize(z, n)")),
              "1 65535 1 9 0 ");

    // Elements written and read back through every pair of natives.
    TPoint pt{0, 0};
    TRect rc{0, 0, 0, 0};
    i32 n = 0;
    char text[32] = "";
    EXPECT_EQ(Run(Says("ArrSetInt(\"N\", 2, -7)") + Says("ArrGetInt(\"N\", 2, n)") +
                      Says("ArrSetStr(\"S\", 1, \"two words\")") + Says("ArrGetStr(\"S\", 1, s)") +
                      Says("ArrSetPt(\"P\", 1, q)") + Says("ArrGetPt(\"P\", 1, p)") +
                      Says("ArrSetRect(\"R\", 65534, w)") + Says("ArrGetRect(\"R\", 65534, r)"),
                  "void, TPoint q, TRect w, int* n, str* s, TPoint* p, TRect* r",
                  {ScriptCallArg::Point({-3, 30000}), ScriptCallArg::Rect({1, -2, 3, -4}), ScriptCallArg::IntPtr(&n),
                   ScriptCallArg::StrBuf(text, sizeof text), ScriptCallArg::PointPtr(&pt),
                   ScriptCallArg::RectPtr(&rc)}),
              "1 1 1 1 1 1 1 1 ");
    EXPECT_EQ(n, -7);
    EXPECT_STREQ(text, "two words");
    EXPECT_EQ(pt.x, -3);
    EXPECT_EQ(pt.y, 30000);
    EXPECT_EQ(rc.left, 1);
    EXPECT_EQ(rc.bottom, -4);
    EXPECT_EQ(FindArray("R")->GetRect(65534).top, -2);
    EXPECT_EQ(FindArray("N")->GetInt(2), -7);
    EXPECT_TRUE(s_log.empty());

    // An unset string element reads as the null string.
    EXPECT_EQ(Run("str s = \"old\";" + Says("ArrGetStr(\"S\", 0, s)") + "Write(StrLen(s));"), "1 0 ");

    // Undefined, an array is gone; a name that is none does nothing.
    Run("str z; ArrUndef(\"S\"); ArrUndef(\"Nothing\"); ArrUndef(z);");
    EXPECT_EQ(FindArray("S"), nullptr);
    EXPECT_NE(FindArray("N"), nullptr);
}

// Element access to an array of another type or outside it says so in the
// log, with the array's name, type code, count and the index; a missing
// array is quietly false. Nothing is written either way.
TEST_F(ArrayNativesTest, WrongTypesAndIndexesAreReported)
{
    ASSERT_NE(DefineArray("N", "int", 3), nullptr);
    ASSERT_NE(DefineArray("S", "str", 2), nullptr);
    ASSERT_NE(DefineArray("P", "TPoint", 1), nullptr);
    const struct {
        const char* call;
        const char* line;
    } cases[] = {
        {"ArrGetInt(\"N\", 3, n)", "Arr N, type 1, size 3, idx 3"},
        {"ArrGetInt(\"N\", -1, n)", "Arr N, type 1, size 3, idx -1"},
        {"ArrSetInt(\"S\", 0, 1)", "Arr S, type 11, size 2, idx 0"},
        {"ArrGetStr(\"N\", 0, s)", "Arr N, type 1, size 3, idx 0"},
        {"ArrSetStr(\"S\", 2, \"x\")", "Arr S, type 11, size 2, idx 2"},
        {"ArrGetPt(\"N\", 0, p)", "Arr N, type 1, size 3, idx 0"},
        {"ArrSetPt(\"P\", 1, p)", "Arr P, type 6, size 1, idx 1"},
        {"ArrGetRect(\"P\", 0, r)", "Arr P, type 6, size 1, idx 0"},
        {"ArrSetRect(\"N\", 2147483647, r)", "Arr N, type 1, size 3, idx 2147483647"},
        {"ArrGetInt(\"Missing\", 0, n)", nullptr},
        {"ArrSetStr(\"Missing\", 0, \"x\")", nullptr},
        {"ArrGetInt(\"n\", 0, n)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        s_log.clear();
        i32 n = 5;
        EXPECT_EQ(Run("TPoint p; TRect r; str s = \"kept\";" + Says(c.call) + "Write(s);", "void, int* n",
                      {ScriptCallArg::IntPtr(&n)}),
                  "0 kept ");
        EXPECT_EQ(n, 5);
        if (c.line) {
            ASSERT_EQ(s_log.size(), 1u);
            EXPECT_NE(s_log[0].find(c.line), std::string::npos) << s_log[0];
        } else {
            EXPECT_TRUE(s_log.empty());
        }
    }
    EXPECT_EQ(FindArray("N")->GetInt(0), 0);
    EXPECT_EQ(FindArray("S")->GetStr(0), 0u);
}

// ArrLoad fills an array from a section of a loaded ini table: entries
// keyed by an index inside the array, the others reported or skipped.
TEST_F(ArrayNativesTest, ArraysLoadFromASectionOfAnIniTable)
{
    sb.Put("words/levels.ini", "[Level1]\r\nCount=9\r\nType=str\r\n0=10\r\n2=30\r\n-1=5\r\nx=1\r\n"
                               "[Names]\r\n1=Forest\r\n[Empty]\r\nKey=1\r\n");
    ASSERT_TRUE(LoadIniTable("C:/words/levels.ini"));
    EXPECT_EQ(Run("str z; ArrDef(\"L\", \"int\", 3); ArrDef(\"S\", \"str\", 2);" +
                  Says("ArrLoad(\"L\", \"C:/words/levels.ini\", \"Level1\")") +
                  Says("ArrLoad(\"S\", \"C:/words/levels.ini\", \"Names\")") +
                  Says("ArrLoad(\"L\", \"C:/words/levels.ini\", \"Empty\")") +
                  Says("ArrLoad(\"L\", \"C:/words/levels.ini\", \"Missing\")") +
                  Says("ArrLoad(\"L\", \"C:/words/other.ini\", \"Level1\")") +
                  Says("ArrLoad(\"No\", \"C:/words/levels.ini\", \"Level1\")") +
                  Says("ArrLoad(z, \"C:/words/levels.ini\", \"Level1\")") +
                  Says("ArrLoad(\"L\", z, \"Level1\")") + Says("ArrLoad(\"L\", \"C:/words/levels.ini\", z)")),
              "1 1 0 0 0 0 0 0 0 ");
    const TScriptArray* l = FindArray("L");
    EXPECT_EQ(l->GetInt(0), 10);
    EXPECT_EQ(l->GetInt(1), 0);
    EXPECT_EQ(l->GetInt(2), 30);
    EXPECT_STREQ(ScriptStrText(FindArray("S")->GetStr(1)), "Forest");
    ASSERT_EQ(s_log.size(), 1u) << "the \"-1\" entry";
    EXPECT_NE(s_log[0].find("Arr L, type 1, size 3, idx -1"), std::string::npos) << s_log[0];
}

// A native's frame on a stack of the test's own: the arguments' bytes
// below sp, variables in a block beside it.
struct Frame {
    SRef stack = 0, vars = 0;
    u8* base = nullptr;
    u8* pVars = nullptr;
    Frame()
    {
        pVars = ScriptArena()->PushBytes(16, &vars);
        base = ScriptArena()->PushBytes(64, &stack);
        std::memset(pVars, 0, 16);
        std::memset(base, 0, 64);
    }
    ~Frame() { ScriptArena()->Release(vars); }
};

TEST_F(ArrayNativesTest, StringsGivenToTheNativesAreReleasedOrKept)
{
    TScriptArray* s = DefineArray("S", "str", 2);
    ASSERT_NE(DefineArray("N", "int", 2), nullptr);
    // The test holds one reference of each string; each call is handed one
    // more, as a script hands over what it pushes.
    const SRef name = ScriptStrCreate("S");
    const SRef value = ScriptStrCreate("value");
    const SRef other = ScriptStrCreate("N");
    const SRef missing = ScriptStrCreate("Missing");
    auto setStr = [&](SRef array, i32 index) {
        Frame f;
        ScriptStrAddRef(array);
        ScriptStrAddRef(value);
        WriteU32LE(f.base, array);
        WriteI32LE(f.base + 4, index);
        WriteU32LE(f.base + 8, value);
        EXPECT_EQ(N326_ArrSetStr(f.base + 12, {}), f.base + 1);
        EXPECT_EQ(ScriptStrCount(array), 1);
        return f.base[0] != 0;
    };

    // ArrSetStr (str name, int index, str value) that fails lets go of both
    // strings it was given: a missing array, another type, an index outside.
    for (auto [array, index] : {std::pair{missing, 0}, {other, 0}, {name, 2}, {name, -1}}) {
        EXPECT_FALSE(setStr(array, index));
        EXPECT_EQ(ScriptStrCount(value), 1) << "the failed call released it";
    }
    ScriptStrRelease(other);
    ScriptStrRelease(missing);

    // Stored, the value's reference passes to the array.
    EXPECT_TRUE(setStr(name, 1));
    EXPECT_EQ(ScriptStrCount(value), 2);
    EXPECT_EQ(s->GetStr(1), value);

    // Read into a variable: shared with the element, and the variable's old
    // string let go.
    {
        Frame f;
        const SRef old = ScriptStrCreate("old");
        ScriptStrAddRef(old);
        WriteU32LE(f.pVars, old);
        ScriptStrAddRef(name);
        WriteU32LE(f.base, name);
        WriteI32LE(f.base + 4, 1);
        WriteU32LE(f.base + 8, f.vars);
        EXPECT_EQ(N324_ArrGetStr(f.base + 12, {}), f.base + 1);
        EXPECT_EQ(f.base[0], 1);
        EXPECT_EQ(ReadU32LE(f.pVars), value);
        EXPECT_EQ(ScriptStrCount(value), 3);
        EXPECT_EQ(ScriptStrCount(old), 1);
        ScriptStrRelease(old);
        ScriptStrRelease(value);  // the variable's
    }

    // The array's reference goes with the array.
    {
        Frame f;
        ScriptStrAddRef(name);
        WriteU32LE(f.base, name);
        EXPECT_EQ(N327_ArrUndef(f.base + 4, {}), f.base);
    }
    EXPECT_EQ(ScriptStrCount(value), 1);
    EXPECT_EQ(ScriptStrCount(name), 1);
    ScriptStrRelease(value);
    ScriptStrRelease(name);
}

TEST_F(ArrayNativesTest, SearchesGoOnFromTheIndexTheyAreGiven)
{
    EXPECT_EQ(Run("int i = 2; str z; ArrDef(\"N\", \"int\", 5); ArrSetInt(\"N\", 1, 4); ArrSetInt(\"N\", 3, 4);"
                  "ArrDef(\"S\", \"str\", 3); ArrSetStr(\"S\", 2, \"cat\");" +
                  Says("ArrFindInt(\"N\", 4, i)") + "Write(i); i = 4;" + Says("ArrFindInt(\"N\", 4, i)") +
                  "Write(i); i = -1;" + Says("ArrFindInt(\"N\", 4, i)") + "Write(i); i = 0;" +
                  Says("ArrFindInt(\"S\", 4, i)") + Says("ArrFindStr(\"S\", \"cat\", i)") + "Write(i); i = 0;" +
                  Says("ArrFindStr(\"S\", \"Cat\", i)") + Says("ArrFindStr(\"S\", z, i)") +
                  Says("ArrFindStr(z, \"cat\", i)") + "Write(i);"),
              "1 3 0 4 0 -1 0 1 2 0 0 0 0 ");
    EXPECT_TRUE(s_log.empty()) << "searches report nothing";
}

TEST_F(ArrayNativesTest, ShufflesThroughTheModulesGenerator)
{
    Run("int i = 0; ArrDef(\"A\", \"int\", 8); while i < 8 do { ArrSetInt(\"A\", i, i); i = i + 1; }");
    const TScriptArray* a = FindArray("A");
    ASSERT_NE(a, nullptr);
    auto values = [&] {
        std::vector<i32> v;
        for (u32 i = 0; i < 8; ++i)
            v.push_back(a->GetInt(i));
        return v;
    };
    const std::vector<i32> first = values();
    ASSERT_EQ(first, (std::vector<i32>{0, 1, 2, 3, 4, 5, 6, 7}));

    // ArrScramble answers whether the range was good; ArrScramble2 false
    // always, also when it shuffled.
    bool moved = false;
    for (u32 seed = 0; seed < 20 && !moved; ++seed) {
        g_ModuleRandom.Seed(seed);
        EXPECT_EQ(Run(Says("ArrScramble2(\"A\", 0, 8, 1)")), "0 ");
        moved = values() != first;
        std::vector<i32> sorted = values();
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, first);
    }
    EXPECT_TRUE(moved);
    const std::vector<i32> before = values();
    EXPECT_EQ(Run(Says("ArrScramble(\"A\", 0, 4, 2)") + Says("ArrScramble(\"A\", 1, 4, 2)") +
                  Says("ArrScramble(\"A\", -2, 4, 2)") + Says("ArrScramble(\"A\", 0, 65536, 65536)") +
                  Says("ArrScramble(\"No\", 0, 1, 1)") + Says("ArrScramble2(\"A\", 0, 64, 0)")),
              "1 0 0 0 0 0 ");
    std::vector<i32> after = values(), sorted = before;
    std::sort(after.begin(), after.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(after, sorted);
}

}  // namespace
