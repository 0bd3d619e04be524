// Running compiled scripts beside Lua 5.4 running the same programs, both
// compiled once before the timing (each pair's results compared equal
// first, or the pair does not run):
// - the loop: a counter against a limit, integer arithmetic and one call of
//   a C function registered in each, 100,000 times per run;
// - the same loop in a block of more than 16 KB, dead code around it;
// - a small handler called from C (CallScript against lua_pcall), which is
//   what the game does on every event;
// - string building (s = s + "ab", 1,000 times) and the string natives over
//   the result;
// - a short string as handlers build them: 42 characters made by 20
//   concatenations, then StrCat, ToUpper, two StrCmp, two GetChr and two
//   FindChrPos over it, one call each;
// - real arithmetic: x = x * 0.5 + i with the int cast to a real and a real
//   comparison, 100,000 times;
// - compiling a generated 10,000-line handler against luaL_loadbuffer
//   (lexing, parsing and code generation, no run).
// Printed after the table: each of ours over Lua's, loop iterations per
// second of both and the machine's instructions per second.
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/ratio.h"
#include "script/callscript.h"
#include "srclib/core/memalloc.h"
#include "srclib/files/memfile.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// With this count x stays below 600,000: each step keeps about half of x and adds i * 3, at most
// 299,997. So the loop's result fits an i32.
constexpr i32 kIterations = 100000;
constexpr i32 kStringSteps = 1000;
constexpr int kCompileLines = 10000;
// Used twice, so the big block holds 1,200 dead assignments. TOurs prints the compiled size, which
// shows whether the block is still above 16 KB after a change here.
constexpr int kDeadLines = 600;  // before and after the big block's loop

// The text is a bare body: n is declared by the signature it is compiled with. x never turns
// negative, so Lua's flooring // and a truncating division agree.
const char kOurLoop[] =
    "int i = 0, x = 0;\n"
    "while i < n do { x = x + i * 3 - x / 2; i = i + 1; Tick(); }\n"
    "return x;";
// The Lua functions mirror the script texts value for value. Lua counts characters from 1, so byte
// 6 stands for GetChr 5, and 1 is taken off each string.find result. The strings are compared into
// -1, 0 or 1 to match StrCmp.
const char kLuaLoop[] =
    "function loop(n)\n"
    "  local i, x = 0, 0\n"
    "  while i < n do x = x + i * 3 - x // 2; i = i + 1; tick() end\n"
    "  return x\n"
    "end\n"
    "function handler(x, y)\n"
    "  if x > y then return x - y end\n"
    "  return 0\n"
    "end\n"
    "function strings(n)\n"
    "  local s, i = '', 0\n"
    "  while i < n do s = s .. 'ab'; i = i + 1 end\n"
    "  local t = '' .. s\n"
    "  t = string.upper(t)\n"
    "  local c = (s < t) and -1 or ((s > t) and 1 or 0)\n"
    "  return c * 1000000 + string.byte(t, 6) * 1000 + (string.find(t, 'B', 1, true) - 1)\n"
    "end\n"
    "function shortstrings(n)\n"
    "  local s, i = 'xy', 0\n"
    "  while i < n do s = s .. 'ab'; i = i + 1 end\n"
    "  local t = '' .. s\n"
    "  t = string.upper(t)\n"
    "  local a = (s < t) and -1 or ((s > t) and 1 or 0)\n"
    "  local b = (t < s) and -1 or ((t > s) and 1 or 0)\n"
    "  return a * 1000000 + b * 100000 + string.byte(t, 6) * 1000 + string.byte(s, 41) +\n"
    "         (string.find(t, 'B', 1, true) - 1) * 100 + (string.find(s, 'y', 1, true) - 1) * 10\n"
    "end\n"
    "function reals(n)\n"
    "  local x, i, c = 0.0, 0, 0\n"
    "  while i < n do x = x * 0.5 + i; if x > 1000.0 then c = c + 1 end; i = i + 1 end\n"
    "  return x + c\n"
    "end\n";
