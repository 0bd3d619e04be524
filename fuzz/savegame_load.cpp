// A savegame is a file in the player's folder, so it may hold anything.
// Input: the file's bytes, loaded into a new world of a small project (a
// variable of each kind and two items). The load must end and leave every
// visited name within its record; the world it left must then save and
// load into another new world as the same game: the same variable texts,
// the same selected item, the visits in reverse order with their counts.
// A file refused as cut leaves the world as it was made.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/gamefiles.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/savegame.h"
#include "game/vartext.h"
#include "game/world.h"

namespace {

// The project's content, in the value base's ini text that a new project
// is made from.
constexpr char kBlank[] =
    "[/]\nTemplates=container\nWorld=container\nGlobals=container\nInventory=container\n"
    "[/Templates/]\nViewSet=container\n[/Templates/ViewSet/]\nType=str:ViewSet\n"
    "[/World/]\nTemplate=str:ViewSet\n"
    "[/Globals/]\nScore=long:5\nHero=str:Mia\nSpot=point:1, 2\nArea=rect:0, 0, 10, 10\n"
    "[/Inventory/]\nKey=container\nBall=container\n[/Inventory/Key/]\nImage=str:/Items/Key.bmp\n"
    "[/Inventory/Ball/]\n";

struct Game {
    fuzz::GameFiles files{"mbfuzz-savegame"};
    std::unique_ptr<CProject> project;
    Game()
    {
        files.Put("blank.ini", kBlank, sizeof kBlank - 1);
        g_bGameMode = 0;
        project = std::make_unique<CProject>("C:\\fix.qpj");
        fuzz::Check(project->GetValueBase() != nullptr && project->GetVarCount() == 6);
        g_pProject = project.get();
    }
};

struct State {
    std::vector<std::string> vars;
    std::vector<std::pair<std::string, u16>> visited;
    u32 selected = 0;
};

State StateOf(const CGameWorld& w)
{
    State s;
    for (u32 i = 0; i < w.GetVarCount(); ++i) {
        const char* t = VarToText(&w.GetVars()[i], 1);
        s.vars.push_back(t ? t : "");
        if (w.GetVars()[i].wType == STYPE_TINVITEM)
            s.vars.back() += std::to_string(*static_cast<const u32*>(ScriptPtr(w.GetVars()[i].address, 8)));
    }
    for (const TVisitedView* v = w.GetVisitedViews(); v; v = v->pNext) {
        fuzz::Check(std::strlen(v->szName) < VISITED_NAME_SIZE);
        s.visited.emplace_back(v->szName, v->wCount);
    }
    s.selected = w.GetSelectedItem();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Game game;
    if (size > 0x10000)
        return 0;
    game.files.Put("in.qsv", data, size);

    State first;
    {
        CGameWorld world(game.project.get(), nullptr);
        const State fresh = StateOf(world);
        const ERR err = world.LoadGame("C:\\in.qsv");
        first = StateOf(world);
        // A cut file is refused whole: nothing of it reached the world.
        fuzz::Check(err != SAVEGAME_CUT ||
                    (first.vars == fresh.vars && first.selected == fresh.selected && first.visited == fresh.visited));
        fuzz::Check(world.SaveGame("C:\\out", nullptr) == ERR_NOERR);
    }
    CGameWorld again(game.project.get(), nullptr);
    fuzz::Check(again.LoadGame("C:\\out.qsv") == ERR_NOERR);
    const State second = StateOf(again);
    fuzz::Check(second.vars == first.vars);
    fuzz::Check(second.selected == first.selected);
    fuzz::Check(std::equal(second.visited.begin(), second.visited.end(), first.visited.rbegin(), first.visited.rend()));
    return 0;
}
