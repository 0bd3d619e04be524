// Running compiled scripts beside Lua 5.4 running the same programs, both
// compiled once before the timing:
// - the loop: a counter against a limit, integer arithmetic and one call of
//   a C function registered in each, 100,000 times per run;
// - a small handler called from C (CallScript against lua_pcall), which is
//   what the game does on every event.
// Printed after the table: loop iterations per second of both, their ratio
// and the machine's instructions per second.
#include <cstdio>

#include "bench/ratio.h"
#include "script/callscript.h"
#include "srclib/memalloc.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr i32 kIterations = 100000;

const char kOurLoop[] =
    "int i = 0, x = 0;\n"
    "while i < n do { x = x + i * 3 - x / 2; i = i + 1; Tick(); }\n"
    "return x;";
const char kLuaLoop[] =
    "function loop(n)\n"
    "  local i, x = 0, 0\n"
    "  while i < n do x = x + i * 3 - x // 2; i = i + 1; tick() end\n"
    "  return x\n"
    "end\n"
    "function handler(x, y)\n"
    "  if x > y then return x - y end\n"
    "  return 0\n"
    "end\n";
const char kOurHandler[] = "if x > y then return x - y; return 0;";

u32 g_ticks = 0;
u8* Tick(u8* sp, ScriptArg)
{
    ++g_ticks;
    return sp;
}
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

struct TOurs {
    u8* loop = nullptr;
    u32 loopSize = 0;
    u8* handler = nullptr;
    u32 handlerSize = 0;
    u32 loopInstructions = 0;  // executed by one run of the loop
    bool ok = false;

    TOurs()
    {
        const ScriptRegistrar regs[] = {BenchRegistrar};
        if (g_ScriptRuntime.Start(regs, 1) != ERR_NOERR)
            return;
        loop = CompileScriptText(kOurLoop, "int, int n", &loopSize);
        handler = CompileScriptText(kOurHandler, "int, int x, int y", &handlerSize);
        if (!loop || !handler)
            return;
        // One run counted by the machine itself: the result address and n
        // in the parameter area, then Run.
        CScriptContext ctx(loop, loopSize, g_ScriptRuntime.Natives());
        if (ctx.m_err != ERR_NOERR)
            return;
        const SRef result = ScriptArena()->Push(4);
        ScriptPushAddr(&ctx.m_pSp, result);
        ScriptPushInt(&ctx.m_pSp, kIterations);
        loopInstructions = ctx.Run(0xFFFFFFFF);
        ok = ctx.m_err == ERR_NOERR;
        ScriptArena()->Release(result);
    }
};
TOurs& Ours()
{
    static TOurs s;
    return s;
}

struct TLua {
    lua_State* L = luaL_newstate();
    TLua()
    {
        luaL_openlibs(L);
        lua_register(L, "tick", LuaTick);
        if (luaL_dostring(L, kLuaLoop) != LUA_OK)
            std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
    }
    ~TLua() { lua_close(L); }
};
TLua& Lua()
{
    static TLua s;
    return s;
}

void BM_OurLoop(benchmark::State& state)
{
    TOurs& o = Ours();
    if (!o.ok) {
        state.SkipWithError("the loop did not compile or run");
        return;
    }
    i32 r = 0;
    for (auto _ : state) {
        const ScriptCallArg args[] = {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(kIterations)};
        CallScript(o.loop, o.loopSize, args, 2);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * kIterations);
}

void BM_LuaLoop(benchmark::State& state)
{
    lua_State* L = Lua().L;
    for (auto _ : state) {
        lua_getglobal(L, "loop");
        lua_pushinteger(L, kIterations);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * kIterations);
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
        const ScriptCallArg args[] = {ScriptCallArg::IntPtr(&r), ScriptCallArg::Int(++x & 255), ScriptCallArg::Int(100)};
        CallScript(o.handler, o.handlerSize, args, 3);
        benchmark::DoNotOptimize(r);
    }
}

void BM_LuaHandlerCall(benchmark::State& state)
{
    lua_State* L = Lua().L;
    i32 x = 0;
    for (auto _ : state) {
        lua_getglobal(L, "handler");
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

BENCHMARK(BM_OurLoop);
BENCHMARK(BM_LuaLoop);
BENCHMARK(BM_OurHandlerCall);
BENCHMARK(BM_LuaHandlerCall);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv,
                         {{"BM_OurLoop", "BM_LuaLoop", "loop of 100,000 iterations / Lua"},
                          {"BM_OurHandlerCall", "BM_LuaHandlerCall", "CallScript of a small handler / lua_pcall"}},
                         [](const RatioReporter& r) {
                             const double ours = r.Time("BM_OurLoop"), lua = r.Time("BM_LuaLoop");
                             if (ours <= 0 || lua <= 0)
                                 return;
                             const double oursPerSec = kIterations / (ours * 1e-9);
                             const double luaPerSec = kIterations / (lua * 1e-9);
                             std::printf("\nloop iterations per second: ours %.3g, Lua %.3g, ours / Lua %.2f\n",
                                         oursPerSec, luaPerSec, oursPerSec / luaPerSec);
                             std::printf("machine instructions per second: %.3g (%u per run of the loop)\n",
                                         Ours().loopInstructions / (ours * 1e-9), Ours().loopInstructions);
                         });
}