const char kOurHandler[] = "if x > y then return x - y; return 0;";
// The return value packs one digit group per native, so a wrong answer from any of them shows up
// in the comparison. For 1,000 steps t is "ABAB...": StrCmp gives 1, character 5 is 'B' (66) and
// the first 'B' is at 1, which makes 1,066,001.
const char kOurStrings[] =
    "str s; str t; int i = 0;\n"
    "while i < n do { s = s + \"ab\"; i = i + 1; }\n"
    "StrCat(t, s); ToUpper(t);\n"
    "return StrCmp(s, t) * 1000000 + GetChr(t, 5) * 1000 + FindChrPos(t, 66);";
// For 20 steps s is "xyabab..." and t its upper case. The two StrCmp give 1 and -1, the characters
// are 66 and 97, the positions 3 and 1: 1,000,000 - 100,000 + 66,000 + 97 + 300 + 10 = 966,407.
const char kOurShortStrings[] =
    "str s; str t; int i = 0;\n"
    "s = \"xy\";\n"
    "while i < n do { s = s + \"ab\"; i = i + 1; }\n"
    "StrCat(t, s); ToUpper(t);\n"
    "return StrCmp(s, t) * 1000000 + StrCmp(t, s) * 100000 + GetChr(t, 5) * 1000 + GetChr(s, 40) +\n"
    "       FindChrPos(t, 66) * 100 + FindChrPos(s, 121) * 10;";
constexpr i32 kShortSteps = 20;  // "xy" and 20 times "ab": 42 characters
// x settles close to 2 * i, so the comparison with 1000.0 is false for roughly the first 500
// iterations and true from then on. Adding c to the result checks the branch as well as the
// arithmetic.
const char kOurReals[] =
    "float x = 0.0; int i = 0, c = 0;\n"
    "while i < n do { x = x * 0.5 + i; if x > 1000.0 then c = c + 1; i = i + 1; }\n"
    "return x + c;";

// The loop with dead code before and after it, in both languages.
std::string BigLoop(bool lua)
{
    // The condition is false for the positive n the benchmarks pass, so these lines are compiled
    // but jumped over at run time. The test is on a parameter, so its outcome is not known when
    // the text is compiled.
    std::string dead = lua ? "  if n < 0 then\n" : "if n < 0 then {\n";
    for (int k = 0; k < kDeadLines; ++k)
        dead += lua ? "    x = x + " + std::to_string(k) + " * i\n" : "x = x + " + std::to_string(k) + " * i;\n";
    dead += lua ? "  end\n" : "}\n";
    if (lua)
        return "function bigloop(n)\n  local i, x = 0, 0\n" + dead +
               "  while i < n do x = x + i * 3 - x // 2; i = i + 1; tick() end\n" + dead + "  return x\nend\n";
    // The same dead text goes on both sides of the loop, so the loop sits in the middle of the
    // block, and x and i must be declared ahead of the first copy.
    return "int i = 0, x = 0;\n" + dead + "while i < n do { x = x + i * 3 - x / 2; i = i + 1; Tick(); }\n" + dead +
           "return x;";
}

