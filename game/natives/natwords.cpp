// Natives of the word games: the choices of game/wordgame.h on the tables
// of a table set, drawn from the module's generator.
#include <string>

#include "game/natives/natives.h"
#include "game/tableset.h"
#include "game/wordgame.h"

namespace {

u8* Answer(const NativeArgs& a, BOOL ok, const std::string& text)
{
    return a.Str(ok ? ScriptStrCreate(text.c_str()) : 0);
}

}  // namespace

// str TSChooseWords(str set, str words, str weights, int columns)
u8* N399_TSChooseWords(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    NativeStr set = a.Str(), words = a.Str(), weights = a.Str();
    const i32 columns = a.Int();
    CTable* w = FindOpenTable(set.Text(), words.Text());
    CTable* g = FindOpenTable(set.Text(), weights.Text());
    std::string out;
    return Answer(a, w && g && TSChooseWords(w, g, static_cast<u32>(columns), g_ModuleRandom, &out), out);
}

// str ParChooseWords(str set, str table, int kind, int level)
u8* N400_ParChooseWords(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 16);
    NativeStr set = a.Str(), table = a.Str();
    const i32 kind = a.Int(), level = a.Int();
    CTable* t = FindOpenTable(set.Text(), table.Text());
    std::string out;
    return Answer(a, t && ParChooseWords(t, kind, level, g_ModuleRandom, &out), out);
}

// str ThChooseWords(str set, str groups, str words, str include,
// str exclude, bool sameGroup, bool dropRelated)
u8* N401_ThChooseWords(u8* sp, ScriptArg)
{
    NativeArgs a(sp, 22);
    NativeStr set = a.Str(), groups = a.Str(), words = a.Str(), include = a.Str(), exclude = a.Str();
    const bool same = a.Bool(), drop = a.Bool();
    CTable* g = FindOpenTable(set.Text(), groups.Text());
    CTable* w = FindOpenTable(set.Text(), words.Text());
    std::string out;
    return Answer(a, g && w && ThChooseWords(g, w, include.Text(), exclude.Text(), same, drop, g_ModuleRandom, &out),
                  out);
}
