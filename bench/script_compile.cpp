// Compiling one long handler beside Lua 5.4 loading the same program
// (luaL_loadbuffer: lexing, parsing and code generation, no run). Both
// programs have the same 2,000 lines of assignments, arithmetic, branches
// and calls.
#include <string>

#include "bench/ratio.h"
#include "script/runtime.h"
#include "srclib/memalloc.h"
#include "srclib/memfile.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// The total includes the opening line of declarations, so the loop adds 1,999 lines to it.
constexpr int kLines = 2000;

// Both texts grow in the same pass, one line each per step, so line i of one always has its
// counterpart in line i of the other. A change to one branch of the switch needs the same change
// in the other language.
struct TPrograms {
    std::string ours, lua;
    TPrograms()
    {
        ours = "int a; int b; float f; str s;\n";
        lua = "local a, b, f, s = 0, 0, 0.0, nil\n";
        for (int i = 0; i < kLines - 1; ++i) {
            // 97 and 5 share no factor, so each kind of line meets all the constants 0 to 96: i =
            // 100 gives case 0 with "3", and the exact sequence returns only after 485 lines.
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
                lua += "s = (s or '') .. \"x" + n + "\"\n";
                break;
            default:
                ours += "Write(StrCmp(s, \"abc\") + rcLeft(r));\n";
                lua += "print(compare(s, \"abc\") + left(r))\n";
                break;
            }
        }
    }
};
const TPrograms g_programs;

void BM_CompileHandler(benchmark::State& state)
{
    if (g_ScriptRuntime.Start(nullptr, 0) != ERR_NOERR) {
        state.SkipWithError("runtime did not start");
        return;
    }
    CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
    ScriptSignature sig;
    // The generated Write lines use r, which is declared nowhere in the text; it comes from this
    // signature.
    c->ParseSignature(&sig, "void, TRect r");
    CMemFile log(0, 0, 0xFFFFFFFF, 1024, TRUE);
    for (auto _ : state) {
        // The lexer is built inside the timed loop because luaL_loadbuffer does its lexing there
        // too.
        CScriptLexer lexer(g_programs.ours.c_str(), FALSE, 2);
        u32 size = 0;
        u8* block = c->Compile(&lexer, &size, &log, &sig);
        if (!block) {
            state.SkipWithError("did not compile");
            break;
        }
        benchmark::DoNotOptimize(block);
        // The caller owns the returned block, so each pass frees it and its release is part of the
        // measured time.
        g_pPtrPool->Free(block);
    }
    g_ScriptRuntime.Stop();
}

void BM_PeerLuaLoad(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    for (auto _ : state) {
        if (luaL_loadbuffer(L, g_programs.lua.data(), g_programs.lua.size(), "handler") != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        // A successful load leaves the compiled function on the stack; without the pop the stack
        // would grow with every iteration.
        lua_pop(L, 1);
    }
    lua_close(L);
}

BENCHMARK(BM_CompileHandler);
BENCHMARK(BM_PeerLuaLoad);

}  // namespace

int main(int argc, char** argv)
{
    return RunWithRatios(argc, argv, {{"BM_CompileHandler", "BM_PeerLuaLoad", "compile 2,000 lines / Lua load"}});
}