// A long handler of assignments, arithmetic, branches and calls, in both
// languages.
struct TLongHandler {
    std::string ours, lua;
    // One line is appended to each text per step, which keeps the two programs equal in length and
    // in the kind of statement on each line. Edit both halves of a case together.
    TLongHandler()
    {
        ours = "int a; int b; float f; str s;\n";
        lua = "local a, b, f, s = 0, 0, 0.0, nil\n";
        // One less than kCompileLines, as the declarations above already make up the first line.
        for (int i = 0; i < kCompileLines - 1; ++i) {
            const std::string n = std::to_string(i % 97);
            switch (i % 5) {
            case 0:
                ours += "a = a + b * " + n + ";\n";
                lua += "a = a + b * " + n + "\n";
                break;
            case 1:
                ours += "if a > " + n + " then a = a - 50; else b = b + 1;\n";
                lua += "if a > " + n + " then a = a - 50 else b = b + 1 end\n";
                break;
            case 2:
                ours += "f = f + 1.5 * a;\n";
                lua += "f = f + 1.5 * a\n";
                break;
            case 3:
                ours += "s = s + \"x" + n + "\";\n";
                // s starts as nil on the Lua side, and nil cannot be concatenated, hence the
                // fallback to an empty string.
                lua += "s = (s or '') .. \"x" + n + "\"\n";
                break;
            default:
                ours += "Write(StrCmp(s, \"abc\") + rcLeft(r));\n";
                // Lua looks up globals such as compare, left and r only when the code runs, so
                // this loads without any of them being defined.
                lua += "print(compare(s, \"abc\") + left(r))\n";
                break;
            }
        }
    }
};
const TLongHandler& LongHandler()
{
    // Built on the first call. Both compile benchmarks make that call before their timed loop,
    // which keeps the text generation out of the measurement.
    static const TLongHandler s;
    return s;
}

u32 g_ticks = 0;
// Takes no arguments and yields no result, so the stack pointer goes back unchanged.
u8* Tick(u8* sp, ScriptArg)
{
    ++g_ticks;
    return sp;
}
// The returned 0 tells Lua that no results were pushed.
int LuaTick(lua_State*)
{
    ++g_ticks;
    return 0;
}
u32 BenchRegistrar(CScriptRuntime* rt)
{
    rt->SetFirstNativeIndex(200);
    rt->RegisterNative(Tick, "Tick", 0, 0, nullptr);
    return 0;
}

struct TBlock {
    u8* p = nullptr;
    u32 size = 0;
};

// Starts the runtime, compiles the six programs and then counts one run of the loop, in that
// order, as each step needs the one before. Any failure returns early and leaves ok false, which
// the benchmarks turn into a skip.
struct TOurs {
    TBlock loop, bigLoop, handler, strings, shortStrings, reals;
    u32 loopInstructions = 0;  // executed by one run of the loop
    bool ok = false;

    TOurs()
    {
        const ScriptRegistrar regs[] = {BenchRegistrar};
        if (g_ScriptRuntime.Start(regs, 1) != ERR_NOERR)
            return;
        // Kept in a named variable because the table below holds only a pointer into it, which
        // must stay valid until the compile loop is done.
        const std::string big = BigLoop(false);
        // Ties each block to its text and signature. The first type in a signature is that of the
        // result, so reals needs "float" here and OursReal to call it, while the others go with an
        // int result.
        const struct {
            TBlock* b;
            const char* text;
            const char* sig;
        } programs[] = {
            {&loop, kOurLoop, "int, int n"},       {&bigLoop, big.c_str(), "int, int n"},
            {&handler, kOurHandler, "int, int x, int y"}, {&strings, kOurStrings, "int, int n"},
            {&shortStrings, kOurShortStrings, "int, int n"},
            {&reals, kOurReals, "float, int n"},
        };
        for (const auto& p : programs) {
            p.b->p = CompileScriptText(p.text, p.sig, &p.b->size);
            if (!p.b->p) {
                // The string is first made as long as the log, then filled in place, so the
                // compiler's messages can be printed after the text that caused them.
                std::string log(g_pScriptLog->GetSize(), '\0');
                g_pScriptLog->ReadAt(log.data(), 0, static_cast<u32>(log.size()), nullptr);
                std::fprintf(stderr, "ours did not compile:\n%s\n%s\n", p.text, log.c_str());
                return;
            }
        }
        // One run counted by the machine itself: the result address and n
        // in the parameter area, then Run.
        CScriptContext ctx(loop.p, loop.size, g_ScriptRuntime.Natives());
        if (ctx.m_err != ERR_NOERR)
            return;
        // Four bytes for the int result. The address goes first and n second, the same order as
        // the argument arrays given to CallScript.
        const SRef result = ScriptArena()->Push(4);
        ScriptPushAddr(&ctx.m_pSp, result);
        ScriptPushInt(&ctx.m_pSp, kIterations);
        // Run's return value is kept as the instruction count for the rate printed at the end.
        loopInstructions = ctx.Run(0xFFFFFFFF);
        ok = ctx.m_err == ERR_NOERR;
        // Released only after the run, since the script writes its result through this reference.
        ScriptArena()->Release(result);
        std::printf("big block: %u bytes of code\n", bigLoop.size);
    }
};
TOurs& Ours()
{
    // The first call does all the compiling. The benchmarks reach it while checking that they can
    // run, before any timing starts.
    static TOurs s;
    return s;
}

