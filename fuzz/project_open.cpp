// A project file comes from the CD (game mode) or the author's disk (tool
// mode). Input: the file's bytes. The project must open it or leave itself
// without a value base, in both modes; once open, its variables are
// registered, its scripts checked against the runtime's stamp (tool mode
// compiles every script it holds), and a walk over the whole tree must stay
// inside the file's buffers and end. A copy changed and saved in tool mode
// must open again in game mode.
#include <cstring>

#include "fuzz/gamefiles.h"
#include "game/project.h"
#include "game/runstate.h"

namespace {

class StepWalker : public CVBWalker {
public:
    using CVBWalker::CVBWalker;
    int Visit(CContainer* c, const char* name, const TVBRecord* r) override
    {
        fuzz::Check(std::strlen(name) < 64 && r->Size() >= 4);
        if (r->Type() == VBT_CONTAINER)
            CProject::IsAutoLoad(c);
        return 1;
    }
};

// Walks the tree a bounded number of steps (shared sub-trees can hold more
// paths than the file has bytes), asking each object for its template.
void Walk(CProject& p)
{
    CValueBase* vb = p.GetValueBase();
    StepWalker w(vb);
    w.SetPath("/", 1);
    for (int steps = 0; steps < 500 && w.Walk() == ERR_NOERR; ++steps) {
        fuzz::Check(std::strlen(w.GetPath()) < VB_PATH_MAX);
    }
    for (const char* path : {"/World/", "/World/World/", "/Templates/"})
        if (CContainer* c = vb->GetContainerByPath(path, 0)) {
            if (CContainer* t = p.FindTemplate(c))
                vb->ReleaseContainer(t);
            vb->ReleaseContainer(c);
        }
    for (u32 i = 0; i < p.GetVarCount(); ++i)
        fuzz::Check(std::strlen(p.GetVars()[i].szName) <= 31);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::GameFiles files("mbfuzz-project");
    if (size > 0x20000)
        return 0;
    files.Put("game.qpj", data, size);
    files.Put("copy.qpj", data, size);

    bool opened, saved = false;
    {
        g_bGameMode = 1;
        CProject game("C:\\game.qpj");
        opened = game.GetValueBase() != nullptr;
        if (opened) {
            game.CheckScriptVersion();
            Walk(game);
        }
    }
    {
        g_bGameMode = 0;
        CProject tool("C:\\copy.qpj");
        // Tool mode opens what game mode opens, and makes a new project of
        // an empty file (one the tool made and never committed). It may
        // open more: a value base that must write as it opens (a missing
        // root) cannot open from a read-only file.
        if (opened || size == 0)
            fuzz::Check(tool.GetValueBase() != nullptr);
        if (!tool.GetValueBase())
            return 0;
        tool.CheckScriptVersion();
        Walk(tool);
        if (CContainer* root = tool.GetValueBase()->GetContainer(tool.GetValueBase()->GetRootContainer())) {
            SetStringIn(root, "Fuzzed", "yes");
            tool.GetValueBase()->ReleaseContainer(root);
        }
        tool.RegisterGlobals();
        // A save may fail (a storage the file's own counts make full); a
        // failed one leaves the old file.
        saved = tool.Save(TRUE) == ERR_NOERR;
        tool.Close();
    }
    if (saved) {
        g_bGameMode = 1;
        CProject again("C:\\copy.qpj");
        fuzz::Check(again.GetValueBase() != nullptr);
        g_bGameMode = 0;
    }
    return 0;
}