// One Lua state shared by all the run benchmarks. Running the two chunks only defines the
// functions as globals; LuaCall finds them later by name.
struct TLua {
    lua_State* L = luaL_newstate();
    bool ok = false;
    TLua()
    {
        luaL_openlibs(L);
        lua_register(L, "tick", LuaTick);
        ok = luaL_dostring(L, kLuaLoop) == LUA_OK;
        // The second chunk adds bigloop to the same state, and its outcome replaces ok, so both
        // chunks must have succeeded for ok to stay true.
        if (ok)
            ok = luaL_dostring(L, BigLoop(true).c_str()) == LUA_OK;
        if (!ok)
            std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    }
    ~TLua() { lua_close(L); }
};
TLua& Lua()
{
    static TLua s;
    return s;
}

i64 OursInt(const TBlock& b, i32 n)
{
    // The script delivers its result through the first argument, an address, and n follows as the
    // second. r starts at 0 so it has a defined value even if nothing is written.
    i32 r = 0;
    const ScriptCallArg args[] = {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(n)};
    CallScript(b.p, b.size, args, 2);
    return r;
}
double OursReal(const TBlock& b, i32 n)
{
    double r = 0;
    const ScriptCallArg args[] = {ScriptCallArg::FloatPtr(&r), ScriptCallArg::Int(n)};
    CallScript(b.p, b.size, args, 2);
    return r;
}
// Calls the Lua function with n and leaves its result on the stack.
bool LuaCall(lua_State* L, const char* name, lua_Integer n)
{
    // lua_pcall takes the function and its argument off the stack and leaves one value in both
    // outcomes: the result, or the error message that the benchmarks read on failure.
    lua_getglobal(L, name);
    lua_pushinteger(L, n);
    return lua_pcall(L, 1, 1, 0) == LUA_OK;
}
i64 LuaInt(const char* name, i32 n)
{
    lua_State* L = Lua().L;
    // No program compared here returns -1 for the n it is given, so a failed call shows up as a
    // difference.
    if (!LuaCall(L, name, n))
        return -1;
    const i64 r = static_cast<i64>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return r;
}
double LuaReal(const char* name, i32 n)
{
    lua_State* L = Lua().L;
    // NAN compares unequal to everything, itself included, so a failed call can't pass SameReal.
    if (!LuaCall(L, name, n))
        return NAN;
    const double r = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return r;
}

// Both sides ready and giving the same result, else the pair is skipped.
bool Ready(benchmark::State& state, bool same)
{
    // The build flags come before the comparison, so a program that did not compile is reported as
    // that and not as differing results.
    if (!Ours().ok || !Lua().ok) {
        state.SkipWithError("a program did not compile or run");
        return false;
    }
    if (!same) {
        state.SkipWithError("ours and Lua's results differ");
        return false;
    }
    return true;
}
bool SameInt(const TBlock& b, const char* name, i32 n) { return OursInt(b, n) == LuaInt(name, n); }
// Exact equality with no tolerance: both sides must do the same operations in the same order to
// round alike.
bool SameReal(const TBlock& b, const char* name, i32 n) { return OursReal(b, n) == LuaReal(name, n); }

// The member pointer selects which compiled block of TOurs to run, so one body serves all the
// programs with an int result. name is needed only for the Lua function it is checked against.
template <TBlock TOurs::*B>
void OurIntCalls(benchmark::State& state, const char* name, i32 n)
{
    // The comparison runs each side once, ahead of the timed loop, so it also serves as a first
    // untimed run.
    if (!Ready(state, SameInt(Ours().*B, name, n)))
        return;
    const TBlock& b = Ours().*B;
    for (auto _ : state)
        benchmark::DoNotOptimize(OursInt(b, n));
}
void LuaIntCalls(benchmark::State& state, const char* name, i32 n)
{
    lua_State* L = Lua().L;
    for (auto _ : state) {
        if (!LuaCall(L, name, n)) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        // Drops the result so that the stack is level again for the next iteration.
        lua_pop(L, 1);
    }
}

void BM_OurLoop(benchmark::State& state)
{
    OurIntCalls<&TOurs::loop>(state, "loop", kIterations);
    // One benchmark iteration is a whole run of the script, so the items are the script's own
    // iterations: 10 runs count as 1,000,000.
    state.SetItemsProcessed(state.iterations() * kIterations);
}
void BM_LuaLoop(benchmark::State& state)
{
    LuaIntCalls(state, "loop", kIterations);
    state.SetItemsProcessed(state.iterations() * kIterations);
}
void BM_OurBigBlockLoop(benchmark::State& state) { OurIntCalls<&TOurs::bigLoop>(state, "bigloop", kIterations); }
void BM_LuaBigBlockLoop(benchmark::State& state) { LuaIntCalls(state, "bigloop", kIterations); }
void BM_OurStrings(benchmark::State& state) { OurIntCalls<&TOurs::strings>(state, "strings", kStringSteps); }
void BM_LuaStrings(benchmark::State& state) { LuaIntCalls(state, "strings", kStringSteps); }
void BM_OurShortStrings(benchmark::State& state)
{
    OurIntCalls<&TOurs::shortStrings>(state, "shortstrings", kShortSteps);
}
void BM_LuaShortStrings(benchmark::State& state) { LuaIntCalls(state, "shortstrings", kShortSteps); }

void BM_OurReals(benchmark::State& state)
{
    if (!Ready(state, SameReal(Ours().reals, "reals", kIterations)))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(OursReal(Ours().reals, kIterations));
}
void BM_LuaReals(benchmark::State& state)
{
    lua_State* L = Lua().L;
    for (auto _ : state) {
        if (!LuaCall(L, "reals", kIterations)) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

void BM_OurHandlerCall(benchmark::State& state)
{
    TOurs& o = Ours();
    if (!o.ok) {
        state.SkipWithError("the handler did not compile");
        return;
    }
    i32 r = 0, x = 0;
    for (auto _ : state) {
        // The first argument cycles through 0 to 255 against a fixed 100, so both paths of the
        // handler are used: 101 to 255, 155 values of 256, return x - y and the other 101 return
        // 0. The argument array is built inside the loop, as the pushes are on the Lua side.
        const ScriptCallArg args[] = {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(++x & 255), ScriptCallArg::Int(100)};
        CallScript(o.handler.p, o.handler.size, args, 3);
        benchmark::DoNotOptimize(r);
    }
}
void BM_LuaHandlerCall(benchmark::State& state)
{
    lua_State* L = Lua().L;
    i32 x = 0;
    for (auto _ : state) {
        lua_getglobal(L, "handler");
        // The same sequence of arguments as in BM_OurHandlerCall, so both handlers take the same
        // branches.
        lua_pushinteger(L, ++x & 255);
        lua_pushinteger(L, 100);
        if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
}

void BM_OurCompile(benchmark::State& state)
{
    // Ours() is called for its side effect here: it starts the runtime whose compiler is used
    // below.
    if (!Ours().ok) {
        state.SkipWithError("runtime did not start");
        return;
    }
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    ScriptSignature sig;
    // Declares the r that the generated Write lines pass to rcLeft; without it the text would use
    // an unknown name.
    c->ParseSignature(&sig, "void, TRect r");
    CMemFile log(0, 0, 0xFFFFFFFF, 1024, TRUE);
    const std::string& text = LongHandler().ours;
    for (auto _ : state) {
        CScriptLexer lexer(text.c_str(), FALSE, 2);
        u32 size = 0;
        u8* block = c->Compile(&lexer, &size, &log, &sig);
        if (!block) {
            state.SkipWithError("did not compile");
            break;
        }
        benchmark::DoNotOptimize(block);
        // Each block belongs to the caller and goes back to the pool at once, so memory does not
        // pile up over the iterations.
        g_pPtrPool->Free(block);
    }
}
void BM_LuaCompile(benchmark::State& state)
{
    // A state of its own with no libraries opened, which is enough because the chunk is loaded and
    // never called.
    lua_State* L = luaL_newstate();
    const std::string& text = LongHandler().lua;
    for (auto _ : state) {
        if (luaL_loadbuffer(L, text.data(), text.size(), "handler") != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        lua_pop(L, 1);
    }
    lua_close(L);
}

// Each benchmark is registered under its function's name. main repeats those names as strings, so
// a rename has to be made there too.
BENCHMARK(BM_OurLoop);
BENCHMARK(BM_LuaLoop);
BENCHMARK(BM_OurBigBlockLoop);
BENCHMARK(BM_LuaBigBlockLoop);
BENCHMARK(BM_OurHandlerCall);
BENCHMARK(BM_LuaHandlerCall);
BENCHMARK(BM_OurStrings);
BENCHMARK(BM_LuaStrings);
BENCHMARK(BM_OurShortStrings);
BENCHMARK(BM_LuaShortStrings);
BENCHMARK(BM_OurReals);
BENCHMARK(BM_LuaReals);
BENCHMARK(BM_OurCompile);
BENCHMARK(BM_LuaCompile);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"BM_OurLoop", "BM_LuaLoop", "loop of 100,000 iterations / Lua"},
                          {"BM_OurBigBlockLoop", "BM_LuaBigBlockLoop", "the same loop in a block of over 16 KB / Lua"},
                          {"BM_OurHandlerCall", "BM_LuaHandlerCall", "CallScript of a small handler / lua_pcall"},
                          {"BM_OurStrings", "BM_LuaStrings", "string building and natives / Lua"},
                          {"BM_OurShortStrings", "BM_LuaShortStrings",
                           "a 42-character string and its natives, one call / Lua (goal: at most 1.0)"},
                          {"BM_OurReals", "BM_LuaReals", "real arithmetic / Lua"},
                          {"BM_OurCompile", "BM_LuaCompile", "compile 10,000 lines / Lua load"}},
                         [](const RatioReporter& r) {
                             // Times are taken as nanoseconds for one run of the loop, hence the
                             // 1e-9 below: 2,000,000 ns for 100,000 iterations would be 50 million
                             // per second.
                             const double ours = r.Time("BM_OurLoop"), lua = r.Time("BM_LuaLoop");
                             // Without a positive time for both there is nothing to divide by, so
                             // the extra lines are left out.
                             if (ours <= 0 || lua <= 0)
                                 return;
                             const double oursPerSec = kIterations / (ours * 1e-9);
                             const double luaPerSec = kIterations / (lua * 1e-9);
                             // This last figure is a ratio of rates, not of times, so above 1
                             // means that ours is the faster.
                             std::printf("\nloop iterations per second: ours %.3g, Lua %.3g, ours / Lua %.2f\n",
                                         oursPerSec, luaPerSec, oursPerSec / luaPerSec);
                             // Combines the instruction count of the single run made in TOurs with
                             // the measured time; that holds because every run with the same n
                             // executes the same instructions.
                             std::printf("machine instructions per second: %.3g (%u per run of the loop)\n",
                                         Ours().loopInstructions / (ours * 1e-9), Ours().loopInstructions);
                         });
}
